/*
 * release.c - the intro itself: one small program that opens a full-screen window,
 * renders the song into memory, plays it through ALSA and draws the shader in step with
 * the playback position, with the timed texts in a texture. It ends at the end of the
 * song or on Escape.
 *
 * Built by BuildEXE.script with the project's settings as -D defines:
 *   RESOLUTION_X, RESOLUTION_Y       window size (0 or undefined: the screen's size)
 *   TIME_DIVIDER                     audio frames per unit of the time uniform (undefined:
 *                                    the time uniform counts seconds)
 *   TIME_UNIFORM_NAME, RESOLUTION_UNIFORM_NAME, TEXTS_UNIFORM_NAME
 *                                    uniform names as plain tokens (empty: not set)
 *   USE_TEXTS                        1 draws the timed texts into the texts texture
 *   TEXT_BITMAP_RESOLUTION_X/Y       size of the texts texture
 *   RELEASE_SHADER_TEXT_FILE         file holding the fragment shader text, embedded as it
 *                                    is (default "__release_shader.glsl")
 *
 * Where no sound device can be opened the intro keeps time with the clock and stays
 * silent. INTROFORGER_RUN_SECONDS in the environment ends it after that many seconds.
 */
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <alsa/asoundlib.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "synth.h"
#include "visuals_texts.h"

#ifndef RESOLUTION_X
#define RESOLUTION_X 0
#endif
#ifndef RESOLUTION_Y
#define RESOLUTION_Y 0
#endif
#ifndef TIME_DIVIDER
#define TIME_DIVIDER SYNTH_SAMPLE_RATE
#endif
#ifndef TIME_UNIFORM_NAME
#define TIME_UNIFORM_NAME time
#endif
#ifndef RESOLUTION_UNIFORM_NAME
#define RESOLUTION_UNIFORM_NAME resolution
#endif
#ifndef TEXTS_UNIFORM_NAME
#define TEXTS_UNIFORM_NAME texts_sampler
#endif
#ifndef USE_TEXTS
#define USE_TEXTS 1
#endif
#ifndef TEXT_BITMAP_RESOLUTION_X
#define TEXT_BITMAP_RESOLUTION_X 1024
#endif
#ifndef TEXT_BITMAP_RESOLUTION_Y
#define TEXT_BITMAP_RESOLUTION_Y 256
#endif
/* The texts are drawn with the X server's bitmap fonts into a pixmap this many times
   smaller than the texts bitmap; the texture stretches it to the bitmap's proportions. */
#define RELEASE_TEXT_WIDTH (TEXT_BITMAP_RESOLUTION_X / 4)
#define RELEASE_TEXT_HEIGHT (TEXT_BITMAP_RESOLUTION_Y / 4)
#ifndef RELEASE_SHADER_TEXT_FILE
#define RELEASE_SHADER_TEXT_FILE "__release_shader.glsl"
#endif

#define RELEASE_TEXT_OF(AToken) #AToken
#define RELEASE_DEFINE_TEXT(ADefine) RELEASE_TEXT_OF(ADefine)

/* The fragment shader, NUL-terminated. Writable: the text of a minifier header keeps its
   line breaks as the two characters backslash and n, which main turns back into LF. */
extern char ReleaseShader[];
__asm__(".pushsection .data\nReleaseShader:\n.incbin \"" RELEASE_SHADER_TEXT_FILE "\"\n.byte 0\n.popsection");

static TSynth Synth;

static long NowMs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

#if USE_TEXTS
/* Draws the text (lines separated by LF or CR LF) centred into the pixmap and uploads it
   into the bound texture. */
static void DrawText(Display *ADisplay, Pixmap APixmap, GC AGc, XFontStruct *AFont, const char *AText)
{
    XSetForeground(ADisplay, AGc, 0);
    XFillRectangle(ADisplay, APixmap, AGc, 0, 0, RELEASE_TEXT_WIDTH, RELEASE_TEXT_HEIGHT);
    XSetForeground(ADisplay, AGc, 0xffffff);
    int lines = 1;
    for (const char *p = AText; *p; ++p)
        lines += *p == '\n';
    const int height = AFont->ascent + AFont->descent;
    int y = (RELEASE_TEXT_HEIGHT - lines * height) / 2 + AFont->ascent;
    while (*AText) {
        int length = 0;
        while (AText[length] && AText[length] != '\n' && AText[length] != '\r')
            ++length;
        XDrawString(ADisplay, APixmap, AGc, (RELEASE_TEXT_WIDTH - XTextWidth(AFont, AText, length)) / 2, y,
                    AText, length);
        AText += length;
        if (*AText == '\r')
            ++AText;
        if (*AText == '\n') {
            ++AText;
            y += height;
        }
    }
    XImage *image = XGetImage(ADisplay, APixmap, 0, 0, RELEASE_TEXT_WIDTH, RELEASE_TEXT_HEIGHT, ~0ul, ZPixmap);
    /* Bottom row first, as texts bitmaps are laid out. */
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, RELEASE_TEXT_WIDTH, RELEASE_TEXT_HEIGHT, 0, GL_BGRA, GL_UNSIGNED_BYTE, 0);
    for (int row = 0; row < RELEASE_TEXT_HEIGHT; ++row)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, RELEASE_TEXT_WIDTH, 1, GL_BGRA, GL_UNSIGNED_BYTE,
                        image->data + (RELEASE_TEXT_HEIGHT - 1 - row) * image->bytes_per_line);
    XDestroyImage(image);
}
#endif

