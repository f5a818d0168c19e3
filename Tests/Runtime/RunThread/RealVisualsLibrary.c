/* A minimal real debug_visuals.so: X11 and GLX. It draws into the window it is given
   (SetWindowHandle) or into a 64 x 48 window of its own (CreateWindow), compiles the text
   given through SetShaderSourcePtr as a full-screen fragment shader, and draws a quad with
   it on every DrawFrame, with the uniform "time" in seconds. No texts. */
#define GL_GLEXT_PROTOTYPES
#define INTROFORGER_TESTING_LIBRARY_IMPLEMENTATION
#include "Runtime/TestingLibraryContract.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <string.h>

#define OWN_WINDOW_WIDTH 64
#define OWN_WINDOW_HEIGHT 48

static Display *Dpy;
static Window Win;
static int OwnWindow;
static GLXContext Context;
static const char *ShaderText;
static GLuint Program;
static char FailedOperation[64];
static char FailedOperationInfo[256];
static char ShaderLog[4096];

/* Both texts are copied and cut to their buffers, so a caller may pass a local array, as DrawFrame
   does with its error number. */
static void Fail(const char *AOperation, const char *AInfo)
{
    snprintf(FailedOperation, sizeof FailedOperation, "%s", AOperation);
    snprintf(FailedOperationInfo, sizeof FailedOperationInfo, "%s", AInfo);
}

static int OpenDisplay(void)
{
    /* The connection opens on first need and is then shared by the later calls until Unloaded
       closes it. A failed attempt leaves Dpy NULL, so the next call tries again. */
    if (Dpy == NULL)
        Dpy = XOpenDisplay(NULL);
    if (Dpy == NULL)
        Fail("XOpenDisplay", "cannot open the display");
    return Dpy != NULL;
}

/* The frame-buffer configuration whose visual is AVisual, or the first double-buffered
   RGBA one for AVisual 0. */
static GLXFBConfig ChooseConfig(VisualID AVisual)
{
    /* The sizes are minimums: a configuration with more than 8 bits a channel also matches. None
       ends the list. */
    static const int attributes[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE,
                                     GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                                     GLX_BLUE_SIZE, 8, None};
    int count = 0;
    GLXFBConfig *configs = glXChooseFBConfig(Dpy, DefaultScreen(Dpy), attributes, &count);
    GLXFBConfig chosen = NULL;
    for (int i = 0; i < count && chosen == NULL; ++i) {
        int visual = 0;
        glXGetFBConfigAttrib(Dpy, configs[i], GLX_VISUAL_ID, &visual);
        /* Visual 0 marks a configuration without an X visual, from which no window can be made. It
           is skipped even when AVisual is 0 and the first usable one is wanted. */
        if (visual != 0 && (AVisual == 0 || (VisualID)visual == AVisual))
            chosen = configs[i];
    }
    /* XFree releases just the array. The chosen handle belongs to the display connection and stays
       valid after it. */
    if (configs != NULL)
        XFree(configs);
    return chosen;
}

int32_t CreateWindow(void)
{
    if (!OpenDisplay())
        return 0;
    GLXFBConfig config = ChooseConfig(0);
    XVisualInfo *visual = config != NULL ? glXGetVisualFromFBConfig(Dpy, config) : NULL;
    if (visual == NULL) {
        Fail("CreateWindow", "no visual");
        return 0;
    }
    const Window root = RootWindow(Dpy, visual->screen);
    XSetWindowAttributes attributes;
    memset(&attributes, 0, sizeof attributes);
    /* The chosen visual may differ from the root window's. X then refuses the window with BadMatch
       unless it gets a colormap of its own visual and a border pixel, here 0 from the memset. */
    attributes.colormap = XCreateColormap(Dpy, root, visual->visual, AllocNone);
    Win = XCreateWindow(Dpy, root, 0, 0, OWN_WINDOW_WIDTH, OWN_WINDOW_HEIGHT, 0, visual->depth, InputOutput,
                        visual->visual, CWColormap | CWBorderPixel, &attributes);
    XFree(visual);
    XMapWindow(Dpy, Win);
    /* Waits until the server has handled the creation and the mapping, so the window exists there
       before its handle is given out. */
    XSync(Dpy, False);
    OwnWindow = 1;
    return Win != 0;
}

int32_t CreateFullscreenWindow(void) { return CreateWindow(); }
uintptr_t GetWindowHandle(void) { return Win; }

void SetWindowHandle(uintptr_t AWindow)
{
    /* SetUpGLContext does not open the display itself, so it has to happen here for a window that
       comes from outside. If it fails, Win keeps its old value. */
    if (OpenDisplay())
        Win = (Window)AWindow;
}

uintptr_t GetWindowDC(void) { return (uintptr_t)Dpy; }
void SetWindowDC(uintptr_t ADC) { (void)ADC; }
uintptr_t GetGLContext(void) { return (uintptr_t)Context; }

int32_t SetUpGLContext(void)
{
    XWindowAttributes window;
    if (Dpy == NULL || Win == 0 || !XGetWindowAttributes(Dpy, Win, &window)) {
        Fail("SetUpGLContext", "no window");
        return 0;
    }
    /* The context's configuration must fit the visual the window was created with, or binding
       fails. Looking it up from the window serves a given window and an own one alike. */
    GLXFBConfig config = ChooseConfig(XVisualIDFromVisual(window.visual));
    if (config == NULL) {
        Fail("SetUpGLContext", "no frame-buffer configuration for the window's visual");
        return 0;
    }
    Context = glXCreateNewContext(Dpy, config, GLX_RGBA_TYPE, NULL, True);
    /* A context that was created but could not be bound stays in Context, where FreeGLContext
       finds and destroys it. */
    if (Context == NULL || !glXMakeContextCurrent(Dpy, Win, Win, Context)) {
        Fail("SetUpGLContext", "cannot create or bind the context");
        return 0;
    }
    return 1;
}

