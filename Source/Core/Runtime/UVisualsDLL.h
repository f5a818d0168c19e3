#pragma once

// The binding to the project's visuals testing library (debug_visuals.so). Owned, loaded
// and called by the run thread only.

#include "Runtime/TestingLibraryContract.h"
#include "Runtime/UBaseDLL.h"

class TVisualsDLL : public TBaseDLL {
public:
    using TBaseDLL::TBaseDLL;

    // Loads the library and binds every export in order ("DrawFrame" is checked twice). A
    // missing export raises the GetProcAddress error naming it, and the library is
    // unloaded again at once: a binding that is not loaded has no entries.
    bool Load() override;
    // Unloads and clears every entry.
    bool Unload() override;

    // The exports, nullptr while not loaded.
    TCreateWindowFunc FCreateWindow = nullptr;
    TCreateFullscreenWindowFunc FCreateFullscreenWindow = nullptr;
    TGetWindowHandleFunc FGetWindowHandle = nullptr;
    TSetWindowHandleFunc FSetWindowHandle = nullptr;
    TGetWindowDCFunc FGetWindowDC = nullptr;
    TSetWindowDCFunc FSetWindowDC = nullptr;
    TGetGLContextFunc FGetGLContext = nullptr;
    TSetupGLContextFunc FSetupGLContext = nullptr;
    TSetUpGLContextForDCFunc FSetUpGLContextForDC = nullptr;
    TFreeGLContextFunc FFreeGLContext = nullptr;
    TCompileShaderFunc FCompileShader = nullptr;
    TSetShaderSourcePtrFunc FSetShaderSourcePtr = nullptr;
    TGetShaderSourcePtrFunc FGetShaderSourcePtr = nullptr;
    TFreeShaderStuffFunc FFreeShaderStuff = nullptr;
    TDrawFrameFunc FDrawFrame = nullptr;
    TGetLastFailedOperationFunc FGetLastFailedOperation = nullptr;
    TGetLastFailedOperationInfoFunc FGetLastFailedOperationInfo = nullptr;
    TGetShaderInfoLogFunc FGetShaderInfoLog = nullptr;
    TInitTextDrawingStuffFunc FInitTextDrawingStuff = nullptr;
    TFreeTextDrawingStuffFunc FFreeTextDrawingStuff = nullptr;
    TDrawTextBitmapFunc FDrawTextBitmap = nullptr;
    TSetTextFontNameFunc FSetTextFontName = nullptr;
    TSetTextPtrFunc FSetTextPtr = nullptr;
    TGetTextPtrFunc FGetTextPtr = nullptr;
    TGetTextsBitmapBitsPtrFunc FGetTextsBitmapBitsPtr = nullptr;
    TGetTextsBitmapHandleFunc FGetTextsBitmapHandle = nullptr;
    TGetTextsBitmapInfoFunc FGetTextsBitmapInfo = nullptr;
    TUpdateTimingsCursorFunc FUpdateTimingsCursor = nullptr;
    TResetTimingsCursorToStartFunc FResetTimingsCursorToStart = nullptr;
    // The optional export of the video export; nullptr also when the library lacks it.
    TDrawFrameToFramebufferFunc FDrawFrameToFramebuffer = nullptr;

private:
    void ClearEntries();
};