int main(void)
{
    /* The song, rendered whole before the show starts. */
    SynthInit(&Synth);
    const long length = SynthLengthFrames();
    int16_t *audio = calloc(length, 4);
    SynthRender(&Synth, audio, 0, length);

    /* A full-screen window with an OpenGL context. */
    Display *display = XOpenDisplay(0);
    if (!display)
        return 1;
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    static int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, None};
    XVisualInfo *visual = glXChooseVisual(display, screen, attributes);
    if (!visual)
        return 1;
    const int width = RESOLUTION_X > 0 ? RESOLUTION_X : DisplayWidth(display, screen);
    const int height = RESOLUTION_Y > 0 ? RESOLUTION_Y : DisplayHeight(display, screen);
    XSetWindowAttributes windowAttributes;
    windowAttributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    windowAttributes.override_redirect = True;
    windowAttributes.event_mask = KeyPressMask;
    const Window window = XCreateWindow(display, root, 0, 0, width, height, 0, visual->depth, InputOutput,
                                        visual->visual, CWColormap | CWOverrideRedirect | CWEventMask,
                                        &windowAttributes);
    XMapRaised(display, window);
    glXMakeCurrent(display, window, glXCreateContext(display, visual, 0, True));

    /* The shader, drawn over a rectangle that covers the window. */
    const GLuint program = glCreateProgram();
    const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    char *text = ReleaseShader;
    for (const char *read = text; (*text = *read); ++text, ++read)
        if (*read == '\\' && read[1] == 'n')
            *text = '\n', ++read;
    const char *source = ReleaseShader;
    glShaderSource(shader, 1, &source, 0);
    glCompileShader(shader);
    glAttachShader(program, shader);
    glLinkProgram(program);
    GLint linked;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
        return 2;
    glUseProgram(program);
    const GLint timeLocation = glGetUniformLocation(program, RELEASE_DEFINE_TEXT(TIME_UNIFORM_NAME));
    glUniform2f(glGetUniformLocation(program, RELEASE_DEFINE_TEXT(RESOLUTION_UNIFORM_NAME)), width, height);
    glViewport(0, 0, width, height);

#if USE_TEXTS
    /* The texts texture on unit 0. */
    glUniform1i(glGetUniformLocation(program, RELEASE_DEFINE_TEXT(TEXTS_UNIFORM_NAME)), 0);
    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    const Pixmap pixmap =
        XCreatePixmap(display, root, RELEASE_TEXT_WIDTH, RELEASE_TEXT_HEIGHT, DefaultDepth(display, screen));
    const GC gc = DefaultGC(display, screen);
    XFontStruct *font = XLoadQueryFont(display, "12x24");
    if (!font)
        font = XLoadQueryFont(display, "fixed");
    XSetFont(display, gc, font->fid);
    const char *shownText = 0;
#endif

    /* The sound device, if there is one. */
    snd_pcm_t *pcm = 0;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        pcm = 0;
    else if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, SYNTH_SAMPLE_RATE, 1,
                                500000) < 0) {
        snd_pcm_close(pcm);
        pcm = 0;
    }

    const char *runSeconds = getenv("INTROFORGER_RUN_SECONDS");
    const long endMs = runSeconds ? atol(runSeconds) * 1000 : -1;
    const long startMs = NowMs();
    long written = 0;
    int grabbed = 0;
    for (;;) {
        const long elapsedMs = NowMs() - startMs;
        long position = elapsedMs * (long)SYNTH_SAMPLE_RATE / 1000;
        if (pcm) {
            const long count = snd_pcm_writei(pcm, audio + written * 2, length - written);
            if (count > 0)
                written += count;
            else if (count != -EAGAIN)
                snd_pcm_recover(pcm, count, 1);
            snd_pcm_sframes_t delay;
            if (snd_pcm_delay(pcm, &delay) < 0)
                delay = 0;
            position = written - delay;
        }
        if (position >= length || (endMs >= 0 && elapsedMs >= endMs))
            break;

        if (!grabbed)
            grabbed = XGrabKeyboard(display, window, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == KeyPress && XLookupKeysym(&event.xkey, 0) == XK_Escape)
                goto done;
        }

#if USE_TEXTS
        /* The text of the last row that has started; a row without text keeps the one before. */
        const char *rowText = shownText;
        for (int row = 0; row < visuals_timed_texts_count && visuals_timed_texts[row].time_frames <= position; ++row)
            if (visuals_timed_texts[row].text)
                rowText = visuals_timed_texts[row].text;
        if (rowText && rowText != shownText)
            DrawText(display, pixmap, gc, font, shownText = rowText);
#endif
        glUniform1f(timeLocation, (float)position / (float)(TIME_DIVIDER));
        glRecti(-1, -1, 1, 1);
        glXSwapBuffers(display, window);
    }
done:
    if (pcm)
        snd_pcm_drop(pcm);
    XCloseDisplay(display);
    return 0;
}
