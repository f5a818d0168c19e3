/*
 * visuals_library.c - debug_visuals.so of the 4k intro: the studio's preview of the shader.
 *
 * X11 and GLX. The library draws into the studio's preview window (SetWindowHandle) or
 * into a window of its own (CreateWindow, RESOLUTION_X x RESOLUTION_Y), through a display
 * connection of its own opened on the studio's render thread. The shader is a full-screen
 * fragment shader in any GLSL version the driver takes; the library links it with a
 * vertex shader of the same #version that passes a full-screen triangle through.
 *
 * Settings and uniform names: visuals_config.h. Timed texts: visuals_texts.c.
 */
#define GL_GLEXT_PROTOTYPES
#define INTROFORGER_TESTING_LIBRARY_IMPLEMENTATION
#include "TestingLibraryContract.h"

#include "visuals_config.h"
#include "visuals_texts.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define NAME_SIZE 128
#define SHADER_LOG_SIZE 16384

/* The connection is opened on first use by OpenDisplay and kept until the library unloads. Dpy
   also tells HandleXError which errors are this library's, so it stays set until the connection is
   closed. */
static Display *Dpy;
static Window Win;
/* 1 only for a window made by OpenOwnWindow. A window handed in through SetWindowHandle belongs to
   the caller and is never destroyed here. */
static int OwnWindow;
static GLXContext Context;
static XErrorHandler PreviousErrorHandler;

/* Borrowed, not copied: the caller's text has to stay in place until CompileShader has read it. */
static const char *ShaderText;
static GLuint Program;
static GLuint VertexBuffer;
/* -1 means that the uniform is switched off, unnamed or not active in the program; the drawing
   code then skips it. */
static GLint TimeLocation = -1;
static GLint ResolutionLocation = -1;
static GLint TextsLocation = -1;
static GLint FirstPassLocation = -1;
static GLint PreviousFrameLocation = -1;

/* Textures of the first pass and of the previous frame, at the size of the window. */
static GLuint FirstPassTexture;
static GLuint PreviousFrameTexture;
static int PassTexturesWidth;
static int PassTexturesHeight;

/* GetLastFailedOperation and its companions hand out these buffers themselves, so a caller's
   pointer shows whatever is recorded later. An empty FailedOperation means that no failure is
   recorded. */
static char FailedOperation[64];
static char FailedOperationInfo[512];
static char ShaderLog[SHADER_LOG_SIZE];

void VisualsFail(const char *AOperation, const char *AInfo)
{
    snprintf(FailedOperation, sizeof FailedOperation, "%s", AOperation);
    snprintf(FailedOperationInfo, sizeof FailedOperationInfo, "%s", AInfo);
}

static void ClearFailure(void)
{
    FailedOperation[0] = FailedOperationInfo[0] = '\0';
}

/* ------------------------------------------------------------------------------------ */
/* Display, window and context                                                           */
/* ------------------------------------------------------------------------------------ */

/* Errors of this library's connection are recorded as the last failure; those of other
   connections go to the handler that was there before. */
static int HandleXError(Display *ADisplay, XErrorEvent *AEvent)
{
    /* Xlib has one error handler for the whole process, so errors of the studio's connections
       arrive here as well. The default handler ends the process; for this library's connection the
       error is only recorded. XGetErrorText sends no request to the server, which an error handler
       must not do. */
    if (ADisplay != Dpy || Dpy == NULL)
        return PreviousErrorHandler != NULL ? PreviousErrorHandler(ADisplay, AEvent) : 0;
    char text[256];
    XGetErrorText(ADisplay, AEvent->error_code, text, sizeof text);
    char info[400];
    snprintf(info, sizeof info, "%s (request %u.%u)", text, (unsigned)AEvent->request_code,
             (unsigned)AEvent->minor_code);
    VisualsFail("X11", info);
    return 0;
}

