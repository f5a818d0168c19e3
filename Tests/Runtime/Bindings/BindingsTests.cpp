/*
 * Tests the bindings that load an audio or visuals library at run time and fill in function
 * pointers to its exports. Each test copies a prebuilt fake library into its own temporary folder,
 * loads it through a binding, calls it through the bound pointers and then reads the log file the
 * fake writes. The log outlives the library, so it can show the order of calls and the moment of
 * unloading. The environment variables that steer the fakes must be set before the library code
 * that reads them runs.
 */
#include "Runtime/UAudioDLL.h"
#include "Runtime/UBaseDLL.h"
#include "Runtime/UVisualsDLL.h"

#include "Common/UTextFiles.h"
#include "Engine/UEngine.h"
#include "Platform/PlatformLibraries.h"
#include "Platform/PlatformThread.h"
#include "Support/TestSupport.h"
#include "Runtime/UTestingLibraryFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

// Turns function pointers of different types into one list of plain addresses, so that a single
// matcher can ask whether each of them is null or bound.
template <typename... TFunc>
std::vector<const void*> Entries(TFunc... AFuncs)
{
    return {reinterpret_cast<const void*>(AFuncs)...};
}

// Lists the 16 audio pointers by hand. A pointer added to the binding must be added here too, or
// the bound and unbound checks pass without looking at it.
std::vector<const void*> AudioEntries(const TAudioDLL& A)
{
    return Entries(A.FGetRenderedAudioBufferPtr, A.FSetRenderedAudioBufferPtr, A.FGetWaveOutHandle,
                   A.FGetCurrentAudioPosition, A.FGetAudioPlaybackBufferPtr, A.FSetAudioPlaybackBufferPtr,
                   A.FGetAudioPlaybackBufferLengthBytes, A.FSetAudioPlaybackBufferLengthBytes,
                   A.FStartAudioRendererThread, A.FGetAudioRendererThreadHandle, A.FKillAudioRendererThread,
                   A.FStartAudio, A.FStopAudio, A.FGetMusicBpm, A.FGetMusicLengthSamples, A.FGetMusicSampleRate);
}

// The same for the 29 visuals pointers, and with the same need to be kept complete by hand.
std::vector<const void*> VisualsEntries(const TVisualsDLL& V)
{
    return Entries(V.FCreateWindow, V.FCreateFullscreenWindow, V.FGetWindowHandle, V.FSetWindowHandle,
                   V.FGetWindowDC, V.FSetWindowDC, V.FGetGLContext, V.FSetupGLContext, V.FSetUpGLContextForDC,
                   V.FFreeGLContext, V.FCompileShader, V.FSetShaderSourcePtr, V.FGetShaderSourcePtr,
                   V.FFreeShaderStuff, V.FDrawFrame, V.FGetLastFailedOperation, V.FGetLastFailedOperationInfo,
                   V.FGetShaderInfoLog, V.FInitTextDrawingStuff, V.FFreeTextDrawingStuff, V.FDrawTextBitmap,
                   V.FSetTextFontName, V.FSetTextPtr, V.FGetTextPtr, V.FGetTextsBitmapBitsPtr,
                   V.FGetTextsBitmapHandle, V.FGetTextsBitmapInfo, V.FUpdateTimingsCursor,
                   V.FResetTimingsCursorToStart);
}

// Polls on the calling thread about once a millisecond and gives up after 20 seconds, so a
// renderer that never finishes fails the test and does not hang it. The condition is tested before
// the deadline, so one that already holds succeeds without any sleep.
bool WaitUntil(const std::function<bool()>& ACondition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ACondition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The fake libraries append what they are asked to do, and their unloading, to a log
// file in the test's folder. Each test installs its own copies, so that every test gets
// fresh library instances.
class TBindingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fakes look this variable up at each log call, so it has to stay set until the
        // library has been unloaded.
        setenv("FAKE_LIBRARY_LOG", (FFolder / "calls.log").c_str(), 1);
        // A delay inherited from the environment would slow down tests that did not ask for it.
        unsetenv("FAKE_AUDIO_CHUNK_DELAY_MS");
    }
    void TearDown() override
    {
        // The environment belongs to the whole process, so settings left here would reach the next
        // test. Bindings that are local to a test body are already destroyed by now, and their
        // last log lines are written.
        unsetenv("FAKE_LIBRARY_LOG");
        unsetenv("FAKE_AUDIO_CHUNK_DELAY_MS");
    }

    // Returns the path of the copy, which the tests also use as the expected result for a relative
    // path.
    std::string Install(const char* ABuiltLibrary, const std::string& AName) const
    {
        const std::string path = FFolder / AName;
        fs::copy_file(ABuiltLibrary, path, fs::copy_options::overwrite_existing);
        return path;
    }

    // The log file is created by the first logged call, so a missing file means that nothing was
    // logged and gives an empty list.
    TStringLines LogLines() const
    {
        return FFolder.Exists("calls.log") ? SplitTextIntoLines(FFolder.Read("calls.log")) : TStringLines();
    }

    // Removing a file that does not exist is not an error, so this also works before anything was
    // logged.
    void ClearLog() const { fs::remove(FFolder / "calls.log"); }

    TTempFolder FFolder;
};

} // namespace

