/* synth.h - the intro's small synthesizer.
 *
 * Renders the song of song.inc (the file the build passes as MUSIC_4KLANG_INC_FILE) as
 * interleaved stereo frames of two signed 16-bit samples (left, right) at
 * SYNTH_SAMPLE_RATE frames per second. Every frame is a pure function of its index, so
 * the song may be rendered in any number of pieces and always comes out the same.
 */
#ifndef INTRO_SYNTH_H
#define INTRO_SYNTH_H

#include <stdint.h>

#define SYNTH_SAMPLE_RATE 44100u

/* The note table of the song, prepared once by SynthInit. */
typedef struct TSynthRow {
    uint32_t StartFrame; /* first frame of the note sounding in this row */
    uint32_t EndFrame;   /* first frame after it (the next note or note off of the track) */
    uint8_t Note;        /* MIDI note sounding in this row, 0 = none */
} TSynthRow;

typedef struct TSynth {
    TSynthRow Rows[16][256]; /* [track][row]; room for every song the limits allow */
} TSynth;

/* Tempo in beats per minute. */
float SynthBpm(void);
/* Length of the song in frames. */
uint32_t SynthLengthFrames(void);
/* Prepares the note table. */
void SynthInit(TSynth *ASynth);
/* Writes the frames AFirst .. AFirst + ACount - 1 of the song to AOut (2 samples a frame);
   frames past the song's end are left alone. */
void SynthRender(const TSynth *ASynth, int16_t *AOut, uint32_t AFirst, uint32_t ACount);

#endif
