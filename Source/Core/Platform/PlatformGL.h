#pragma once

// OpenGL entry points loaded at run time. The studio links no OpenGL library: the run
// thread calls OpenGL on the context that the visuals testing library made current on it,
// through addresses looked up here. The addresses dispatch to whatever context is current
// on the calling thread.

#include <cstdint>

namespace Platform {

using TGLenum = uint32_t;
using TGLint = int32_t;
using TGLuint = uint32_t;
using TGLsizei = int32_t;

// The OpenGL functions the run thread uses, in the platform's calling convention.
using TglReadPixelsFunc = void (*)(TGLint x, TGLint y, TGLsizei width, TGLsizei height, TGLenum format, TGLenum type,
                                   void* pixels);
using TglGetIntegervFunc = void (*)(TGLenum pname, TGLint* data);
using TglBindFramebufferFunc = void (*)(TGLenum target, TGLuint framebuffer);
using TglGetFramebufferAttachmentParameterivFunc = void (*)(TGLenum target, TGLenum attachment, TGLenum pname,
                                                            TGLint* params);

// A core OpenGL function exported by the system's OpenGL library; nullptr when there is
// no such library or no such export.
void* GetGLFunction(const char* AName);
// An extension function through the window system's loader (eglGetProcAddress when an
// EGL context is current on the calling thread, glXGetProcAddress otherwise); nullptr when
// the loader cannot be found or does not know the name.
void* GetGLExtensionFunction(const char* AName);

} // namespace Platform