TEST_F(TBindingsTest, AudioBindingBindsEveryExportAndRendersTheMusicInTheBackground)
{
    const std::string path = Install(FAKE_AUDIO_LIBRARY, AudioTestingLibraryFileName());
    // Declared before the binding so that it is destroyed after it: the render thread writes into
    // this memory until the binding's destructor has stopped it.
    std::vector<int16_t> buffer;
    // A relative path goes in and the absolute one must come out, so a later change of working
    // directory cannot alter which file is meant.
    TAudioDLL dll(fs::relative(path).string());
    EXPECT_EQ(dll.GetFilePath(), path);
    EXPECT_FALSE(dll.GetLoaded());
    EXPECT_THAT(AudioEntries(dll), Each(nullptr));

    ASSERT_TRUE(dll.Load());
    EXPECT_TRUE(dll.GetLoaded());
    EXPECT_THAT(AudioEntries(dll), Each(testing::Ne(nullptr)));
    EXPECT_EQ(dll.FGetMusicSampleRate(), 44100u);
    EXPECT_EQ(dll.FGetMusicBpm(), 123.5f);

    // The engine's part: a render target with a guard frame behind it.
    const uint32_t length = dll.FGetMusicLengthSamples();
    // Two 16-bit samples per frame plus one extra frame: for 44100 frames that is 88202 samples.
    // The zeros make a write past the end visible.
    buffer.assign(2 * (length + 1), 0);
    dll.FSetRenderedAudioBufferPtr(buffer.data());
    EXPECT_EQ(dll.FGetAudioRendererThreadHandle(), 0u);
    dll.FStartAudioRendererThread();
    const uintptr_t handle = dll.FGetAudioRendererThreadHandle();
    ASSERT_NE(handle, 0u);

    // The samples may be read only after this wait, since the render thread is still writing them
    // until it signals.
    ASSERT_TRUE(WaitUntil([&] { return Platform::IsRendererHandleSignalled(handle); }));
    EXPECT_TRUE(Platform::IsRendererHandleSignalled(handle)); // stays signalled
    // The left sample counts frames and wraps after 32767, so frame 32768 holds 0 and frame 40000
    // holds 7232.
    for (uint32_t frame = 0; frame < length; ++frame)
        ASSERT_EQ(buffer[2 * frame], static_cast<int16_t>(frame & 0x7fff)) << "frame " << frame;
    EXPECT_EQ(buffer[2 * length], 0);
    EXPECT_EQ(buffer[2 * length + 1], 0);
}

// Zero is what the library returns when no renderer runs. Were it reported as signalled, a waiting
// caller would take a render that never started for a finished one.
TEST_F(TBindingsTest, RendererHandleOfNoRendererIsNeverSignalled)
{
    EXPECT_FALSE(Platform::IsRendererHandleSignalled(0));
}

