/*
 * TestingLibraryContract.h - what the studio expects of the two testing libraries.
 *
 * A project's build scripts make two shared libraries in the project folder:
 *
 *   debug_audio.so    renders the music into a buffer of the studio and plays it;
 *   debug_visuals.so  owns an X11 window (the studio's preview window or one of its own),
 *                     an OpenGL context, the shader and the bitmap of the timed texts.
 *
 * The studio loads each one by absolute path (dlopen with RTLD_NOW | RTLD_LOCAL), binds
 * EVERY export listed below by name, in the order listed, and refuses the library when any
 * one is missing - also the exports the studio never calls. It unloads the libraries
 * (dlclose) before every rebuild, so a library must be unloadable at any moment described
 * below. This header is plain C (C11 and later, and C++); it fixes the names, the exact
 * types and the meaning of every export. Inner workings are the library's choice.
 *
 * Building a library against this header
 *   Define INTROFORGER_TESTING_LIBRARY_IMPLEMENTATION before including it: every export is
 *   then declared with its exact type and default visibility, so the compiler checks each
 *   definition and the exports stay visible even with -fvisibility=hidden. Build with
 *   -fPIC -shared. The studio itself includes the header without that definition and only
 *   uses the function-pointer types T<Export>Func.
 *
 * The lists of exports
 *   Each export has a function type T<Export>Export, documented where it is declared, and
 *   a function-pointer type T<Export>Func made from it. (Two exports keep older spellings
 *   in these type names: "GetMusicBPM" has TGetMusicBpm..., "SetUpGLContext" has
 *   TSetupGLContext...) The macros TESTING_LIBRARY_AUDIO_EXPORTS,
 *   TESTING_LIBRARY_VISUALS_EXPORTS and TESTING_LIBRARY_VISUALS_OPTIONAL_EXPORTS list the
 *   exports of each library once, in binding order: each takes the name of a macro X and
 *   expands to X(ExportName, TypeStem) per export, where T<TypeStem>Export is the export's
 *   function type. The pointer types and the declarations below are made from these lists,
 *   and so is the studio's binding.
 *
 * Calling convention and types
 *   - C linkage, the platform's default calling convention, no decoration of the names.
 *   - 32-bit integers are int32_t / uint32_t exactly as declared. Addresses are pointers;
 *     window, context, device and other handles are pointer-sized (uintptr_t).
 *   - Success flag (int32_t): non-zero means success; the studio tests all 32 bits.
 *   - Boolean (uint8_t): 0 = false, 1 = true.
 *   - "ignored" results: return anything, 0 is fine.
 *   - Text results (const char *): NUL-terminated 8-bit text owned by the library. The
 *     studio copies it at once, before its next call into the library, and takes NULL as
 *     empty text. The text must stay valid until the library's next call on that thread.
 *   - Time and positions count audio frames: one frame is a stereo pair of signed 16-bit
 *     samples (left, right) in native byte order, 4 bytes. Only values whose names end in
 *     "Bytes" count bytes.
 *
 * Threads
 *   - debug_audio.so is called from two studio threads that do not wait for each other:
 *     the UI thread calls SetRenderedAudioBufferPtr, StartAudioRendererThread,
 *     GetAudioRendererThreadHandle, KillAudioRendererThread, GetMusicBPM,
 *     GetMusicLengthSamples and GetMusicSampleRate; the studio's render thread calls
 *     SetAudioPlaybackBufferPtr, SetAudioPlaybackBufferLengthBytes, StartAudio, StopAudio,
 *     GetCurrentAudioPosition and GetMusicLengthSamples. The library must allow these calls
 *     at the same time. It renders on a thread of its own, and the studio reads the render
 *     target while rendering goes on (it shows the part rendered so far).
 *   - debug_visuals.so is called from one thread only: the studio's render thread, which
 *     loads it, calls every export and unloads it. The OpenGL context made current by
 *     SetUpGLContext stays current on that thread, and the studio makes OpenGL calls of its
 *     own there between the library's calls (reading the frame back with glReadPixels,
 *     querying the frame buffer).
 *
 * Unloading
 *   Nothing of a library may run after dlclose. Before it unloads debug_audio.so the studio
 *   calls KillAudioRendererThread when GetAudioRendererThreadHandle is non-zero; playback
 *   may still be going on, so a library that plays on a thread of its own stops and joins
 *   it in a function marked __attribute__((destructor)). Before it unloads
 *   debug_visuals.so the studio calls FreeTextDrawingStuff, FreeShaderStuff and
 *   FreeGLContext (when the library got that far); the library releases whatever else it
 *   holds (its own window, its display connection) at unload at the latest.
 *
 * X11 and OpenGL (debug_visuals.so)
 *   - A window handle is an X11 window id. The library opens its own display connection
 *     (XOpenDisplay(NULL)) on the render thread. The studio calls XInitThreads() at start;
 *     the library must not. XSetErrorHandler is process-wide: a handler installed by the
 *     library passes errors of other connections on to the previous handler.
 *   - A window given by SetWindowHandle belongs to the studio: the library draws into it
 *     and never destroys or reparents it.
 *   - GLX: pick the GLXFBConfig whose GLX_VISUAL_ID equals the window's visual
 *     (XGetWindowAttributes); the window id itself is a valid GLXDrawable. EGL: a config
 *     whose EGL_NATIVE_VISUAL_ID equals the window's visual, eglCreateWindowSurface on it.
 *   - Where the driver offers a swap interval, 1 paces the preview on real screens.
 */
