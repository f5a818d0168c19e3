/* A table of timed texts in place of the library's built-in one, as the project's
   timings_and_texts.inc defines it: row 1 keeps the text of row 0. */
#include "visuals_texts.h"

#include <stddef.h>

const TVisualsTimedText visuals_timed_texts[] = {
    {1000, 7, "A"},
    {2000, 0, NULL},
    {3000, 0, "B\r\nsecond line"},
};
const int32_t visuals_timed_texts_count = 3;