TEST_F(TBindingsTest, DestroyingAnAudioBindingKillsOnlyAStartedRenderer)
{
    const std::string path = Install(FAKE_AUDIO_LIBRARY, AudioTestingLibraryFileName());
    // The renderer reads this when its thread starts, so it must be set before the start call. Ten
    // tenths with 1000 waits of a millisecond each keep it busy while the binding is destroyed.
    setenv("FAKE_AUDIO_CHUNK_DELAY_MS", "1000", 1); // rendering would take ten seconds

    struct TCase {
        bool StartRenderer;
        TStringLines ExpectedLog;
    };
    // The kill line must come before the unload line, because the thread runs code that unloading
    // removes from memory.
    const TCase cases[] = {
        {false, {"unloaded"}},
        {true, {"StartAudioRendererThread", "KillAudioRendererThread", "unloaded"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.StartRenderer ? "started" : "never started");
        // Both cases share one log file, so the lines of the previous case have to go first.
        ClearLog();
        std::vector<int16_t> buffer(2 * 44100);
        auto dll = std::make_unique<TAudioDLL>(path);
        ASSERT_TRUE(dll->Load());
        dll->FSetRenderedAudioBufferPtr(buffer.data());
        if (test.StartRenderer) {
            dll->FStartAudioRendererThread();
            const uintptr_t handle = dll->FGetAudioRendererThreadHandle();
            ASSERT_NE(handle, 0u);
            EXPECT_FALSE(Platform::IsRendererHandleSignalled(handle)); // still rendering
        }
        // Destroys the binding explicitly, because the log is complete only after the library has
        // been unloaded.
        dll.reset();
        EXPECT_EQ(LogLines(), test.ExpectedLog);
    }
}

// Loads libraries that lack one export and checks that the failure leaves nothing half bound: the
// pointers are null again and the library is already out of memory while the binding object still
// exists.
TEST_F(TBindingsTest, MissingExportFailsTheBindingAndUnloadsItAtOnce)
{
    struct TCase {
        const char* BuiltLibrary;
        std::string FileName;
        std::string MissingExport;
        std::function<std::unique_ptr<TBaseDLL>(const std::string&)> Create;
        // The static downcast in each of these is valid because the Create function of the same
        // row made exactly that type.
        std::function<std::vector<const void*>(const TBaseDLL&)> EntriesOf;
    };
    const TCase cases[] = {
        {FAKE_AUDIO_LIBRARY_WITHOUT_STOP_AUDIO, AudioTestingLibraryFileName(), "StopAudio",
         [](const std::string& APath) { return std::make_unique<TAudioDLL>(APath); },
         [](const TBaseDLL& ADLL) { return AudioEntries(static_cast<const TAudioDLL&>(ADLL)); }},
        {FAKE_VISUALS_LIBRARY_WITHOUT_DRAW_FRAME, VisualsTestingLibraryFileName(), "DrawFrame",
         [](const std::string& APath) { return std::make_unique<TVisualsDLL>(APath); },
         [](const TBaseDLL& ADLL) { return VisualsEntries(static_cast<const TVisualsDLL&>(ADLL)); }},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.MissingExport);
        ClearLog();
        const std::string path = Install(test.BuiltLibrary, test.FileName);
        auto dll = test.Create(fs::relative(path).string());

        EXPECT_EQ(ErrorMessageOf([&] { dll->Load(); }),
                  "Ouch! Could not GetProcAddress() for function " + test.MissingExport + " in library " + path);
        EXPECT_FALSE(dll->GetLoaded());
        EXPECT_THAT(test.EntriesOf(*dll), Each(nullptr)); // also those bound before the missing one
        EXPECT_EQ(LogLines(), TStringLines {"unloaded"});

        // After the failed load there is nothing left to free, so both this call and the
        // destructor must leave the log at its single line.
        EXPECT_FALSE(dll->Unload());
        dll.reset();
        EXPECT_EQ(LogLines(), TStringLines {"unloaded"});
    }
}

TEST_F(TBindingsTest, LoadFailureNamesTheAbsolutePathAndTheReason)
{
    FFolder.Write("not_a_library.so", "this is text, not a shared library\n");
    struct TCase {
        std::string Given;
        std::string ExpectedPath;
        std::string Reason;
    };
    const TCase cases[] = {
        {fs::relative(FFolder / "missing.so").string(), FFolder / "missing.so", "No such file"},
        {FFolder / "not_a_library.so", FFolder / "not_a_library.so", ""},
        {"", "", "empty file name"},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Given);
        // Constructing with a bad path is allowed; the error comes only from Load.
        TAudioDLL dll(test.Given);
        const std::string message = ErrorMessageOf([&] { dll.Load(); });
        // The fixed beginning and the reason are checked apart, because the rest of the message is
        // the system's own wording.
        EXPECT_THAT(message, StartsWith("Could not LoadLibrary() " + test.ExpectedPath + ": "));
        EXPECT_THAT(message, HasSubstr(test.Reason));
        EXPECT_FALSE(dll.GetLoaded());
        EXPECT_FALSE(dll.Unload());
    }
}

