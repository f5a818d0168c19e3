#include "Runtime/UVisualsDLL.h"

#include "Platform/Platform.h"

bool TVisualsDLL::Load()
{
    TBaseDLL::Load();
    try {
        BindExport(FCreateWindow, "CreateWindow");
        BindExport(FCreateFullscreenWindow, "CreateFullscreenWindow");
        BindExport(FGetWindowHandle, "GetWindowHandle");
        BindExport(FSetWindowHandle, "SetWindowHandle");
        BindExport(FGetWindowDC, "GetWindowDC");
        BindExport(FSetWindowDC, "SetWindowDC");
        BindExport(FGetGLContext, "GetGLContext");
        BindExport(FSetupGLContext, "SetUpGLContext");
        BindExport(FSetUpGLContextForDC, "SetUpGLContextForDC");
        BindExport(FFreeGLContext, "FreeGLContext");
        BindExport(FCompileShader, "CompileShader");
        BindExport(FSetShaderSourcePtr, "SetShaderSourcePtr");
        BindExport(FGetShaderSourcePtr, "GetShaderSourcePtr");
        BindExport(FFreeShaderStuff, "FreeShaderStuff");
        BindExport(FDrawFrame, "DrawFrame");
        CheckFunc(reinterpret_cast<void*>(FDrawFrame), "DrawFrame");
        BindExport(FGetLastFailedOperation, "GetLastFailedOperation");
        BindExport(FGetLastFailedOperationInfo, "GetLastFailedOperationInfo");
        BindExport(FGetShaderInfoLog, "GetShaderInfoLog");
        BindExport(FInitTextDrawingStuff, "InitTextDrawingStuff");
        BindExport(FFreeTextDrawingStuff, "FreeTextDrawingStuff");
        BindExport(FDrawTextBitmap, "DrawTextBitmap");
        BindExport(FSetTextFontName, "SetTextFontName");
        BindExport(FSetTextPtr, "SetTextPtr");
        BindExport(FGetTextPtr, "GetTextPtr");
        BindExport(FGetTextsBitmapBitsPtr, "GetTextsBitmapBitsPtr");
        BindExport(FGetTextsBitmapHandle, "GetTextsBitmapHandle");
        BindExport(FGetTextsBitmapInfo, "GetTextsBitmapInfo");
        BindExport(FUpdateTimingsCursor, "UpdateTimingsCursor");
        BindExport(FResetTimingsCursorToStart, "ResetTimingsCursorToStart");
        // Optional: older libraries preview without it.
        FDrawFrameToFramebuffer =
            reinterpret_cast<TDrawFrameToFramebufferFunc>(Platform::GetLibrarySymbol(FHandle, "DrawFrameToFramebuffer"));
    } catch (...) {
        Unload();
        throw;
    }
    return true;
}

bool TVisualsDLL::Unload()
{
    ClearEntries();
    return TBaseDLL::Unload();
}

void TVisualsDLL::ClearEntries()
{
    FCreateWindow = nullptr;
    FCreateFullscreenWindow = nullptr;
    FGetWindowHandle = nullptr;
    FSetWindowHandle = nullptr;
    FGetWindowDC = nullptr;
    FSetWindowDC = nullptr;
    FGetGLContext = nullptr;
    FSetupGLContext = nullptr;
    FSetUpGLContextForDC = nullptr;
    FFreeGLContext = nullptr;
    FCompileShader = nullptr;
    FSetShaderSourcePtr = nullptr;
    FGetShaderSourcePtr = nullptr;
    FFreeShaderStuff = nullptr;
    FDrawFrame = nullptr;
    FGetLastFailedOperation = nullptr;
    FGetLastFailedOperationInfo = nullptr;
    FGetShaderInfoLog = nullptr;
    FInitTextDrawingStuff = nullptr;
    FFreeTextDrawingStuff = nullptr;
    FDrawTextBitmap = nullptr;
    FSetTextFontName = nullptr;
    FSetTextPtr = nullptr;
    FGetTextPtr = nullptr;
    FGetTextsBitmapBitsPtr = nullptr;
    FGetTextsBitmapHandle = nullptr;
    FGetTextsBitmapInfo = nullptr;
    FUpdateTimingsCursor = nullptr;
    FResetTimingsCursorToStart = nullptr;
    FDrawFrameToFramebuffer = nullptr;
}
