/*
 * visuals_font_match.h - which font file draws the timed texts, and how its face is laid out.
 *
 * fontconfig picks the file for the font family, TEXT_FONT_WEIGHT and TEXT_FONT_ITALIC
 * (scalable fonts only). The preview library asks when it opens the font; the release
 * build asks once, when it builds (src/release_settings.c), and the release opens that file.
 * The same goes for the face's layout (size, transform, line and bar metrics): the preview
 * works it out when it opens the face, the release build writes it down as constants.
 */
#ifndef VISUALS_FONT_MATCH_H
#define VISUALS_FONT_MATCH_H

#include <ft2build.h>
#include FT_FREETYPE_H

typedef struct TVisualsFontMatch {
    char File[1024];     /* the font file */
    int Index;           /* the face in that file */
    int SyntheticBold;   /* bold asked for, the file is not: glyphs are emboldened */
    int SyntheticItalic; /* italic asked for, the file is upright: glyphs are slanted */
} TVisualsFontMatch;

/* Fills AMatch for the family AFamily; 0 when fontconfig finds no file. */
int VisualsMatchFont(const char *AFamily, TVisualsFontMatch *AMatch);

/* The layout of the opened face for the configured size, width and orientation: what
   FreeType is told (EmSize, Matrix when Transformed) and the metrics the text renderer
   places lines and bars with, in whole pixels. */
typedef struct TVisualsFontLayout {
    int EmSize;            /* the pixel height of the em */
    int Transformed;       /* Matrix applies: italic made up, or turned glyphs */
    FT_Matrix Matrix;
    int LineHeight;        /* from one baseline to the next */
    int Ascender;          /* from the top of a line to its baseline */
    int BarThickness;      /* underline and strike-out */
    int UnderlinePosition; /* above the baseline (negative: below) */
    int StrikeoutPosition; /* above the baseline */
} TVisualsFontLayout;

/* Sets AFace to the configured size and transform and fills ALayout. */
void VisualsLayOutFace(FT_Face AFace, int ASyntheticItalic, TVisualsFontLayout *ALayout);

#endif