#ifndef INTROFORGER_TESTING_LIBRARY_CONTRACT_H
#define INTROFORGER_TESTING_LIBRARY_CONTRACT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------------------ */
/* The bitmap of the timed texts                                                         */
/* ------------------------------------------------------------------------------------ */

/*
 * "GetTextsBitmapInfo" returns the address of this block: the 40-byte header of a
 * device-independent bitmap followed by one 4-byte colour entry, 44 bytes, little-endian,
 * no padding. The studio reads biWidth and biHeight, copies the 44 bytes and sets
 * biSize to 40 in its copy. The pixels that "GetTextsBitmapBitsPtr" returns must match the
 * header: biPlanes 1, biBitCount 32, biCompression TESTING_LIBRARY_BI_RGB; every pixel is 4
 * bytes blue, green, red, unused (the 32-bit value 0x00RRGGBB); rows are biWidth * 4 bytes
 * with no padding, bottom row first when biHeight is positive, top row first when it is
 * negative. The colour entry is unused with 32-bit pixels; set it to zero.
 */
#define TESTING_LIBRARY_BI_RGB 0u

#if defined(_MSC_VER)
#pragma pack(push, 1)
#endif

typedef struct TTestingLibraryBitmapInfoHeader {
    uint32_t biSize;          /* 40 */
    int32_t  biWidth;         /* pixels */
    int32_t  biHeight;        /* pixels; negative = top row first */
    uint16_t biPlanes;        /* 1 */
    uint16_t biBitCount;      /* 32 */
    uint32_t biCompression;   /* TESTING_LIBRARY_BI_RGB */
    uint32_t biSizeImage;     /* bytes of pixels, or 0 */
    int32_t  biXPelsPerMeter; /* 0 is fine */
    int32_t  biYPelsPerMeter; /* 0 is fine */
    uint32_t biClrUsed;       /* 0 */
    uint32_t biClrImportant;  /* 0 */
}
#if defined(__GNUC__) || defined(__clang__)
__attribute__((packed))
#endif
TTestingLibraryBitmapInfoHeader;

typedef struct TTestingLibraryRGBQuad {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
}
#if defined(__GNUC__) || defined(__clang__)
__attribute__((packed))
#endif
TTestingLibraryRGBQuad;

typedef struct TTestingLibraryBitmapInfo {
    TTestingLibraryBitmapInfoHeader bmiHeader;
    TTestingLibraryRGBQuad bmiColors[1];
}
#if defined(__GNUC__) || defined(__clang__)
__attribute__((packed))
#endif
TTestingLibraryBitmapInfo;

#if defined(_MSC_VER)
#pragma pack(pop)
#endif

#ifdef __cplusplus
#define TESTING_LIBRARY_STATIC_ASSERT(ACondition, AMessage) static_assert(ACondition, AMessage)
#else
#define TESTING_LIBRARY_STATIC_ASSERT(ACondition, AMessage) _Static_assert(ACondition, AMessage)
#endif

TESTING_LIBRARY_STATIC_ASSERT(sizeof(TTestingLibraryBitmapInfoHeader) == 40, "bitmap-info header must be 40 bytes");
TESTING_LIBRARY_STATIC_ASSERT(sizeof(TTestingLibraryRGBQuad) == 4, "colour entry must be 4 bytes");
TESTING_LIBRARY_STATIC_ASSERT(sizeof(TTestingLibraryBitmapInfo) == 44, "bitmap-info block must be 44 bytes");