static int OpenDisplay(void)
{
    /* Later calls keep the open connection. Installing the handler a second time would record
       HandleXError as its own predecessor and make it call itself without end for foreign errors. */
    if (Dpy != NULL)
        return 1;
    Dpy = XOpenDisplay(NULL);
    if (Dpy == NULL) {
        VisualsFail("XOpenDisplay", "cannot open the X display (is DISPLAY set?)");
        return 0;
    }
    PreviousErrorHandler = XSetErrorHandler(HandleXError);
    return 1;
}

static void CloseDisplay(void)
{
    if (Dpy == NULL)
        return;
    if (OwnWindow && Win != 0)
        XDestroyWindow(Dpy, Win);
    OwnWindow = 0;
    Win = 0;
    /* Waits for the server to handle the destroyed window, so that a late error still reaches
       HandleXError while it is installed and Dpy is valid. */
    XSync(Dpy, False);
    /* Put the previous handler back unless someone has replaced ours since. */
    XErrorHandler current = XSetErrorHandler(PreviousErrorHandler);
    /* The call above returned the handler that was active. If that was not ours, somebody
       installed it later and it goes back in place; ours must not remain, because its code
       disappears with the library. */
    if (current != HandleXError)
        XSetErrorHandler(current);
    XCloseDisplay(Dpy);
    Dpy = NULL;
}

/* The double-buffered RGBA frame-buffer configuration whose visual is AVisual, or the first
   one with a visual for AVisual 0. */
