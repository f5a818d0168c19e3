/* audio_library.c - debug_audio.so, the studio's window into the intro's music.
 *
 * Renders the song with the intro's synthesizer into the studio's buffer on a thread of
 * its own, and plays a region of that buffer through ALSA on another. The playing
 * position comes from the device (frames written minus the device's delay). Where no
 * device can be opened - or INTROFORGER_AUDIO_DEVICE=none asks for it - the position
 * follows the monotonic clock instead, so preview, seeking and looping still work.
 * INTROFORGER_AUDIO_DEVICE may also name the ALSA device to use ("default" otherwise).
 *
 * Build: cc -std=gnu11 -O2 -fPIC -shared -fvisibility=hidden -I<contract header folder>
 *        src/audio_library.c music/synth.c -o debug_audio.so -lasound -lpthread -lm
 */
#define _GNU_SOURCE
#define INTROFORGER_TESTING_LIBRARY_IMPLEMENTATION
#include "TestingLibraryContract.h"

#include "../music/synth.h"

#include <alsa/asoundlib.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#define RENDER_CHUNK_FRAMES 8192u
#define PLAYBACK_CHUNK_FRAMES 1024u
#define DEVICE_LATENCY_US 60000u
#define DEVICE_WAIT_MS 20

/* ---------------------------------------------------------------------------------- */
/* Rendering (UI thread calls, renderer thread)                                        */
/* ---------------------------------------------------------------------------------- */

static pthread_mutex_t RenderLock = PTHREAD_MUTEX_INITIALIZER;
static void *RenderTarget;
static pthread_t Renderer;
static int RendererRunning; /* a thread was started and not joined yet */
static int RendererDoneFd;  /* 0 = rendering never started */
static atomic_int StopRendering;