TEST_F(TBindingsTest, UnloadThenDestroyFreesTheLibraryOnce)
{
    const std::string path = Install(FAKE_VISUALS_LIBRARY, VisualsTestingLibraryFileName());
    // A reference of our own keeps the library in memory unless the binding frees its
    // reference twice.
    std::string reason;
    // The loader counts references: this makes one, the binding's Load a second, and Unload goes
    // back to one. A further release by the second Unload or by the destructor would reach zero
    // and write the log line too early.
    void* ownReference = Platform::LoadLibrary(path, reason);
    ASSERT_NE(ownReference, nullptr) << reason;
    {
        TVisualsDLL dll(path);
        ASSERT_TRUE(dll.Load());
        EXPECT_TRUE(dll.Unload());
        EXPECT_FALSE(dll.GetLoaded());
        EXPECT_THAT(VisualsEntries(dll), Each(nullptr));
        EXPECT_FALSE(dll.Unload());
    }
    EXPECT_THAT(LogLines(), IsEmpty());
    // Gives up the last reference, so the library's unload line appears only now.
    EXPECT_TRUE(Platform::FreeLibrary(ownReference));
    EXPECT_EQ(LogLines(), TStringLines {"unloaded"});
}

TEST_F(TBindingsTest, VisualsBindingBindsEachEntryToItsExport)
{
    TVisualsDLL dll(Install(FAKE_VISUALS_LIBRARY, VisualsTestingLibraryFileName()));
    ASSERT_TRUE(dll.Load());
    EXPECT_THAT(VisualsEntries(dll), Each(testing::Ne(nullptr)));

    // The run thread's way up to a drawn frame.
    EXPECT_EQ(dll.FGetWindowHandle(), 0u);
    // The fake refuses to set up a context without a window, so the handle has to be given first.
    dll.FSetWindowHandle(0x4200001);
    EXPECT_EQ(dll.FGetWindowHandle(), 0x4200001u);
    EXPECT_EQ(dll.FGetGLContext(), 0u);
    EXPECT_NE(dll.FSetupGLContext(), 0);
    EXPECT_NE(dll.FGetGLContext(), 0u);
    EXPECT_NE(dll.FInitTextDrawingStuff(), 0);

    std::string shader = "void main() { error }";
    dll.FFreeShaderStuff();
    // The fake keeps only the pointer, so the string must stay alive and unchanged while the
    // library may read it.
    dll.FSetShaderSourcePtr(shader.c_str());
    EXPECT_EQ(dll.FCompileShader(), 0);
    EXPECT_EQ(LibraryText(dll.FGetLastFailedOperation()), "CompileShader");
    EXPECT_EQ(LibraryText(dll.FGetLastFailedOperationInfo()), "the shader did not compile");
    EXPECT_EQ(LibraryText(dll.FGetShaderInfoLog()), "0:1(1): error: fake compile error");

    shader = "void main() {}";
    dll.FFreeShaderStuff();
    // The assignment above may have moved the text, and the release cleared the stored pointer, so
    // it has to be handed over again.
    dll.FSetShaderSourcePtr(shader.c_str());
    EXPECT_NE(dll.FCompileShader(), 0);
    EXPECT_EQ(LibraryText(dll.FGetShaderInfoLog()), ""); // nullptr is empty text

    // Frame 1500 lies past the start of the fake's timed text at 1000. The cursor must move before
    // the bitmap is drawn, because the pixels depend on the text current at that moment.
    dll.FUpdateTimingsCursor(1500);
    dll.FDrawTextBitmap();
    EXPECT_EQ(LibraryText(dll.FGetTextPtr()), "HELLO");
    // Succeeds only because a context exists and the last shader compiled.
    EXPECT_EQ(dll.FDrawFrame(1500), 1);
    const TTestingLibraryBitmapInfo* info = dll.FGetTextsBitmapInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->bmiHeader.biWidth, 4);
    EXPECT_EQ(info->bmiHeader.biHeight, 2);
    EXPECT_EQ(info->bmiHeader.biBitCount, 32);
    const auto* pixels = static_cast<const uint32_t*>(dll.FGetTextsBitmapBitsPtr());
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[0], 0x00ffffffu);
    dll.FResetTimingsCursorToStart();
    EXPECT_EQ(dll.FGetTextPtr(), nullptr);

    dll.FFreeTextDrawingStuff();
    dll.FFreeShaderStuff();
    dll.FFreeGLContext();
    EXPECT_EQ(dll.FGetGLContext(), 0u);
    // Freeing the text resources withdraws the bitmap description, so a caller must fetch it again
    // and not keep the earlier pointer.
    EXPECT_EQ(dll.FGetTextsBitmapInfo(), nullptr);
}
