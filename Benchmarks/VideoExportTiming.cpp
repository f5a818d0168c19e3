// Video export speed at 1280 x 720, run by hand under a display (e.g. Xvfb):
//   build/benchmarks/VideoExportTiming [FRAMES]
// Measures, in one run and on the same frames: rendering alone (the frame renderer
// process, frames read and dropped), encoding alone (ffmpeg fed frames kept in memory) and
// the whole export to MP4. The export should reach at least 0.85 of the slower of the two:
// the renderer draws the next frame while ffmpeg encodes the last one.
// The project: the template's shader with the test suite's fake song and the template's
// visuals library.

#include "Engine/UEngine.h"
#include "Platform/PlatformChildProcess.h"
#include "Runtime/UWAVFile.h"
#include "Script/UCommandExecution.h"
#include "Video/UFrameRendererProcess.h"
#include "Video/UVideoExport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int32_t WIDTH = 1280;
constexpr int32_t HEIGHT = 720;
constexpr int32_t FPS = 60;

double Seconds(std::chrono::steady_clock::time_point AStart)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - AStart).count();
}

} // namespace

int main(int argc, char** argv)
{
    const int64_t frames = argc > 1 ? std::atoll(argv[1]) : 60;
    const fs::path folder = fs::temp_directory_path() / ("introforger-video-timing-" + std::to_string(getpid()));
    fs::create_directories(folder / "p");
    std::FILE* project = std::fopen((folder / "p/Demo.introforger").c_str(), "w");
    std::fputs("ACTIVE_CONFIG=Main.config\nAUTOREBUILD_DLLS=0\n", project);
    std::fclose(project);
    std::FILE* config = std::fopen((folder / "p/Main.config").c_str(), "w");
    std::fputs("SHADER_FILE=shader.glsl\nRESOLUTION_X=1280\nRESOLUTION_Y=720\n", config);
    std::fclose(config);
    fs::copy_file(TEMPLATE_SHADER, folder / "p/shader.glsl");
    fs::copy_file(FAKE_AUDIO_LIBRARY, folder / "p/debug_audio.so");
    fs::copy_file(TEMPLATE_VISUALS_LIBRARY, folder / "p/debug_visuals.so");

    TEngine engine;
    engine.SetProgramPath(INTROFORGER_PROGRAM_DIR "/");
    engine.LoadProject((folder / "p/Demo.introforger").string());
    TVideoExportSource source = engine.PrepareVideoExportSource();
    TVideoExportSettings settings;
    settings.OutputPath = (folder / "timing.mp4").string();
    settings.Width = WIDTH;
    settings.Height = HEIGHT;
    settings.FramesPerSecond = FPS;
    settings.FromAudioFrame = 0;
    settings.ToAudioFrame = static_cast<int32_t>(frames * source.SampleRate / FPS);
    const TVideoFrameTiming timing(settings.FromAudioFrame, settings.ToAudioFrame, source.SampleRate, FPS);

    // Rendering alone, pipelined as the export does it.
    std::vector<std::vector<uint8_t>> kept(static_cast<size_t>(timing.FrameCount()));
    auto started = std::chrono::steady_clock::now();
    {
        TFrameRendererProcess renderer(source.RendererProgram, source.VisualsLibrary, source.ShaderFile,
                                       source.WorkDirectory, WIDTH, HEIGHT, (folder / "renderer.txt").string());
        const auto ready = std::chrono::steady_clock::now();
        std::printf("renderer start-up: %.2f s\n", Seconds(started));
        started = ready;
        renderer.Request(timing.FrameTime(0));
        for (int64_t n = 0; n < timing.FrameCount(); ++n) {
            kept[n].resize(renderer.FrameBytes());
            renderer.Receive(kept[n].data());
            if (n + 1 < timing.FrameCount())
                renderer.Request(timing.FrameTime(n + 1));
        }
        renderer.Quit();
    }
    const double renderFps = double(timing.FrameCount()) / Seconds(started);

    // Encoding alone: the same frames and song through the same command line.
    const std::string wav = (folder / "song.wav").string();
    {
        const std::vector<uint8_t> song = SongStretch(source.Song->data(), source.Song->size() / 4,
                                                      timing.AudioStart(), timing.AudioLength());
        Write_WAV_Stereo_16bit(wav, song.data(), song.size(), source.SampleRate);
    }
    started = std::chrono::steady_clock::now();
    {
        Platform::TChildProcess ffmpeg(FindProgramAlongPath("ffmpeg"),
                                       FfmpegArguments(settings, WIDTH, HEIGHT, wav, (folder / "encode.mp4").string()),
                                       std::string(), (folder / "ffmpeg.txt").string());
        for (const auto& frame : kept)
            ffmpeg.Write(frame.data(), frame.size());
        ffmpeg.CloseInput();
        if (ffmpeg.Wait() != 0)
            std::fprintf(stderr, "ffmpeg failed\n");
    }
    const double encodeFps = double(timing.FrameCount()) / Seconds(started);
    kept.clear();

    // The whole export.
    TVideoExport exporter(source, settings);
    started = std::chrono::steady_clock::now();
    exporter.Run();
    const double exportFps = double(timing.FrameCount()) / Seconds(started);

    const double slower = std::min(renderFps, encodeFps);
    std::printf("%lld frames at %d x %d\n", static_cast<long long>(timing.FrameCount()), WIDTH, HEIGHT);
    std::printf("rendering alone: %.2f frames/s\n", renderFps);
    std::printf("encoding alone:  %.2f frames/s\n", encodeFps);
    std::printf("whole export:    %.2f frames/s = %.2f of the slower (goal: at least 0.85)\n", exportFps,
                exportFps / slower);
    fs::remove_all(folder);
    return 0;
}
