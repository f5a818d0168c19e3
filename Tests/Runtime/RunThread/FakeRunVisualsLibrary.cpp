// A fake debug_visuals.so for the run thread's tests. It draws nothing; it records the
// calls it gets and can be told to fail or to throw where a real library might. Written in
// C++ only so that it can throw through its exports. Built a second time without
// "GetTextPtr".
//
// The test opens the same library file itself (the same instance as the run thread's) and
// steers it through FakeVisualsSetOption / FakeVisualsSetText, and reads the record with
// FakeVisualsCopyLog. In another process (the preview host) it takes its options from the
// environment when it is loaded: FAKE_VISUALS_OPTIONS="name=value,name=value". A shader "compiles" unless its text contains "error". Frames drawn
// again for the time of the frame just before are recorded once, so that the record of a
// run thread drawing back to back while the test's clock stands still stays short.
#define INTROFORGER_TESTING_LIBRARY_IMPLEMENTATION
#include "Runtime/TestingLibraryContract.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum TOption {
    optFailCreateWindow,   // CreateWindow fails
    optFailContext,        // SetUpGLContext fails
    optFailFrame,          // DrawFrame returns false
    optThrowCompile,       // CompileShader throws
    optThrowDraw,          // DrawFrame throws
    optThrowFreeShader,    // FreeShaderStuff throws
    optFreeContextSleepMs, // FreeGLContext takes this long
    optTopDownBitmap,      // the texts bitmap lists its top row first
    optCrashDraw,          // DrawFrame writes through a null pointer
    optAbortCompile,       // CompileShader calls abort()
    optHangDraw,           // DrawFrame never returns
    optCount
};

const char* const OptionNames[optCount] = {"fail_create_window", "fail_context", "fail_frame", "throw_compile",
                                           "throw_draw", "throw_free_shader", "free_context_sleep_ms",
                                           "top_down_bitmap", "crash_draw", "abort_compile", "hang_draw"};

std::atomic<int> Options[optCount];

std::mutex Lock;
std::string Log;
uintptr_t Window;
uintptr_t Context;
const char* ShaderText;
int Compiled;
std::string FailedOperation;
std::string FailedOperationInfo;
std::string ShaderLog;
int TextsReady;
const char* const TextShown = "HELLO";

constexpr int BITMAP_WIDTH = 2;
constexpr int BITMAP_HEIGHT = 2;
uint32_t Pixels[BITMAP_WIDTH * BITMAP_HEIGHT];
TTestingLibraryBitmapInfo BitmapInfo;

// Decimal text of a number (std::to_string would make the library impossible to unload:
// its GNU unique symbols mark the library as not deletable).
std::string Decimal(long long AValue)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lld", AValue);
    return text;
}

void Record(const std::string& ALine)
{
    Log += ALine;
    Log += '\n';
}

// The frame lines of the last frame, and whether the frame being drawn repeats it.
std::string LastFrameLines;
bool RepeatedFrame;

int Option(TOption AOption)
{
    return Options[AOption].load();
}

// The planted fault; the sanitizers must not catch it first (the studio is to see the signal).
__attribute__((no_sanitize("address", "undefined"), noinline)) void WriteThroughNull()
{
    volatile int* volatile target = nullptr;
    *target = 1;
}

} // namespace

// Test controls.

EXPORT int FakeVisualsSetOption(const char* AName, int AValue)
{
    for (int i = 0; i < optCount; ++i)
        if (std::strcmp(AName, OptionNames[i]) == 0) {
            Options[i].store(AValue);
            return 1;
        }
    return 0;
}

__attribute__((constructor)) static void ReadOptionsFromEnvironment()
{
    const char* given = std::getenv("FAKE_VISUALS_OPTIONS");
    std::string options = given != nullptr ? given : "";
    while (!options.empty()) {
        const size_t end = std::min(options.find(','), options.size());
        const std::string option = options.substr(0, end);
        options.erase(0, end + 1);
        const size_t equals = option.find('=');
        if (equals != std::string::npos)
            FakeVisualsSetOption(option.substr(0, equals).c_str(), std::atoi(option.c_str() + equals + 1));
    }
}

