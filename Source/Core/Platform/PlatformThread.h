#pragma once

// Threads with a stack size of our choosing (the standard thread class cannot set one),
// and the end of a thread of a testing library.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Platform {

// An OS thread started by StartThread; joined or detached exactly once.
using TThreadHandle = void*;

// Starts ABody on a new thread with a stack of AStackSize bytes. Raises Exception naming
// the system's reason when the thread cannot be created.
TThreadHandle StartThread(size_t AStackSize, std::function<void()> ABody);
// Waits until the thread has ended and releases it.
void JoinThread(TThreadHandle AThread);
// Lets the thread run on alone; it releases itself when it ends.
void DetachThread(TThreadHandle AThread);

// True when the audio testing library's renderer behind AHandle (its
// "GetAudioRendererThreadHandle" result) has ended. Never blocks. 0, the handle of a
// renderer that was never started, is not signalled.
bool IsRendererHandleSignalled(uintptr_t AHandle);

} // namespace Platform
