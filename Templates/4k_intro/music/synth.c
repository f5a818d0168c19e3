/* synth.c - the intro's small synthesizer: FM tones, pitch sweeps and noise, one voice a
   track. Each frame is computed from its index alone (no running state), which keeps the
   code small and lets the song be rendered in pieces. */
#include "synth.h"

#include <math.h>

/* A track: its instrument (its values in the order that packs smallest), then the patterns
   it plays, one a bar. The song file declares the type with its number of bars,
   SYNTH_TRACK(SONG_BARS), before its table of tracks. */
#define SYNTH_TRACK(ABars)                                                  \
    typedef struct TSynthTrack {                                           \
        float Detune, Attack, Echo, SweepDecay, FmDecay, FmRatio;          \
        float Sweep, Decay, Pan, Noise, Tone, FmIndex;                     \
        uint8_t Order[ABars];                                              \
    } TSynthTrack

/* The build names the song file with -DMUSIC_SONG_FILE='"music/song.inc"' (and -I the
   project folder); song.inc beside this file otherwise. */
#ifndef MUSIC_SONG_FILE
#define MUSIC_SONG_FILE "song.inc"
#endif
#include MUSIC_SONG_FILE

#define SYNTH_ROWS (SONG_BARS * 16)
#define SYNTH_ROW_RATE ((uint64_t)SONG_BPM * SONG_ROWS_PER_BEAT) /* rows per minute */
#define SYNTH_FRAMES_PER_ROW ((double)SYNTH_SAMPLE_RATE * 60 / SYNTH_ROW_RATE)
#define SYNTH_FADE_FRAMES 256.0f /* a note fades out over these before the next one */
#define SYNTH_ECHO_TAPS 3
#define SYNTH_ECHO_ROWS 3

/* First frame of a row. */
static uint32_t RowStart(uint32_t ARow)
{
    return (uint32_t)(((uint64_t)ARow * SYNTH_SAMPLE_RATE * 60 + SYNTH_ROW_RATE - 1) / SYNTH_ROW_RATE);
}

float SynthBpm(void)
{
    return (float)SONG_BPM;
}

uint32_t SynthLengthFrames(void)
{
    return RowStart(SYNTH_ROWS);
}

/* What a track's pattern holds at a row. */
static uint8_t Cell(const TSynthTrack *ATrack, uint32_t ARow)
{
    return SongPatterns[ATrack->Order[ARow >> 4]][ARow & 15];
}

/* White noise from the frame index, -2^31 .. 2^31 (the instrument's noise volume scales it). */
static float Noise(uint32_t AFrame)
{
    uint32_t hash = AFrame * 0x9E3779B1u;
    hash ^= hash >> 15;
    hash *= 0x85EBCA77u;
    hash ^= hash >> 13;
    return (float)(int32_t)hash;
}

/* AValue up to 1, 1 from there on. */
static float Ramp(float AValue)
{
    return AValue < 1.0f ? AValue : 1.0f;
}

/* One track's voice at a frame (0 or later), for the left (0) or right (1) channel, before
   panning. */
static float Voice(const TSynthTrack *ATrack, int32_t AFrame, int AChannel)
{
    /* The frame's place in rows, in double precision: exact enough at any song length that
       the time since the note's start (a note's worth of rows, in float) loses nothing. A
       note starts at its row's exact time, which may fall between two frames. */
    const double position = (double)AFrame / SYNTH_FRAMES_PER_ROW;
    const int32_t row = (int32_t)position;
    /* The note sounding in the row started at the last row before that holds no SONG_HOLD;
       it ends at the next such row after it, or at the end of the song. */
    int32_t start = row;
    while (start > 0 && Cell(ATrack, start) == SONG_HOLD)
        --start;
    const uint8_t note = Cell(ATrack, start);
    if (note == SONG_HOLD || note == SONG_OFF)
        return 0.0f;
    int32_t end = row + 1;
    while (end < SYNTH_ROWS && Cell(ATrack, end) == SONG_HOLD)
        ++end;
    /* The time since the note's start in rows (the instruments' rates are per row). */
    const float t = (float)(position - start);
    /* The time to the note's end in fade lengths: the note fades out over the last one. */
    const float left = (float)(end - position) * (float)(SYNTH_FRAMES_PER_ROW / SYNTH_FADE_FRAMES);
    /* 0 - x rather than -x: no sign mask among the constants (the decays' exponentials see
       +0 for -0 at the note's first frame, and both give 1). */
    const float minusT = 0.0f - t;

    /* The attack rises over one Attack-th of a row. */
    const float envelope = expf(minusT * ATrack->Decay) * Ramp(t * ATrack->Attack) * Ramp(left);

    /* The pitch in radians a row: 440 Hz at note 69 and 2^(1/12) a semitone, as one
       exponential (51.37006 is 2 pi times 8.1757989 Hz, note 0, whose logarithm the compiler
       works out; 0.057762265 is ln 2 / 12), the detune's factor e^-Detune on the left and
       e^Detune on the right in the same exponential. */
    const float pitch = expf((float)note * 0.057762265f +
                             (float)log(51.37006 * SYNTH_FRAMES_PER_ROW / SYNTH_SAMPLE_RATE) +
                             ATrack->Detune * (float)(2 * AChannel - 1));
    float phase = pitch * t;
    /* The sweep adds Sweep radians in all, fewer each moment (none without a decay). sinf
       reduces large angles itself, as exactly as the phase is known. */
    phase += ATrack->Sweep * (1.0f - expf(minusT * ATrack->SweepDecay));
    /* pitch * t as in the phase, computed once for both. */
    const float modulation = ATrack->FmIndex * expf(minusT * ATrack->FmDecay) *
                             sinf(pitch * t * ATrack->FmRatio);
    const float tone = sinf(phase + modulation);
    const float noise = Noise((uint32_t)AFrame) - Noise((uint32_t)AFrame - 1);
    return envelope * (tone * ATrack->Tone + noise * ATrack->Noise);
}

void SynthRender(int16_t *AOut, uint32_t AFirst, uint32_t ACount)
{
    const uint32_t length = SynthLengthFrames();
    const int32_t echoFrames = (int32_t)(RowStart(SYNTH_ECHO_ROWS));
    for (uint32_t frame = AFirst; frame < AFirst + ACount && frame < length; ++frame) {
        for (int channel = 0; channel < 2; ++channel) {
            float mix = 0.0f;
            for (const TSynthTrack *track = SongTracks; track < SongTracks + SONG_TRACKS; ++track) {
                float voice = Voice(track, (int32_t)frame, channel);
                /* Echo taps alternate between the sides, 3 to 1; none before the song's start. */
                float gain = 1.0f;
                for (int tap = 1; tap <= SYNTH_ECHO_TAPS && track->Echo > 0.0f && tap * echoFrames <= (int32_t)frame;
                     ++tap) {
                    gain *= track->Echo;
                    voice += gain * ((tap ^ channel) & 1 ? 0.5f : 1.5f) *
                             Voice(track, (int32_t)frame - tap * echoFrames, channel);
                }
                mix += voice * (channel ? track->Pan : 2.0f - track->Pan);
            }
            /* Soft clip: linear near zero, reaching 1 at 1.5. */
            if (mix > 1.5f)
                mix = 1.5f;
            if (mix < -1.5f)
                mix = -1.5f;
            mix -= mix * mix * mix * (4.0f / 27.0f);
            AOut[2 * (frame - AFirst) + channel] = (int16_t)(mix * 32767.0f);
        }
    }
}
