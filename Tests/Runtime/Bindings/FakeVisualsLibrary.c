/* A fake debug_visuals.so: keeps the state the exports describe and draws nothing.
   A shader "compiles" unless its text contains "error". Built a second time without
   "DrawFrame". */
#define INTROFORGER_TESTING_LIBRARY_IMPLEMENTATION
#include "Runtime/TestingLibraryContract.h"

#include "FakeLibraryLog.h"

#include <string.h>

#define BITMAP_WIDTH 4
#define BITMAP_HEIGHT 2

static uintptr_t Window;
static uintptr_t DrawingHandle;
static uintptr_t Context;
/* This and the other text pointers are kept as given, without a copy, so the caller's text must
   outlive its use here. */
static const char *ShaderText;
static int Compiled;
static const char *FailedOperation;
static const char *FailedOperationInfo;
static const char *ShaderLog;
static const char *TextShown;
static const char *FontName;
static int32_t TimingsCursor = -1;
static int TextsReady;
static uint32_t Pixels[BITMAP_WIDTH * BITMAP_HEIGHT];
static TTestingLibraryBitmapInfo BitmapInfo;

/* Remembers the latest failure. A later success does not clear it, so these texts mean something
   only right after a call that failed. */
static void Fail(const char *AOperation, const char *AInfo)
{
    FailedOperation = AOperation;
    FailedOperationInfo = AInfo;
}

int32_t CreateWindow(void)
{
    Window = 0x5eed;
    return 1;
}

int32_t CreateFullscreenWindow(void) { return CreateWindow(); }
uintptr_t GetWindowHandle(void) { return Window; }
void SetWindowHandle(uintptr_t AWindow) { Window = AWindow; }
uintptr_t GetWindowDC(void) { return DrawingHandle; }
void SetWindowDC(uintptr_t ADC) { DrawingHandle = ADC; }
uintptr_t GetGLContext(void) { return Context; }

int32_t SetUpGLContext(void)
{
    if (Window == 0) {
        Fail("SetUpGLContext", "no window");
        return 0;
    }
    /* Any value but zero counts as a context. Deriving it from the window makes it predictable:
       window 0x4200001 gives 0x4200002. */
    Context = Window + 1;
    return 1;
}

int32_t SetUpGLContextForDC(uintptr_t ADC)
{
    /* Stored even when the setup below fails for lack of a window. */
    DrawingHandle = ADC;
    return SetUpGLContext();
}

int32_t FreeGLContext(void)
{
    Context = 0;
    return 1;
}

int32_t CompileShader(void)
{
    /* Cleared first, so that a successful compile leaves no log from an earlier failure. */
    ShaderLog = NULL;
    /* The word counts wherever it stands, even inside a comment or a longer name. No text at all
       is a failure too. */
    Compiled = ShaderText != NULL && strstr(ShaderText, "error") == NULL;
    if (!Compiled) {
        Fail("CompileShader", "the shader did not compile");
        ShaderLog = "0:1(1): error: fake compile error";
    }
    return Compiled;
}

int32_t SetShaderSourcePtr(const char *AShaderText)
{
    ShaderText = AShaderText;
    return 1;
}

const char *GetShaderSourcePtr(void) { return ShaderText; }

/* Forgets the text and the compile result, so the source must be set and compiled again before
   DrawFrame succeeds. The log of the last compile stays. */
int32_t FreeShaderStuff(void)
{
    ShaderText = NULL;
    Compiled = 0;
    return 1;
}

#ifndef FAKE_VISUALS_WITHOUT_DRAW_FRAME
uint8_t DrawFrame(int32_t ATime)
{
    /* Frame 0 is valid; only negative times are refused. Context and shader may be prepared in
       either order, but both are needed. */
    if (Context == 0 || !Compiled || ATime < 0) {
        Fail("DrawFrame", "nothing to draw with");
        return 0;
    }
    return 1;
}
#endif

const char *GetLastFailedOperation(void) { return FailedOperation; }
const char *GetLastFailedOperationInfo(void) { return FailedOperationInfo; }
const char *GetShaderInfoLog(void) { return ShaderLog; }

int32_t InitTextDrawingStuff(void)
{
    BitmapInfo.bmiHeader.biSize = sizeof(BitmapInfo);
    BitmapInfo.bmiHeader.biWidth = BITMAP_WIDTH;
    BitmapInfo.bmiHeader.biHeight = BITMAP_HEIGHT;
    BitmapInfo.bmiHeader.biPlanes = 1;
    BitmapInfo.bmiHeader.biBitCount = 32;
    BitmapInfo.bmiHeader.biCompression = TESTING_LIBRARY_BI_RGB;
    /* Eight pixels of 4 bytes, so 32 bytes. */
    BitmapInfo.bmiHeader.biSizeImage = sizeof(Pixels);
    TextsReady = 1;
    return 1;
}

int32_t FreeTextDrawingStuff(void)
{
    /* The memory is static and stays; only the getters below stop handing it out. */
    TextsReady = 0;
    return 1;
}

int32_t DrawTextBitmap(void)
{
    /* Fills the whole bitmap with white or clears it, by the text set at this moment. A later
       change of the text shows only after another call. */
    for (int i = 0; i < BITMAP_WIDTH * BITMAP_HEIGHT; ++i)
        Pixels[i] = TextShown != NULL ? 0x00ffffffu : 0;
    return 1;
}

int32_t SetTextFontName(const char *AFontName)
{
    FontName = AFontName;
    return FontName != NULL;
}

int32_t SetTextPtr(const char *AText)
{
    TextShown = AText;
    return 1;
}

const char *GetTextPtr(void) { return TextShown; }
/* Null until InitTextDrawingStuff has run, and the same holds for the handle and the description
   below. */
const void *GetTextsBitmapBitsPtr(void) { return TextsReady ? Pixels : NULL; }
uintptr_t GetTextsBitmapHandle(void) { return TextsReady ? (uintptr_t)Pixels : 0; }
const TTestingLibraryBitmapInfo *GetTextsBitmapInfo(void) { return TextsReady ? &BitmapInfo : NULL; }

/* Replaces a text given through SetTextPtr: time 999 leaves none, time 1000 shows the word. */
uint8_t UpdateTimingsCursor(int32_t ATime)
{
    /* One timed text, shown from frame 1000 on. */
    TimingsCursor = ATime;
    TextShown = ATime >= 1000 ? "HELLO" : NULL;
    return 1;
}

/* Also drops the current text, so GetTextPtr returns null until the cursor moves again or a text
   is set. */
int32_t ResetTimingsCursorToStart(void)
{
    TimingsCursor = -1;
    TextShown = NULL;
    return 1;
}

/* Runs when the last reference to the library is released, which lets a test see the unloading
   itself. */
__attribute__((destructor)) static void Unloaded(void)
{
    FakeLog("unloaded");
}
