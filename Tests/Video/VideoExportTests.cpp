// Video exports of a small project, read back with ffprobe and ffmpeg: the frame count, the
// duration, frames against the preview's own frames, the sound track against the song,
// Cancel and failures leaving nothing behind, and the command line. The project's testing
// libraries are the test suite's: the fake audio library (one second of a ramp, frame N
// holds N & 0x7fff left and its negation right) and the 4k intro template's visuals
// library built with a 64 x 48 window of its own.

#include "Common/UExceptions.h"
#include "Engine/UEngine.h"
#include "Runtime/URunThread.h"
#include "Script/UCommandExecution.h"
#include "Support/TestSupport.h"
#include "Video/UVideoExport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

constexpr int WIDTH = 64;
constexpr int HEIGHT = 48;
constexpr uint32_t RATE = 44100;

// A shader that shows the time, the position and the texts, so that frames at different
// times and places differ; smooth apart from the texts, as a tiny picture with sharp edges
// loses more to yuv420p's halved colour resolution than a production at its size does.
const char* const SHADER = "#version 120\n"
                           "uniform float time; uniform vec2 resolution; uniform sampler2D texts_sampler;\n"
                           "void main() {\n"
                           "  vec2 p = gl_FragCoord.xy / resolution;\n"
                           "  vec4 t = texture2D(texts_sampler, p);\n"
                           "  gl_FragColor = vec4(0.5 + 0.5 * sin(6.2832 * (p.x + time)), p.y,"
                           " 0.5 + 0.5 * sin(time * 7.0 + p.x * 9.0), 1.0) + 0.25 * t;\n"
                           "}\n";

std::string Ffmpeg(const std::string& AProgram)
{
    return FindProgramAlongPath(AProgram);
}

class VideoExportTest : public testing::Test {
protected:
    TTempFolder Folder;
    std::vector<std::string> Log;
    TEngine Engine;

    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            GTEST_SKIP() << "DISPLAY is not set: the frames need an X display (the test command starts Xvfb)";
        if (Ffmpeg("ffmpeg").empty() || Ffmpeg("ffprobe").empty())
            GTEST_SKIP() << "ffmpeg is not installed (Debian package ffmpeg)";
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        Folder.Write("p/Demo.introforger", "ACTIVE_CONFIG=Main.config\nAUTOREBUILD_DLLS=0\n");
        Folder.Write("p/Main.config", "SHADER_FILE=shader.glsl\nRESOLUTION_X=64\nRESOLUTION_Y=48\n");
        Folder.Write("p/shader.glsl", SHADER);
        fs::copy_file(FAKE_AUDIO_LIBRARY, Folder / "p/debug_audio.so");
        fs::copy_file(TEMPLATE_VISUALS_LIBRARY, Folder / "p/debug_visuals.so");
        Engine.SetProgramPath(ProgramPath(""));
        Engine.SetOnAddProcessOutputLine([this](const std::string& ALine, int32_t) { Log.push_back(ALine); });
        ASSERT_TRUE(Engine.LoadProject(Folder / "p/Demo.introforger"));
    }

    TVideoExportSettings Settings(const std::string& AOutput, int32_t AFps, double AFrom, double ATo)
    {
        TVideoExportSettings settings;
        settings.OutputPath = Folder / AOutput;
        settings.Container = VideoContainerForPath(AOutput);
        settings.Width = WIDTH;
        settings.Height = HEIGHT;
        settings.FramesPerSecond = AFps;
        settings.FromAudioFrame = static_cast<int32_t>(std::lround(AFrom * RATE));
        settings.ToAudioFrame = static_cast<int32_t>(std::lround(ATo * RATE));
        return settings;
    }

    // The preview's frame at ATime, RGB, top row first, drawn by the run thread into the
    // library's own 64 x 48 window.
    std::vector<uint8_t> PreviewFrame(int32_t ATime)
    {
        Engine.SetVisualsWindowHandle(0);
        if (!Engine.GetRunThreadIsRunning()) {
            EXPECT_TRUE(Engine.Play(ATime));
            Engine.Stop();
        }
        Engine.SetAudioPosition(ATime);
        TCoreImage image;
        image.Width = WIDTH;
        image.Height = HEIGHT;
        EXPECT_TRUE(Engine.DrawOneFrameToBitmap(image));
        std::vector<uint8_t> rgb;
        for (uint32_t pixel : image.Pixels) {
            rgb.push_back(static_cast<uint8_t>(pixel >> 16));
            rgb.push_back(static_cast<uint8_t>(pixel >> 8));
            rgb.push_back(static_cast<uint8_t>(pixel));
        }
        return rgb;
    }

    // What ffmpeg decodes from AInput (with extra input options before it) as raw data.
    std::string Decode(const std::vector<std::string>& AInputOptions, const std::string& AInput,
                       const std::vector<std::string>& AOutputOptions)
    {
        const std::string raw = Folder / "decoded.raw";
        std::vector<std::string> arguments = {"-v", "error", "-y"};
        arguments.insert(arguments.end(), AInputOptions.begin(), AInputOptions.end());
        arguments.insert(arguments.end(), {"-i", AInput});
        arguments.insert(arguments.end(), AOutputOptions.begin(), AOutputOptions.end());
        arguments.push_back(raw);
        const TProgramRun run = RunProgram(Ffmpeg("ffmpeg"), arguments);
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        const std::string data = Folder.Read("decoded.raw");
        fs::remove(raw);
        return data;
    }

    std::string Probe(const std::string& AFile, const std::string& AStream, const std::string& AEntries)
    {
        const TProgramRun run = RunProgram(Ffmpeg("ffprobe"), {"-v", "error", "-select_streams", AStream, "-count_frames",
                                                               "-show_entries", AEntries, "-of",
                                                               "default=noprint_wrappers=1", AFile});
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        return run.Output;
    }

    // The folder's entries apart from the project.
    std::vector<std::string> Leftovers()
    {
        std::vector<std::string> names = SortedFileNames(Folder.Path());
        names.erase(std::remove(names.begin(), names.end(), "p"), names.end());
        return names;
    }
};

