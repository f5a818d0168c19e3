/* A fake debug_audio.so: "renders" one second of a known pattern on a thread of its own
   and "plays" by following the clock. Built a second time without "StopAudio".
   FAKE_AUDIO_CHUNK_DELAY_MS slows rendering down: the renderer waits that long after each
   tenth of the music. FAKE_AUDIO_DIVIDE_AT_FRAME makes the renderer divide by zero (an
   integer division fault) when it reaches that frame. */
#define _GNU_SOURCE
#define INTROFORGER_TESTING_LIBRARY_IMPLEMENTATION
#include "Runtime/TestingLibraryContract.h"

#include "FakeLibraryLog.h"

#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#define SAMPLE_RATE 44100u
#define LENGTH_FRAMES 44100u
/* A tenth of the music, 4410 frames; the optional delay comes after each of these. */
#define CHUNK_FRAMES (LENGTH_FRAMES / 10)

/* Guards Playing, PlayStartMs and StoppedPosition, which have to change together for a position to
   make sense. */
static pthread_mutex_t Lock = PTHREAD_MUTEX_INITIALIZER;
static int16_t *RenderTarget;
static int16_t *PlaybackStart;
static int32_t PlaybackLengthBytes;
static int Playing;
static int64_t PlayStartMs;
static int32_t StoppedPosition;

static pthread_t Renderer;
/* Tells whether Renderer and RendererDoneFd are valid. It stays set after rendering has finished,
   until StopRenderer joins the thread. */
static int RendererStarted;
static int RendererDoneFd;
static atomic_int StopRendering;

/* Uses the monotonic clock, so a change of the system time cannot make the playback position jump. */
static int64_t NowMs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

/* The planted fault; the sanitizers must not catch it first (the studio is to see the
   signal). */
__attribute__((no_sanitize("undefined"), noinline)) static uint32_t DivideFaultingAt(uint32_t AFrame, uint32_t ADivisor)
{
    /* Called with both arguments equal, so the divisor is zero: at frame 100 it computes 100 /
       (100 - 100). */
    return AFrame / (ADivisor - AFrame);
}

static void *RenderMusic(void *ATarget)
{
    int16_t *target = ATarget;
    const char *delayText = getenv("FAKE_AUDIO_CHUNK_DELAY_MS");
    const int delayMs = delayText != NULL ? atoi(delayText) : 0;
    const char *divideText = getenv("FAKE_AUDIO_DIVIDE_AT_FRAME");
    /* The default of 44101 is never reached, as the last frame is 44099. Being volatile, the value
       is read afresh and the compiler cannot work the division out in advance. */
    volatile uint32_t divisor = divideText != NULL ? (uint32_t)atoi(divideText) : LENGTH_FRAMES + 1;
    for (uint32_t frame = 0; frame < LENGTH_FRAMES && !atomic_load(&StopRendering); ++frame) {
        if (frame == divisor)
            divisor = DivideFaultingAt(frame, divisor);
        target[2 * frame] = (int16_t)(frame & 0x7fff);
        /* The right channel mirrors the left one. The mask keeps the value at 32767 or less, so
           its negative always fits 16 bits. */
        target[2 * frame + 1] = (int16_t)-(int16_t)(frame & 0x7fff);
        /* True after frames 4409, 8819 and so on. The delay is slept in steps of a millisecond
           that check the stop flag, so a kill need not wait for a whole delay. */
        if ((frame + 1) % CHUNK_FRAMES == 0)
            for (int waited = 0; waited < delayMs && !atomic_load(&StopRendering); ++waited)
                usleep(1000);
    }
    /* An eventfd takes an 8-byte number, and its count stays above zero, and the descriptor
       readable, until someone reads it. A render that was stopped early signals as well. */
    const uint64_t one = 1;
    if (write(RendererDoneFd, &one, sizeof one) != sizeof one)
        FakeLog("could not signal the end of rendering");
    return NULL;
}

static void StopRenderer(void)
{
    if (!RendererStarted)
        return;
    /* The order matters: ask the thread to stop, wait for it, and only then close the descriptor.
       Closed earlier, its number could be reused and the thread would write into an unrelated
       file. */
    atomic_store(&StopRendering, 1);
    pthread_join(Renderer, NULL);
    close(RendererDoneFd);
    RendererDoneFd = 0;
    RendererStarted = 0;
}

