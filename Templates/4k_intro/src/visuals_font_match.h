/*
 * visuals_font_match.h - which font file draws the timed texts.
 *
 * fontconfig picks the file for the font family, TEXT_FONT_WEIGHT and TEXT_FONT_ITALIC
 * (scalable fonts only). The preview library asks when it opens the font; the release
 * build asks once, when it builds (src/release_settings.c), and the release opens that file.
 */
#ifndef VISUALS_FONT_MATCH_H
#define VISUALS_FONT_MATCH_H

typedef struct TVisualsFontMatch {
    char File[1024];     /* the font file */
    int Index;           /* the face in that file */
    int SyntheticBold;   /* bold asked for, the file is not: glyphs are emboldened */
    int SyntheticItalic; /* italic asked for, the file is upright: glyphs are slanted */
} TVisualsFontMatch;

/* Fills AMatch for the family AFamily; 0 when fontconfig finds no file. */
int VisualsMatchFont(const char *AFamily, TVisualsFontMatch *AMatch);

#endif
