/*
 * release.c - the intro itself: one small program that opens a window over the screen
 * through SDL2, renders the song into memory, plays it through SDL's audio queue and draws
 * the shader in step with the playback position, with the timed texts in a texture. It
 * ends at the end of the song or on Escape, with status 0.
 *
 * What you preview is what you release: BuildEXE.script compiles this file with the same
 * -D settings as debug_visuals.so (visuals_config.h lists them), and the frame it draws is
 * the library's frame for the same time:
 *   - the time uniform (USE_TIME_UNIFORM) is audio frames / TIME_DIVIDER, or seconds
 *     without TIME_DIVIDER; the resolution uniform (USE_RESOLUTION_UNIFORM) the window size;
 *   - the texts bitmap (USE_TEXTS, USE_TEXTS_UNIFORM) is drawn at run time by the library's
 *     own text renderer, visuals_texts.c, linked in with its table of timed texts;
 *   - TWO_PASS_RENDERING, SECOND_PASS_NEGATIVE_TIME, FRAME_TO_TEXTURE and USE_MIPMAP work
 *     as in the library, on the same texture units;
 *   - RESOLUTION_X/Y of 0 or empty take the screen's size; AUDIO_DELAY frames of silence
 *     come before the song, as in the studio's preview.
 *
 * The program has no C start-up files: _start below calls IntroMain, which ends the
 * process through the exit system call; the C library is set up by the dynamic loader
 * before _start runs. The compressed release imports no symbol: it calls every library
 * function through a table that it fills at start-up from the hashes of their names
 * (RELEASE_IMPORT_TABLE, src/imports.sh).
 * Where no sound device can be opened the intro keeps time with SDL's clock and stays
 * silent. INTROFORGER_RUN_SECONDS in the environment ends the plain ("GNU ld") build after
 * that many seconds.
 */
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>
#include <stdlib.h>
#include <string.h>

/* The text renderer's functions, as the preview library exports them. */
#define INTROFORGER_TESTING_LIBRARY_IMPLEMENTATION
#include "TestingLibraryContract.h"

#include "synth.h"
#include "visuals_config.h"
#include "visuals_texts.h"

#ifndef AUDIO_DELAY
#define AUDIO_DELAY 0
#endif
#ifndef RELEASE_SHADER_TEXT_FILE
#define RELEASE_SHADER_TEXT_FILE "__release_shader.glsl"
#endif

/* A setting that may arrive empty counts as 0. */
#define RELEASE_NUMBER(ADefine) (ADefine + 0)

/* The fragment shader, NUL-terminated (src/shader_text.sh has made its line breaks real). */
extern const char ReleaseShader[];
__asm__(".pushsection .rodata\nReleaseShader:\n.incbin \"" RELEASE_SHADER_TEXT_FILE "\"\n.byte 0\n.popsection");

/* The program's entry: the stack is 16-byte aligned at _start (the loader and IntroPack's
   unpacker both start a program so); the call keeps it so. IntroMain never returns. */
__asm__(".text\n.global _start\n_start:\n"
        "  call IntroMain\n");

/* Ends the process with the status AStatus (the exit_group system call). Ending it closes
   the sound device and the display connection, which takes the window and the grab with
   it. */
static __attribute__((noreturn)) void EndIntro(int AStatus)
{
    __asm__ volatile("syscall" : : "a"(231), "D"(AStatus));
    __builtin_unreachable();
}

/* The window's size: the configured one, or the screen's when none is set. */
#if RELEASE_NUMBER(RESOLUTION_X) > 0 && RELEASE_NUMBER(RESOLUTION_Y) > 0
#define Width RELEASE_NUMBER(RESOLUTION_X)
#define Height RELEASE_NUMBER(RESOLUTION_Y)
#else
#define RELEASE_SCREEN_SIZE
static int Width;
static int Height;
#endif
static GLint TimeLocation;

/* The text renderer shares these with the preview library; the release has no one to tell
   about a failure and goes on without what failed. */
void VisualsFail(const char *AOperation, const char *AInfo)
{
    (void)AOperation;
    (void)AInfo;
}

/* The location of a uniform (names come unquoted from src/release_settings.c). A name that
   is empty or not an active uniform of the shader gives -1, and GL ignores values set at
   location -1, so the uniforms are set without looking. */
#define UniformLocation glGetUniformLocation

/* The audio frames since AStartTicks on SDL's clock (milliseconds since SDL_Init), through
   the frames of a millisecond in 16.16 fixed point: less than a frame off in two minutes. */
