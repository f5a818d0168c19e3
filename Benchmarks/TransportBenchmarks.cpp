// The waveform strip's paints and the transport's 100 ms update tick.
//
//   build/benchmarks/TransportBenchmarks                      (needs DISPLAY for the tick and frame rates)
//
// The strip: 1000 columns over 100 s of audio at 44100 frames per second, fully cached.
// The tick: the real transport controller over a playing template project.
#include "Model/UMemoryCanvas.h"
#include "Model/UWaveformZoomDisplay.h"
#include "Support/UTransportTestWindow.h"
#include "UPainterCanvas.h"
#include "Platform/PlatformWindowSystem.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int32_t STRIP_WIDTH = 1000;
constexpr int32_t STRIP_HEIGHT = 100;

// 100 s of a swelling tone, and a display over it that has cached every column.
struct TCachedStrip {
    std::vector<int16_t> Samples;
    TWaveformZoomDisplay Display;

    TCachedStrip() : Samples(2 * 100 * 44100)
    {
        for (size_t frame = 0; frame < Samples.size() / 2; ++frame) {
            const double value = 20000 * std::sin(frame * 0.05) * (0.5 + 0.5 * std::sin(frame * 1e-5));
            Samples[2 * frame] = static_cast<int16_t>(value);
            Samples[2 * frame + 1] = static_cast<int16_t>(-value);
        }
        Display.SetWidth(STRIP_WIDTH);
        Display.SetHeight(STRIP_HEIGHT);
        Display.SetAudioBuffer(Samples.data());
        Display.SetBufferLength(static_cast<int32_t>(Samples.size()));
        Display.SetSamplesPerSecond(44100);
        Display.SetRulerMajorUnitDuration(88200);
        Display.SetRulerMinorUnitDuration(22050);
        Display.SetCurrentPlaybackPosition(2000000);
        Display.SetAudioRenderingIsFinished(true);
        TMemoryCanvas canvas(STRIP_WIDTH + 1, STRIP_HEIGHT + 1);
        Display.DrawWaveformBitmap(canvas, {0, 0, STRIP_WIDTH, STRIP_HEIGHT});
        if (!Display.GetFullyCached())
            std::abort();
    }
};

void BM_FullRepaintOfCachedStrip_QPainter(benchmark::State& AState)
{
    TCachedStrip strip;
    QImage image(STRIP_WIDTH + 1, STRIP_HEIGHT + 1, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : AState) {
        QPainter painter(&image);
        TPainterCanvas canvas(painter, image.rect());
        strip.Display.DrawWaveformBitmap(canvas, {0, 0, STRIP_WIDTH, STRIP_HEIGHT});
    }
}
BENCHMARK(BM_FullRepaintOfCachedStrip_QPainter)->Unit(benchmark::kMicrosecond);

void BM_FullRepaintOfCachedStrip_MemoryCanvas(benchmark::State& AState)
{
    TCachedStrip strip;
    TMemoryCanvas canvas(STRIP_WIDTH + 1, STRIP_HEIGHT + 1);
    for (auto _ : AState)
        strip.Display.DrawWaveformBitmap(canvas, {0, 0, STRIP_WIDTH, STRIP_HEIGHT});
}
BENCHMARK(BM_FullRepaintOfCachedStrip_MemoryCanvas)->Unit(benchmark::kMicrosecond);

void BM_RulersRepaint_QPainter(benchmark::State& AState)
{
    TCachedStrip strip;
    QImage image(STRIP_WIDTH + 1, 21, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : AState) {
        QPainter painter(&image);
        TPainterCanvas canvas(painter, image.rect());
        strip.Display.DrawTopRuler(canvas, {0, 0, STRIP_WIDTH, 20});
        strip.Display.DrawBottomRuler(canvas, {0, 0, STRIP_WIDTH, 20});
    }
}
BENCHMARK(BM_RulersRepaint_QPainter)->Unit(benchmark::kMicrosecond);

// Playback moves 0.1 s (4410 frames, one column) per tick: only the band around the old and
// new positions is painted. The counter says how many columns one such paint touches.
void BM_PlaybackTickRepaintOfBand(benchmark::State& AState)
{
    TCachedStrip strip;
    QImage image(STRIP_WIDTH + 1, STRIP_HEIGHT + 1, QImage::Format_ARGB32_Premultiplied);
    int32_t position = 441000;
    for (auto _ : AState) {
        position = position >= 4000000 ? 441000 : position + 4410;
        const TCanvasRect band = strip.Display.GetRectForDrawing(position);
        strip.Display.SetCurrentPlaybackPosition(position);
        QPainter painter(&image);
        const QRect clip(band.Left, band.Top, band.Width(), band.Height());
        painter.setClipRect(clip);
        TPainterCanvas canvas(painter, clip);
        strip.Display.DrawWaveformBitmap(canvas, {0, 0, STRIP_WIDTH, STRIP_HEIGHT});
    }
    TMemoryCanvas counter(STRIP_WIDTH + 1, STRIP_HEIGHT + 1);
    const TCanvasRect band = strip.Display.GetRectForDrawing(position + 4410);
    strip.Display.SetCurrentPlaybackPosition(position + 4410);
    counter.SetClipRect(band);
    strip.Display.DrawWaveformBitmap(counter, {0, 0, STRIP_WIDTH, STRIP_HEIGHT});
    AState.counters["columns_painted"] = counter.TouchedColumnCount();
    AState.counters["fills"] = counter.FillCount();
}
BENCHMARK(BM_PlaybackTickRepaintOfBand)->Unit(benchmark::kMicrosecond);

