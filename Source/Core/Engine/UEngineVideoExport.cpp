// What a video export takes from the project: the rendered song, the active
// configuration's visuals library, shader and resolution.

#include "Common/UExceptions.h"
#include "Common/UStringHelpers.h"
#include "Engine/UEngine.h"
#include "Engine/UVariableNames.h"
#include "Runtime/UPreviewHost.h"
#include "Runtime/UTestingLibraryFiles.h"
#include "Video/UFrameRendererProcess.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

// Longest time a song may take to render.
constexpr std::chrono::minutes SONG_RENDER_TIME_LIMIT {10};

} // namespace

// Starts the rendering and blocks the calling thread until it ends. False means it could not start
// or the preview host stopped on the way; running over the time limit raises an exception instead.
bool TEngine::RenderWholeSong()
{
    if (!StartAudioRendering())
        return false;
    const auto started = std::chrono::steady_clock::now();
    // The end is tested before the host, so a song that is complete counts as rendered even if the
    // host has stopped by then.
    while (!GetAudioRendererHasEnded()) {
        if (!GetPreviewHostRunning())
            return false;
        // The steady clock keeps the limit unaffected by changes to the system time.
        if (std::chrono::steady_clock::now() - started > SONG_RENDER_TIME_LIMIT)
            throw Exception("The audio library did not finish rendering the song within 10 minutes.");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Each side is judged by itself, and 0 marks one that is absent, not a number or not positive:
// "1280" and "abc" give 1280 and 0. Callers must handle 0 before using the size.
void TEngine::GetConfiguredResolution(int32_t& AWidth, int32_t& AHeight)
{
    if (!TryStrToInt(GetEffectiveVariableValueInActiveConfig(CV_RESOLUTION_X), AWidth) || AWidth <= 0)
        AWidth = 0;
    if (!TryStrToInt(GetEffectiveVariableValueInActiveConfig(CV_RESOLUTION_Y), AHeight) || AHeight <= 0)
        AHeight = 0;
}

TVideoExportSource TEngine::PrepareVideoExportSource()
{
    if (FProjectFile.empty())
        throw Exception("No project is open.");
    // The song must be rendered before the audio buffer is read below.
    if (!RenderWholeSong())
        throw Exception("The song could not be rendered: the audio library could not be loaded or the preview "
                        "host failed (see the log).");
    TVideoExportSource source;
    source.RendererProgram = FProgramPath + FRAME_RENDERER_PROGRAM_NAME;
    source.VisualsLibrary = FProjectDirectory + VisualsTestingLibraryFileName();
    source.ShaderFile = FProjectDirectory + FShaderSourceFileName;
    source.WorkDirectory = FProjectDirectory;
    source.SampleRate = GetMusicSampleRate();
    // Each sample takes 4 bytes, so 44100 samples need 176400. The cast comes first so that the
    // product is computed as size_t.
    const size_t songBytes = static_cast<size_t>(FAudioBufferLengthSamples) * 4;
    if (!FAudioBuffer || FAudioBuffer->Size() < songBytes)
        throw Exception("The rendered song is not in the audio buffer.");
    // The bytes are copied, so the export keeps its song whatever later happens to the engine's
    // buffer.
    source.Song = std::make_shared<const std::vector<uint8_t>>(FAudioBuffer->Data(), FAudioBuffer->Data() + songBytes);
    return source;
}
