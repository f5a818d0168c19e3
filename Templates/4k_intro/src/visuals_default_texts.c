/*
 * visuals_default_texts.c - the library's own small table of timed texts. Weak: the table
 * that the project's timings_and_texts.inc defines takes its place. Kept apart from the
 * code that reads the table, so that the compiler cannot take this table's values for the
 * linked one's.
 */
#include "visuals_texts.h"

#include <stddef.h>

__attribute__((weak)) const TVisualsTimedText visuals_timed_texts[] = {
    {0, 0, "Introforger"},
    {4 * 22050, 0, "4k intro"},
    {8 * 22050, 0, NULL},
    {12 * 22050, 0, ""},
};
__attribute__((weak)) const int32_t visuals_timed_texts_count = 4;
