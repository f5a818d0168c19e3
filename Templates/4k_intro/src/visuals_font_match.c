/*
 * visuals_font_match.c - the font file for the timed texts, through fontconfig, and the
 * layout of its face.
 */
#include "visuals_font_match.h"
#include "visuals_config.h"

#include <fontconfig/fontconfig.h>
#include FT_TRUETYPE_TABLES_H
#include <math.h>
#include <string.h>

int VisualsMatchFont(const char *AFamily, TVisualsFontMatch *AMatch)
{
    const int weight = TEXT_FONT_WEIGHT > 0 ? TEXT_FONT_WEIGHT : 400;
    FcPattern *pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, (const FcChar8 *)AFamily);
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, TEXT_FONT_ITALIC ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(NULL, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(NULL, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8 *file = NULL;
    if (match == NULL || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch
        || strlen((const char *)file) >= sizeof AMatch->File) {
        if (match != NULL)
            FcPatternDestroy(match);
        return 0;
    }
    int index = 0;
    int matchedWeight = FC_WEIGHT_REGULAR;
    int matchedSlant = FC_SLANT_ROMAN;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &matchedWeight);
    FcPatternGetInteger(match, FC_SLANT, 0, &matchedSlant);
    strcpy(AMatch->File, (const char *)file);
    AMatch->Index = index;
    /* What the font file lacks is made up: bold by emboldening, italic by slanting. */
    AMatch->SyntheticBold = weight >= 600 && matchedWeight < FC_WEIGHT_DEMIBOLD;
    AMatch->SyntheticItalic = TEXT_FONT_ITALIC && matchedSlant == FC_SLANT_ROMAN;
    FcPatternDestroy(match);
    return 1;
}

void VisualsLayOutFace(FT_Face AFace, int ASyntheticItalic, TVisualsFontLayout *ALayout)
{
    memset(ALayout, 0, sizeof *ALayout);
    /* A negative size is the height of the characters (the em), a positive one the height
       of the character cell (ascender plus descender), as with GDI fonts. */
    const int pixelSize = TEXT_FONT_SIZE < 0 ? -(TEXT_FONT_SIZE) : TEXT_FONT_SIZE;
    int emSize = pixelSize > 0 ? pixelSize : 16;
    const long cellUnits = (long)AFace->ascender - (long)AFace->descender;
    if (TEXT_FONT_SIZE > 0 && cellUnits > 0 && AFace->units_per_EM > 0)
        emSize = (int)((long)pixelSize * AFace->units_per_EM / cellUnits);
    if (emSize < 1)
        emSize = 1;
    ALayout->EmSize = emSize;
    FT_Set_Pixel_Sizes(AFace, TEXT_FONT_WIDTH > 0 ? TEXT_FONT_WIDTH : 0, (FT_UInt)emSize);
    /* Each glyph is slanted (italic made up), then turned by the orientation; upright
       unturned glyphs need no transform. */
    if (ASyntheticItalic || TEXT_FONT_ORIENTATION != 0) {
        const double orientation = TEXT_FONT_ORIENTATION / 10.0 * 3.14159265358979323846 / 180.0;
        const double shear = ASyntheticItalic ? 0.2126 : 0.0; /* about 12 degrees */
        const double c = cos(orientation), s = sin(orientation);
        const FT_Matrix matrix = {(FT_Fixed)lround(c * 0x10000), (FT_Fixed)lround((c * shear - s) * 0x10000),
                                  (FT_Fixed)lround(s * 0x10000), (FT_Fixed)lround((s * shear + c) * 0x10000)};
        ALayout->Transformed = 1;
        ALayout->Matrix = matrix;
        FT_Set_Transform(AFace, &ALayout->Matrix, NULL);
    }
    const FT_Size_Metrics *metrics = &AFace->size->metrics;
    ALayout->LineHeight = (int)(metrics->height >> 6);
    ALayout->Ascender = (int)(metrics->ascender >> 6);
    ALayout->BarThickness = (int)(FT_MulFix(AFace->underline_thickness, metrics->y_scale) >> 6);
    if (ALayout->BarThickness < 1)
        ALayout->BarThickness = 1;
    ALayout->UnderlinePosition = (int)(FT_MulFix(AFace->underline_position, metrics->y_scale) >> 6);
    const TT_OS2 *os2 = (const TT_OS2 *)FT_Get_Sfnt_Table(AFace, FT_SFNT_OS2);
    ALayout->StrikeoutPosition = os2 != NULL && os2->yStrikeoutPosition > 0
                                     ? (int)(FT_MulFix(os2->yStrikeoutPosition, metrics->y_scale) >> 6)
                                     : ALayout->Ascender / 3;
}
