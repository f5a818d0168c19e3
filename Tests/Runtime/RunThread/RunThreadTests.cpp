// The run thread driven through its proxy, as the engine drives it, against fake testing
// libraries that record what they are asked to do.

#include "RunThreadTestSupport.h"

#include "Engine/UEngine.h"
#include "Runtime/UTestingLibraryFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

using TSetOptionFunc = int (*)(const char*, int);
using TSetTextFunc = int (*)(const char*, const char*);
using TCopyLogFunc = size_t (*)(char*, size_t);
using TSetMusicLengthFunc = void (*)(uint32_t);
using TAdvanceClockFunc = void (*)(int32_t);

// Reads a library's record in two calls: the first, with no buffer, asks for the size, the second
// fills a buffer of that size. The size counts the closing NUL, which is cut off at the end, so
// ACopy must report at least 1 even for an empty record.
std::string CopyRecord(TCopyLogFunc ACopy)
{
    std::string record(ACopy(nullptr, 0), '\0');
    ACopy(record.data(), record.size());
    record.resize(record.size() - 1);
    return record;
}

// The lines of ALines that start with one of APrefixes.
std::vector<std::string> LinesStartingWith(const std::vector<std::string>& ALines,
                                           std::initializer_list<const char*> APrefixes)
{
    std::vector<std::string> result;
    // rfind with position 0 can match only at the start of the line, so a prefix that turns up
    // later in a line does not count. The order of ALines is kept.
    for (const auto& line : ALines)
        if (std::any_of(APrefixes.begin(), APrefixes.end(),
                        [&](const char* APrefix) { return line.rfind(APrefix, 0) == 0; }))
            result.push_back(line);
    return result;
}

// One line of plain ASCII, so it reaches the compiler unchanged and fits on a single line of the
// record.
const char* const GOOD_SHADER = "void main(){}";

// Drives the run thread from both sides: commands go through the proxy, while faults are set and
// records read through the test's own library handles. Install the libraries first, then start the
// thread; an option meant for the start-up has to be set between the two.
class TRunThreadTest : public TRunThreadFixture {
protected:
    void InstallVisuals(const char* ABuiltLibrary = FAKE_RUN_VISUALS_LIBRARY)
    {
        // The copy comes first because the handle is opened on the file in the work folder, not on
        // the built one. Only the same file gives the test and the run thread one shared instance.
        InstallVisualsLibrary(ABuiltLibrary);
        FVisuals.Open(VisualsLibraryPath());
    }
    void SetOption(const char* AName, int AValue)
    {
        // Any result but 1 fails the test and names the option. ASSERT leaves only this helper, so
        // the calling test still runs on.
        ASSERT_EQ(FVisuals.Func<TSetOptionFunc>("FakeVisualsSetOption")(AName, AValue), 1) << AName;
    }
    void SetText(const char* AName, const std::string& AValue)
    {
        ASSERT_EQ(FVisuals.Func<TSetTextFunc>("FakeVisualsSetText")(AName, AValue.c_str()), 1) << AName;
    }
    // Read through the test's own handle, so the record can still be fetched after the run thread
    // has ended and let go of the library.
    std::string VisualsRecord() const { return CopyRecord(FVisuals.Func<TCopyLogFunc>("FakeVisualsCopyLog")); }
    std::vector<std::string> VisualsCalls() const { return RecordLines(VisualsRecord()); }
    // Leaves out start-up, shader and clean-up calls, so that tests on time see just the frames
    // and the moves of the timings cursor.
    std::vector<std::string> FrameCalls() const
    {
        return LinesStartingWith(VisualsCalls(), {"UpdateTimingsCursor", "DrawFrame", "ResetTimingsCursorToStart"});
    }

    // The engine's part: the audio library loaded, and a buffer of ABufferFrames frames as
    // its render target.
    void InstallAudio(uint32_t AMusicLength, int32_t ABufferFrames)
    {
        const std::string path = FFolder / AudioTestingLibraryFileName();
        fs::copy_file(FAKE_RUN_AUDIO_LIBRARY, path, fs::copy_options::overwrite_existing);
        FAudioInstance.Open(path);
        // The music length is set on the shared instance before FAudio loads the same file. It is
        // independent of ABufferFrames, so a test can tell a limit set by the music from one set
        // by the buffer.
        FAudioInstance.Func<TSetMusicLengthFunc>("FakeAudioSetMusicLength")(AMusicLength);
        FAudio = std::make_shared<TAudioDLL>(path);
        ASSERT_TRUE(FAudio->Load());
        // A frame takes 4 bytes: 10000 frames make a buffer of 40000 bytes. The byte lengths
        // expected in the playback tests follow from the same factor.
        FAudioBuffer = std::make_shared<std::vector<uint8_t>>(4 * size_t(ABufferFrames));
        FAudioLengthSamples = ABufferFrames;
        // The library gets the bare address of the vector's data, so the vector must not be
        // resized or released while the library may still use it.
        FAudio->FSetRenderedAudioBufferPtr(FAudioBuffer->data());
    }
    // Playback time moves by the frames given here and not by the wall clock, which lets the tests
    // expect exact times.
    void AdvanceClock(int32_t AFrames) { FAudioInstance.Func<TAdvanceClockFunc>("FakeAudioAdvanceClock")(AFrames); }
    std::vector<std::string> AudioCalls() const
    {
        return RecordLines(CopyRecord(FAudioInstance.Func<TCopyLogFunc>("FakeAudioCopyLog")));
    }
    // Compares for equality, so a time that is only passed through between two looks would be
    // missed. It suits times that stay put until the clock is advanced again.
    bool WaitForTime(int32_t ATime)
    {
        return WaitUntil([&] { return FProxy->GetTime() == ATime; });
    }

