/*
 * visuals_texts.h - the timed texts of debug_visuals.so.
 *
 * The table of timed texts. The project's timings_and_texts.inc, assembled into an object
 * of the library, defines the two symbols below; until it does, the library's own small
 * table (weak definitions in visuals_texts.c) stands in. The rows are in time order:
 *
 *   visuals_timed_texts        array of TVisualsTimedText
 *   visuals_timed_texts_count  number of rows (int32_t)
 *
 * Layout of one row, 16 bytes on 64-bit systems:
 *   int32_t time_frames   when the row starts, in audio frames from the start of the music
 *   int32_t custom_value  the row's custom value (not used by the library yet)
 *   const char *text      NUL-terminated UTF-8 text, lines separated by CR LF or LF;
 *                         NULL keeps the text of the row before
 */
#ifndef VISUALS_TEXTS_H
#define VISUALS_TEXTS_H

#include <stdint.h>

typedef struct TVisualsTimedText {
    int32_t time_frames;
    int32_t custom_value;
    const char *text;
} TVisualsTimedText;

extern const TVisualsTimedText visuals_timed_texts[];
extern const int32_t visuals_timed_texts_count;

/* The OpenGL texture holding the texts bitmap, 0 if none (used by the drawing code). */
unsigned VisualsTextsTexture(void);

/* Releases what the texts hold at unload. */
void VisualsTextsUnload(void);

#endif