static long FramesSince(Uint32 AStartTicks)
{
    return (uint64_t)(SDL_GetTicks() - AStartTicks) * (SYNTH_SAMPLE_RATE * 65536ull / 1000) >> 16;
}

/* A texture of the window's size on AUnit, black, filtered as the library filters it. */
static GLuint NewPassTexture(int AUnit)
{
    GLuint texture;
    glActiveTexture(GL_TEXTURE0 + AUnit);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    void *black = calloc((size_t)Width * (size_t)Height, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, Width, Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    free(black);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, USE_MIPMAP ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (USE_MIPMAP)
        glGenerateMipmap(GL_TEXTURE_2D);
    return texture;
}

/* What the back buffer holds into the texture on AUnit. */
static void CopyFrameToTexture(int AUnit)
{
    glActiveTexture(GL_TEXTURE0 + AUnit);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, Width, Height);
    if (USE_MIPMAP)
        glGenerateMipmap(GL_TEXTURE_2D);
}

static void DrawPass(float ATime)
{
    if (USE_TIME_UNIFORM)
        glUniform1f(TimeLocation, ATime);
    glRecti(-1, -1, 1, 1);
}

/* One frame for the audio position APosition (frames from the start of the buffer). */
static void ShowFrame(SDL_Window *AWindow, long APosition)
{
#if USE_TEXTS
    UpdateTimingsCursor((int32_t)APosition);
    DrawTextBitmap();
#endif
#ifdef TIME_DIVIDER
    const float time = (float)((double)APosition / (double)(TIME_DIVIDER));
#else
    const float time = (float)((double)APosition / (double)(AUDIO_SAMPLING_RATE));
#endif
    DrawPass(time);
    if (TWO_PASS_RENDERING) {
        CopyFrameToTexture(VISUALS_FIRST_PASS_TEXTURE_UNIT);
        DrawPass(SECOND_PASS_NEGATIVE_TIME ? -time : 0.0f);
    }
    if (FRAME_TO_TEXTURE)
        CopyFrameToTexture(VISUALS_PREVIOUS_FRAME_TEXTURE_UNIT);
    SDL_GL_SwapWindow(AWindow);
}

#ifdef RELEASE_CAPTURE_FRAME
#include <stdio.h>
/* Test builds only: draws RELEASE_CAPTURE_DRAWS frames at audio frame RELEASE_CAPTURE_FRAME
   and writes the last one as a binary PPM to RELEASE_CAPTURE_FILE. The picture is read
   from the back buffer, which Mesa keeps after the swap (as the studio reads frames). */
