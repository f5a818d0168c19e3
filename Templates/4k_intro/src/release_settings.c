/*
 * release_settings.c - run by BuildEXE.script, compiled with the release's -D settings:
 * works out what the release would otherwise work out when it starts, and writes it as a
 * header for the release:
 *   RELEASE_FONT_FILE          the font file of the texts, picked by fontconfig as the
 *                              preview library picks it ("" when fontconfig finds none)
 *   RELEASE_FONT_INDEX         the face in that file
 *   RELEASE_SYNTHETIC_BOLD     glyphs are emboldened (bold asked for, the file is not)
 *   RELEASE_FONT_LAYOUT        the face's layout at the configured size, made-up italic
 *                              in its transform (a TVisualsFontLayout initializer, all 0
 *                              without a font)
 *   RELEASE_*_UNIFORM          the uniform names without their quotes
 * Usage: release_settings HEADER
 */
#include "visuals_config.h"
#include "visuals_font_match.h"

#include <stdio.h>
#include <string.h>

/* AText as a C string literal: every byte that is not plain printable ASCII, and quotes,
   backslashes and question marks, as octal escapes. */
static void WriteString(FILE *AFile, const char *AText)
{
    fputc('"', AFile);
    for (const unsigned char *p = (const unsigned char *)AText; *p; ++p)
        if (*p < 0x20 || *p > 0x7E || *p == '"' || *p == '\\' || *p == '?')
            fprintf(AFile, "\\%03o", *p);
        else
            fputc(*p, AFile);
    fputc('"', AFile);
}

static void WriteName(FILE *AFile, const char *AMacro, const char *ADefineText)
{
    char name[256];
    VisualsUnquotedName(ADefineText, name, sizeof name);
    fprintf(AFile, "#define %s ", AMacro);
    WriteString(AFile, name);
    fputc('\n', AFile);
}

/* The layout of the matched face, as the preview library lays it out; 0 when FreeType
   cannot open the file. */
static int LayOutFace(const TVisualsFontMatch *AMatch, TVisualsFontLayout *ALayout)
{
    FT_Library freeType;
    FT_Face face;
    if (FT_Init_FreeType(&freeType) != 0)
        return 0;
    if (FT_New_Face(freeType, AMatch->File, AMatch->Index, &face) != 0) {
        FT_Done_FreeType(freeType);
        return 0;
    }
    VisualsLayOutFace(face, AMatch->SyntheticItalic, ALayout);
    FT_Done_FreeType(freeType);
    return 1;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s HEADER\n", argv[0]);
        return 2;
    }
    char family[256];
    VisualsUnquotedName(VISUALS_DEFINE_TEXT(TEXT_FONT_NAME), family, sizeof family);
    TVisualsFontMatch match;
    memset(&match, 0, sizeof match);
    TVisualsFontLayout layout;
    memset(&layout, 0, sizeof layout);
    if (!VisualsMatchFont(family, &match))
        printf("release_settings: fontconfig finds no font for \"%s\"; the release draws no texts\n", family);
    else if (!LayOutFace(&match, &layout))
        printf("release_settings: FreeType cannot open %s; the release draws no texts\n", match.File);
    else
        printf("release_settings: the font \"%s\" is %s (face %d)\n", family, match.File, match.Index);
    FILE *header = fopen(argv[1], "w");
    if (header == NULL) {
        perror(argv[1]);
        return 1;
    }
    fprintf(header, "/* Made by src/release_settings.c; rebuilt with every release. */\n#define RELEASE_FONT_FILE ");
    WriteString(header, match.File);
    fprintf(header, "\n#define RELEASE_FONT_INDEX %d\n#define RELEASE_SYNTHETIC_BOLD %d\n", match.Index,
            match.SyntheticBold);
    fprintf(header, "#define RELEASE_FONT_LAYOUT {%d, %d, {%ld, %ld, %ld, %ld}, %d, %d, %d, %d, %d}\n", layout.EmSize,
            layout.Transformed, layout.Matrix.xx, layout.Matrix.xy, layout.Matrix.yx, layout.Matrix.yy,
            layout.LineHeight, layout.Ascender, layout.BarThickness, layout.UnderlinePosition,
            layout.StrikeoutPosition);
    WriteName(header, "RELEASE_TIME_UNIFORM", VISUALS_DEFINE_TEXT(TIME_UNIFORM_NAME));
    WriteName(header, "RELEASE_RESOLUTION_UNIFORM", VISUALS_DEFINE_TEXT(RESOLUTION_UNIFORM_NAME));
    WriteName(header, "RELEASE_TEXTS_UNIFORM", VISUALS_DEFINE_TEXT(TEXTS_UNIFORM_NAME));
    WriteName(header, "RELEASE_FIRST_PASS_UNIFORM", VISUALS_DEFINE_TEXT(FIRST_PASS_UNIFORM_NAME));
    WriteName(header, "RELEASE_PREVIOUS_FRAME_UNIFORM", VISUALS_DEFINE_TEXT(PREVIOUS_FRAME_UNIFORM_NAME));
    return fclose(header) == 0 ? 0 : 1;
}