/* ------------------------------------------------------------------------------------ */
/* debug_audio.so, in binding order                                                      */
/* ------------------------------------------------------------------------------------ */

/* "GetRenderedAudioBufferPtr": the render target last set. Bound, not called. */
typedef void *TGetRenderedAudioBufferPtrExport(void);

/*
 * "SetRenderedAudioBufferPtr": where the music is rendered to. The target is zero-filled
 * memory of the studio with room for GetMusicLengthSamples() frames; the renderer writes
 * the whole music there, frame by frame from the start, and nothing beyond it. Called on
 * every play request before StartAudioRendererThread (which only follows when no renderer
 * was started yet); a renderer already started keeps the address it started with.
 */
typedef void TSetRenderedAudioBufferPtrExport(void *ARenderTarget);

/* "GetWaveOutHandle": the library's audio output device (e.g. an ALSA PCM), 0 if none.
   Bound, not called. */
typedef uintptr_t TGetWaveOutHandleExport(void);

/*
 * "GetCurrentAudioPosition": frames played since the last StartAudio, counted from the
 * first frame of the region it plays. Once the region has been played to its end the value
 * is at least the region's length in frames (SetAudioPlaybackBufferLengthBytes / 4): the
 * studio restarts its loop on that. Negative values are taken as 0. Called once per drawn
 * frame while playing.
 */
typedef int32_t TGetCurrentAudioPositionExport(void);

/* "GetAudioPlaybackBufferPtr": the region's first frame last set. Bound, not called. */
typedef void *TGetAudioPlaybackBufferPtrExport(void);

/* "SetAudioPlaybackBufferPtr": address of the first frame the next StartAudio plays;
   always inside the render target. Called before each StartAudio. */
typedef void TSetAudioPlaybackBufferPtrExport(void *AFirstFrame);

/* "GetAudioPlaybackBufferLengthBytes": the region's length last set. Bound, not called. */
typedef int32_t TGetAudioPlaybackBufferLengthBytesExport(void);

/* "SetAudioPlaybackBufferLengthBytes": length in bytes (a multiple of 4) of the region the
   next StartAudio plays. Called before each StartAudio. */
typedef void TSetAudioPlaybackBufferLengthBytesExport(int32_t ALengthBytes);

/*
 * "StartAudioRendererThread": starts rendering the music into the render target on a
 * thread of the library and returns at once; result ignored. Called only while
 * GetAudioRendererThreadHandle() returns 0. Playback may start while rendering goes on;
 * what is not rendered yet plays as silence.
 */
typedef int32_t TStartAudioRendererThreadExport(void);

/*
 * "GetAudioRendererThreadHandle": 0 while rendering was never started. Otherwise a file
 * descriptor (never 0) that becomes readable - poll() reports POLLIN or POLLHUP - once
 * the renderer has ended, and stays readable from then on. The studio asks "has rendering
 * ended?" by polling it with a zero timeout; it never reads from it, writes to it or closes
 * it. The library owns the descriptor: it keeps it open and unchanged from
 * StartAudioRendererThread until KillAudioRendererThread, which closes it, and it creates
 * it close-on-exec, because the studio starts other programs. A simple way: an
 * eventfd(0, EFD_CLOEXEC) to which the renderer writes 1 as its last act.
 */
typedef uintptr_t TGetAudioRendererThreadHandleExport(void);

/*
 * "KillAudioRendererThread": stops the renderer if it still runs, waits until its thread
 * has ended, closes the descriptor, and makes GetAudioRendererThreadHandle return 0 again.
 * The studio calls it before unloading whenever the handle is non-zero, finished or not.
 */
typedef void TKillAudioRendererThreadExport(void);

/* "StartAudio": starts playing the region set by the two setters from its first frame;
   the position restarts at 0. */
typedef void TStartAudioExport(void);

/* "StopAudio": stops playing; called also when nothing plays. */
typedef void TStopAudioExport(void);

/* "GetMusicBPM": tempo in beats per minute. */
typedef float TGetMusicBpmExport(void);

/* "GetMusicLengthSamples": length of the music in frames. */
typedef uint32_t TGetMusicLengthSamplesExport(void);

/* "GetMusicSampleRate": frames per second. */
typedef uint32_t TGetMusicSampleRateExport(void);