// "failed_operation", "failed_operation_info" or "shader_log": what the text getters return.
EXPORT int FakeVisualsSetText(const char* AName, const char* AValue)
{
    std::lock_guard lock(Lock);
    std::string* text = std::strcmp(AName, "failed_operation") == 0        ? &FailedOperation
                        : std::strcmp(AName, "failed_operation_info") == 0 ? &FailedOperationInfo
                        : std::strcmp(AName, "shader_log") == 0            ? &ShaderLog
                                                                           : nullptr;
    if (text == nullptr)
        return 0;
    *text = AValue;
    return 1;
}

EXPORT size_t FakeVisualsCopyLog(char* ABuffer, size_t ASize)
{
    std::lock_guard lock(Lock);
    if (ASize > 0) {
        const size_t count = Log.size() < ASize - 1 ? Log.size() : ASize - 1;
        std::memcpy(ABuffer, Log.data(), count);
        ABuffer[count] = '\0';
    }
    return Log.size() + 1;
}

// The contract.

int32_t CreateWindow(void)
{
    std::lock_guard lock(Lock);
    Record("CreateWindow");
    if (Option(optFailCreateWindow))
        return 0;
    Window = 0x5eed;
    return 1;
}

int32_t CreateFullscreenWindow(void) { return CreateWindow(); }

uintptr_t GetWindowHandle(void)
{
    std::lock_guard lock(Lock);
    return Window;
}

void SetWindowHandle(uintptr_t AWindow)
{
    std::lock_guard lock(Lock);
    Record("SetWindowHandle " + Decimal(AWindow));
    Window = AWindow;
}

uintptr_t GetWindowDC(void) { return 0; }
void SetWindowDC(uintptr_t) {}

uintptr_t GetGLContext(void)
{
    std::lock_guard lock(Lock);
    return Context;
}

int32_t SetUpGLContext(void)
{
    std::lock_guard lock(Lock);
    Record("SetUpGLContext");
    if (Option(optFailContext) || Window == 0)
        return 0;
    Context = Window + 1;
    return 1;
}

int32_t SetUpGLContextForDC(uintptr_t) { return SetUpGLContext(); }

int32_t FreeGLContext(void)
{
    if (const int sleepMs = Option(optFreeContextSleepMs))
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    std::lock_guard lock(Lock);
    Record("FreeGLContext");
    Context = 0;
    return 1;
}

int32_t CompileShader(void)
{
    std::lock_guard lock(Lock);
    Record("CompileShader " + std::string(ShaderText != nullptr ? ShaderText : "<none>"));
    if (Option(optThrowCompile))
        throw std::runtime_error("compile boom");
    if (Option(optAbortCompile))
        std::abort();
    Compiled = ShaderText != nullptr && std::strstr(ShaderText, "error") == nullptr;
    if (Compiled) {
        FailedOperation.clear();
        FailedOperationInfo.clear();
        ShaderLog.clear();
    } else {
        FailedOperation = "CompileShader";
        FailedOperationInfo = "the shader did not compile";
        ShaderLog = "0:1(1): error: fake compile error";
    }
    return Compiled;
}

int32_t SetShaderSourcePtr(const char* AShaderText)
{
    std::lock_guard lock(Lock);
    Record("SetShaderSourcePtr");
    ShaderText = AShaderText;
    return 1;
}

const char* GetShaderSourcePtr(void) { return ShaderText; }

int32_t FreeShaderStuff(void)
{
    std::lock_guard lock(Lock);
    Record("FreeShaderStuff");
    ShaderText = nullptr;
    Compiled = 0;
    if (Option(optThrowFreeShader))
        throw std::runtime_error("free boom");
    return 1;
}

