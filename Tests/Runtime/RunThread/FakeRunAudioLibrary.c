/* A fake debug_audio.so for the run thread's tests. It plays by following a clock that the
   test moves by hand (FakeAudioAdvanceClock), so that positions are exact: the position is
   the clock's advance since the last StartAudio, also past the end of the region, as the
   contract allows. It records the playback calls of the run thread, with addresses given
   as frames from the render target. */
#define INTROFORGER_TESTING_LIBRARY_IMPLEMENTATION
#include "Runtime/TestingLibraryContract.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static pthread_mutex_t Lock = PTHREAD_MUTEX_INITIALIZER;
static char *RenderTarget;
static char *PlaybackStart;
static int32_t PlaybackLengthBytes;
static uint32_t MusicLength = 10000;
static int64_t Clock;
static int64_t PlayStartClock;
static int Playing;
static char *Log;
static size_t LogSize;

static void Record(const char *ALine)
{
    const size_t length = strlen(ALine);
    char *grown = realloc(Log, LogSize + length + 2);
    if (grown == NULL)
        return;
    Log = grown;
    memcpy(Log + LogSize, ALine, length);
    Log[LogSize + length] = '\n';
    LogSize += length + 1;
    Log[LogSize] = '\0';
}

/* Test controls. */

EXPORT void FakeAudioSetMusicLength(uint32_t AFrames)
{
    pthread_mutex_lock(&Lock);
    MusicLength = AFrames;
    pthread_mutex_unlock(&Lock);
}

EXPORT void FakeAudioAdvanceClock(int32_t AFrames)
{
    pthread_mutex_lock(&Lock);
    Clock += AFrames;
    pthread_mutex_unlock(&Lock);
}

/* Copies the recorded calls, one a line, into ABuffer (NUL-terminated, cut to ASize) and
   returns the size the whole record needs. */
EXPORT size_t FakeAudioCopyLog(char *ABuffer, size_t ASize)
{
    pthread_mutex_lock(&Lock);
    const size_t needed = LogSize + 1;
    if (ASize > 0) {
        const size_t count = LogSize < ASize - 1 ? LogSize : ASize - 1;
        if (count > 0)
            memcpy(ABuffer, Log, count);
        ABuffer[count] = '\0';
    }
    pthread_mutex_unlock(&Lock);
    return needed;
}

/* The contract. */

void *GetRenderedAudioBufferPtr(void) { return RenderTarget; }

void SetRenderedAudioBufferPtr(void *ARenderTarget)
{
    pthread_mutex_lock(&Lock);
    RenderTarget = ARenderTarget;
    pthread_mutex_unlock(&Lock);
}

uintptr_t GetWaveOutHandle(void) { return 0; }

int32_t GetCurrentAudioPosition(void)
{
    pthread_mutex_lock(&Lock);
    const int32_t position = Playing ? (int32_t)(Clock - PlayStartClock) : 0;
    pthread_mutex_unlock(&Lock);
    return position;
}

void *GetAudioPlaybackBufferPtr(void) { return PlaybackStart; }

void SetAudioPlaybackBufferPtr(void *AFirstFrame)
{
    char line[64];
    pthread_mutex_lock(&Lock);
    PlaybackStart = AFirstFrame;
    snprintf(line, sizeof line, "SetAudioPlaybackBufferPtr %ld", (long)(((char *)AFirstFrame - RenderTarget) / 4));
    Record(line);
    pthread_mutex_unlock(&Lock);
}

int32_t GetAudioPlaybackBufferLengthBytes(void) { return PlaybackLengthBytes; }

void SetAudioPlaybackBufferLengthBytes(int32_t ALengthBytes)
{
    char line[64];
    pthread_mutex_lock(&Lock);
    PlaybackLengthBytes = ALengthBytes;
    snprintf(line, sizeof line, "SetAudioPlaybackBufferLengthBytes %d", (int)ALengthBytes);
    Record(line);
    pthread_mutex_unlock(&Lock);
}

int32_t StartAudioRendererThread(void) { return 0; }
uintptr_t GetAudioRendererThreadHandle(void) { return 0; }
void KillAudioRendererThread(void) {}

void StartAudio(void)
{
    pthread_mutex_lock(&Lock);
    Playing = 1;
    PlayStartClock = Clock;
    Record("StartAudio");
    pthread_mutex_unlock(&Lock);
}

void StopAudio(void)
{
    pthread_mutex_lock(&Lock);
    Playing = 0;
    Record("StopAudio");
    pthread_mutex_unlock(&Lock);
}

float GetMusicBPM(void) { return 120.0f; }

uint32_t GetMusicLengthSamples(void)
{
    pthread_mutex_lock(&Lock);
    const uint32_t length = MusicLength;
    pthread_mutex_unlock(&Lock);
    return length;
}

uint32_t GetMusicSampleRate(void) { return 44100; }

__attribute__((destructor)) static void Unloaded(void)
{
    free(Log);
}
