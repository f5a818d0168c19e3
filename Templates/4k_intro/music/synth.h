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

/* Tempo in beats per minute. */
float SynthBpm(void);
/* Length of the song in frames. */
uint32_t SynthLengthFrames(void);
/* Writes the frames AFirst .. AFirst + ACount - 1 of the song to AOut (2 samples a frame);
   frames past the song's end are left alone. */
void SynthRender(int16_t *AOut, uint32_t AFirst, uint32_t ACount);

#endif
