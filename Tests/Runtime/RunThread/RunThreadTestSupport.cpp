/*
 * Lets a test run a real run thread against libraries copied into its own folder. StartThread
 * creates the thread on that folder, and Send passes its command methods through the proxy and
 * waits for the outcome. A TLibraryInstance gives the test its own handle on a library, to call
 * exports directly. TearDown ends a thread that is still running before it destroys the object.
 */
#include "RunThreadTestSupport.h"

#include "Engine/UEngine.h"
#include "Runtime/UTestingLibraryFiles.h"

#include <dlfcn.h>
#include <filesystem>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

void TLibraryInstance::Open(const std::string& APath)
{
    Close();
    // RTLD_NOW makes an unresolved symbol fail here and not at a later call. RTLD_LOCAL keeps the
    // library's exports from resolving symbols of libraries loaded afterwards.
    FHandle = dlopen(APath.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(FHandle, nullptr) << dlerror();
}

void TLibraryInstance::Close()
{
    if (FHandle != nullptr)
        dlclose(FHandle);
    FHandle = nullptr;
}

void* TLibraryInstance::Symbol(const char* AName) const
{
    void* address = FHandle != nullptr ? dlsym(FHandle, AName) : nullptr;
    EXPECT_NE(address, nullptr) << AName;
    return address;
}

void TRunThreadFixture::TearDown()
{
    if (FThread) {
        // A wait of zero only asks whether the test has already ended the thread. If so, no
        // terminate command is sent.
        if (!FThread->WaitForEnd(std::chrono::milliseconds(0))) {
            EXPECT_TRUE(TerminateAndWait());
        }
        EXPECT_TRUE(FThread->WaitForEnd(std::chrono::seconds(20)));
        FThread.reset();
    }
}

std::string TRunThreadFixture::VisualsLibraryPath() const
{
    return FFolder / VisualsTestingLibraryFileName();
}

std::string TRunThreadFixture::InstallVisualsLibrary(const char* ABuiltLibrary) const
{
    fs::copy_file(ABuiltLibrary, VisualsLibraryPath(), fs::copy_options::overwrite_existing);
    return VisualsLibraryPath();
}

void TRunThreadFixture::StartThread(const std::string& AShaderFileName, uintptr_t AWindowHandle, bool ALoopEnabled,
                                    int32_t ALoopStart, int32_t ALoopEnd)
{
    // FProxy must be set by now.
    FThread = std::make_unique<TRunThread>(FProxy, FFolder.Path(), AShaderFileName, AWindowHandle, FAudio,
                                           AudioBufferStart(FAudioBuffer), FAudioLengthSamples, ALoopEnabled, ALoopStart,
                                           ALoopEnd);
    FThread->Start();
}

TThreadCommadQueueResult TRunThreadFixture::Send(void (TRunThread::*ACommand)(void*), void* AData)
{
    TRunThread* thread = FThread.get();
    // The lambda holds a bare pointer to the thread object, so FThread must stay in place until
    // the command is done.
    return FProxy->ExecuteCommandFuncSync([thread, ACommand](void* AArgument) { (thread->*ACommand)(AArgument); },
                                          AData);
}

TThreadCommadQueueResult TRunThreadFixture::SendValue(void (TRunThread::*ACommand)(void*), int32_t AValue)
{
    // The number itself travels as the data argument, so no variable has to outlive the call.
    return Send(ACommand, TRunThread::ValueToData(AValue));
}

bool TRunThreadFixture::TerminateAndWait()
{
    // If the command does not come back as tcqOK, the result is false at once, without the 20
    // second wait.
    return Send(&TRunThread::CmdTerminate) == tcqOK && FThread->WaitForEnd(std::chrono::seconds(20));
}

bool TRunThreadFixture::WaitForThreadEnd()
{
    return FThread->WaitForEnd(std::chrono::seconds(20));
}

bool TRunThreadFixture::WaitUntil(const std::function<bool()>& ACondition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the deadline, so one that already holds returns without
    // sleeping.
    while (!ACondition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::vector<std::string> RecordLines(const std::string& ARecord)
{
    std::vector<std::string> lines;
    std::istringstream in(ARecord);
    // A final line break adds no empty line: "a\nb\n" gives two entries, and an empty record gives
    // none.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
