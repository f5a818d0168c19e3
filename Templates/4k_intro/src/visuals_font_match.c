/*
 * visuals_font_match.c - the font file for the timed texts, through fontconfig.
 */
#include "visuals_font_match.h"
#include "visuals_config.h"

#include <fontconfig/fontconfig.h>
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