/* Every export of debug_audio.so, in binding order: X(ExportName, TypeStem). */
#define TESTING_LIBRARY_AUDIO_EXPORTS(X)                                    \
    X(GetRenderedAudioBufferPtr, GetRenderedAudioBufferPtr)                 \
    X(SetRenderedAudioBufferPtr, SetRenderedAudioBufferPtr)                 \
    X(GetWaveOutHandle, GetWaveOutHandle)                                   \
    X(GetCurrentAudioPosition, GetCurrentAudioPosition)                     \
    X(GetAudioPlaybackBufferPtr, GetAudioPlaybackBufferPtr)                 \
    X(SetAudioPlaybackBufferPtr, SetAudioPlaybackBufferPtr)                 \
    X(GetAudioPlaybackBufferLengthBytes, GetAudioPlaybackBufferLengthBytes) \
    X(SetAudioPlaybackBufferLengthBytes, SetAudioPlaybackBufferLengthBytes) \
    X(StartAudioRendererThread, StartAudioRendererThread)                   \
    X(GetAudioRendererThreadHandle, GetAudioRendererThreadHandle)           \
    X(KillAudioRendererThread, KillAudioRendererThread)                     \
    X(StartAudio, StartAudio)                                               \
    X(StopAudio, StopAudio)                                                 \
    X(GetMusicBPM, GetMusicBpm)                                             \
    X(GetMusicLengthSamples, GetMusicLengthSamples)                         \
    X(GetMusicSampleRate, GetMusicSampleRate)

/* ------------------------------------------------------------------------------------ */
/* debug_visuals.so, in binding order                                                    */
/*                                                                                       */
/* Called on the studio's render thread only, after SetUpGLContext has succeeded there,  */
/* except the window and context calls that lead up to it. A fresh library has no        */
/* window and no context; the studio goes:                                               */
/*   GetWindowHandle; SetWindowHandle(window) or CreateWindow; GetGLContext;             */
/*   SetUpGLContext; InitTextDrawingStuff; FreeShaderStuff, SetShaderSourcePtr,          */
/*   CompileShader; then per frame ResetTimingsCursorToStart (when the time went back),  */
/*   UpdateTimingsCursor, DrawTextBitmap, DrawFrame and the three text getters.          */
/* ------------------------------------------------------------------------------------ */

/* "CreateWindow": the library opens a window of its own to draw into (when the studio
   gives none). Success flag. */
typedef int32_t TCreateWindowExport(void);

/* "CreateFullscreenWindow": the same, full screen, for a stand-alone player. Success flag.
   Bound, not called. */
typedef int32_t TCreateFullscreenWindowExport(void);

/* "GetWindowHandle": X11 window id of the window the library draws into, 0 = none yet. */
typedef uintptr_t TGetWindowHandleExport(void);

/* "SetWindowHandle": X11 window id of the studio's preview window; the library draws into
   it instead of creating one. */
typedef void TSetWindowHandleExport(uintptr_t AWindow);

/* "GetWindowDC": the library's drawing handle for the window (e.g. its Display *), 0 if
   none. Bound, not called. */
typedef uintptr_t TGetWindowDCExport(void);

/* "SetWindowDC": sets that handle. Bound, not called. */
typedef void TSetWindowDCExport(uintptr_t ADC);

/* "GetGLContext": the OpenGL context (e.g. a GLXContext or EGLContext), 0 = none yet. */
typedef uintptr_t TGetGLContextExport(void);

/*
 * "SetUpGLContext": creates the OpenGL context for the window set by SetWindowHandle or
 * opened by CreateWindow and makes it current on the calling thread. Success flag. The
 * studio then makes its own OpenGL calls on that thread.
 */
typedef int32_t TSetupGLContextExport(void);

/* "SetUpGLContextForDC": the same for a given drawing handle. Success flag. Bound, not
   called. */
typedef int32_t TSetUpGLContextForDCExport(uintptr_t ADC);

/* "FreeGLContext": releases the context; at shutdown and before the library is reloaded.
   Result ignored. */
typedef int32_t TFreeGLContextExport(void);

/*
 * "CompileShader": compiles the text last given to SetShaderSourcePtr, reading it now.
 * Success flag. The details of a failure are read through GetLastFailedOperation,
 * GetLastFailedOperationInfo and GetShaderInfoLog.
 */
typedef int32_t TCompileShaderExport(void);

/*
 * "SetShaderSourcePtr": address of the NUL-terminated shader text. The text stays owned by
 * the studio and stays valid and unchanged until the studio next calls FreeShaderStuff,
 * except that the studio may still rewrite bytes of it in place between this call and
 * CompileShader: read it in CompileShader, not here. Result ignored.
 */
typedef int32_t TSetShaderSourcePtrExport(const char *AShaderText);