double Psnr(const std::string& AA, const std::vector<uint8_t>& AB)
{
    EXPECT_EQ(AA.size(), AB.size());
    double sum = 0;
    for (size_t i = 0; i < std::min(AA.size(), AB.size()); ++i) {
        const double d = double(static_cast<uint8_t>(AA[i])) - double(AB[i]);
        sum += d * d;
    }
    const double mse = sum / double(AB.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST_F(VideoExportTest, PngSequenceFramesEqualThePreviewsBitForBit)
{
    TVideoExport exporter(Engine.PrepareVideoExportSource(), Settings("frames", 10, 0.25, 0.75));
    ASSERT_TRUE(exporter.Run());
    EXPECT_THAT(SortedFileNames(Folder / "frames"),
                ElementsAre("frame_000000.png", "frame_000001.png", "frame_000002.png", "frame_000003.png",
                            "frame_000004.png"));
    // Frame 3 shows 0.25 s + 3 / 10 s.
    const std::string png = Decode({}, Folder / "frames/frame_000003.png", {"-f", "rawvideo", "-pix_fmt", "rgb24"});
    const std::vector<uint8_t> preview = PreviewFrame(static_cast<int32_t>(0.55 * RATE));
    ASSERT_EQ(png.size(), preview.size());
    EXPECT_TRUE(std::memcmp(png.data(), preview.data(), preview.size()) == 0);
    // And another time shows another picture.
    EXPECT_FALSE(std::memcmp(png.data(), PreviewFrame(static_cast<int32_t>(0.25 * RATE)).data(), preview.size()) == 0);
    EXPECT_THAT(Leftovers(), ElementsAre("frames"));
}

TEST_F(VideoExportTest, Mp4HasTheFramesThePicturesAndTheSong)
{
    // Larger than the preview's window: a picture this small loses much to yuv420p's halved
    // colour resolution. The reference is the PNG export of the same frame, which equals the
    // preview's frame bit for bit (above).
    constexpr int BIG_WIDTH = 160;
    constexpr int BIG_HEIGHT = 120;
    TVideoExportSettings settings = Settings("intro.mp4", 30, 0, 1);
    settings.Width = BIG_WIDTH;
    settings.Height = BIG_HEIGHT;
    TVideoExport exporter(Engine.PrepareVideoExportSource(), settings);
    ASSERT_EQ(exporter.FrameCount(), 30);
    ASSERT_TRUE(exporter.Run());
    const std::string video = Folder / "intro.mp4";
    EXPECT_THAT(Probe(video, "v:0", "stream=codec_name,pix_fmt,width,height,nb_read_frames"),
                testing::AllOf(HasSubstr("codec_name=h264"), HasSubstr("pix_fmt=yuv420p"), HasSubstr("width=160"),
                               HasSubstr("height=120"), HasSubstr("nb_read_frames=30")));
    const std::string format = Probe(video, "a:0", "format=duration:stream=codec_name,sample_rate,channels");
    EXPECT_THAT(format, testing::AllOf(HasSubstr("codec_name=aac"), HasSubstr("sample_rate=44100"),
                                       HasSubstr("channels=2"), HasSubstr("duration=1.0")));

    // Frame 12 decoded back is close to the frame at 12 / 30 s.
    TVideoExportSettings one = Settings("frame12", 30, 12.0 / 30, 13.0 / 30);
    one.Width = BIG_WIDTH;
    one.Height = BIG_HEIGHT;
    ASSERT_TRUE(TVideoExport(Engine.PrepareVideoExportSource(), one).Run());
    const std::string reference =
        Decode({}, Folder / "frame12/frame_000000.png", {"-f", "rawvideo", "-pix_fmt", "rgb24"});
    fs::remove_all(Folder / "frame12");
    const std::string frames = Decode({}, video, {"-f", "rawvideo", "-pix_fmt", "rgb24"});
    const size_t frameBytes = size_t(BIG_WIDTH) * BIG_HEIGHT * 3;
    ASSERT_EQ(frames.size(), 30 * frameBytes);
    EXPECT_GE(Psnr(frames.substr(12 * frameBytes, frameBytes),
                   std::vector<uint8_t>(reference.begin(), reference.end())),
              35.0);

    // The sound track lines up with the song: its length within one AAC frame, and the best
    // match of the two at a shift of less than one AAC frame.
    const std::string pcm = Decode({}, video, {"-f", "s16le", "-ac", "2", "-ar", "44100"});
    const int64_t decodedFrames = int64_t(pcm.size() / 4);
    EXPECT_NEAR(double(decodedFrames), 44100.0, 1024.0);
    std::vector<int16_t> left(decodedFrames);
    for (int64_t i = 0; i < decodedFrames; ++i)
        std::memcpy(&left[i], pcm.data() + i * 4, 2);
    const uint8_t* song = Engine.GetAudioBuffer();
    auto correlation = [&](int64_t AShift) {
        double ab = 0, aa = 0, bb = 0;
        for (int64_t i = 2048; i < 40000; ++i) {
            int16_t expected = 0;
            std::memcpy(&expected, song + (i + AShift) * 4, 2);
            const double a = expected - 16384.0;
            const double b = left[i] - 16384.0;
            ab += a * b;
            aa += a * a;
            bb += b * b;
        }
        return ab / std::sqrt(aa * bb);
    };
    int64_t bestShift = 0;
    double best = -2;
    for (int64_t shift = -2048; shift <= 2048; shift += 16) {
        const double c = correlation(shift);
        if (c > best) {
            best = c;
            bestShift = shift;
        }
    }
    EXPECT_GT(best, 0.95);
    EXPECT_LT(std::abs(bestShift), 1024);
    EXPECT_THAT(Leftovers(), ElementsAre("intro.mp4"));
}

TEST_F(VideoExportTest, CancelInTheMiddleLeavesNothing)
{
    for (const char* output : {"long.mp4", "long"}) {
        SCOPED_TRACE(output);
        TVideoExport exporter(Engine.PrepareVideoExportSource(), Settings(output, 60, 0, 1));
        exporter.Start();
        const auto started = std::chrono::steady_clock::now();
        while (exporter.Progress().FramesDone < 2 && !exporter.Finished() &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(60))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        exporter.Cancel();
        exporter.Wait();
        EXPECT_TRUE(exporter.Cancelled()) << exporter.ErrorText();
        EXPECT_FALSE(exporter.Succeeded());
        EXPECT_LT(exporter.Progress().FramesDone, 60);
        EXPECT_THAT(Leftovers(), ElementsAre());
    }
}

TEST_F(VideoExportTest, FailuresSayWhyAndLeaveNothing)
{
    const std::string noFfmpeg = Folder / "empty-path";
    fs::create_directories(noFfmpeg);
    const std::string path = std::getenv("PATH");
    setenv("PATH", noFfmpeg.c_str(), 1);
    EXPECT_THAT(ErrorMessageOf([&] { TVideoExport(Engine.PrepareVideoExportSource(), Settings("a.mp4", 30, 0, 1)); }),
                HasSubstr("install the Debian package \"ffmpeg\""));
    setenv("PATH", path.c_str(), 1);
    fs::remove(noFfmpeg);

    Folder.Write("full/old.png", "x");
    EXPECT_THAT(ErrorMessageOf([&] { TVideoExport(Engine.PrepareVideoExportSource(), Settings("full", 30, 0, 1)); }),
                HasSubstr("not an empty folder"));
    fs::remove_all(Folder / "full");

    // A shader that does not compile: the compiler's log comes back.
    Folder.Write("p/shader.glsl", "#version 120\nvoid main() { gl_FragColor = nonsense; }\n");
    TVideoExport broken(Engine.PrepareVideoExportSource(), Settings("broken.mp4", 30, 0, 1));
    EXPECT_THAT(ErrorMessageOf([&] { broken.Run(); }),
                testing::AllOf(HasSubstr("The shader does not compile"), HasSubstr("nonsense")));

    // A library from before the video export.
    Folder.Write("p/shader.glsl", SHADER);
    fs::copy_file(OLD_VISUALS_LIBRARY, Folder / "p/debug_visuals.so", fs::copy_options::overwrite_existing);
    TVideoExport old(Engine.PrepareVideoExportSource(), Settings("old", 30, 0, 1));
    EXPECT_THAT(ErrorMessageOf([&] { old.Run(); }), HasSubstr("no export \"DrawFrameToFramebuffer\""));
    EXPECT_THAT(Leftovers(), ElementsAre());
}

TEST_F(VideoExportTest, CommandLineExportsARangeAtAnOddSize)
{
    const TProgramRun run = RunProgram(ProgramPath("IntroforgerCli"),
                                       {"video", "p", "clip.mkv", "--fps", "24", "--size", "33x25", "--from", "0.25",
                                        "--to", "0.75"},
                                       Folder.Path());
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr("The size 33 x 25 is rounded to 32 x 24"));
    EXPECT_THAT(run.Output, HasSubstr("12 frames at 24 fps"));
    EXPECT_THAT(run.Output, HasSubstr("Video written: " + Folder / "clip.mkv"));
    EXPECT_THAT(Probe(Folder / "clip.mkv", "v:0", "stream=width,height,nb_read_frames:format=format_name"),
                testing::AllOf(HasSubstr("width=32"), HasSubstr("height=24"), HasSubstr("nb_read_frames=12"),
                               HasSubstr("format_name=matroska")));
}

// Both passes and the previous frame at the export's size, which is not the window's: the
// first pass gets the time (seconds), the second the negated time and the first pass; blue
// adds a quarter to the previous video frame's, starting from black.
TEST_F(VideoExportTest, BothPassesAndThePreviousVideoFrameAtTheExportsSize)
{
    fs::copy_file(TEMPLATE_VISUALS_MINIFIED_LIBRARY, Folder / "p/debug_visuals.so",
                  fs::copy_options::overwrite_existing);
    Folder.Write("p/shader.glsl", "#version 120\nuniform float t;\nuniform vec2 r;\n"
                                  "uniform sampler2D first_pass_sampler;\nuniform sampler2D previous_frame_sampler;\n"
                                  "void main() {\n"
                                  "  if (t > 0.0) { gl_FragColor = vec4(t / 4.0, 0.0, 0.0, 1.0); return; }\n"
                                  "  vec2 uv = gl_FragCoord.xy / r;\n"
                                  "  gl_FragColor = vec4(texture2D(first_pass_sampler, uv).r, -t / 8.0,\n"
                                  "                      texture2D(previous_frame_sampler, uv).b + 0.25, 1.0);\n"
                                  "}\n");
    TVideoExportSettings settings = Settings("passes", 10, 0.4, 0.7);
    settings.Width = 40;
    settings.Height = 30;
    ASSERT_TRUE(TVideoExport(Engine.PrepareVideoExportSource(), settings).Run());
    const int expectedBlue[] = {64, 128, 191};
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        const std::string rgb = Decode({}, Folder / ("passes/frame_00000" + std::to_string(frame) + ".png"),
                                       {"-f", "rawvideo", "-pix_fmt", "rgb24"});
        ASSERT_EQ(rgb.size(), 40u * 30u * 3u);
        const size_t middle = (15 * 40 + 20) * 3;
        const double seconds = 0.4 + frame / 10.0;
        EXPECT_NEAR(static_cast<uint8_t>(rgb[middle]), seconds / 4 * 255, 1.5);
        EXPECT_NEAR(static_cast<uint8_t>(rgb[middle + 1]), seconds / 8 * 255, 1.5);
        EXPECT_NEAR(static_cast<uint8_t>(rgb[middle + 2]), expectedBlue[frame], 1.5);
    }
}