    void StartWithShader(const std::string& AText, uintptr_t AWindowHandle = 0, bool ALoopEnabled = false,
                         int32_t ALoopStart = 0, int32_t ALoopEnd = 0)
    {
        // The file has to exist before the thread starts, because a shader file that cannot be
        // opened ends the thread during start-up.
        FFolder.Write("shader.glsl", AText);
        StartThread("shader.glsl", AWindowHandle, ALoopEnabled, ALoopStart, ALoopEnd);
    }
    // Options set after this take no effect on the start-up.
    void WaitForStartUp() { ASSERT_EQ(Send(&TRunThread::CmdGetLastFrameResult), tcqOK); }

    // Being members of the derived class, both handles outlive TearDown but are closed before the
    // base fixture's members are destroyed.
    TLibraryInstance FVisuals;
    TLibraryInstance FAudioInstance;
};

} // namespace

// --- Start-up and the end ---

struct TWindowCase {
    const char* Name;
    // With 0 the library is asked to create a window of its own; any other value is handed to it
    // as the window to use.
    uintptr_t Handle;
    // The line expected first in the record, the one place where the two cases differ.
    const char* WindowCall;
};

// GoogleTest finds this function by its name and uses it to show the parameter in messages, in
// place of a dump of its bytes.
void PrintTo(const TWindowCase& ACase, std::ostream* AStream) { *AStream << ACase.Name; }

class TRunThreadWindowTest : public TRunThreadTest, public ::testing::WithParamInterface<TWindowCase> {};

// Checks a whole life of the thread against the full record: start-up, one frame and clean-up, in
// that order.
TEST_P(TRunThreadWindowTest, StartsUpDrawsOnRequestAndCleansUpAfterTerminate)
{
    InstallVisuals();
    StartWithShader(GOOD_SHADER, GetParam().Handle);

    TCommandResultRec result;
    ASSERT_EQ(Send(&TRunThread::CmdDrawFrame, &result), tcqOK);
    EXPECT_TRUE(result.Result);
    EXPECT_EQ(result.Info, "");
    ASSERT_TRUE(TerminateAndWait());
    EXPECT_FALSE(FProxy->GetThreadCrashed());
    EXPECT_EQ(FProxy->GetCrashInfo(), "");

    // FreeShaderStuff shows up twice: once before the new source is set, as part of loading, and
    // once in the clean-up. The context is freed last, after the text and shader resources.
    EXPECT_THAT(VisualsCalls(),
                ElementsAre(GetParam().WindowCall, "SetUpGLContext", "InitTextDrawingStuff", "FreeShaderStuff",
                            "SetShaderSourcePtr", std::string("CompileShader ") + GOOD_SHADER,
                            "UpdateTimingsCursor 0", "DrawFrame 0", "FreeTextDrawingStuff", "FreeShaderStuff",
                            "FreeGLContext"));
    // Commands after the end are not executed: the caller's wait runs out.
    EXPECT_EQ(Send(&TRunThread::CmdDrawFrame, &result), tcqTimeout);
}

