/*
 * release_settings.c - run by BuildEXE.script, compiled with the release's -D settings:
 * works out what the release would otherwise work out when it starts, and writes it as a
 * header for the release:
 *   RELEASE_FONT_FILE          the font file of the texts, picked by fontconfig as the
 *                              preview library picks it ("" when fontconfig finds none)
 *   RELEASE_FONT_INDEX         the face in that file
 *   RELEASE_SYNTHETIC_BOLD     glyphs are emboldened (bold asked for, the file is not)
 *   RELEASE_SYNTHETIC_ITALIC   glyphs are slanted (italic asked for, the file is upright)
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
    if (!VisualsMatchFont(family, &match))
        printf("release_settings: fontconfig finds no font for \"%s\"; the release draws no texts\n", family);
    else
        printf("release_settings: the font \"%s\" is %s (face %d)\n", family, match.File, match.Index);
    FILE *header = fopen(argv[1], "w");
    if (header == NULL) {
        perror(argv[1]);
        return 1;
    }
    fprintf(header, "/* Made by src/release_settings.c; rebuilt with every release. */\n#define RELEASE_FONT_FILE ");
    WriteString(header, match.File);
    fprintf(header, "\n#define RELEASE_FONT_INDEX %d\n#define RELEASE_SYNTHETIC_BOLD %d\n#define RELEASE_SYNTHETIC_ITALIC %d\n",
            match.Index, match.SyntheticBold, match.SyntheticItalic);
    WriteName(header, "RELEASE_TIME_UNIFORM", VISUALS_DEFINE_TEXT(TIME_UNIFORM_NAME));
    WriteName(header, "RELEASE_RESOLUTION_UNIFORM", VISUALS_DEFINE_TEXT(RESOLUTION_UNIFORM_NAME));
    WriteName(header, "RELEASE_TEXTS_UNIFORM", VISUALS_DEFINE_TEXT(TEXTS_UNIFORM_NAME));
    WriteName(header, "RELEASE_FIRST_PASS_UNIFORM", VISUALS_DEFINE_TEXT(FIRST_PASS_UNIFORM_NAME));
    WriteName(header, "RELEASE_PREVIOUS_FRAME_UNIFORM", VISUALS_DEFINE_TEXT(PREVIOUS_FRAME_UNIFORM_NAME));
    return fclose(header) == 0 ? 0 : 1;
}
