/* A debug_audio.so that plays nothing and counts: the run thread asks for the playback
   position once a frame while it plays, so the number of questions is the number of frames
   drawn. The position moves one 60th of a second a frame, so that the shader's time moves
   as it does in a preview. */
#define INTROFORGER_TESTING_LIBRARY_IMPLEMENTATION
#include "Runtime/TestingLibraryContract.h"

#include <stdatomic.h>

#define EXPORT __attribute__((visibility("default")))
#define FRAMES_A_FRAME 735

static atomic_long Questions;
static void *RenderTarget;
static void *PlaybackStart;
static int32_t PlaybackLengthBytes;

EXPORT long CountingAudioQuestions(void) { return atomic_load(&Questions); }

void *GetRenderedAudioBufferPtr(void) { return RenderTarget; }
void SetRenderedAudioBufferPtr(void *ARenderTarget) { RenderTarget = ARenderTarget; }
uintptr_t GetWaveOutHandle(void) { return 0; }
int32_t GetCurrentAudioPosition(void)
{
    const long frames = atomic_fetch_add(&Questions, 1);
    return (int32_t)((frames * FRAMES_A_FRAME) % (44100L * 60));
}
void *GetAudioPlaybackBufferPtr(void) { return PlaybackStart; }
void SetAudioPlaybackBufferPtr(void *AFirstFrame) { PlaybackStart = AFirstFrame; }
int32_t GetAudioPlaybackBufferLengthBytes(void) { return PlaybackLengthBytes; }
void SetAudioPlaybackBufferLengthBytes(int32_t ALengthBytes) { PlaybackLengthBytes = ALengthBytes; }
int32_t StartAudioRendererThread(void) { return 1; }
uintptr_t GetAudioRendererThreadHandle(void) { return 0; }
void KillAudioRendererThread(void) {}
void StartAudio(void) {}
void StopAudio(void) {}
float GetMusicBPM(void) { return 120.0f; }
uint32_t GetMusicLengthSamples(void) { return 44100u * 60u * 2u; }
uint32_t GetMusicSampleRate(void) { return 44100u; }