static GLXFBConfig ChooseConfig(VisualID AVisual)
{
    static const int attributes[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
                                     GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True,
                                     GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    int count = 0;
    GLXFBConfig *configs = glXChooseFBConfig(Dpy, DefaultScreen(Dpy), attributes, &count);
    GLXFBConfig chosen = NULL;
    for (int i = 0; i < count && chosen == NULL; ++i) {
        int visual = 0;
        glXGetFBConfigAttrib(Dpy, configs[i], GLX_VISUAL_ID, &visual);
        /* A configuration without an X visual reports visual 0 and cannot serve a window. The list
           comes sorted by GLX's preference, so the first hit is the best one. */
        if (visual != 0 && (AVisual == 0 || (VisualID)visual == AVisual))
            chosen = configs[i];
    }
    /* Frees only the array; the chosen configuration is a handle that stays usable. */
    if (configs != NULL)
        XFree(configs);
    return chosen;
}

static int32_t OpenOwnWindow(int AFullscreen)
{
    /* A window set by SetWindowHandle counts too. SetWindowHandle(0) lets go of it, after which a
       window can be created again. */
    if (Win != 0) {
        VisualsFail("CreateWindow", "the library has a window already");
        return 0;
    }
    if (!OpenDisplay())
        return 0;
    GLXFBConfig config = ChooseConfig(0);
    XVisualInfo *visual = config != NULL ? glXGetVisualFromFBConfig(Dpy, config) : NULL;
    if (visual == NULL) {
        VisualsFail("CreateWindow", "no double-buffered RGBA visual for OpenGL");
        return 0;
    }
    const Window root = RootWindow(Dpy, visual->screen);
    /* An empty or 0 resolution takes the screen's size, as the release does. */
    const int ownWidth = RESOLUTION_X + 0;
    /* The + 0 keeps the line valid when the define is empty: nothing + 0 reads as +0, which
       selects the screen's height below, while 720 + 0 stays 720. */
    const int ownHeight = RESOLUTION_Y + 0;
    const unsigned width = AFullscreen || ownWidth <= 0 ? (unsigned)DisplayWidth(Dpy, visual->screen) : (unsigned)ownWidth;
    const unsigned height =
        AFullscreen || ownHeight <= 0 ? (unsigned)DisplayHeight(Dpy, visual->screen) : (unsigned)ownHeight;
    XSetWindowAttributes attributes;
    memset(&attributes, 0, sizeof attributes);
    /* The visual may differ from the root window's. Then the new window needs a colormap of its
       own visual and an explicit border pixel (0 from the memset), since inheriting either from
       the root makes XCreateWindow fail with BadMatch. */
    attributes.colormap = XCreateColormap(Dpy, root, visual->visual, AllocNone);
    attributes.background_pixel = 0;
    Win = XCreateWindow(Dpy, root, 0, 0, width, height, 0, visual->depth, InputOutput, visual->visual,
                        CWColormap | CWBorderPixel | CWBackPixel, &attributes);
    XFree(visual);
    if (Win == 0) {
        VisualsFail("CreateWindow", "XCreateWindow failed");
        return 0;
    }
    OwnWindow = 1;
    XStoreName(Dpy, Win, "debug_visuals");
    if (AFullscreen) {
        Atom state = XInternAtom(Dpy, "_NET_WM_STATE", False);
        Atom fullscreen = XInternAtom(Dpy, "_NET_WM_STATE_FULLSCREEN", False);
        /* Set before the window is mapped, because window managers read this property at mapping;
           a mapped window would have to ask with a client message. Format 32 data is passed as an
           array of longs, which is what an Atom is. */
        XChangeProperty(Dpy, Win, state, XA_ATOM, 32, PropModeReplace, (unsigned char *)&fullscreen, 1);
    }
    XMapWindow(Dpy, Win);
    /* XCreateWindow returns an identifier before the server has seen the request. The round trip
       brings errors of the requests above to HandleXError before the function returns. */
    XSync(Dpy, False);
    return 1;
}

int32_t CreateWindow(void) { return OpenOwnWindow(0); }
int32_t CreateFullscreenWindow(void) { return OpenOwnWindow(1); }
uintptr_t GetWindowHandle(void) { return Win; }

void SetWindowHandle(uintptr_t AWindow)
{
    if (!OpenDisplay())
        return;
    /* Only the library's own window is destroyed; a foreign one is just forgotten. The context is
       not moved to the new window: SetUpGLContext binds it to the window that is set when it is
       called. */
    if (OwnWindow && Win != 0)
        XDestroyWindow(Dpy, Win);
    OwnWindow = 0;
    Win = (Window)AWindow;
}

/* X11 has no device context, so the display pointer takes its place. A value given to SetWindowDC
   or SetUpGLContextForDC is ignored. */
uintptr_t GetWindowDC(void) { return (uintptr_t)Dpy; }
void SetWindowDC(uintptr_t ADC) { (void)ADC; }
uintptr_t GetGLContext(void) { return (uintptr_t)Context; }

static int HasGLXExtension(const char *AName)
{
    const char *extensions = glXQueryExtensionsString(Dpy, DefaultScreen(Dpy));
    const size_t length = strlen(AName);
    /* Accepts whole names only. GLX_EXT_swap_control also begins GLX_EXT_swap_control_tear, where
       the character after the match is an underscore, so the search goes on behind it. */
    for (const char *p = extensions; p != NULL && (p = strstr(p, AName)) != NULL; p += length)
        if ((p == extensions || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0'))
            return 1;
    return 0;
}

/* Swap interval 1 where the driver offers one: paces the preview on real screens. */
static void SetSwapInterval(void)
{
    /* The extension string is asked first because glXGetProcAddressARB may return a pointer even
       for a function the driver does not support. The EXT function names the window; the other two
       act on the current context. */
    if (HasGLXExtension("GLX_EXT_swap_control")) {
        PFNGLXSWAPINTERVALEXTPROC swapInterval =
            (PFNGLXSWAPINTERVALEXTPROC)glXGetProcAddressARB((const GLubyte *)"glXSwapIntervalEXT");
        if (swapInterval != NULL)
            swapInterval(Dpy, Win, 1);
    } else if (HasGLXExtension("GLX_MESA_swap_control")) {
        PFNGLXSWAPINTERVALMESAPROC swapInterval =
            (PFNGLXSWAPINTERVALMESAPROC)glXGetProcAddressARB((const GLubyte *)"glXSwapIntervalMESA");
        if (swapInterval != NULL)
            swapInterval(1);
    } else if (HasGLXExtension("GLX_SGI_swap_control")) {
        PFNGLXSWAPINTERVALSGIPROC swapInterval =
            (PFNGLXSWAPINTERVALSGIPROC)glXGetProcAddressARB((const GLubyte *)"glXSwapIntervalSGI");
        if (swapInterval != NULL)
            swapInterval(1);
    }
}

int32_t SetUpGLContext(void)
{
    /* Repeated calls succeed without doing anything. The context becomes current only here, on the
       calling thread, and the drawing functions do not make it current again, so they have to run
       on that same thread. */
    if (Context != NULL)
        return 1;
    XWindowAttributes window;
    if (Dpy == NULL || Win == 0) {
        VisualsFail("SetUpGLContext", "no window");
        return 0;
    }
    if (!XGetWindowAttributes(Dpy, Win, &window)) {
        VisualsFail("SetUpGLContext", "cannot read the window's attributes");
        return 0;
    }
    /* The context's configuration has to fit the visual the window was created with, otherwise
       glXMakeContextCurrent fails. That is why the visual is read from the window, which may be
       the studio's, and not chosen freely. */
    GLXFBConfig config = ChooseConfig(XVisualIDFromVisual(window.visual));
    if (config == NULL) {
        VisualsFail("SetUpGLContext", "no GLX frame-buffer configuration for the window's visual");
        return 0;
    }
    Context = glXCreateNewContext(Dpy, config, GLX_RGBA_TYPE, NULL, True);
    if (Context == NULL) {
        VisualsFail("SetUpGLContext", "glXCreateNewContext failed");
        return 0;
    }
    if (!glXMakeContextCurrent(Dpy, Win, Win, Context)) {
        glXDestroyContext(Dpy, Context);
        Context = NULL;
        VisualsFail("SetUpGLContext", "glXMakeContextCurrent failed");
        return 0;
    }
    /* Comes after the context is current, which the MESA and SGI variants need. */
    SetSwapInterval();
    return 1;
}

int32_t SetUpGLContextForDC(uintptr_t ADC)
{
    (void)ADC;
    return SetUpGLContext();
}

/* Needs the current context when textures exist. The zeroed size makes EnsurePassTextures create
   them again at the next frame. */
static void FreePassTextures(void)
{
    if (FirstPassTexture != 0)
        glDeleteTextures(1, &FirstPassTexture);
    if (PreviousFrameTexture != 0)
        glDeleteTextures(1, &PreviousFrameTexture);
    FirstPassTexture = PreviousFrameTexture = 0;
    PassTexturesWidth = PassTexturesHeight = 0;
}

int32_t FreeGLContext(void)
{
    if (Context == NULL)
        return 1;
    /* The deletions come first because OpenGL objects can be deleted only while their context is
       current. The names are zeroed so that a later context makes its own objects; the window and
       the display stay open. */
    FreeShaderStuff();
    FreePassTextures();
    if (VertexBuffer != 0)
        glDeleteBuffers(1, &VertexBuffer);
    VertexBuffer = 0;
    glXMakeContextCurrent(Dpy, None, None, NULL);
    glXDestroyContext(Dpy, Context);
    Context = NULL;
    return 1;
}

/* ------------------------------------------------------------------------------------ */
/* Shader                                                                                */
/* ------------------------------------------------------------------------------------ */

int32_t SetShaderSourcePtr(const char *AShaderText)
{
    ShaderText = AShaderText;
    return 1;
}

const char *GetShaderSourcePtr(void) { return ShaderText; }

int32_t FreeShaderStuff(void)
{
    /* Without a context there is nothing to delete the program from, so its name is only dropped. */
    if (Program != 0 && Context != NULL)
        glDeleteProgram(Program);
    Program = 0;
    /* The source is forgotten along with the program: SetShaderSourcePtr has to be called again
       before the next CompileShader. */
    ShaderText = NULL;
    TimeLocation = ResolutionLocation = TextsLocation = FirstPassLocation = PreviousFrameLocation = -1;
    return 1;
}

/* The "#version ..." line of the shader text (without its line break) into AVersionLine,
   empty when there is none; returns the version number, 110 when there is none. */
static long ShaderVersion(const char *AText, char *AVersionLine, size_t ASize)
{
    AVersionLine[0] = '\0';
    /* Goes line by line, allowing blanks before and after the #. For example, "  # version 330
       core" gives 330 and is copied whole, so that the profile word reaches the vertex shader too. */
    for (const char *line = AText; *line != '\0';) {
        const char *p = line;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '#') {
            ++p;
            while (*p == ' ' || *p == '\t')
                ++p;
            if (strncmp(p, "version", 7) == 0) {
                size_t length = strcspn(line, "\r\n");
                /* An overlong line is cut to leave room for the terminating zero; the number is
                   still read from the full text. */
                if (length >= ASize)
                    length = ASize - 1;
                memcpy(AVersionLine, line, length);
                AVersionLine[length] = '\0';
                return strtol(p + 7, NULL, 10);
            }
        }
        const char *next = strchr(line, '\n');
        if (next == NULL)
            break;
        line = next + 1;
    }
    return 110;
}

/* Compiles one shader; on failure the log goes to ShaderLog and 0 is returned. The log of
   a successful compile (warnings) is kept too. */
static GLuint CompileOne(GLenum AType, const char *AText, const char *AWhat)
{
    GLuint shader = glCreateShader(AType);
    glShaderSource(shader, 1, &AText, NULL);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    /* A vertex shader that compiles leaves the log alone, so the warnings of the fragment shader
       compiled before it survive. One that fails replaces the log with its own. */
    if (AType == GL_FRAGMENT_SHADER || !ok)
        glGetShaderInfoLog(shader, sizeof ShaderLog, NULL, ShaderLog);
    if (!ok) {
        char info[128];
        snprintf(info, sizeof info, "the %s did not compile", AWhat);
        VisualsFail("CompileShader", info);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

static GLint UniformLocation(const char *ADefineText)
{
    char name[NAME_SIZE];
    VisualsUnquotedName(ADefineText, name, sizeof name);
    /* An empty name switches the uniform off. OpenGL answers -1 for a name the shader does not
       declare or does not use, so both cases look the same to the drawing code. */
    return name[0] != '\0' ? glGetUniformLocation(Program, name) : -1;
}

int32_t CompileShader(void)
{
    ClearFailure();
    ShaderLog[0] = '\0';
    if (Context == NULL) {
        VisualsFail("CompileShader", "no OpenGL context");
        return 0;
    }
    if (ShaderText == NULL) {
        VisualsFail("CompileShader", "no shader text");
        return 0;
    }
    /* The old program goes before the new text is compiled: after a failure Program stays 0, and
       frames come out black instead of showing the previous shader. */
    if (Program != 0)
        glDeleteProgram(Program);
    Program = 0;

    GLuint fragment = CompileOne(GL_FRAGMENT_SHADER, ShaderText, "fragment shader");
    if (fragment == 0)
        return 0;

    /* A vertex shader in the fragment shader's own GLSL version. */
    char versionLine[128];
    const long version = ShaderVersion(ShaderText, versionLine, sizeof versionLine);
    /* GLSL 1.30 replaced attribute by in. "#version 120", or no version line (110), gives
       attribute; "#version 330 core" and "#version 300 es" give in. */
    const int newStyle = version >= 130 || strstr(versionLine, " es") != NULL;
    char vertexText[512];
    snprintf(vertexText, sizeof vertexText, "%s\n%s vec2 visuals_position;\nvoid main() { gl_Position = vec4(visuals_position, 0.0, 1.0); }\n",
             versionLine, newStyle ? "in" : "attribute");
    GLuint vertex = CompileOne(GL_VERTEX_SHADER, vertexText, "vertex shader of the library");
    if (vertex == 0) {
        glDeleteShader(fragment);
        return 0;
    }

    Program = glCreateProgram();
    glAttachShader(Program, vertex);
    glAttachShader(Program, fragment);
    /* Takes effect only at linking, so it has to precede glLinkProgram. Location 0 is the one
       DrawFrameInto feeds with the triangle. */
    glBindAttribLocation(Program, 0, "visuals_position");
    glLinkProgram(Program);
    /* The attached shaders are only marked here; they go away when the program is deleted. */
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = 0;
    glGetProgramiv(Program, GL_LINK_STATUS, &ok);
    if (!ok) {
        /* The link log is appended, so compile warnings stay readable in front of it. The
           terminated log takes at most 16383 characters, which leaves room for at least the
           closing zero. */
        const size_t used = strlen(ShaderLog);
        glGetProgramInfoLog(Program, (GLsizei)(sizeof ShaderLog - used), NULL, ShaderLog + used);
        glDeleteProgram(Program);
        Program = 0;
        VisualsFail("LinkProgram", "the shader program did not link");
        return 0;
    }

    if (USE_TIME_UNIFORM)
        TimeLocation = UniformLocation(VISUALS_DEFINE_TEXT(TIME_UNIFORM_NAME));
    if (USE_RESOLUTION_UNIFORM)
        ResolutionLocation = UniformLocation(VISUALS_DEFINE_TEXT(RESOLUTION_UNIFORM_NAME));
    if (USE_TEXTS && USE_TEXTS_UNIFORM)
        TextsLocation = UniformLocation(VISUALS_DEFINE_TEXT(TEXTS_UNIFORM_NAME));
    if (TWO_PASS_RENDERING)
        FirstPassLocation = UniformLocation(VISUALS_DEFINE_TEXT(FIRST_PASS_UNIFORM_NAME));
    if (FRAME_TO_TEXTURE)
        PreviousFrameLocation = UniformLocation(VISUALS_DEFINE_TEXT(PREVIOUS_FRAME_UNIFORM_NAME));
    return 1;
}

/* ------------------------------------------------------------------------------------ */
/* Drawing                                                                               */
/* ------------------------------------------------------------------------------------ */

static void SetTextureFilters(void)
{
    /* Applies to the texture bound at the moment. OpenGL's default minification filter expects
       mipmaps, and without them the texture would be incomplete and sample as black. */
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, USE_MIPMAP ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

static GLuint NewPassTexture(int AWidth, int AHeight)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    /* Starts black: the previous frame of the first frame. */
    void *black = calloc((size_t)AWidth * (size_t)AHeight, 4);
    /* Both settings are global state that other uploads may have changed. A leftover row length
       would make OpenGL read past the end of the black buffer, which holds exactly AWidth *
       AHeight * 4 bytes. */
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, AWidth, AHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    free(black);
    SetTextureFilters();
    if (USE_MIPMAP)
        glGenerateMipmap(GL_TEXTURE_2D);
    return texture;
}

/* The textures of the passes at the window's size (made anew when it changes). */
static void EnsurePassTextures(int AWidth, int AHeight)
{
    if (!TWO_PASS_RENDERING && !FRAME_TO_TEXTURE)
        return;
    /* Storage is reused while the size stays the same. A frame of another size, such as an export
       between preview frames, replaces the textures, and the previous frame starts black again. */
    if (AWidth == PassTexturesWidth && AHeight == PassTexturesHeight)
        return;
    FreePassTextures();
    if (TWO_PASS_RENDERING)
        FirstPassTexture = NewPassTexture(AWidth, AHeight);
    if (FRAME_TO_TEXTURE)
        PreviousFrameTexture = NewPassTexture(AWidth, AHeight);
    PassTexturesWidth = AWidth;
    PassTexturesHeight = AHeight;
}

/* The buffer a frame is drawn into: the window's back buffer, or the colour attachment of
   the framebuffer object the video export gives. */
static GLenum TargetBuffer;

/* Copies what was drawn into the target buffer into ATexture. */
static void CopyFrameToTexture(GLuint ATexture, int AWidth, int AHeight)
{
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, ATexture);
    glReadBuffer(TargetBuffer);
    /* Copies into existing storage, which EnsurePassTextures has made at exactly this size. The
       mipmaps below are rebuilt each time, since the copy fills level 0 only. */
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, AWidth, AHeight);
    if (USE_MIPMAP)
        glGenerateMipmap(GL_TEXTURE_2D);
}

static void BindTexture(GLint ALocation, int AUnit, GLuint ATexture)
{
    /* glUniform1i acts on the program in use, so callers run glUseProgram first. The unit stays
       active afterwards. */
    if (ALocation < 0 || ATexture == 0)
        return;
    glActiveTexture(GL_TEXTURE0 + AUnit);
    glBindTexture(GL_TEXTURE_2D, ATexture);
    glUniform1i(ALocation, AUnit);
}

/* One full-screen pass of the shader with the given time. */
static void DrawPass(float ATime, int AWidth, int AHeight)
{
    if (TimeLocation >= 0)
        glUniform1f(TimeLocation, ATime);
    if (ResolutionLocation >= 0)
        glUniform2f(ResolutionLocation, (float)AWidth, (float)AHeight);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

/* Draws the frame for ATime into AFramebuffer (0: the window's back buffer, then shown). */
static uint8_t DrawFrameInto(const char *AOperation, int32_t ATime, GLuint AFramebuffer, int width, int height)
{
    while (glGetError() != GL_NO_ERROR) {
        /* Errors of the studio's own calls are not this frame's. */
    }
    /* A framebuffer object has no back buffer and the window has no colour attachments, so the
       name depends on the target. CopyFrameToTexture reads from the same buffer. */
    TargetBuffer = AFramebuffer == 0 ? GL_BACK : GL_COLOR_ATTACHMENT0;
    glBindFramebuffer(GL_FRAMEBUFFER, AFramebuffer);
    glDrawBuffer(TargetBuffer);
    glViewport(0, 0, width, height);
    /* The triangle has to replace every pixel: there is no clear before a pass, and the second
       pass draws straight over the first. */
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    if (Program == 0) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        if (AFramebuffer == 0)
            glXSwapBuffers(Dpy, Win);
        /* Keeps an earlier message, such as the compile error that left no program, instead of
           hiding it behind this general one. */
        if (FailedOperation[0] == '\0')
            VisualsFail(AOperation, "no compiled shader");
        return 0;
    }

#ifdef TIME_DIVIDER
    const float time = (float)((double)ATime / (double)(TIME_DIVIDER));
#else
    /* The division is done in double because a float cannot hold every frame number above
       16777216. At 44100 frames a second, frame 66150 gives 1.5. */
    const float time = (float)((double)ATime / (double)(AUDIO_SAMPLING_RATE));
#endif

    if (VertexBuffer == 0) {
        /* The triangle reaches beyond the view: its long side runs from (3, -1) to (-1, 3) through
           the corner (1, 1), so it covers the whole square from -1 to 1 without an inner edge. */
        static const GLfloat triangle[] = {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f};
        glGenBuffers(1, &VertexBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, VertexBuffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
    }
    glBindBuffer(GL_ARRAY_BUFFER, VertexBuffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, NULL);
    glUseProgram(Program);
    /* Runs before the BindTexture calls, because new textures get new names and are bound to
       whichever unit is active while they are made. */
    EnsurePassTextures(width, height);
    BindTexture(TextsLocation, VISUALS_TEXTS_TEXTURE_UNIT, VisualsTextsTexture());
    BindTexture(PreviousFrameLocation, VISUALS_PREVIOUS_FRAME_TEXTURE_UNIT, PreviousFrameTexture);

    if (TWO_PASS_RENDERING) {
        DrawPass(time, width, height);
        CopyFrameToTexture(FirstPassTexture, width, height);
        BindTexture(FirstPassLocation, VISUALS_FIRST_PASS_TEXTURE_UNIT, FirstPassTexture);
        /* Keeps the previous frame bound: the copy above used unit 0. */
        BindTexture(TextsLocation, VISUALS_TEXTS_TEXTURE_UNIT, VisualsTextsTexture());
        /* At time 2.0 the first pass gets 2.0 and the second gets -2.0 or 0.0, depending on the
           setting. The second pass overwrites the target, so the first remains only in its
           texture. */
        DrawPass(SECOND_PASS_NEGATIVE_TIME ? -time : 0.0f, width, height);
    } else {
        DrawPass(time, width, height);
    }
    /* Has to happen before the buffers are swapped, since the back buffer's contents are undefined
       afterwards. */
    if (FRAME_TO_TEXTURE)
        CopyFrameToTexture(PreviousFrameTexture, width, height);

    glUseProgram(0);
    glDisableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
    if (AFramebuffer == 0)
        glXSwapBuffers(Dpy, Win);

    /* Reads one error flag, which covers everything since the loop at the start. The frame has
       been shown by then, even when 0 is returned. */
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        char info[64];
        snprintf(info, sizeof info, "OpenGL error 0x%x", (unsigned)error);
        VisualsFail(AOperation, info);
        return 0;
    }
    /* A good frame clears only a failure of its own operation; one recorded by X11 or by the other
       drawing function stays readable. */
    if (strcmp(FailedOperation, AOperation) == 0)
        ClearFailure();
    return 1;
}

uint8_t DrawFrame(int32_t ATime)
{
    XWindowAttributes window;
    /* The size is asked anew for each frame, so a resized window gets a matching viewport,
       resolution uniform and pass textures. */
    if (Context == NULL || !XGetWindowAttributes(Dpy, Win, &window)) {
        VisualsFail("DrawFrame", "no window or no OpenGL context");
        return 0;
    }
    return DrawFrameInto("DrawFrame", ATime, 0, window.width, window.height);
}

uint8_t DrawFrameToFramebuffer(int32_t ATime, uint32_t AFramebuffer, int32_t AWidth, int32_t AHeight)
{
    /* Framebuffer 0 is refused because DrawFrameInto takes it for the window and would swap its
       buffers. */
    if (Context == NULL || AFramebuffer == 0 || AWidth <= 0 || AHeight <= 0) {
        VisualsFail("DrawFrameToFramebuffer", "no OpenGL context, no framebuffer or no size");
        return 0;
    }
    return DrawFrameInto("DrawFrameToFramebuffer", ATime, AFramebuffer, AWidth, AHeight);
}

const char *GetLastFailedOperation(void) { return FailedOperation; }
const char *GetLastFailedOperationInfo(void) { return FailedOperationInfo; }
const char *GetShaderInfoLog(void) { return ShaderLog; }

/* ------------------------------------------------------------------------------------ */
/* Unloading                                                                             */
/* ------------------------------------------------------------------------------------ */

__attribute__((destructor)) static void VisualsLibraryUnloaded(void)
{
    VisualsTextsUnload();
    /* A context cannot exist without the display, so nothing is left to release here. */
    if (Dpy == NULL)
        return;
    if (Context != NULL) {
        /* The studio frees the context before unloading; this is the fallback. */
        glXMakeContextCurrent(Dpy, None, None, NULL);
        /* The context shares no objects with another one, so its program, buffer and textures go
           with it. It has to go before CloseDisplay, which ends the connection it belongs to. */
        glXDestroyContext(Dpy, Context);
        Context = NULL;
    }
    CloseDisplay();
}
