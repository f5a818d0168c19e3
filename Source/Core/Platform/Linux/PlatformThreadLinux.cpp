// Threads of the platform layer: POSIX threads, and the renderer's end as a descriptor.

#include "Platform/PlatformThread.h"

#include "Common/UExceptions.h"

#include <cerrno>
#include <cstring>
#include <limits.h>
#include <memory>
#include <poll.h>
#include <pthread.h>

namespace Platform {

namespace {

// Starts, joins and detaches POSIX threads with a chosen stack size, and polls a descriptor for a
// renderer's end. StartThread hands the body over as a heap object, which ThreadEntry owns and
// deletes once the body returns. A thread handle is the pthread_t itself, cast to a pointer.
void* ThreadEntry(void* AArgument)
{
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(AArgument));
    (*body)();
    return nullptr;
}

} // namespace

TThreadHandle StartThread(size_t AStackSize, std::function<void()> ABody)
{
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error != 0)
        throw Exception(std::string("Could not start thread: ") + std::strerror(error));
    // pthread_attr_setstacksize refuses sizes below this minimum, so smaller requests are raised
    // to it.
    if (AStackSize < static_cast<size_t>(PTHREAD_STACK_MIN))
        AStackSize = static_cast<size_t>(PTHREAD_STACK_MIN);
    error = pthread_attr_setstacksize(&attributes, AStackSize);
    auto body = std::make_unique<std::function<void()>>(std::move(ABody));
    pthread_t thread {};
    // The body stays owned here until the thread exists, so the throw below frees it when either
    // call fails.
    if (error == 0)
        error = pthread_create(&thread, &attributes, ThreadEntry, body.get());
    pthread_attr_destroy(&attributes);
    if (error != 0)
        throw Exception(std::string("Could not start thread: ") + std::strerror(error));
    body.release(); // the thread owns it now
    static_assert(sizeof(pthread_t) <= sizeof(TThreadHandle));
    return reinterpret_cast<TThreadHandle>(thread);
}

void JoinThread(TThreadHandle AThread)
{
    pthread_join(reinterpret_cast<pthread_t>(AThread), nullptr);
}

void DetachThread(TThreadHandle AThread)
{
    pthread_detach(reinterpret_cast<pthread_t>(AThread));
}

bool IsRendererHandleSignalled(uintptr_t AHandle)
{
    // The handle is a descriptor that becomes readable when the renderer has ended.
    if (AHandle == 0 || AHandle > static_cast<uintptr_t>(INT_MAX))
        return false;
    pollfd entry {};
    entry.fd = static_cast<int>(AHandle);
    entry.events = POLLIN;
    int count;
    do
        count = poll(&entry, 1, 0);
    while (count < 0 && errno == EINTR);
    // poll reports POLLHUP and POLLERR unasked, and both count as ended; POLLNVAL alone, for a
    // descriptor that is not open, gives false.
    return count > 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

} // namespace Platform