// ---- The real window over a playing template project ----

struct TPlayingWindow {
    std::unique_ptr<TTemplateTestProject> Project = std::make_unique<TTemplateTestProject>();
    std::unique_ptr<TTransportTestWindow> Window;

    bool Start(std::string& AError)
    {
        if (!Project->Error().empty()) {
            AError = Project->Error();
            return false;
        }
        Window = std::make_unique<TTransportTestWindow>();
        if (!Window->LoadProject(Project->ProjectFile())) {
            AError = "cannot load the project";
            return false;
        }
        Window->show();
        Window->PlayAction->trigger();
        if (!Window->Engine.GetRunning()) {
            AError = "cannot play";
            return false;
        }
        // Let the song render and the strip reach the fully cached state.
        const auto started = std::chrono::steady_clock::now();
        while (!Window->Transport->WaveformZoomDisplay().FullyInvalidatedInFullyCachedState
               && std::chrono::steady_clock::now() - started < std::chrono::seconds(60))
            QTest::qWait(50);
        return true;
    }
};

bool HaveDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display && QGuiApplication::platformName() == "xcb";
}

// The template playing in a transport window, or null with the benchmark marked skipped.
std::unique_ptr<TPlayingWindow> StartPlaying(benchmark::State& AState)
{
    if (!HaveDisplay()) {
        AState.SkipWithError("needs an X display");
        return nullptr;
    }
    auto playing = std::make_unique<TPlayingWindow>();
    std::string error;
    if (!playing->Start(error)) {
        AState.SkipWithError(error.c_str());
        return nullptr;
    }
    return playing;
}

// The tick's own work: position read, invalidation of the band, time display.
void BM_UpdateTick(benchmark::State& AState)
{
    const std::unique_ptr<TPlayingWindow> playing = StartPlaying(AState);
    if (!playing)
        return;
    for (auto _ : AState) {
        playing->Window->Transport->UpdatePositionDisplays(false);
        AState.PauseTiming();
        QCoreApplication::processEvents();
        AState.ResumeTiming();
    }
}
BENCHMARK(BM_UpdateTick)->Unit(benchmark::kMicrosecond)->Iterations(300);

// The tick together with the paints it causes (band and time display), as the event loop runs them.
void BM_UpdateTickWithPaint(benchmark::State& AState)
{
    const std::unique_ptr<TPlayingWindow> playing = StartPlaying(AState);
    if (!playing)
        return;
    for (auto _ : AState) {
        playing->Window->Transport->UpdatePositionDisplays(false);
        QCoreApplication::processEvents();
        AState.PauseTiming();
        QTest::qWait(5); // playback moves on a little between ticks
        AState.ResumeTiming();
    }
}
BENCHMARK(BM_UpdateTickWithPaint)->Unit(benchmark::kMicrosecond)->Iterations(300);

// Frames per second of the preview over 4 s of playback, with the studio window's 100 ms
// updates running (range 1) or stopped (range 0).
void BM_PreviewFrameRate(benchmark::State& AState)
{
    const std::unique_ptr<TPlayingWindow> playing = StartPlaying(AState);
    if (!playing)
        return;
    const bool updating = AState.range(0) != 0;
    if (!updating)
        playing->Window->WaveformUpdateTimer->stop();
    double frameTimeSum = 0;
    int samples = 0;
    for (auto _ : AState) {
        const auto started = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - started < std::chrono::seconds(4)) {
            QTest::qWait(250);
            const float frameTime = playing->Window->Engine.GetAverageFrameTimeMs();
            if (frameTime > 0 && frameTime < 1000) {
                frameTimeSum += frameTime;
                ++samples;
            }
        }
    }
    const double average = samples ? frameTimeSum / samples : 0;
    AState.counters["frame_ms"] = average;
    AState.counters["frames_per_s"] = average > 0 ? 1000.0 / average : 0;
}
BENCHMARK(BM_PreviewFrameRate)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    Platform::PrepareWindowSystemForThreads();
    const char* display = std::getenv("DISPLAY");
    if (!(display && *display))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    else
        setenv("QT_QPA_PLATFORM", "xcb", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
