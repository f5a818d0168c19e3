#pragma once

// The preview host's side: the loop that executes the studio's requests. It owns the audio
// library binding, the audio buffer's mapping and the run thread (which owns the visuals
// library and its OpenGL context), so that a testing library that crashes or hangs takes
// only this process down.

#include "Platform/PlatformHostProcess.h"

#include <cstdint>

// Serves requests from ASocket until the studio asks the host to quit or goes away.
// AStatus is the status block's shared memory; ACommandTimeoutMilliseconds limits every
// wait for the run thread. Returns the process's exit code.
int RunPreviewHost(Platform::TSystemHandle ASocket, Platform::TSystemHandle AStatus,
                   uint32_t ACommandTimeoutMilliseconds);