/* "GetShaderSourcePtr": the text last set. Text result. Bound, not called. */
typedef const char *TGetShaderSourcePtrExport(void);

/* "FreeShaderStuff": drops the compiled shader and the library's hold on the text; before
   every new text and at shutdown. Result ignored. */
typedef int32_t TFreeShaderStuffExport(void);

/*
 * "DrawFrame": renders and shows (swaps) one frame for ATime, in audio frames from the start
 * of the studio's audio buffer; converting that to the shader's own time is the library's
 * business. Boolean: 0 means the frame failed, details through the text getters.
 */
typedef uint8_t TDrawFrameExport(int32_t ATime);

/* "GetLastFailedOperation": name of the last operation that failed, empty if none. Text. */
typedef const char *TGetLastFailedOperationExport(void);

/* "GetLastFailedOperationInfo": more about that failure. Text. */
typedef const char *TGetLastFailedOperationInfoExport(void);

/* "GetShaderInfoLog": the shader compiler's log of the last compile, as the driver wrote
   it (the studio maps its messages to source lines). Text. */
typedef const char *TGetShaderInfoLogExport(void);

/* "InitTextDrawingStuff": prepares the text bitmap; once, after the context exists.
   Success flag. */
typedef int32_t TInitTextDrawingStuffExport(void);

/* "FreeTextDrawingStuff": at shutdown and before the library is reloaded. Result ignored. */
typedef int32_t TFreeTextDrawingStuffExport(void);

/* "DrawTextBitmap": draws the current text into the text bitmap; before every frame.
   Result ignored. */
typedef int32_t TDrawTextBitmapExport(void);

/* "SetTextFontName": font for the texts. Success flag. Bound, not called. */
typedef int32_t TSetTextFontNameExport(const char *AFontName);

/* "SetTextPtr": the text to show. Success flag. Bound, not called. */
typedef int32_t TSetTextPtrExport(const char *AText);

/* "GetTextPtr": address of the text currently shown, NULL if none. The studio only
   compares the values it gets; it never reads through the address. */
typedef const char *TGetTextPtrExport(void);

/* "GetTextsBitmapBitsPtr": the text bitmap's pixels (see TTestingLibraryBitmapInfo), NULL
   if none. */
typedef const void *TGetTextsBitmapBitsPtrExport(void);

/* "GetTextsBitmapHandle": the library's handle of the text bitmap, 0 if none. Bound, not
   called. */
typedef uintptr_t TGetTextsBitmapHandleExport(void);

/*
 * "GetTextsBitmapInfo": address of the text bitmap's 44-byte description, NULL if none.
 * The description and the pixels stay at the same addresses, with the same width and
 * height, from InitTextDrawingStuff until FreeTextDrawingStuff or unloading: the studio
 * keeps the address and may read the width and height later, also from its UI thread.
 */
typedef const TTestingLibraryBitmapInfo *TGetTextsBitmapInfoExport(void);

/* "UpdateTimingsCursor": advances the library's position in its list of timed texts to
   ATime (audio frames); before every frame. Boolean, ignored. */
typedef uint8_t TUpdateTimingsCursorExport(int32_t ATime);

/* "ResetTimingsCursorToStart": rewinds that position; called when the time goes
   backwards. Result ignored. */
typedef int32_t TResetTimingsCursorToStartExport(void);

/* Every export of debug_visuals.so the studio binds, in binding order: X(ExportName, TypeStem). */
#define TESTING_LIBRARY_VISUALS_EXPORTS(X)                    \
    X(CreateWindow, CreateWindow)                             \
    X(CreateFullscreenWindow, CreateFullscreenWindow)         \
    X(GetWindowHandle, GetWindowHandle)                       \
    X(SetWindowHandle, SetWindowHandle)                       \
    X(GetWindowDC, GetWindowDC)                               \
    X(SetWindowDC, SetWindowDC)                               \
    X(GetGLContext, GetGLContext)                             \
    X(SetUpGLContext, SetupGLContext)                         \
    X(SetUpGLContextForDC, SetUpGLContextForDC)               \
    X(FreeGLContext, FreeGLContext)                           \
    X(CompileShader, CompileShader)                           \
    X(SetShaderSourcePtr, SetShaderSourcePtr)                 \
    X(GetShaderSourcePtr, GetShaderSourcePtr)                 \
    X(FreeShaderStuff, FreeShaderStuff)                       \
    X(DrawFrame, DrawFrame)                                   \
    X(GetLastFailedOperation, GetLastFailedOperation)         \
    X(GetLastFailedOperationInfo, GetLastFailedOperationInfo) \
    X(GetShaderInfoLog, GetShaderInfoLog)                     \
    X(InitTextDrawingStuff, InitTextDrawingStuff)             \
    X(FreeTextDrawingStuff, FreeTextDrawingStuff)             \
    X(DrawTextBitmap, DrawTextBitmap)                         \
    X(SetTextFontName, SetTextFontName)                       \
    X(SetTextPtr, SetTextPtr)                                 \
    X(GetTextPtr, GetTextPtr)                                 \
    X(GetTextsBitmapBitsPtr, GetTextsBitmapBitsPtr)           \
    X(GetTextsBitmapHandle, GetTextsBitmapHandle)             \
    X(GetTextsBitmapInfo, GetTextsBitmapInfo)                 \
    X(UpdateTimingsCursor, UpdateTimingsCursor)               \
    X(ResetTimingsCursorToStart, ResetTimingsCursorToStart)

