// Threads of the platform layer: POSIX threads.

#include "Platform/PlatformThread.h"

#include "Common/UExceptions.h"

#include <cstring>
#include <limits.h>
#include <memory>
#include <pthread.h>

namespace Platform {

namespace {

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
    if (AStackSize < static_cast<size_t>(PTHREAD_STACK_MIN))
        AStackSize = static_cast<size_t>(PTHREAD_STACK_MIN);
    error = pthread_attr_setstacksize(&attributes, AStackSize);
    auto body = std::make_unique<std::function<void()>>(std::move(ABody));
    pthread_t thread {};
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

} // namespace Platform