void *GetRenderedAudioBufferPtr(void) { return RenderTarget; }
void SetRenderedAudioBufferPtr(void *ARenderTarget) { RenderTarget = ARenderTarget; }
uintptr_t GetWaveOutHandle(void) { return 0; }

int32_t GetCurrentAudioPosition(void)
{
    pthread_mutex_lock(&Lock);
    int32_t position = StoppedPosition;
    if (Playing) {
        /* Milliseconds become frames: 500 ms give 22050. The product is 64-bit because after a
           minute it is already above the 32-bit range. */
        const int64_t played = (NowMs() - PlayStartMs) * SAMPLE_RATE / 1000;
        /* A stereo frame of 16-bit samples takes 4 bytes, so 176400 bytes are 44100 frames. The
           position stops at this end. */
        const int64_t length = PlaybackLengthBytes / 4;
        position = (int32_t)(played < length ? played : length);
    }
    pthread_mutex_unlock(&Lock);
    return position;
}

void *GetAudioPlaybackBufferPtr(void) { return PlaybackStart; }
void SetAudioPlaybackBufferPtr(void *AFirstFrame) { PlaybackStart = AFirstFrame; }
int32_t GetAudioPlaybackBufferLengthBytes(void) { return PlaybackLengthBytes; }
void SetAudioPlaybackBufferLengthBytes(int32_t ALengthBytes) { PlaybackLengthBytes = ALengthBytes; }

/* Returns 1 only when a new thread runs. It refuses without a render target, and also after a
   finished render until KillAudioRendererThread has been called. */
int32_t StartAudioRendererThread(void)
{
    FakeLog("StartAudioRendererThread");
    if (RendererStarted || RenderTarget == NULL)
        return 0;
    int fd = eventfd(0, EFD_CLOEXEC);
    /* Zero means "no renderer" to the callers, so descriptor 0 cannot serve as a handle. It is
       duplicated to a number of 3 or higher and the original closed. */
    if (fd == 0) {
        fd = fcntl(0, F_DUPFD_CLOEXEC, 3);
        close(0);
    }
    if (fd < 0)
        return 0;
    RendererDoneFd = fd;
    /* Cleared before the thread exists; a flag left over from an earlier kill would end the new
       render at frame 0. */
    atomic_store(&StopRendering, 0);
    if (pthread_create(&Renderer, NULL, RenderMusic, RenderTarget) != 0) {
        close(fd);
        RendererDoneFd = 0;
        return 0;
    }
    RendererStarted = 1;
    return 1;
}

uintptr_t GetAudioRendererThreadHandle(void) { return RendererStarted ? (uintptr_t)RendererDoneFd : 0; }

void KillAudioRendererThread(void)
{
    FakeLog("KillAudioRendererThread");
    StopRenderer();
}

void StartAudio(void)
{
    pthread_mutex_lock(&Lock);
    Playing = 1;
    PlayStartMs = NowMs();
    StoppedPosition = 0;
    pthread_mutex_unlock(&Lock);
}

#ifndef FAKE_AUDIO_WITHOUT_STOP_AUDIO
void StopAudio(void)
{
    /* Read before taking the lock, because GetCurrentAudioPosition takes the same lock and a
       default mutex must not be locked twice by one thread. */
    const int32_t position = GetCurrentAudioPosition();
    pthread_mutex_lock(&Lock);
    StoppedPosition = position;
    Playing = 0;
    pthread_mutex_unlock(&Lock);
}
#endif

float GetMusicBPM(void) { return 123.5f; }
uint32_t GetMusicLengthSamples(void) { return LENGTH_FRAMES; }
uint32_t GetMusicSampleRate(void) { return SAMPLE_RATE; }

/* Runs when the library is unloaded or the process exits. The thread is joined first, since it
   must not go on running code that is about to leave memory. */
__attribute__((destructor)) static void Unloaded(void)
{
    StopRenderer();
    FakeLog("unloaded");
}
