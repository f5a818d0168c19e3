// OpenGL entry points of the platform layer: glvnd's libGL (or libOpenGL) for core
// functions, GLX or EGL for extension functions. The libraries are opened once and stay
// loaded for the life of the process.

#include "Platform/PlatformGL.h"

#include <dlfcn.h>

namespace Platform {

namespace {

void* OpenFirst(const char* const* ANames, int AFlags)
{
    for (; *ANames != nullptr; ++ANames)
        if (void* handle = dlopen(*ANames, AFlags))
            return handle;
    return nullptr;
}

void* OpenGLLibrary()
{
    static const char* const names[] = {"libGL.so.1", "libOpenGL.so.0", "libGL.so", nullptr};
    static void* const handle = OpenFirst(names, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

void* GLXLibrary()
{
    static const char* const names[] = {"libGL.so.1", "libGLX.so.0", "libGL.so", nullptr};
    static void* const handle = OpenFirst(names, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

using TGetProcAddressFunc = void* (*)(const char*);
using TEglGetCurrentContextFunc = void* (*)();

// The EGL loader, when the process uses EGL at all (some library has loaded libEGL).
TGetProcAddressFunc EGLGetProcAddressForCurrentContext()
{
    static const char* const names[] = {"libEGL.so.1", "libEGL.so", nullptr};
    void* egl = OpenFirst(names, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (egl == nullptr)
        return nullptr;
    auto currentContext = reinterpret_cast<TEglGetCurrentContextFunc>(dlsym(egl, "eglGetCurrentContext"));
    auto getProcAddress = reinterpret_cast<TGetProcAddressFunc>(dlsym(egl, "eglGetProcAddress"));
    const bool current = currentContext != nullptr && currentContext() != nullptr;
    dlclose(egl); // drops the reference taken above; the library stays loaded by its user
    return current ? getProcAddress : nullptr;
}

} // namespace

void* GetGLFunction(const char* AName)
{
    void* library = OpenGLLibrary();
    return library != nullptr ? dlsym(library, AName) : nullptr;
}

void* GetGLExtensionFunction(const char* AName)
{
    if (TGetProcAddressFunc eglLoader = EGLGetProcAddressForCurrentContext())
        return eglLoader(AName);
    void* glx = GLXLibrary();
    if (glx == nullptr)
        return nullptr;
    auto loader = reinterpret_cast<TGetProcAddressFunc>(dlsym(glx, "glXGetProcAddressARB"));
    if (loader == nullptr)
        loader = reinterpret_cast<TGetProcAddressFunc>(dlsym(glx, "glXGetProcAddress"));
    return loader != nullptr ? loader(AName) : nullptr;
}

} // namespace Platform