int32_t SetUpGLContextForDC(uintptr_t ADC)
{
    (void)ADC;
    return SetUpGLContext();
}

int32_t FreeGLContext(void)
{
    if (Context != NULL) {
        /* Unbinds first, because GLX puts off destroying a context for as long as it is current in
           a thread. */
        glXMakeContextCurrent(Dpy, None, None, NULL);
        glXDestroyContext(Dpy, Context);
        Context = NULL;
    }
    return 1;
}

int32_t SetShaderSourcePtr(const char *AShaderText)
{
    /* Keeps the pointer, not a copy: the caller's text must stay alive and unchanged until
       CompileShader has read it. */
    ShaderText = AShaderText;
    return 1;
}

const char *GetShaderSourcePtr(void) { return ShaderText; }

int32_t FreeShaderStuff(void)
{
    /* Deleting needs the current context, so this belongs before FreeGLContext. Called after it,
       the function merely forgets the number, since the program went with its context. */
    if (Program != 0 && Context != NULL)
        glDeleteProgram(Program);
    Program = 0;
    ShaderText = NULL;
    return 1;
}

int32_t CompileShader(void)
{
    /* Clears the texts of earlier failures, so that after a successful compile the getters return
       no stale operation or info. */
    FailedOperation[0] = FailedOperationInfo[0] = ShaderLog[0] = '\0';
    if (Context == NULL || ShaderText == NULL) {
        Fail("CompileShader", "no context or no text");
        return 0;
    }
    GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(shader, 1, &ShaderText, NULL);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    /* Read before the status is tested, so that warnings of a successful compile are kept as well. */
    glGetShaderInfoLog(shader, sizeof ShaderLog, NULL, ShaderLog);
    if (!ok) {
        glDeleteShader(shader);
        Fail("CompileShader", "the shader did not compile");
        return 0;
    }
    /* With no vertex shader attached, the fixed-function vertex stage stays in use. That is why
       DrawFrame can draw with glRecti and needs no vertex buffers. */
    Program = glCreateProgram();
    glAttachShader(Program, shader);
    glLinkProgram(Program);
    /* This only marks the shader: GL keeps it while it is attached and frees it together with the
       program. */
    glDeleteShader(shader);
    glGetProgramiv(Program, GL_LINK_STATUS, &ok);
    if (!ok) {
        /* The linker's log replaces the compiler's in the same buffer, so GetShaderInfoLog tells
           about the step that failed. */
        glGetProgramInfoLog(Program, sizeof ShaderLog, NULL, ShaderLog);
        glDeleteProgram(Program);
        Program = 0;
        Fail("LinkProgram", "the program did not link");
        return 0;
    }
    return 1;
}

uint8_t DrawFrame(int32_t ATime)
{
    XWindowAttributes window;
    /* The size is asked for on each frame, so the viewport follows a resized window. */
    if (Program == 0 || !XGetWindowAttributes(Dpy, Win, &window)) {
        Fail("DrawFrame", "nothing to draw with");
        return 0;
    }
    glViewport(0, 0, window.width, window.height);
    glUseProgram(Program);
    /* ATime counts samples at 44100 a second: 22050 gives 0.5. A shader that does not use "time"
       has location -1, which glUniform1f ignores without an error. */
    glUniform1f(glGetUniformLocation(Program, "time"), (float)ATime / 44100.0f);
    /* The matrices are never changed from identity, so -1 to 1 covers the whole viewport. */
    glRecti(-1, -1, 1, 1);
    glXSwapBuffers(Dpy, Win);
    /* GL holds an error until it is asked for, so one left by an earlier call also fails this
       frame. */
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        char info[64];
        snprintf(info, sizeof info, "GL error 0x%x", error);
        Fail("DrawFrame", info);
        return 0;
    }
    return 1;
}

const char *GetLastFailedOperation(void) { return FailedOperation; }
const char *GetLastFailedOperationInfo(void) { return FailedOperationInfo; }
const char *GetShaderInfoLog(void) { return ShaderLog; }
int32_t InitTextDrawingStuff(void) { return 1; }
int32_t FreeTextDrawingStuff(void) { return 1; }
int32_t DrawTextBitmap(void) { return 1; }
int32_t SetTextFontName(const char *AFontName) { return AFontName != NULL; }
int32_t SetTextPtr(const char *AText) { return AText != NULL; }
const char *GetTextPtr(void) { return NULL; }
const void *GetTextsBitmapBitsPtr(void) { return NULL; }
uintptr_t GetTextsBitmapHandle(void) { return 0; }
const TTestingLibraryBitmapInfo *GetTextsBitmapInfo(void) { return NULL; }
uint8_t UpdateTimingsCursor(int32_t ATime) { return ATime >= 0; }
int32_t ResetTimingsCursorToStart(void) { return 1; }

__attribute__((destructor)) static void Unloaded(void)
{
    if (Dpy == NULL)
        return;
    /* The window has to go while the connection is still open. */
    if (OwnWindow)
        XDestroyWindow(Dpy, Win);
    XCloseDisplay(Dpy);
    Dpy = NULL;
}