static void SignalRenderingEnded(int AFd)
{
    const uint64_t one = 1;
    while (write(AFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

static void *RenderSong(void *ATarget)
{
    const uint32_t length = SynthLengthFrames();
    for (uint32_t first = 0; first < length && !atomic_load(&StopRendering); first += RENDER_CHUNK_FRAMES) {
        const uint32_t count = length - first < RENDER_CHUNK_FRAMES ? length - first : RENDER_CHUNK_FRAMES;
        SynthRender((int16_t *)ATarget + 2 * (size_t)first, first, count);
    }
    SignalRenderingEnded(RendererDoneFd);
    return NULL;
}

void *GetRenderedAudioBufferPtr(void)
{
    pthread_mutex_lock(&RenderLock);
    void *target = RenderTarget;
    pthread_mutex_unlock(&RenderLock);
    return target;
}

void SetRenderedAudioBufferPtr(void *ARenderTarget)
{
    pthread_mutex_lock(&RenderLock);
    RenderTarget = ARenderTarget;
    pthread_mutex_unlock(&RenderLock);
}

int32_t StartAudioRendererThread(void)
{
    pthread_mutex_lock(&RenderLock);
    int32_t started = 0;
    if (RendererDoneFd == 0) {
        int fd = eventfd(0, EFD_CLOEXEC);
        if (fd == 0) { /* 0 means "never started" to the studio: move it */
            const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
            close(fd);
            fd = moved;
        }
        if (fd > 0) {
            RendererDoneFd = fd;
            atomic_store(&StopRendering, 0);
            if (RenderTarget != NULL && pthread_create(&Renderer, NULL, RenderSong, RenderTarget) == 0) {
                RendererRunning = 1;
                started = 1;
            } else {
                SignalRenderingEnded(fd); /* nothing to render into, or no thread: ended */
            }
        }
    }
    pthread_mutex_unlock(&RenderLock);
    return started;
}

uintptr_t GetAudioRendererThreadHandle(void)
{
    pthread_mutex_lock(&RenderLock);
    const uintptr_t handle = (uintptr_t)RendererDoneFd;
    pthread_mutex_unlock(&RenderLock);
    return handle;
}

void KillAudioRendererThread(void)
{
    pthread_mutex_lock(&RenderLock);
    if (RendererRunning) {
        atomic_store(&StopRendering, 1);
        pthread_join(Renderer, NULL);
        RendererRunning = 0;
    }
    if (RendererDoneFd != 0) {
        close(RendererDoneFd);
        RendererDoneFd = 0;
    }
    pthread_mutex_unlock(&RenderLock);
}

float GetMusicBPM(void)
{
    return SynthBpm();
}

uint32_t GetMusicLengthSamples(void)
{
    return SynthLengthFrames();
}

uint32_t GetMusicSampleRate(void)
{
    return SYNTH_SAMPLE_RATE;
}

/* ---------------------------------------------------------------------------------- */
/* Playback (render thread calls, playback thread)                                     */
/* ---------------------------------------------------------------------------------- */

/* ControlLock orders StartAudio / StopAudio / unloading; StateLock guards the fields
   below and every call on the device, and is never held while waiting. */
static pthread_mutex_t ControlLock = PTHREAD_MUTEX_INITIALIZER;
static pthread_mutex_t StateLock = PTHREAD_MUTEX_INITIALIZER;
static void *RegionStart;
static int32_t RegionLengthBytes;

static snd_pcm_t *Device;
static int DeviceTried; /* opening was tried: the device, or the clock, is chosen */
static int Playing;
static int PlayingOnDevice; /* 0: the position follows the clock */
static const int16_t *PlayingStart;
static uint32_t PlayingFrames;
static uint32_t FramesWritten;
static int32_t Position; /* last known position, kept after StopAudio */
static struct timespec ClockStart;
static pthread_t Player;
static int PlayerRunning;
static atomic_int StopPlaying;

static void SilentAlsaErrors(const char *AFile, int ALine, const char *AFunction, int AError,
                             const char *AFormat, ...)
{
    (void)AFile, (void)ALine, (void)AFunction, (void)AError, (void)AFormat;
}

/* Opens the device once per load. Called with ControlLock held. */
static void OpenDevice(void)
{
    if (DeviceTried)
        return;
    DeviceTried = 1;
    const char *name = getenv("INTROFORGER_AUDIO_DEVICE");
    if (name == NULL || name[0] == '\0')
        name = "default";
    if (strcmp(name, "none") == 0)
        return;
    /* Keep the library's complaints about missing cards off the studio's output; the
       handler is put back at once, as this code is gone after unloading. */
    snd_lib_error_set_handler(SilentAlsaErrors);
    snd_pcm_t *device = NULL;
    if (snd_pcm_open(&device, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) == 0 &&
        snd_pcm_set_params(device, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 2,
                           SYNTH_SAMPLE_RATE, 1, DEVICE_LATENCY_US) != 0) {
        snd_pcm_close(device);
        device = NULL;
    }
    snd_lib_error_set_handler(NULL);
    pthread_mutex_lock(&StateLock);
    Device = device;
    pthread_mutex_unlock(&StateLock);
}

static int32_t ClockPosition(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t elapsedNs = (int64_t)(now.tv_sec - ClockStart.tv_sec) * 1000000000 + (now.tv_nsec - ClockStart.tv_nsec);
    const int64_t frames = elapsedNs * SYNTH_SAMPLE_RATE / 1000000000;
    return frames < (int64_t)PlayingFrames ? (int32_t)frames : (int32_t)PlayingFrames;
}

/* Frames of the region heard so far. Called with StateLock held. */
static int32_t DevicePosition(void)
{
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(Device, &delay) < 0) {
        /* An underrun once everything was written means the region has been played. */
        if (FramesWritten >= PlayingFrames && snd_pcm_state(Device) == SND_PCM_STATE_XRUN)
            return (int32_t)PlayingFrames;
        return Position;
    }
    if (delay < 0)
        delay = 0;
    const int64_t heard = (int64_t)FramesWritten - delay;
    return heard > Position ? (int32_t)heard : Position;
}

static void *PlayRegion(void *AUnused)
{
    (void)AUnused;
    while (!atomic_load(&StopPlaying)) {
        pthread_mutex_lock(&StateLock);
        if (FramesWritten >= PlayingFrames) {
            pthread_mutex_unlock(&StateLock);
            break;
        }
        const uint32_t left = PlayingFrames - FramesWritten;
        const snd_pcm_sframes_t written = snd_pcm_writei(
            Device, PlayingStart + 2 * (size_t)FramesWritten, left < PLAYBACK_CHUNK_FRAMES ? left : PLAYBACK_CHUNK_FRAMES);
        if (written > 0)
            FramesWritten += (uint32_t)written;
        else if (written == -EPIPE || written == -ESTRPIPE)
            snd_pcm_recover(Device, (int)written, 1);
        pthread_mutex_unlock(&StateLock);
        if (written == -EAGAIN || written == 0)
            snd_pcm_wait(Device, DEVICE_WAIT_MS);
        else if (written < 0 && written != -EPIPE && written != -ESTRPIPE)
            break; /* the device is gone: the position stays where it was */
    }
    /* A region shorter than the device's buffer has not started playing by itself. */
    pthread_mutex_lock(&StateLock);
    if (snd_pcm_state(Device) == SND_PCM_STATE_PREPARED && FramesWritten > 0)
        snd_pcm_start(Device);
    pthread_mutex_unlock(&StateLock);
    return NULL;
}

/* Stops the playback thread. Called with ControlLock held. */
static void StopPlayer(void)
{
    if (PlayerRunning) {
        atomic_store(&StopPlaying, 1);
        pthread_join(Player, NULL);
        PlayerRunning = 0;
    }
    pthread_mutex_lock(&StateLock);
    if (Playing) {
        Position = PlayingOnDevice ? DevicePosition() : ClockPosition();
        Playing = 0;
        if (PlayingOnDevice)
            snd_pcm_drop(Device);
    }
    pthread_mutex_unlock(&StateLock);
}

uintptr_t GetWaveOutHandle(void)
{
    pthread_mutex_lock(&StateLock);
    const uintptr_t handle = (uintptr_t)Device;
    pthread_mutex_unlock(&StateLock);
    return handle;
}

int32_t GetCurrentAudioPosition(void)
{
    pthread_mutex_lock(&StateLock);
    if (Playing)
        Position = PlayingOnDevice ? DevicePosition() : ClockPosition();
    const int32_t position = Position;
    pthread_mutex_unlock(&StateLock);
    return position;
}

void *GetAudioPlaybackBufferPtr(void)
{
    pthread_mutex_lock(&StateLock);
    void *start = RegionStart;
    pthread_mutex_unlock(&StateLock);
    return start;
}

void SetAudioPlaybackBufferPtr(void *AFirstFrame)
{
    pthread_mutex_lock(&StateLock);
    RegionStart = AFirstFrame;
    pthread_mutex_unlock(&StateLock);
}

int32_t GetAudioPlaybackBufferLengthBytes(void)
{
    pthread_mutex_lock(&StateLock);
    const int32_t length = RegionLengthBytes;
    pthread_mutex_unlock(&StateLock);
    return length;
}

void SetAudioPlaybackBufferLengthBytes(int32_t ALengthBytes)
{
    pthread_mutex_lock(&StateLock);
    RegionLengthBytes = ALengthBytes;
    pthread_mutex_unlock(&StateLock);
}

void StartAudio(void)
{
    pthread_mutex_lock(&ControlLock);
    StopPlayer();
    OpenDevice();
    pthread_mutex_lock(&StateLock);
    PlayingStart = RegionStart;
    PlayingFrames = RegionStart != NULL && RegionLengthBytes > 0 ? (uint32_t)RegionLengthBytes / 4 : 0;
    FramesWritten = 0;
    Position = 0;
    Playing = 1;
    clock_gettime(CLOCK_MONOTONIC, &ClockStart);
    PlayingOnDevice = Device != NULL && PlayingFrames > 0 && snd_pcm_prepare(Device) == 0;
    const int useDevice = PlayingOnDevice;
    pthread_mutex_unlock(&StateLock);
    if (useDevice) {
        atomic_store(&StopPlaying, 0);
        PlayerRunning = pthread_create(&Player, NULL, PlayRegion, NULL) == 0;
    }
    pthread_mutex_unlock(&ControlLock);
}

void StopAudio(void)
{
    pthread_mutex_lock(&ControlLock);
    StopPlayer();
    pthread_mutex_unlock(&ControlLock);
}

/* ---------------------------------------------------------------------------------- */
/* Unloading: nothing of this library may run afterwards                               */
/* ---------------------------------------------------------------------------------- */

__attribute__((destructor)) static void UnloadAudioLibrary(void)
{
    pthread_mutex_lock(&ControlLock);
    StopPlayer();
    pthread_mutex_lock(&StateLock);
    if (Device != NULL) {
        snd_pcm_close(Device);
        Device = NULL;
    }
    pthread_mutex_unlock(&StateLock);
    pthread_mutex_unlock(&ControlLock);
    KillAudioRendererThread();
}