/* ------------------------------------------------------------------------------------ */
/* debug_visuals.so, optional: the video export                                          */
/*                                                                                       */
/* Not bound with the exports above: a library without it still previews. The video      */
/* export loads its own copy of the library in a process of its own, gives it a window   */
/* that is never shown, goes through the same steps up to CompileShader and then calls   */
/* this export per frame instead of DrawFrame; a library without it cannot export video. */
/* ------------------------------------------------------------------------------------ */

/*
 * "DrawFrameToFramebuffer": renders one frame for ATime (as DrawFrame) into the OpenGL
 * framebuffer object AFramebuffer of the current context, at AWidth x AHeight, and leaves
 * it there: no swap, the window's size plays no part. Both passes and the previous frame
 * work as in DrawFrame at that size; the previous frame is the frame this export drew last.
 * The studio reads the pixels back from AFramebuffer afterwards. Boolean as DrawFrame.
 */
typedef uint8_t TDrawFrameToFramebufferExport(int32_t ATime, uint32_t AFramebuffer, int32_t AWidth,
                                              int32_t AHeight);

/* The optional exports of debug_visuals.so: X(ExportName, TypeStem). */
#define TESTING_LIBRARY_VISUALS_OPTIONAL_EXPORTS(X) X(DrawFrameToFramebuffer, DrawFrameToFramebuffer)

/* ------------------------------------------------------------------------------------ */
/* The function-pointer types T<TypeStem>Func                                            */
/* ------------------------------------------------------------------------------------ */

#define TESTING_LIBRARY_DECLARE_FUNC_TYPE(AExport, AStem) typedef T##AStem##Export *T##AStem##Func;
TESTING_LIBRARY_AUDIO_EXPORTS(TESTING_LIBRARY_DECLARE_FUNC_TYPE)
TESTING_LIBRARY_VISUALS_EXPORTS(TESTING_LIBRARY_DECLARE_FUNC_TYPE)
TESTING_LIBRARY_VISUALS_OPTIONAL_EXPORTS(TESTING_LIBRARY_DECLARE_FUNC_TYPE)
#undef TESTING_LIBRARY_DECLARE_FUNC_TYPE

/* ------------------------------------------------------------------------------------ */
/* Declarations for the libraries themselves                                             */
/* ------------------------------------------------------------------------------------ */

#ifdef INTROFORGER_TESTING_LIBRARY_IMPLEMENTATION

#if defined(__GNUC__) || defined(__clang__)
#define TESTING_LIBRARY_EXPORT __attribute__((visibility("default")))
#else
#define TESTING_LIBRARY_EXPORT
#endif

/* Every export, declared with its function type: a definition of another type does not
   compile. */
#define TESTING_LIBRARY_DECLARE_EXPORT(AExport, AStem) TESTING_LIBRARY_EXPORT T##AStem##Export AExport;
TESTING_LIBRARY_AUDIO_EXPORTS(TESTING_LIBRARY_DECLARE_EXPORT)
TESTING_LIBRARY_VISUALS_EXPORTS(TESTING_LIBRARY_DECLARE_EXPORT)
TESTING_LIBRARY_VISUALS_OPTIONAL_EXPORTS(TESTING_LIBRARY_DECLARE_EXPORT)
#undef TESTING_LIBRARY_DECLARE_EXPORT

#endif /* INTROFORGER_TESTING_LIBRARY_IMPLEMENTATION */

#ifdef __cplusplus
}
#endif

#endif /* INTROFORGER_TESTING_LIBRARY_CONTRACT_H */
