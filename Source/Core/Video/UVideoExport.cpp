/*
 * Exports a stretch of the song as a video: frames come from a separate renderer process and go
 * into a sink, which is either ffmpeg or a folder of PNG files. The constructor checks the
 * settings and programs up front, and Run does the work, on the caller's thread or on the one made
 * by Start. The result grows under a hidden name and is renamed to the output path only when
 * complete. Cancelling works through the flag FCancel, which is looked at between frames, while
 * FFramesDone and the two time stamps feed Progress.
 */
#include "Video/UVideoExport.h"

#include "Common/UExceptions.h"
#include "Common/UStringHelpers.h"
#include "Platform/PlatformFiles.h"
#include "Platform/PlatformChildProcess.h"
#include "Runtime/UWAVFile.h"
#include "Script/UCommandExecution.h"
#include "Video/UFrameRendererProcess.h"
#include "Video/UPngFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Only differences between two of these values mean anything. The steady clock does not jump when
// the system time is changed.
int64_t SteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A folder of the export's own files (the song as WAV, the library's copy, error output),
// removed with everything in it at the end.
class TWorkFolder {
public:
    TWorkFolder()
    {
        // The process id keeps programs running side by side apart, the counter several exports
        // within one program.
        static std::atomic<unsigned> counter {0};
        FPath = Platform::TemporaryDirectory() + "/introforger-video-" + std::to_string(getpid()) + "-" +
                std::to_string(counter++);
        std::error_code error;
        // create_directories returns false for a folder that is already there, so one left behind
        // under the same name has to go first.
        fs::remove_all(FPath, error);
        if (!fs::create_directories(FPath, error))
            throw Exception("Cannot create the folder " + FPath + ": " + error.message());
    }
    ~TWorkFolder()
    {
        // The error code overload does not throw for file system errors; an exception leaving a
        // destructor would end the program.
        std::error_code error;
        fs::remove_all(FPath, error);
    }
    std::string operator/(const std::string& AName) const { return FPath + "/" + AName; }

private:
    std::string FPath;
};

// The hidden name a result is written under until it is complete.
std::string PartialPath(const std::string& AOutputPath)
{
    // "/videos/demo.mp4" in process 4242 becomes "/videos/.demo.mp4.partial-4242". Staying in the
    // output's own folder lets the final rename work without copying between file systems.
    const fs::path output(AOutputPath);
    return (output.parent_path() / ("." + output.filename().string() + ".partial-" + std::to_string(getpid())))
        .string();
}

} // namespace

// Where the frames go.
class TVideoFrameSink {
public:
    // Run owns the sink through a pointer to this base, so the destructor must be virtual for the
    // derived members to be released.
    virtual ~TVideoFrameSink() = default;
    virtual void Add(const uint8_t* ARGBA) = 0;
    // The last frame was added: completes the partial result.
    virtual void Finish() = 0;
};

namespace {

class TPngSequenceSink : public TVideoFrameSink {
public:
    TPngSequenceSink(std::string AFolder, int32_t AWidth, int32_t AHeight)
        : FFolder(std::move(AFolder)), FWidth(AWidth), FHeight(AHeight)
    {
        std::error_code error;
        // Fails if the folder exists already, which is why Run removes an old partial result
        // before it makes the sink.
        if (!fs::create_directory(FFolder, error))
            throw Exception("Cannot create the folder " + FFolder + ": " + error.message());
    }
    void Add(const uint8_t* ARGBA) override
    {
        char name[32];
        // Numbering starts at 0 with "/frame_000000.png". Six digits are a minimum, so frame
        // 1000000 simply gets a longer name; the largest int64_t has 19 digits and still fits the
        // 32 bytes.
        std::snprintf(name, sizeof name, "/frame_%06lld.png", static_cast<long long>(FIndex++));
        const std::string fileName = FFolder + name;
        const std::string png = EncodePngRGB(ARGBA, FWidth, FHeight);
        std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
        out.write(png.data(), static_cast<std::streamsize>(png.size()));
        // Closing flushes the buffered bytes, so a full disk shows up in the check after it
        // instead of being lost in the destructor.
        out.close();
        if (!out)
            throw EWriteError("Cannot write the file " + fileName + ": " + std::strerror(errno));
    }
    void Finish() override {}

private:
    std::string FFolder;
    int32_t FWidth;
    int32_t FHeight;
    int64_t FIndex = 0;
};

class TFfmpegSink : public TVideoFrameSink {
public:
    TFfmpegSink(const std::string& AProgram, const std::vector<std::string>& AArguments, std::string AErrorFile,
                size_t AFrameBytes)
        : FErrorFile(std::move(AErrorFile)), FFrameBytes(AFrameBytes),
          FProcess(AProgram, AArguments, std::string(), FErrorFile)
    {
    }
    void Add(const uint8_t* ARGBA) override
    {
        // A failed write means that ffmpeg no longer takes input; waiting for it gives the exit
        // code for the message.
        if (!FProcess.Write(ARGBA, FFrameBytes)) {
            const int code = FProcess.Wait();
            throw Exception("ffmpeg ended while it was given frames (exit code " + std::to_string(code) + "): " +
                            ErrorOutputTail(FErrorFile));
        }
    }
    void Finish() override
    {
        // The end of its input tells ffmpeg that there are no more frames. Waiting before closing
        // would hang, since ffmpeg would go on waiting for data.
        FProcess.CloseInput();
        const int code = FProcess.Wait();
        if (code != 0)
            throw Exception("ffmpeg failed (exit code " + std::to_string(code) + "): " + ErrorOutputTail(FErrorFile));
    }

private:
    std::string FErrorFile;
    size_t FFrameBytes;
    // Declared after FErrorFile because members are built in this order and the process is started
    // with that name.
    Platform::TChildProcess FProcess;
};

} // namespace

TVideoExport::TVideoExport(TVideoExportSource ASource, TVideoExportSettings ASettings)
    : FSource(std::move(ASource)),
      FSettings(std::move(ASettings)),
      FTiming(FSettings.FromAudioFrame, FSettings.ToAudioFrame, FSource.SampleRate, FSettings.FramesPerSecond),
      FWidth(FSettings.Width),
      FHeight(FSettings.Height)
{
    if (FSettings.OutputPath.empty())
        throw Exception("No file name was given for the video.");
    // A bare "demo.mp4" has no parent folder to check; made absolute in /home/work it becomes
    // "/home/work/demo.mp4", whose parent is "/home/work".
    FSettings.OutputPath = fs::absolute(FSettings.OutputPath).lexically_normal().string();
    if (FSettings.Width <= 0 || FSettings.Height <= 0 || FSettings.Width > 16384 || FSettings.Height > 16384)
        throw Exception("The video size " + std::to_string(FSettings.Width) + " x " + std::to_string(FSettings.Height) +
                        " is not possible (1 to 16384 pixels each way).");
    if (FSettings.Crf < 0 || FSettings.Crf > 51)
        throw Exception("The quality (crf) must lie between 0 and 51.");
    std::error_code error;
    const fs::path output(FSettings.OutputPath);
    if (!fs::is_directory(output.parent_path(), error))
        throw Exception("The folder " + output.parent_path().string() + " does not exist.");
    if (FSettings.Container == TVideoContainer::PngSequence) {
        // An empty folder is accepted because the finished sequence can be renamed over it; one
        // with content could not be replaced that way.
        if (fs::exists(output, error) && !(fs::is_directory(output, error) && fs::is_empty(output, error)))
            throw Exception("\"" + FSettings.OutputPath +
                            "\" exists and is not an empty folder: choose a new folder for the PNG sequence.");
    } else {
        if (fs::is_directory(output, error))
            throw Exception("\"" + FSettings.OutputPath + "\" is a folder: choose a file name for the video.");
        // Only the video formats change the size, a PNG sequence keeps odd ones. FSettings holds
        // on to the requested size so that PlanLines can report the difference.
        FWidth = EvenVideoDimension(FSettings.Width);
        FHeight = EvenVideoDimension(FSettings.Height);
        FFfmpegProgram = FindProgramAlongPath("ffmpeg");
        if (FFfmpegProgram.empty())
            throw Exception(FfmpegMissingMessage());
    }
    if (!Platform::IsExecutableFile(FSource.RendererProgram))
        throw Exception("The frame renderer " + FSource.RendererProgram + " is missing.");
    if (!fs::is_regular_file(FSource.VisualsLibrary, error))
        throw Exception("The visuals library " + FSource.VisualsLibrary +
                        " does not exist: build the testing libraries first.");
}

TVideoExport::~TVideoExport()
{
    // The thread works on this object, and destroying a joinable std::thread ends the program, so
    // the destructor asks it to stop and then waits for it.
    Cancel();
    if (FThread.joinable())
        FThread.join();
}

std::vector<std::string> TVideoExport::PlanLines() const
{
    std::vector<std::string> lines;
    if (FWidth != FSettings.Width || FHeight != FSettings.Height)
        lines.push_back("The size " + std::to_string(FSettings.Width) + " x " + std::to_string(FSettings.Height) +
                        " is rounded to " + std::to_string(FWidth) + " x " + std::to_string(FHeight) +
                        ": H.264 for players (yuv420p) needs even sizes.");
    // 300 frames at 60 fps are reported as 5.000 s.
    const double seconds = double(FTiming.FrameCount()) / FSettings.FramesPerSecond;
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3f", seconds);
    lines.push_back("Video " + FSettings.OutputPath + ": " + std::to_string(FTiming.FrameCount()) + " frames at " +
                    std::to_string(FSettings.FramesPerSecond) + " fps (" + duration + " s), " + std::to_string(FWidth) +
                    " x " + std::to_string(FHeight) + ", from audio frame " + std::to_string(FSettings.FromAudioFrame) +
                    (FSettings.Container == TVideoContainer::PngSequence ? ", as a PNG sequence"
                                                                          : ", H.264 (crf " +
                                                                                std::to_string(FSettings.Crf) +
                                                                                ") + AAC"));
    return lines;
}

bool TVideoExport::Run()
{
    if (!FThread.joinable())
        FStartedNs = SteadyNanoseconds();
    FFramesDone = 0;
    FEndedNs = 0;
    // Declared outside the try block, so the sink and the renderer, whose files lie in this
    // folder, are destroyed before it is removed.
    TWorkFolder work;
    const std::string partial = PartialPath(FSettings.OutputPath);
    std::error_code error;
    fs::remove_all(partial, error);
    // The renderer loads a copy: a rebuild of the project's library while the export runs
    // does not reach it.
    const std::string library = work / fs::path(FSource.VisualsLibrary).filename().string();
    fs::copy_file(FSource.VisualsLibrary, library, fs::copy_options::overwrite_existing);

    bool completed = false;
    try {
        std::unique_ptr<TVideoFrameSink> sink;
        if (FSettings.Container == TVideoContainer::PngSequence) {
            sink = std::make_unique<TPngSequenceSink>(partial, FWidth, FHeight);
        } else {
            // A stereo sample pair of 16 bits takes 4 bytes, so 176400 bytes of song count as
            // 44100 pairs. Without a song a null pointer and a length of 0 are passed.
            const std::vector<uint8_t> song = SongStretch(FSource.Song ? FSource.Song->data() : nullptr,
                                                          FSource.Song ? FSource.Song->size() / 4 : 0,
                                                          FTiming.AudioStart(), FTiming.AudioLength());
            const std::string wav = work / "song.wav";
            Write_WAV_Stereo_16bit(wav, song.data(), song.size(), FSource.SampleRate);
            // The last argument is the size of one RGBA frame and must match the renderer's
            // FrameBytes: 1920 x 1080 gives 8294400 bytes.
            sink = std::make_unique<TFfmpegSink>(FFfmpegProgram,
                                                 FfmpegArguments(FSettings, FWidth, FHeight, wav, partial),
                                                 work / "ffmpeg-errors.txt", size_t(FWidth) * size_t(FHeight) * 4);
        }
        TFrameRendererProcess renderer(FSource.RendererProgram, library, FSource.ShaderFile, FSource.WorkDirectory,
                                       FWidth, FHeight, work / "renderer-errors.txt");
        completed = RunFrames(*sink, renderer);
        if (completed) {
            // The order matters: the sink has to be finished before the rename, or an incomplete
            // file would appear under the final name. FEndedNs is set last and so marks a result
            // that is in place.
            renderer.Quit();
            sink->Finish();
            fs::rename(partial, FSettings.OutputPath);
            FEndedNs = SteadyNanoseconds();
        }
    } catch (...) {
        // Unwinding has already destroyed the renderer and the sink here. The exception goes on to
        // the caller, or to the handlers in Start when Run is on its thread.
        fs::remove_all(partial, error);
        throw;
    }
    if (!completed)
        fs::remove_all(partial, error);
    return completed;
}

// Keeps one frame in flight. For three frames the order is: request 0, receive 0, request 1, add
// 0, receive 1, request 2, add 1, receive 2, add 2. The single buffer is enough because the next
// Receive comes after Add has returned.
bool TVideoExport::RunFrames(TVideoFrameSink& ASink, TFrameRendererProcess& ARenderer)
{
    std::vector<uint8_t> frame(ARenderer.FrameBytes());
    const int64_t count = FTiming.FrameCount();
    // The renderer draws the next frame while this one is being encoded.
    ARenderer.Request(FTiming.FrameTime(0));
    for (int64_t n = 0; n < count; ++n) {
        ARenderer.Receive(frame.data());
        // Checked after Receive and before the next request, so a cancelled run leaves no request
        // unanswered.
        if (FCancel)
            return false;
        if (n + 1 < count)
            ARenderer.Request(FTiming.FrameTime(n + 1));
        ASink.Add(frame.data());
        FFramesDone = n + 1;
    }
    // A cancel during the last Add still counts, and Run then discards the result.
    return !FCancel;
}

void TVideoExport::Start()
{
    if (FThread.joinable())
        return;
    FStartedNs = SteadyNanoseconds();
    // No exception may leave the thread function, as that would end the program; both handlers
    // turn it into text for ErrorText. FFinished is set last, once the outcome has been stored.
    FThread = std::thread([this] {
        try {
            FSucceeded = Run();
        } catch (const std::exception& error) {
            std::lock_guard lock(FErrorLock);
            FErrorText = error.what();
        } catch (...) {
            std::lock_guard lock(FErrorLock);
            FErrorText = "The video export failed.";
        }
        FFinished = true;
    });
}

void TVideoExport::Wait()
{
    // Returns at once when no thread was started or it has been joined already.
    if (FThread.joinable())
        FThread.join();
}

std::string TVideoExport::ErrorText() const
{
    // Returns a copy made under the lock, as the export thread may be writing the text.
    std::lock_guard lock(FErrorLock);
    return FErrorText;
}

TVideoExportProgress TVideoExport::Progress() const
{
    TVideoExportProgress progress;
    progress.FramesDone = FFramesDone;
    progress.FrameCount = FTiming.FrameCount();
    // Read once, so that the test and the subtraction use the same value. While it is 0 the time
    // runs on against the clock; a start at 2000000000 and an end at 14500000000 give 12.5 s.
    const int64_t ended = FEndedNs;
    progress.ElapsedSeconds = double((ended != 0 ? ended : SteadyNanoseconds()) - FStartedNs) / 1e9;
    return progress;
}

std::string TVideoExport::SummaryLine() const
{
    // Success is tested first: a cancel that arrives after RunFrames has returned true no longer
    // stops the export, and the video does get written.
    if (Succeeded()) {
        const TVideoExportProgress progress = Progress();
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", progress.ElapsedSeconds);
        return "Video written: " + FSettings.OutputPath + " (" + std::to_string(progress.FramesDone) + " frames in " +
               seconds + " s)";
    }
    if (Cancelled())
        return "Video export cancelled: nothing was written.";
    return "Video export failed, nothing was written: " + ErrorText();
}