uint8_t DrawFrame(int32_t ATime)
{
    std::lock_guard lock(Lock);
    const std::string lines = "UpdateTimingsCursor " + Decimal(ATime) + "\nDrawFrame " + Decimal(ATime) + "\n";
    RepeatedFrame = RepeatedFrame && lines == LastFrameLines && Log.size() >= lines.size() &&
                    Log.compare(Log.size() - lines.size(), lines.size(), lines) == 0;
    if (!RepeatedFrame)
        Record("DrawFrame " + Decimal(ATime));
    LastFrameLines = lines;
    if (Option(optThrowDraw))
        throw std::runtime_error("draw boom");
    if (Option(optCrashDraw))
        WriteThroughNull();
    while (Option(optHangDraw))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Context != 0 && Compiled && !Option(optFailFrame) ? 1 : 0;
}

const char* GetLastFailedOperation(void)
{
    std::lock_guard lock(Lock);
    return FailedOperation.c_str();
}

const char* GetLastFailedOperationInfo(void)
{
    std::lock_guard lock(Lock);
    return FailedOperationInfo.c_str();
}

const char* GetShaderInfoLog(void)
{
    std::lock_guard lock(Lock);
    return ShaderLog.c_str();
}

int32_t InitTextDrawingStuff(void)
{
    std::lock_guard lock(Lock);
    Record("InitTextDrawingStuff");
    BitmapInfo.bmiHeader.biSize = sizeof(BitmapInfo);
    BitmapInfo.bmiHeader.biWidth = BITMAP_WIDTH;
    BitmapInfo.bmiHeader.biHeight = Option(optTopDownBitmap) ? -BITMAP_HEIGHT : BITMAP_HEIGHT;
    BitmapInfo.bmiHeader.biPlanes = 1;
    BitmapInfo.bmiHeader.biBitCount = 32;
    BitmapInfo.bmiHeader.biCompression = TESTING_LIBRARY_BI_RGB;
    // In memory order: 0x11, 0x22 in the first row, 0x33, 0x44 in the second.
    Pixels[0] = 0x00000011;
    Pixels[1] = 0x00000022;
    Pixels[2] = 0x00000033;
    Pixels[3] = 0x00000044;
    TextsReady = 1;
    return 1;
}

int32_t FreeTextDrawingStuff(void)
{
    std::lock_guard lock(Lock);
    Record("FreeTextDrawingStuff");
    TextsReady = 0;
    return 1;
}

int32_t DrawTextBitmap(void) { return 1; }
int32_t SetTextFontName(const char*) { return 1; }
int32_t SetTextPtr(const char*) { return 1; }

#ifndef FAKE_VISUALS_WITHOUT_GET_TEXT_PTR
const char* GetTextPtr(void) { return TextShown; }
#endif

const void* GetTextsBitmapBitsPtr(void)
{
    std::lock_guard lock(Lock);
    return TextsReady ? Pixels : nullptr;
}

uintptr_t GetTextsBitmapHandle(void) { return 0; }

const TTestingLibraryBitmapInfo* GetTextsBitmapInfo(void)
{
    std::lock_guard lock(Lock);
    return TextsReady ? &BitmapInfo : nullptr;
}

uint8_t UpdateTimingsCursor(int32_t ATime)
{
    std::lock_guard lock(Lock);
    const std::string line = "UpdateTimingsCursor " + Decimal(ATime);
    // A repeat of the last frame when the record ends with that frame.
    RepeatedFrame = !LastFrameLines.empty() && LastFrameLines.compare(0, line.size() + 1, line + "\n") == 0 &&
                    Log.size() >= LastFrameLines.size() &&
                    Log.compare(Log.size() - LastFrameLines.size(), LastFrameLines.size(), LastFrameLines) == 0;
    if (!RepeatedFrame)
        Record(line);
    return 1;
}

int32_t ResetTimingsCursorToStart(void)
{
    std::lock_guard lock(Lock);
    Record("ResetTimingsCursorToStart");
    return 1;
}