static int CaptureFrame(SDL_Window *AWindow)
{
    for (int i = 0; i < RELEASE_CAPTURE_DRAWS; ++i)
        ShowFrame(AWindow, RELEASE_CAPTURE_FRAME);
    unsigned char *pixels = malloc((size_t)Width * (size_t)Height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, Width, Height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    FILE *file = fopen(RELEASE_CAPTURE_FILE, "wb");
    if (!file)
        return 3;
    fprintf(file, "P6\n%d %d\n255\n", Width, Height);
    for (int row = Height - 1; row >= 0; --row)
        fwrite(pixels + (size_t)row * (size_t)Width * 3, 3, (size_t)Width, file);
    fclose(file);
    return 0;
}
#endif

#ifdef RELEASE_IMPORT_TABLE
/* The compressed release calls library functions through a table (src/imports.sh). */
void ReleaseResolveImports(void);
#endif

/* Called from _start; kept visible for it when the release is compiled as one whole program. */
__attribute__((externally_visible, used, noreturn)) void IntroMain(void)
{
#ifdef RELEASE_IMPORT_TABLE
    ReleaseResolveImports();
#endif
    /* The song, rendered whole before the show starts, after the delay's silence. */
    const long length = SynthLengthFrames() + RELEASE_NUMBER(AUDIO_DELAY);
    int16_t *audio = calloc(length, 4);
#ifndef RELEASE_CAPTURE_FRAME
    SynthRender(audio + 2 * RELEASE_NUMBER(AUDIO_DELAY), 0, SynthLengthFrames());
#endif

    /* A window without borders over the screen from its top left corner, with an OpenGL
       context (SDL's defaults: double-buffered RGB, a compatibility context). Input is
       grabbed, so that Escape reaches the intro. SDL_CreateWindow starts SDL's video (and
       its events) itself; the screen's size needs it started before. A failure there leaves
       no window, and then no context. */
#ifdef RELEASE_SCREEN_SIZE
    SDL_Init(SDL_INIT_VIDEO);
    SDL_DisplayMode screen;
    SDL_GetDesktopDisplayMode(0, &screen);
    Width = RELEASE_NUMBER(RESOLUTION_X) > 0 ? RELEASE_NUMBER(RESOLUTION_X) : screen.w;
    Height = RELEASE_NUMBER(RESOLUTION_Y) > 0 ? RELEASE_NUMBER(RESOLUTION_Y) : screen.h;
#endif
    SDL_Window *const Win = SDL_CreateWindow(0, 0, 0, Width, Height,
                                             SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_INPUT_GRABBED);
    /* The viewport starts as the whole window when the context is first made current. */
    if (!SDL_GL_CreateContext(Win))
        EndIntro(1);

    /* The shader, drawn over a rectangle that covers the window. */
    /* One call compiles the shader and links it into a program of its own; vertices go
       through the fixed pipeline, as in the preview. */
    static const char *const source = ReleaseShader;
    const GLuint Program = glCreateShaderProgramv(GL_FRAGMENT_SHADER, 1, &source);
    GLint linked;
    glGetProgramiv(Program, GL_LINK_STATUS, &linked);
    if (!linked)
        EndIntro(2);
    glUseProgram(Program);

    if (USE_TIME_UNIFORM)
        TimeLocation = UniformLocation(Program, RELEASE_TIME_UNIFORM);
    if (USE_RESOLUTION_UNIFORM) {
        glUniform2f(UniformLocation(Program, RELEASE_RESOLUTION_UNIFORM), (float)Width, (float)Height);
    }
#if USE_TEXTS
    /* The text renderer makes its texture on unit 0 and draws into it as the texts change.
       Sampler uniforms start at unit 0, so the texts' sampler needs no setting (with or
       without USE_TEXTS_UNIFORM it samples the texts, as in the preview). */
    _Static_assert(VISUALS_TEXTS_TEXTURE_UNIT == 0, "the texts' sampler is left at its start value");
    InitTextDrawingStuff();
#endif
    if (TWO_PASS_RENDERING) {
        NewPassTexture(VISUALS_FIRST_PASS_TEXTURE_UNIT);
        glUniform1i(UniformLocation(Program, RELEASE_FIRST_PASS_UNIFORM), VISUALS_FIRST_PASS_TEXTURE_UNIT);
    }
    if (FRAME_TO_TEXTURE) {
        NewPassTexture(VISUALS_PREVIOUS_FRAME_TEXTURE_UNIT);
        glUniform1i(UniformLocation(Program, RELEASE_PREVIOUS_FRAME_UNIFORM), VISUALS_PREVIOUS_FRAME_TEXTURE_UNIT);
    }

#ifdef RELEASE_CAPTURE_FRAME
    (void)FramesSince;
    free(audio);
    EndIntro(CaptureFrame(Win));
#else
    /* The sound device, if there is one (SDL_OpenAudio starts SDL's audio): the whole song
       goes into its queue at once, and what the queue still holds tells the position. */
    enum { DeviceBufferFrames = 1024 };
    static SDL_AudioSpec device = {.freq = SYNTH_SAMPLE_RATE, .format = AUDIO_S16LSB, .channels = 2, .samples = DeviceBufferFrames};
    const int silent = SDL_OpenAudio(&device, 0);
    /* Without a device these fail and change nothing. */
    SDL_QueueAudio(1, audio, (Uint32)length * 4);
    SDL_PauseAudio(0);

#ifdef RELEASE_PLAIN_BUILD
    /* The plain build stops early when asked to (tests, trying things out). */
    const char *runSeconds = getenv("INTROFORGER_RUN_SECONDS");
    long endFrames = runSeconds ? atol(runSeconds) * (long)SYNTH_SAMPLE_RATE : length;
    if (endFrames > length)
        endFrames = length;
#else
    const long endFrames = length;
#endif
    /* What has left the queue has gone into the device's buffer, DeviceBufferFrames frames
       (given no second structure to fill, SDL_OpenAudio keeps the format asked for): the
       frame heard is that far behind. Without sound the picture starts as much later on
       SDL's clock, which no one hears. */
    const Uint32 startTicks = SDL_GetTicks();
    for (;;) {
        const long taken = silent ? FramesSince(startTicks) : length - (long)(SDL_GetQueuedAudioSize(1) / 4);
        if (taken >= endFrames)
            break;
        long position = taken - DeviceBufferFrames;
        if (position < 0)
            position = 0;

        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)
                goto done;
        ShowFrame(Win, position);
    }
done:
    EndIntro(0);
#endif
}
