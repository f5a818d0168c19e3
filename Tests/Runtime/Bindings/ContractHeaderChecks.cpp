// Compile-time checks of the testing-library contract: every export a library declares
// has exactly the type the studio binds it with, and the bitmap-info block has the
// layout of a device-independent-bitmap header plus one colour entry.

#define INTROFORGER_TESTING_LIBRARY_IMPLEMENTATION
#include "Runtime/TestingLibraryContract.h"

#include <cstddef>
#include <type_traits>

// Compares the full function pointer type, so a difference in the result or in one parameter stops
// the build, where a run-time lookup by name would accept it and call through the wrong type. The
// operand of decltype is not evaluated, so no definition of the export has to be linked. Both
// names are put into the message, as in "GetMusicBPM does not match TGetMusicBpmFunc".
#define EXPECT_EXPORT_TYPE(AExport, AFuncType)                                                                    \
    static_assert(std::is_same_v<decltype(&::AExport), AFuncType>, #AExport " does not match " #AFuncType)

// The audio exports. A new one needs its own line here, since nothing in this list is generated.
EXPECT_EXPORT_TYPE(GetRenderedAudioBufferPtr, TGetRenderedAudioBufferPtrFunc);
EXPECT_EXPORT_TYPE(SetRenderedAudioBufferPtr, TSetRenderedAudioBufferPtrFunc);
EXPECT_EXPORT_TYPE(GetWaveOutHandle, TGetWaveOutHandleFunc);
EXPECT_EXPORT_TYPE(GetCurrentAudioPosition, TGetCurrentAudioPositionFunc);
EXPECT_EXPORT_TYPE(GetAudioPlaybackBufferPtr, TGetAudioPlaybackBufferPtrFunc);
EXPECT_EXPORT_TYPE(SetAudioPlaybackBufferPtr, TSetAudioPlaybackBufferPtrFunc);
EXPECT_EXPORT_TYPE(GetAudioPlaybackBufferLengthBytes, TGetAudioPlaybackBufferLengthBytesFunc);
EXPECT_EXPORT_TYPE(SetAudioPlaybackBufferLengthBytes, TSetAudioPlaybackBufferLengthBytesFunc);
EXPECT_EXPORT_TYPE(StartAudioRendererThread, TStartAudioRendererThreadFunc);
EXPECT_EXPORT_TYPE(GetAudioRendererThreadHandle, TGetAudioRendererThreadHandleFunc);
EXPECT_EXPORT_TYPE(KillAudioRendererThread, TKillAudioRendererThreadFunc);
EXPECT_EXPORT_TYPE(StartAudio, TStartAudioFunc);
EXPECT_EXPORT_TYPE(StopAudio, TStopAudioFunc);
// The export spells BPM in capitals while the type does not; the macro takes both names
// separately, so they need not agree.
EXPECT_EXPORT_TYPE(GetMusicBPM, TGetMusicBpmFunc);
EXPECT_EXPORT_TYPE(GetMusicLengthSamples, TGetMusicLengthSamplesFunc);
EXPECT_EXPORT_TYPE(GetMusicSampleRate, TGetMusicSampleRateFunc);

// The visuals exports, checked in the same way.
EXPECT_EXPORT_TYPE(CreateWindow, TCreateWindowFunc);
EXPECT_EXPORT_TYPE(CreateFullscreenWindow, TCreateFullscreenWindowFunc);
EXPECT_EXPORT_TYPE(GetWindowHandle, TGetWindowHandleFunc);
EXPECT_EXPORT_TYPE(SetWindowHandle, TSetWindowHandleFunc);
EXPECT_EXPORT_TYPE(GetWindowDC, TGetWindowDCFunc);
EXPECT_EXPORT_TYPE(SetWindowDC, TSetWindowDCFunc);
EXPECT_EXPORT_TYPE(GetGLContext, TGetGLContextFunc);
// Here too the spellings differ: SetUp in the export, Setup in the type.
EXPECT_EXPORT_TYPE(SetUpGLContext, TSetupGLContextFunc);
EXPECT_EXPORT_TYPE(SetUpGLContextForDC, TSetUpGLContextForDCFunc);
EXPECT_EXPORT_TYPE(FreeGLContext, TFreeGLContextFunc);
EXPECT_EXPORT_TYPE(CompileShader, TCompileShaderFunc);
EXPECT_EXPORT_TYPE(SetShaderSourcePtr, TSetShaderSourcePtrFunc);
EXPECT_EXPORT_TYPE(GetShaderSourcePtr, TGetShaderSourcePtrFunc);
EXPECT_EXPORT_TYPE(FreeShaderStuff, TFreeShaderStuffFunc);
EXPECT_EXPORT_TYPE(DrawFrame, TDrawFrameFunc);
EXPECT_EXPORT_TYPE(GetLastFailedOperation, TGetLastFailedOperationFunc);
EXPECT_EXPORT_TYPE(GetLastFailedOperationInfo, TGetLastFailedOperationInfoFunc);
EXPECT_EXPORT_TYPE(GetShaderInfoLog, TGetShaderInfoLogFunc);
EXPECT_EXPORT_TYPE(InitTextDrawingStuff, TInitTextDrawingStuffFunc);
EXPECT_EXPORT_TYPE(FreeTextDrawingStuff, TFreeTextDrawingStuffFunc);
EXPECT_EXPORT_TYPE(DrawTextBitmap, TDrawTextBitmapFunc);
EXPECT_EXPORT_TYPE(SetTextFontName, TSetTextFontNameFunc);
EXPECT_EXPORT_TYPE(SetTextPtr, TSetTextPtrFunc);
EXPECT_EXPORT_TYPE(GetTextPtr, TGetTextPtrFunc);
EXPECT_EXPORT_TYPE(GetTextsBitmapBitsPtr, TGetTextsBitmapBitsPtrFunc);
EXPECT_EXPORT_TYPE(GetTextsBitmapHandle, TGetTextsBitmapHandleFunc);
EXPECT_EXPORT_TYPE(GetTextsBitmapInfo, TGetTextsBitmapInfoFunc);
EXPECT_EXPORT_TYPE(UpdateTimingsCursor, TUpdateTimingsCursorFunc);
EXPECT_EXPORT_TYPE(ResetTimingsCursorToStart, TResetTimingsCursorToStartFunc);

// Handles are pointer-sized, 32-bit values stay 32-bit.
static_assert(sizeof(uintptr_t) == sizeof(void*));
// Takes the result type out of the function pointer type, so the check follows the declaration.
// The position must be 4 bytes on both sides of the call.
static_assert(sizeof(std::invoke_result_t<TGetCurrentAudioPositionFunc>) == 4);
static_assert(sizeof(std::invoke_result_t<TGetMusicBpmFunc>) == 4);

// The device-independent-bitmap header layout, byte for byte.
static_assert(offsetof(TTestingLibraryBitmapInfoHeader, biSize) == 0);
// Each offset fixes the sizes of the fields before it: 4 here means that biSize takes exactly 4
// bytes.
static_assert(offsetof(TTestingLibraryBitmapInfoHeader, biWidth) == 4);
static_assert(offsetof(TTestingLibraryBitmapInfoHeader, biHeight) == 8);
static_assert(offsetof(TTestingLibraryBitmapInfoHeader, biPlanes) == 12);
// Planes and bit count are 16 bits each, which is why the step is 2 here and the next field
// follows at 16.
static_assert(offsetof(TTestingLibraryBitmapInfoHeader, biBitCount) == 14);
static_assert(offsetof(TTestingLibraryBitmapInfoHeader, biCompression) == 16);
static_assert(offsetof(TTestingLibraryBitmapInfoHeader, biSizeImage) == 20);
// The step from 20 to 36 covers biSizeImage and the three 4-byte fields after it, so a change of
// size in one of them shows up here.
static_assert(offsetof(TTestingLibraryBitmapInfoHeader, biClrImportant) == 36);
// The colour entry starts directly after the 40-byte header, with no padding between.
static_assert(offsetof(TTestingLibraryBitmapInfo, bmiColors) == 40);
// An alignment of 1 means the block is packed and may start at any address, so code must not
// assume that a pointer to it is aligned for 32-bit access.
static_assert(alignof(TTestingLibraryBitmapInfo) == 1);