// Larger than the screen (Xvfb's is 1280 x 1024): drawn off screen all the same.
TEST_F(VideoExportTest, FramesLargerThanTheScreen)
{
    TVideoExportSettings settings = Settings("big", 10, 0, 0.1);
    settings.Width = 1600;
    settings.Height = 1200;
    ASSERT_TRUE(TVideoExport(Engine.PrepareVideoExportSource(), settings).Run());
    const std::string rgb = Decode({}, Folder / "big/frame_000000.png", {"-f", "rawvideo", "-pix_fmt", "rgb24"});
    ASSERT_EQ(rgb.size(), 1600u * 1200u * 3u);
    // The far corner is drawn by the shader (blue from its sine, never the clear colour).
    EXPECT_NE(rgb.substr(rgb.size() - 3), std::string(3, '\0'));
}

// Arguments the command refuses before it loads anything.
TEST(VideoCommandTest, BadArgumentsAreRefusedWithTheUsage)
{
    struct TCase {
        std::vector<std::string> Arguments;
        const char* Message;
    };
    const TCase cases[] = {
        {{"video", "p"}, "missing arguments"},
        {{"video", "p", "a.mp4", "b.mp4"}, "too many arguments"},
        {{"video", "p", "a.mp4", "--size", "1280"}, "--size takes WIDTHxHEIGHT"},
        {{"video", "p", "a.mp4", "--fps", "0"}, "--fps takes a whole number"},
        {{"video", "p", "a.mp4", "--from", "soon"}, "--from takes a number of seconds"},
        {{"video", "p", "a.mp4", "--to"}, "--to needs a value"},
        {{"video", "p", "a.mp4", "--crf", "3"}, "unknown option --crf"},
    };
    for (const TCase& c : cases) {
        const TProgramRun run = RunProgram(ProgramPath("IntroforgerCli"), c.Arguments);
        EXPECT_EQ(run.ExitCode, 2) << run.Output;
        EXPECT_THAT(run.Output, HasSubstr(c.Message));
        EXPECT_THAT(run.Output, HasSubstr("Usage: IntroforgerCli video PROJECT"));
    }
}

} // namespace
