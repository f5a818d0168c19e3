#pragma once

// What the run thread's tests share: a fixture that plays the engine's part (proxy, audio
// buffer, starting and ending the thread) and a handle of the test's own on a testing
// library that the run thread loads too.

#include "Runtime/UAudioDLL.h"
#include "Runtime/URunThread.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The test's own handle on a library file. Opened before the run thread loads the same
// file, it makes both share one instance, so that the test can steer the instance through
// its control exports; and it keeps the instance alive until the test is done with it.
class TLibraryInstance {
public:
    TLibraryInstance() = default;
    ~TLibraryInstance() { Close(); }
    TLibraryInstance(const TLibraryInstance&) = delete;
    TLibraryInstance& operator=(const TLibraryInstance&) = delete;

    void Open(const std::string& APath);
    void Close();
    void* Symbol(const char* AName) const;
    template <typename TFunc>
    TFunc Func(const char* AName) const
    {
        return reinterpret_cast<TFunc>(Symbol(AName));
    }

private:
    void* FHandle = nullptr;
};

// The run thread's proxy has a short timeout here: a command that crashes the thread
// leaves its caller waiting that long.
inline constexpr uint32_t TEST_PROXY_TIMEOUT_MILLISECONDS = 1000;

class TRunThreadFixture : public ::testing::Test {
protected:
    void TearDown() override;

    // Copies a built library into the work folder under the visuals library's name.
    std::string InstallVisualsLibrary(const char* ABuiltLibrary) const;
    std::string VisualsLibraryPath() const;

    // Starts the run thread on the work folder.
    void StartThread(const std::string& AShaderFileName, uintptr_t AWindowHandle, bool ALoopEnabled = false,
                     int32_t ALoopStart = 0, int32_t ALoopEnd = 0);
    TThreadCommadQueueResult Send(void (TRunThread::*ACommand)(void*), void* AData = nullptr);
    TThreadCommadQueueResult SendValue(void (TRunThread::*ACommand)(void*), int32_t AValue);
    // CmdTerminate, then WaitForEnd; true when the thread has ended.
    bool TerminateAndWait();
    // Waits (up to 20 s) for the thread to end on its own.
    bool WaitForThreadEnd();

    static bool WaitUntil(const std::function<bool()>& ACondition);

    TTempFolder FFolder;
    std::shared_ptr<TRunThreadCommandProxy> FProxy =
        std::make_shared<TRunThreadCommandProxy>(TEST_PROXY_TIMEOUT_MILLISECONDS);
    std::shared_ptr<TAudioDLL> FAudio;                 // nullptr: no audio library
    std::shared_ptr<std::vector<uint8_t>> FAudioBuffer; // the engine's buffer
    int32_t FAudioLengthSamples = 0;
    std::unique_ptr<TRunThread> FThread;
};

// Splits a record of calls, one a line.
std::vector<std::string> RecordLines(const std::string& ARecord);