// 4660 need not be a real window, since the fake merely records the number it is given.
INSTANTIATE_TEST_SUITE_P(RunThread, TRunThreadWindowTest,
                         ::testing::Values(TWindowCase {"OwnWindowOfTheLibrary", 0, "CreateWindow"},
                                           TWindowCase {"PreviewWindowOfTheStudio", 4660, "SetWindowHandle 4660"}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Each value stands for one thing that goes wrong before the thread can take commands; the test
// body turns it into a library variant, an option or a shader file.
enum TStartUpFault { sufMissingLibrary, sufMissingExport, sufNoWindow, sufNoContext, sufOversizedShader,
                     sufMissingShader };

struct TStartUpCrashCase {
    const char* Name;
    TStartUpFault Fault;
    const char* CrashText; // after "<class name>: "; the library's path follows where it ends in a blank
    // False where loading the library itself fails. With no library file, FVisuals is not even
    // open, so there is no record to read.
    bool CleansUpTheLibrary;
};

void PrintTo(const TStartUpCrashCase& ACase, std::ostream* AStream) { *AStream << ACase.Name; }

class TRunThreadStartUpCrashTest : public TRunThreadTest, public ::testing::WithParamInterface<TStartUpCrashCase> {};

// Prepares exactly one fault, starts the thread and expects it to end by itself, with the reason
// in the proxy.
TEST_P(TRunThreadStartUpCrashTest, EndsTheThreadWithTheCrashText)
{
    const TStartUpCrashCase& crash = GetParam();
    if (crash.Fault == sufMissingExport)
        InstallVisuals(FAKE_RUN_VISUALS_LIBRARY_WITHOUT_GET_TEXT_PTR);
    else if (crash.Fault != sufMissingLibrary)
        InstallVisuals();
    // The options must be set before StartThread, because window and context are created during
    // start-up.
    if (crash.Fault == sufNoWindow)
        SetOption("fail_create_window", 1);
    if (crash.Fault == sufNoContext)
        SetOption("fail_context", 1);
    // One byte over the limit is enough to be refused; a file of exactly MAX_SHADER_FILE_SIZE
    // bytes is accepted, as the shader cases show.
    if (crash.Fault == sufOversizedShader)
        FFolder.Write("shader.glsl", std::string(MAX_SHADER_FILE_SIZE + 1, 'x'));
    else if (crash.Fault != sufMissingShader)
        FFolder.Write("shader.glsl", GOOD_SHADER);
    // Calls StartThread directly, since StartWithShader would write the very file that one case
    // needs to be absent.
    StartThread("shader.glsl", 0);

    ASSERT_TRUE(WaitForThreadEnd());
    EXPECT_TRUE(FProxy->GetThreadCrashed());
    std::string expected = crash.CrashText;
    // The closing blank of CrashText asks for a path to be added. "EFOpenError: Cannot open file "
    // gets the shader's path in quotes, the two library messages get the library's path without
    // them. Texts that end in a full stop stay as they are.
    if (expected.back() == ' ')
        expected += crash.Fault == sufMissingShader ? "\"" + FFolder / "shader.glsl" + "\"" : VisualsLibraryPath();
    // Only the start is compared, so further details after the path do not matter.
    EXPECT_THAT(FProxy->GetCrashInfo(), StartsWith(expected));
    TCommandResultRec result;
    EXPECT_EQ(Send(&TRunThread::CmdDrawFrame, &result), tcqThreadCrashed);
    if (crash.CleansUpTheLibrary) {
        const auto calls = VisualsCalls();
        // Taking at most calls.size() lines keeps the iterator inside the vector. A record that is
        // too short then fails the comparison and does not read before its beginning.
        EXPECT_THAT(std::vector<std::string>(calls.end() - std::min<size_t>(3, calls.size()), calls.end()),
                    ElementsAre("FreeTextDrawingStuff", "FreeShaderStuff", "FreeGLContext"));
    }
}

// NoWindow and NoContext expect the full clean-up too: the three free calls are made even when the
// thing they would free was never created.
INSTANTIATE_TEST_SUITE_P(
    RunThread, TRunThreadStartUpCrashTest,
    ::testing::Values(
        TStartUpCrashCase {"MissingLibrary", sufMissingLibrary, "Exception: Could not LoadLibrary() ", false},
        TStartUpCrashCase {"MissingExport", sufMissingExport,
                           "Exception: Ouch! Could not GetProcAddress() for function GetTextPtr in library ", false},
        TStartUpCrashCase {"NoWindow", sufNoWindow, "Exception: Could not create window for visuals.", true},
        TStartUpCrashCase {"NoContext", sufNoContext, "Exception: Could not create GL context for visuals.", true},
        TStartUpCrashCase {"ShaderOfMoreThan100000Bytes", sufOversizedShader, "Exception: Shader file size ouch.",
                           true},
        TStartUpCrashCase {"MissingShaderFile", sufMissingShader, "EFOpenError: Cannot open file ", true}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(TRunThreadTest, CrashInACommandEndsTheThreadAndCleansUp)
{
    InstallVisuals();
    StartWithShader(GOOD_SHADER);
    // Start-up has to be over before the fault is switched on, so that the error is raised in a
    // command and not while the thread is still starting.
    WaitForStartUp();
    SetOption("throw_draw", 1);

    // The error does not reach the caller as an exception. It comes back as the status, and its
    // class name and message are kept in the proxy.
    EXPECT_EQ(Send(&TRunThread::CmdDrawFrame), tcqThreadCrashed);
    ASSERT_TRUE(WaitForThreadEnd());
    EXPECT_EQ(FProxy->GetCrashInfo(), "Exception: draw boom");
    const auto calls = VisualsCalls();
    // The three lines can be taken without a length check, because a finished start-up has already
    // recorded more than that.
    EXPECT_THAT(std::vector<std::string>(calls.end() - 3, calls.end()),
                ElementsAre("FreeTextDrawingStuff", "FreeShaderStuff", "FreeGLContext"));
}

TEST_F(TRunThreadTest, ErrorDuringCleanUpIsAddedToTheCrashText)
{
    InstallVisuals();
    StartWithShader(GOOD_SHADER);
    // Loading a shader calls FreeShaderStuff as well, so throw_free_shader set any earlier could
    // strike in the start-up and not in the clean-up.
    WaitForStartUp();
    SetOption("throw_draw", 1);
    SetOption("throw_free_shader", 1);

    EXPECT_EQ(Send(&TRunThread::CmdDrawFrame), tcqThreadCrashed);
    ASSERT_TRUE(WaitForThreadEnd());
    // The first error stays in front and the clean-up error is appended, so the cause of the crash
    // is not lost.
    EXPECT_EQ(FProxy->GetCrashInfo(), "Exception: draw boom   and Exception: free boom");
}

TEST_F(TRunThreadTest, ThreadLetGoBeforeItEndsFinishesOnItsOwn)
{
    // The engine gives up waiting and drops its thread object while the clean-up still runs.
    InstallVisuals();
    StartWithShader(GOOD_SHADER);
    WaitForStartUp();
    // The sleep of 300 ms holds the clean-up open, so that the wait of 0 ms below finds the thread
    // still running.
    SetOption("free_context_sleep_ms", 300);
    ASSERT_EQ(Send(&TRunThread::CmdTerminate), tcqOK);
    EXPECT_FALSE(FThread->WaitForEnd(std::chrono::milliseconds(0)));
    FThread.reset();

    // FThread is gone, so the record is the only way left to see the end of the clean-up. FVisuals
    // keeps the library loaded for that.
    ASSERT_TRUE(WaitUntil([&] { return VisualsCalls().back() == "FreeGLContext"; }));
    EXPECT_FALSE(FProxy->GetThreadCrashed());
}

// --- The shader ---

struct TShaderCase {
    const char* Name;
    // The extension selects the way of loading: a .h file is read as a minifier header, whatever
    // the case of its letters, and other names as plain shader text.
    const char* FileName;
    std::string Contents;
    std::string Compiled;
};

void PrintTo(const TShaderCase& ACase, std::ostream* AStream) { *AStream << ACase.Name; }

class TRunThreadShaderTest : public TRunThreadTest, public ::testing::WithParamInterface<TShaderCase> {};

// Compares the text that arrives at the compiler with the file's contents after loading.
TEST_P(TRunThreadShaderTest, ReachesTheCompilerAs)
{
    InstallVisuals();
    FFolder.Write(GetParam().FileName, GetParam().Contents);
    StartThread(GetParam().FileName, 0);
    ASSERT_EQ(Send(&TRunThread::CmdGetLastFrameResult), tcqOK);
    // Searches the raw record because the compiled text may hold line breaks of its own, which a
    // split into lines would tear apart. The line breaks around the pattern make sure that nothing
    // stands before or after the text.
    EXPECT_THAT(VisualsRecord(), HasSubstr("\nCompileShader " + GetParam().Compiled + "\n"));
    EXPECT_FALSE(FProxy->GetThreadCrashed());
}

// Each byte above 127 becomes one blank, not each character: the two bytes C3 A9 give two blanks,
// the three bytes E2 82 AC give three. From a header only the quoted parts remain, here joined by
// one CR LF. The literal "b" is written apart so that it is not read as another hex digit of the
// escape.
INSTANTIATE_TEST_SUITE_P(
    RunThread, TRunThreadShaderTest,
    ::testing::Values(
        TShaderCase {"EightBitBytesBecomeBlanks", "shader.glsl", "a\xC3\xA9" "b", "a  b"},
        TShaderCase {"ShaderOfExactly100000Bytes", "shader.glsl", std::string(MAX_SHADER_FILE_SIZE, 'x'),
                     std::string(MAX_SHADER_FILE_SIZE, 'x')},
        TShaderCase {"MinifierHeader", "shader.h", "/* minified */\n\"#version 130\\n\"\n\"void main(){}\";\n",
                     "#version 130\r\nvoid main(){}"},
        TShaderCase {"MinifierHeaderWithUpperCaseExtension", "SHADER.H", "\"void \xE2\x82\xAC(){}\"\n",
                     "void    (){}"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(TRunThreadTest, ReloadShaderReportsTheOutcomeAndSurvivesBadFiles)
{
    InstallVisuals();
    StartWithShader(GOOD_SHADER);
    // Passes its own copy of the preset as the command's argument and returns what the command
    // left in it. Presetting the opposite of the expected outcome shows that the command really
    // wrote it.
    const auto reload = [&](TCommandResultRec APreset) {
        EXPECT_EQ(Send(&TRunThread::CmdReloadShader, &APreset), tcqOK);
        return APreset;
    };

    FFolder.Write("shader.glsl", "error here");
    TCommandResultRec result = reload({true, "preset"});
    EXPECT_FALSE(result.Result);
    // Operation and details are joined by a blank, and the compiler's log follows after a CR.
    const std::string compileError = "CompileShader the shader did not compile\r0:1(1): error: fake compile error";
    EXPECT_EQ(result.Info, compileError);
    // Preset to true so that the false expected below must come from the proxy.
    bool published = true;
    std::string publishedInfo;
    FProxy->GetLastOperationInfo(published, publishedInfo);
    EXPECT_FALSE(published); // the last frame's result: none drawn yet
    EXPECT_EQ(publishedInfo, compileError);

    FFolder.Write("shader.glsl", GOOD_SHADER);
    result = reload({false, "preset"});
    EXPECT_TRUE(result.Result);
    EXPECT_EQ(result.Info, "");

    // Errors of the file layer are reported, the thread keeps running, and the library keeps
    // the text it has.
    const auto callsBefore = VisualsCalls();
    // Loading a new text begins with FreeShaderStuff, so an unchanged count shows that the failed
    // reloads stopped before they touched the library.
    const auto freesBefore = std::count(callsBefore.begin(), callsBefore.end(), "FreeShaderStuff");
    FFolder.Write("shader.glsl", std::string(MAX_SHADER_FILE_SIZE + 1, 'x'));
    result = reload({true, "preset"});
    // Result still holds the preset true although nothing was loaded; the failure shows only in
    // Info. There the class name is followed by a blank, not by a colon as in a crash text.
    EXPECT_TRUE(result.Result);
    EXPECT_EQ(result.Info, "Exception Shader file size ouch.");
    fs::remove(FFolder / "shader.glsl");
    result = reload({true, "preset"});
    EXPECT_TRUE(result.Result);
    EXPECT_THAT(result.Info, StartsWith("EFOpenError Cannot open file \"" + FFolder / "shader.glsl" + "\""));
    const auto calls = VisualsCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "FreeShaderStuff"), freesBefore);

    // A minifier header that is not there is not loaded.
    TRunParamsRec params {"missing.h"};
    // The shader's file name belongs to the run parameters, so a running thread can be pointed at
    // another file; the next reload uses it.
    ASSERT_EQ(Send(&TRunThread::CmdSetRunParams, &params), tcqOK);
    result = reload({true, "preset"});
    EXPECT_FALSE(result.Result);
    EXPECT_EQ(result.Info, "");

    // An error raised by the compiler counts as a failed compile.
    params.ShaderFileName = "shader.glsl";
    ASSERT_EQ(Send(&TRunThread::CmdSetRunParams, &params), tcqOK);
    // The file was removed above and has to be back, or the reload would stop at the file error
    // and never reach the compiler.
    FFolder.Write("shader.glsl", GOOD_SHADER);
    SetOption("throw_compile", 1);
    result = reload({true, "preset"});
    EXPECT_FALSE(result.Result);
    EXPECT_FALSE(FProxy->GetThreadCrashed());
    // One more answered command proves that the thread is still at work after the compiler's
    // error.
    EXPECT_EQ(Send(&TRunThread::CmdGetLastFrameResult), tcqOK);
}

// --- Frames, time and the last operation ---

struct TOperationInfoCase {
    const char* Name;
    // Operation, Details and Log are the three texts the library offers; Expected is what the run
    // thread makes of them for both the command's result and the proxy.
    const char* Operation;
    const char* Details;
    const char* Log;
    const char* Expected;
};

void PrintTo(const TOperationInfoCase& ACase, std::ostream* AStream) { *AStream << ACase.Name; }

class TRunThreadOperationInfoTest : public TRunThreadTest,
                                    public ::testing::WithParamInterface<TOperationInfoCase> {};

TEST_P(TRunThreadOperationInfoTest, JoinsTheLibraryTexts)
{
    InstallVisuals();
    StartWithShader(GOOD_SHADER);
    WaitForStartUp();
    // Makes the next frame fail. The texts are set while no frame is requested, and the command
    // below then collects them.
    SetOption("fail_frame", 1);
    SetText("failed_operation", GetParam().Operation);
    SetText("failed_operation_info", GetParam().Details);
    SetText("shader_log", GetParam().Log);

    // Both preset values differ from what is expected, so a command that left the record alone
    // would be noticed.
    TCommandResultRec result {true, "preset"};
    ASSERT_EQ(Send(&TRunThread::CmdDrawFrame, &result), tcqOK);
    EXPECT_FALSE(result.Result);
    EXPECT_EQ(result.Info, GetParam().Expected);
    bool published = true;
    std::string publishedInfo;
    FProxy->GetLastOperationInfo(published, publishedInfo);
    EXPECT_FALSE(published);
    EXPECT_EQ(publishedInfo, GetParam().Expected);
}

// Separators appear only between texts that are there: "Op" and "why" give "Op why", then a CR and
// the log follow. A log alone starts without the CR, and the blank operation " " leaves just
// "details".
INSTANTIATE_TEST_SUITE_P(
    RunThread, TRunThreadOperationInfoTest,
    ::testing::Values(TOperationInfoCase {"Nothing", "", "", "", ""},
                      TOperationInfoCase {"LogAloneHasNoLeadingBreak", "", "", "0:1(2): error: x", "0:1(2): error: x"},
                      TOperationInfoCase {"OperationAlone", "DrawFrame", "", "", "DrawFrame"},
                      TOperationInfoCase {"BlanksAreTrimmed", " ", "  details\t", "", "details"},
                      TOperationInfoCase {"AllThree", "Op", "why", "0:1(2): error: x", "Op why\r0:1(2): error: x"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

struct TSetTimeCase {
    const char* Name;
    uint32_t MusicLength;
    int32_t Time;
    int32_t Expected;
};

void PrintTo(const TSetTimeCase& ACase, std::ostream* AStream) { *AStream << ACase.Name; }

class TRunThreadSetTimeTest : public TRunThreadTest, public ::testing::WithParamInterface<TSetTimeCase> {};

TEST_P(TRunThreadSetTimeTest, ClampsToTheMusicAndDrawsWhilePaused)
{
    InstallVisuals();
    // The buffer has 10000 frames in each case, so the 0 expected for music of no length cannot
    // come from the buffer's size.
    InstallAudio(GetParam().MusicLength, 10000);
    StartWithShader(GOOD_SHADER);
    // No case expects -7, so the time read back must have been published by the thread.
    FProxy->SetTime(-7);

    ASSERT_EQ(SendValue(&TRunThread::CmdSetTime, GetParam().Time), tcqOK);
    EXPECT_EQ(FProxy->GetTime(), GetParam().Expected);
    EXPECT_EQ(FrameCalls().back(), "DrawFrame " + std::to_string(GetParam().Expected));
}

// The last time that can be set is the music length less one: 10000 becomes 9999. For a length of
// 0 that would be -1, and the lower limit of 0 wins.
INSTANTIATE_TEST_SUITE_P(RunThread, TRunThreadSetTimeTest,
                         ::testing::Values(TSetTimeCase {"Negative", 10000, -5, 0},
                                           TSetTimeCase {"Inside", 10000, 1234, 1234},
                                           TSetTimeCase {"LastFrame", 10000, 9999, 9999},
                                           TSetTimeCase {"MusicLength", 10000, 10000, 9999},
                                           TSetTimeCase {"MusicOfNoLength", 0, 0, 0}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(TRunThreadTest, EarlierTimeRewindsTheTimingsCursorFirst)
{
    InstallVisuals();
    InstallAudio(10000, 10000);
    StartWithShader(GOOD_SHADER);

    // Only 500 to 200 goes back, so only there is the cursor reset before it is updated. Repeating
    // 500 and going from 200 to 300 need no reset.
    for (int32_t time : {500, 500, 200, 300})
        ASSERT_EQ(SendValue(&TRunThread::CmdSetTime, time), tcqOK);
    // Frames drawn again for the same time are recorded once by the fake.
    EXPECT_THAT(FrameCalls(), ElementsAre("UpdateTimingsCursor 500", "DrawFrame 500", "ResetTimingsCursorToStart",
                                          "UpdateTimingsCursor 200", "DrawFrame 200", "UpdateTimingsCursor 300",
                                          "DrawFrame 300"));
}

// --- Playback ---

TEST_F(TRunThreadTest, PlaybackFollowsTheAudioAndWrapsAtTheLoopEnd)
{
    InstallVisuals();
    InstallAudio(10000, 10000);
    StartWithShader(GOOD_SHADER, 0, true, 1000, 2000);
    // Starting inside the loop plays the rest of it first: 2000 - 1500 = 500 frames, or 2000
    // bytes.
    ASSERT_EQ(SendValue(&TRunThread::CmdSetTime, 1500), tcqOK);

    TCommandResultRec result;
    ASSERT_EQ(Send(&TRunThread::CmdStartPlaying, &result), tcqOK);
    EXPECT_TRUE(result.Result);
    AdvanceClock(499);
    EXPECT_TRUE(WaitForTime(1999));
    // The loop end is exclusive: 1999 is still shown, while reaching 2000 jumps to 1000. The
    // library is then restarted on the whole loop, 1000 frames or 4000 bytes.
    AdvanceClock(1);
    EXPECT_TRUE(WaitForTime(1000));
    AdvanceClock(10);
    EXPECT_TRUE(WaitForTime(1010));
    ASSERT_EQ(Send(&TRunThread::CmdStopPlaying, &result), tcqOK);
    EXPECT_TRUE(result.Result);

    EXPECT_THAT(AudioCalls(),
                ElementsAre("SetAudioPlaybackBufferPtr 1500", "SetAudioPlaybackBufferLengthBytes 2000", "StartAudio",
                            "StopAudio", "SetAudioPlaybackBufferPtr 1000", "SetAudioPlaybackBufferLengthBytes 4000",
                            "StartAudio", "StopAudio"));
}

TEST_F(TRunThreadTest, LoopEndBeyondTheBufferIsClampedAndKeptClamped)
{
    InstallVisuals();
    InstallAudio(3000, 3000);
    StartWithShader(GOOD_SHADER, 0, true, 1000, 5000);
    ASSERT_EQ(SendValue(&TRunThread::CmdSetTime, 1500), tcqOK);
    ASSERT_EQ(Send(&TRunThread::CmdStartPlaying), tcqOK);

    // The end of the buffer is the loop end now: playback wraps there.
    AdvanceClock(1500);
    // The loop end of 5000 is cut to the 3000 frames of the buffer. So 1500 frames (6000 bytes)
    // play first, and after the wrap 3000 - 1000 = 2000 frames (8000 bytes).
    EXPECT_TRUE(WaitForTime(1000));
    EXPECT_THAT(AudioCalls(),
                ElementsAre("SetAudioPlaybackBufferPtr 1500", "SetAudioPlaybackBufferLengthBytes 6000", "StartAudio",
                            "StopAudio", "SetAudioPlaybackBufferPtr 1000", "SetAudioPlaybackBufferLengthBytes 8000",
                            "StartAudio"));
}

TEST_F(TRunThreadTest, PlayingFromTheLoopEndOnRunsToTheEndWithoutWrapping)
{
    InstallVisuals();
    InstallAudio(10000, 10000);
    StartWithShader(GOOD_SHADER, 0, true, 1000, 2000);
    // A start at the loop end lies outside the loop, so the region runs to the end of the buffer:
    // 10000 - 2000 = 8000 frames, or 32000 bytes.
    ASSERT_EQ(SendValue(&TRunThread::CmdSetTime, 2000), tcqOK);
    ASSERT_EQ(Send(&TRunThread::CmdStartPlaying), tcqOK);

    AdvanceClock(100);
    EXPECT_TRUE(WaitForTime(2100));
    // The library reports more than the region it plays: the time stops at the buffer's end.
    AdvanceClock(9000);
    // The clock alone would give 2000 + 100 + 9000 = 11100.
    EXPECT_TRUE(WaitForTime(10000));
    // A full round trip gives the thread the chance to move on, so the check below shows that the
    // time stays at the end.
    ASSERT_EQ(Send(&TRunThread::CmdGetLastFrameResult), tcqOK);
    EXPECT_EQ(FProxy->GetTime(), 10000);
    EXPECT_THAT(AudioCalls(), ElementsAre("SetAudioPlaybackBufferPtr 2000", "SetAudioPlaybackBufferLengthBytes 32000",
                                          "StartAudio"));

    // A restart there plays nothing rather than anything behind the buffer.
    ASSERT_EQ(SendValue(&TRunThread::CmdSetLoopEnabled, 0), tcqOK);
    EXPECT_THAT(AudioCalls(), ElementsAre("SetAudioPlaybackBufferPtr 2000", "SetAudioPlaybackBufferLengthBytes 32000",
                                          "StartAudio", "StopAudio", "SetAudioPlaybackBufferPtr 10000",
                                          "SetAudioPlaybackBufferLengthBytes 0", "StartAudio"));
}

TEST_F(TRunThreadTest, ChangesWhilePlayingRestartPlaybackAtTheCurrentTime)
{
    InstallVisuals();
    InstallAudio(10000, 10000);
    StartWithShader(GOOD_SHADER);
    ASSERT_EQ(SendValue(&TRunThread::CmdSetTime, 100), tcqOK);
    ASSERT_EQ(Send(&TRunThread::CmdStartPlaying), tcqOK);

    // Each change from here on stops the audio and starts it again with a new region, which is why
    // the list below holds six pairs: the first start and five changes.
    ASSERT_EQ(SendValue(&TRunThread::CmdSetTime, 5000), tcqOK);
    EXPECT_TRUE(WaitForTime(5000));
    ASSERT_EQ(SendValue(&TRunThread::CmdSetLoopEndAudioPosition, 6000), tcqOK);
    ASSERT_EQ(SendValue(&TRunThread::CmdSetLoopStartAudioPosition, 4000), tcqOK);
    // 0x101 counts as on and 0x100 as off, so bits above the low byte of the argument do not
    // matter. With the loop on, 6000 - 5000 = 1000 frames (4000 bytes) are played; off again, the
    // region reaches the buffer's end with 20000 bytes.
    ASSERT_EQ(Send(&TRunThread::CmdSetLoopEnabled, reinterpret_cast<void*>(uintptr_t(0x101))), tcqOK);
    ASSERT_EQ(Send(&TRunThread::CmdSetLoopEnabled, reinterpret_cast<void*>(uintptr_t(0x100))), tcqOK);

    // The shared prefix picks both the Ptr and the LengthBytes calls and leaves out the starts and
    // stops between them.
    const auto calls = LinesStartingWith(AudioCalls(), {"SetAudioPlaybackBuffer"});
    EXPECT_THAT(calls, ElementsAre("SetAudioPlaybackBufferPtr 100", "SetAudioPlaybackBufferLengthBytes 39600",
                                   "SetAudioPlaybackBufferPtr 5000", "SetAudioPlaybackBufferLengthBytes 20000",
                                   "SetAudioPlaybackBufferPtr 5000", "SetAudioPlaybackBufferLengthBytes 20000",
                                   "SetAudioPlaybackBufferPtr 5000", "SetAudioPlaybackBufferLengthBytes 20000",
                                   "SetAudioPlaybackBufferPtr 5000", "SetAudioPlaybackBufferLengthBytes 4000",
                                   "SetAudioPlaybackBufferPtr 5000", "SetAudioPlaybackBufferLengthBytes 20000"));
    TCommandResultRec result;
    ASSERT_EQ(Send(&TRunThread::CmdStopPlaying, &result), tcqOK);
    EXPECT_TRUE(result.Result);
    ASSERT_TRUE(TerminateAndWait());
    EXPECT_EQ(AudioCalls().back(), "StopAudio");
}

// --- The texts bitmap ---

struct TTextsBitmapCase {
    const char* Name;
    // Tells whether the library describes its bitmap as stored with the top row first; the pixels
    // in memory are the same in both cases.
    bool TopDown;
    std::vector<uint32_t> Expected; // 4 x 4, top row first
};

void PrintTo(const TTextsBitmapCase& ACase, std::ostream* AStream) { *AStream << ACase.Name; }

class TRunThreadTextsBitmapTest : public TRunThreadTest, public ::testing::WithParamInterface<TTextsBitmapCase> {};

TEST_P(TRunThreadTextsBitmapTest, IsStretchedIntoTheImage)
{
    InstallVisuals();
    // Set before the thread starts, so that the row order is settled before any command reads the
    // bitmap.
    SetOption("top_down_bitmap", GetParam().TopDown);
    StartWithShader(GOOD_SHADER);

    TCoreImage image;
    // The size of the target sets the scale: the 2 x 2 bitmap is doubled in both directions, so
    // each source pixel fills a block of 2 x 2.
    image.Width = 4;
    image.Height = 4;
    ASSERT_EQ(Send(&TRunThread::CmdCopyTextsBitmapToPaintBox, &image), tcqOK);
    EXPECT_EQ(image.Pixels, GetParam().Expected);
    // A null image is accepted and the command still completes, without crashing the thread.
    EXPECT_EQ(Send(&TRunThread::CmdCopyTextsBitmapToPaintBox, nullptr), tcqOK);

    const void* info = nullptr;
    // The argument is the address of the pointer, which the command fills in before Send returns.
    ASSERT_EQ(Send(&TRunThread::CmdGetTextsBitmapInfo, &info), tcqOK);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(static_cast<const TTestingLibraryBitmapInfo*>(info)->bmiHeader.biWidth, 2);
    const void* text = nullptr;
    ASSERT_EQ(Send(&TRunThread::CmdGetLastTextPtr, &text), tcqOK);
    // Equal addresses are possible only because the test and the run thread share one instance of
    // the library; the command passes the library's own pointer on, not one to a copy.
    EXPECT_EQ(text, FVisuals.Func<const char* (*)()>("GetTextPtr")());
}

// The library's pixels in memory: 0x11, 0x22 in the first row, 0x33, 0x44 in the second.
INSTANTIATE_TEST_SUITE_P(
    RunThread, TRunThreadTextsBitmapTest,
    ::testing::Values(TTextsBitmapCase {"BottomRowFirst", false,
                                        {0x33, 0x33, 0x44, 0x44, 0x33, 0x33, 0x44, 0x44, 0x11, 0x11, 0x22, 0x22, 0x11,
                                         0x11, 0x22, 0x22}},
                      TTextsBitmapCase {"TopRowFirst", true,
                                        {0x11, 0x11, 0x22, 0x22, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x44, 0x44, 0x33,
                                         0x33, 0x44, 0x44}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });
