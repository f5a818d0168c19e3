#pragma once

// A video export: every frame of a range drawn by the frame renderer (a process of its
// own with its own copy of the visuals library) and either encoded by ffmpeg together
// with the song, or written as a PNG sequence. The result appears under its name only
// when it is complete: until then it is written under a hidden name beside it, which a
// failure or Cancel removes.

#include "Video/UVideoExportPlan.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What the export needs of the project.
struct TVideoExportSource {
    std::string RendererProgram; // path of IntroforgerFrameRenderer
    std::string VisualsLibrary;  // the project's visuals testing library
    std::string ShaderFile;      // absolute
    std::string WorkDirectory;   // the project folder
    uint32_t SampleRate = 0;
    // The rendered song, 4 bytes per audio frame.
    std::shared_ptr<const std::vector<uint8_t>> Song;
};

class TVideoExport {
public:
    // Checks the settings (raises Exception with the reason) and plans the frames; starts
    // nothing. A video container needs ffmpeg along PATH.
    TVideoExport(TVideoExportSource ASource, TVideoExportSettings ASettings);
    ~TVideoExport();
    TVideoExport(const TVideoExport&) = delete;
    TVideoExport& operator=(const TVideoExport&) = delete;

    const TVideoExportSettings& Settings() const { return FSettings; }
    int64_t FrameCount() const { return FTiming.FrameCount(); }
    // The size the video gets (odd sizes of a video container rounded to even).
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    // What the log should say about the plan: the size, a rounding, the frames, the song.
    std::vector<std::string> PlanLines() const;

    // Runs the export on the calling thread. True when the result is in place; false when
    // it was cancelled. Raises Exception on a failure. Nothing is left behind but the result.
    bool Run();
    // Runs it on a thread of its own; poll Finished, then read Succeeded / ErrorText.
    void Start();
    bool Finished() const { return FFinished; }
    // Waits for a started export to end.
    void Wait();
    bool Succeeded() const { return FSucceeded; }
    bool Cancelled() const { return FCancel && !FSucceeded; }
    std::string ErrorText() const;
    // The log's line about how an ended export went: what was written, in how long, or
    // that it was cancelled or failed.
    std::string SummaryLine() const;

    // Asks a running export to stop; any thread.
    void Cancel() { FCancel = true; }
    // Any thread.
    TVideoExportProgress Progress() const;

private:
    bool RunFrames(class TVideoFrameSink& ASink, class TFrameRendererProcess& ARenderer);

    TVideoExportSource FSource;
    TVideoExportSettings FSettings;
    TVideoFrameTiming FTiming;
    int32_t FWidth;
    int32_t FHeight;
    std::string FFfmpegProgram;

    std::atomic<bool> FCancel {false};
    std::atomic<int64_t> FFramesDone {0};
    std::atomic<int64_t> FStartedNs {0};
    std::atomic<int64_t> FEndedNs {0}; // when the result was in place
    std::atomic<bool> FFinished {false};
    std::atomic<bool> FSucceeded {false};
    mutable std::mutex FErrorLock;
    std::string FErrorText;
    std::thread FThread;
};
