#pragma once

// The one engine of the studio: the open project, its configurations, the build, run and
// minify commands, and (with the preview runtime) playback and shader reload. Used from
// the UI thread only; its events are raised synchronously on the calling thread.

#include "Common/USharedTypes.h"
#include "Common/UTextFiles.h"
#include "Engine/UShaderMessages.h"
#include "Platform/PlatformFiles.h"
#include "Platform/PlatformHostProcess.h"
#include "Runtime/UPreviewHostProtocol.h"
#include "Runtime/UThreadCommand.h"
#include "Video/UVideoExport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TConfig;
class TFileChangeSet;
class TEngine;
class TPreviewHost;
class TScriptRunner;
class TSharedAudioBuffer;
struct TCoreImage;

using TBuildEvent = std::function<void(TEngine& ASender, const std::string& ADescription)>;
// The compiler's messages for a shader file; an empty list clears the marks.
using TShaderErrorsEvent =
    std::function<void(TEngine& ASender, const std::string& AFileName, const TShaderMessages& AMessages)>;

// How long the engine waits for a run thread to end after telling it to.
inline constexpr uint32_t RUN_THREAD_END_TIMEOUT_MILLISECONDS = 5000;

// The preview host program the engine starts: $INTROFORGER_PREVIEW_HOST when set, else
// IntroforgerPreviewHost in AProgramPath, else beside the running program.
std::string PreviewHostProgram(const std::string& AProgramPath);

// Name of the project file inside every template folder.
inline constexpr const char* TEMPLATE_PROJECT_FILE_NAME = "MyProject.introforger";
inline constexpr const char* PROJECT_FILE_EXTENSION = ".introforger";

// Project files are a few lines of settings; a larger file is refused before it is read
// (it is something else, and interpreting it would keep the studio busy for a long time).
inline constexpr uintmax_t MAX_PROJECT_FILE_SIZE = 1024 * 1024;

// Raises Exception naming the file when it is plainly not a project file: larger than
// MAX_PROJECT_FILE_SIZE, not text, or empty (EFOpenError when it cannot be read).
void CheckLooksLikeProjectFile(const std::string& AProjectFile);


class TEngine {
public:
    TEngine();
    virtual ~TEngine();
    TEngine(const TEngine&) = delete;
    TEngine& operator=(const TEngine&) = delete;

    // Events. OnBuildStart, OnBuildEnd and OnPlaybackStateChanged are assigned directly.
    TBuildEvent OnBuildStart;
    TBuildEvent OnBuildEnd;
    TBuildEvent OnPlaybackStateChanged;
    void SetOnAddProcessOutputLine(TAddProcessOutputLineEvent AValue);
    void SetOnShaderErrors(TShaderErrorsEvent AValue);
    void AddLogMessage(const std::string& AMessage);

    void SetProgramPath(const std::string& AValue);
    void SetProjectFile(const std::string& AValue);
    void SetKeepAudio(bool AValue);
    void SetVisualsWindowHandle(uintptr_t AValue);
    // The loop keeps its musical times: a new divider moves its audio positions.
    void SetTimeDivider(float AValue);

    const std::string& GetProgramPath() const { return FProgramPath; }
    const std::string& GetProjectDirectory() const { return FProjectDirectory; }
    const std::string& GetProjectFile() const { return FProjectFile; }
    const std::string& GetShaderSourceFileName() const { return FShaderSourceFileName; }
    float GetTimeDivider() const { return FTimeDivider; }
    bool GetKeepAudio() const { return FKeepAudio; }
    bool GetRunning() const { return FRunning; }
    int32_t GetAudioDelayLength() const { return FAudioDelayLength; }
    bool GetAutoRebuild();

    // Project lifecycle. LoadProject returns false for a missing file and raises for a
    // file that is plainly not a project file (the open project then stays as it was);
    // it writes nothing unless the project's settings need a change.
    bool LoadProject(const std::string& AProjectFile);
    bool NewProject(const std::string& ATemplate);
    bool SaveProjectAs(const std::string& ANewParentDir, const std::string& ANewName);

    // Project and configuration variables.
    std::string GetProjectVariableValue(const std::string& AVariableName);
    void SetProjectVariableValue(const std::string& AVariableName, const std::string& AVariableValue);
    std::string GetEffectiveVariableValueInConfig(const std::string& AConfigFile, const std::string& AVariableName);
    std::string GetVariableValueInConfig_NO_INCLUDE(const std::string& AConfigFile, const std::string& AVariableName);
    // Each set writes the file only when its text changes; a value the file cannot hold
    // raises and leaves the file as it was.
    void SetVariableValueInConfig(const std::string& AConfigFile, const std::string& AVariableName,
                                  const std::string& AVariableValue);
    // Several values of one configuration file, applied in order and written once at the
    // end (only when the text changed). When one value is refused nothing is written.
    using TVariableAssignments = std::vector<std::pair<std::string, std::string>>;
    void SetVariableValuesInConfig(const std::string& AConfigFile, const TVariableAssignments& AAssignments);

    // One command's changes: while a batch lives, every configuration and project value
    // set through the engine goes into it instead of onto the disk, and every value read
    // sees those pending changes. Commit writes each changed file once (see
    // TFileChangeSet); a batch that ends without Commit writes nothing. Batches do not
    // nest: an inner batch joins the outer one and leaves the writing to it.
    class TChangeBatch {
    public:
        explicit TChangeBatch(TEngine& AEngine);
        ~TChangeBatch();
        TChangeBatch(const TChangeBatch&) = delete;
        TChangeBatch& operator=(const TChangeBatch&) = delete;
        void Commit();

    private:
        TEngine& FEngine;
        std::unique_ptr<TFileChangeSet> FChanges; // null when joined to an outer batch
    };
    std::string GetActiveConfig();
    void SetActiveConfig(const std::string& AValue);
    const std::string& GetParentConfig() const { return FParentConfig; }
    std::string GetEffectiveVariableValueInActiveConfig(const std::string& AVariableName);
    // Effective value of a variable in a configuration and the file name that supplies it
    // (empty when none does).
    void GetEffectiveVariableValueInConfigEx(const std::string& AConfigFile, const std::string& AVariableName,
                                             std::string& AFoundValue, std::string& AFoundInScript);
    void GetEffectiveVariableValueInActiveConfigEx(const std::string& AVariableName, std::string& AFoundValue,
                                                   std::string& AFoundInScript);
    std::string GetConfigNameOfEffectiveValueForVariable(const std::string& AVariableName);
    void GetConfigVariableInheritedValueAndConfig(const std::string& AVariableName, std::string& AInheritedValue,
                                                  std::string& AInheritedValueConfig);
    std::string ConfigVariableInheritedValue(const std::string& AVariableName);
    bool ConfigVariableHasInheritedValue(const std::string& AVariableName);
    void SetVariableValueInActiveConfig(const std::string& AVariableName, const std::string& AVariableValue);
    void GetConfigFileList(TStringLines& AList);
    // The configuration's name preceded by its ancestors' names, topmost first, joined by
    // backslashes. A cycle, a parent assigned outside the file, or a missing parent raises,
    // naming the configuration and the file that refers to the missing one.
    std::string GetConfigRootPath(const std::string& AConfig);
    // Every configuration of the project folder with its root path. A configuration whose
    // parent chain is broken does not stop the others: it gets its own name as root path
    // and the reason in Problem.
    struct TConfigRootPath {
        std::string Config;
        std::string RootPath;
        std::string Problem; // empty for a good configuration
    };
    std::vector<TConfigRootPath> GetConfigRootPaths();

    // Build orchestration. The two rebuilds return whether the build script ran to its end
    // without an error (every target's file appeared); a failed build leaves the previous
    // files in place and returns false. RebuildEXE then loads the audio library again, which
    // may raise; LastBuildSucceeded still tells how the build itself went.
    bool RebuildDLLs();
    bool RebuildEXE();
    bool LastBuildSucceeded() const { return FLastBuildSucceeded; }
    // True when the final executable existed and its run script ran to its end.
    bool RunEXE();
    bool MinifyShader(const std::string& ASourceShader, const std::string& ADestinationShader,
                      const std::string& ASourceShaderConfig);
    // Minifies the shader the active configuration inherits into "<name>_minified.h",
    // switches the active configuration to it and carries the renamed uniforms over.
    // AConfirmOverwrite(minified name, parent shader) decides whether an existing minified
    // file may be replaced. False when there was nothing to minify, the user declined, or
    // the minify script failed.
    using TConfirmOverwriteEvent =
        std::function<bool(const std::string& AMinifiedShader, const std::string& AParentShader)>;
    bool MinifyShaderFromParent(const TConfirmOverwriteEvent& AConfirmOverwrite);

    // The release archive. The executable is the project folder plus the active
    // configuration's OUTPUT_EXE_NAME; the proposed archive is "<its file name>.zip" in the
    // project folder. MakeReleaseZip packs the executable (keeping its executable bit), the
    // info text (PROJECT_INFO_FILE, named ".nfo" inside) and the last screenshot
    // (PROJECT_SCREENSHOT), writes the archive atomically, logs every member, each piece
    // left out and the size, and returns the size. A missing executable raises an error and
    // writes nothing.
    std::string GetReleaseExecutableFileName();
    bool ReleaseExecutableExists();
    std::string GetReleaseZipFileName();
    // The packer's size report beside the release (<OUTPUT_EXE_NAME>.report.html), and the
    // summary it holds (empty when there is no report or it has none).
    std::string GetSizeReportFileName();
    bool SizeReportExists();
    std::string ReadSizeReportSummary();
    uint64_t MakeReleaseZip(const std::string& AZipFileName);

    // The video export. RenderWholeSong loads the audio library and waits until the song is
    // rendered into the audio buffer; false when the library cannot be loaded or the preview
    // host failed on the way (the log says why), raises when it takes over ten minutes. PrepareVideoExportSource does that and names what the export loads: the
    // frame renderer beside the program, the project's visuals library and the active
    // configuration's shader, with a copy of the song. GetConfiguredResolution gives
    // RESOLUTION_X and RESOLUTION_Y, 0 where one is not a positive number.
    bool RenderWholeSong();
    TVideoExportSource PrepareVideoExportSource();
    void GetConfiguredResolution(int32_t& AWidth, int32_t& AHeight);
    std::string GetBuildVariableScriptRows();
    void SetupScriptObject(TScriptRunner& AScript);

    // Shader file bookkeeping.
    void RefreshShaderFileName();
    void RemapUniformsFromMinifiedShader(const std::string& ASourceShaderConfig);

    // Shader reload and compiler-log mapping: HighlightShaderErrors raises OnShaderErrors
    // with the messages of the compiler log AErrors (ShaderMessagesFromCompilerLog).
    bool CheckShaderChanged();
    void HighlightShaderErrors(const std::string& AFileName, const std::string& AErrors);

    // The song as the audio library reports it. Available is false when there is no library
    // to ask (its file is missing and auto-rebuild is off, or the rebuild made none) or
    // when it reports a length or sample rate of 0. A library file that does not load
    // raises. Every read of the song values goes through here.
    struct TSongValues {
        bool Available = false;
        uint32_t LengthSamples = 0;
        uint32_t SampleRate = 0;
        float BPM = 0;
    };
    TSongValues GetSongValues();

    // The music refresh: reads the song values, derives the time divider from the active
    // configuration's TIME_BASE ("beats", "bars", "seconds"; "custom" takes the effective
    // TIME_DIVIDER), writes TIME_DIVIDER and TIME_DIVIDER_INT into the configuration that
    // holds the effective TIME_BASE and PROD_END_TIME, AUDIO_DELAY,
    // AUDIO_BUFFER_ALLOCATED_LENGTH and AUDIO_SAMPLING_RATE into the one that holds the
    // effective MUSIC_4KLANG_INC_FILE (each file once, only when its text changes), and
    // takes over the divider and the loop settings. Without song values it writes nothing
    // and says why in NotDerivedReason. MUSIC_BEATS_PER_BAR, LOOP_START, LOOP_END or a
    // custom TIME_DIVIDER that is not a number raises before anything is written.
    struct TMusicValues {
        TSongValues Song;
        std::string NotDerivedReason; // empty when the song values were there
        std::string TimeBase;
        std::string TimeDivider;      // as written into TIME_DIVIDER; empty when no rule gives one
    };
    TMusicValues RefreshMusicValues();

    // Rebuilds the testing libraries and brings the preview back as it was: the music values
    // are refreshed (AAfterRefresh, when given, sees them), then, when a run thread was
    // alive, playback restarts at the old position and is paused again at it if it was
    // paused. A failed build has put the previous libraries back; the preview goes on with
    // those and the result is false.
    using TMusicValuesEvent = std::function<void(const TMusicValues& AValues)>;
    bool RebuildDLLsAndResume(const TMusicValuesEvent& AAfterRefresh = nullptr);

    // The audio library and the audio buffer.
    bool CheckAudioDLLLoaded();
    bool CheckAudioReady();
    bool GetAudioReady() { return CheckAudioReady(); }
    uint32_t GetAllocatedAudioLengthInMonoSamples();
    void FreeAudioBuffer();
    void RefreshAudioThings();
    float GetMusicBPM();
    uint32_t GetMusicLengthSamples();
    uint32_t GetMusicSampleRate();
    // A run thread exists, the library is loaded and its renderer has ended.
    bool GetAudioRenderingIsFinished();
    // The loaded library's renderer has ended (whether or not a run thread exists). A
    // preview host that has crashed meanwhile is reported and forgotten here.
    bool GetAudioRendererHasEnded();
    // False (after logging the crash text and forgetting it) when the preview host, which
    // runs the testing libraries, has crashed or ended; true while it works or none runs.
    bool CheckPreviewHostAlive();
    bool GetPreviewHostRunning() const;
    // Loads the audio library, sizes the buffer and lets the library render into it in the
    // background (the first steps of Play). False when the library could not be had.
    bool StartAudioRendering();
    const uint8_t* GetAudioBuffer() const;
    int32_t GetAudioBufferLengthSamples() const { return FAudioBufferLengthSamples; }

    // Playback. Positions count audio frames from the start of the audio buffer.
    // True when playback started and its first frame was drawn (warnings allowed).
    bool Play(int32_t AStartTime);
    void Stop();
    void StopAndTerminateRunThread();
    void StopAndUnloadDLLs();
    void SetAudioPosition(int32_t APosition);
    int32_t GetCurrentAudioPosition() const;
    bool GetRunThreadIsRunning() const { return FRunThreadStarted; }
    float GetAverageFrameTimeMs() const;

    int32_t ConvertMusicalTimeToAudioPosition(float AMusicalTime) const;
    float ConvertAudioPositionToMusicalTime(int32_t AAudioPosition) const;
    float GetLoopStartMusicalTime() const { return FLoopStartMusicalTime; }
    float GetLoopEndMusicalTime() const { return FLoopEndMusicalTime; }
    int32_t GetLoopStartAudioPosition() const { return FLoopStartAudioPosition; }
    int32_t GetLoopEndAudioPosition() const { return FLoopEndAudioPosition; }
    bool GetLoopEnabled() const { return FLoopEnabled; }
    void SetLoopStartMusicalTime(float AValue);
    void SetLoopEndMusicalTime(float AValue);
    void SetLoopEnabled(bool AValue);

    // Preview queries; each needs a run thread. Pictures come back through shared memory;
    // the text and the bitmap-info block are copies that stay valid until the next call.
    bool DrawOneFrameToBitmap(TCoreImage& ABitmap);
    bool DrawTextsBitmapToPaintBox(TCoreImage& ATarget);
    std::string GetGLInfo();
    const void* GetTextPtr();
    const void* GetTextsBitmapInfo();

    // Logs a failed command; a crashed or jammed preview host is forgotten (the next Play
    // starts a new one).
    bool CheckThreadCommand(TThreadCommadQueueResult AThreadCommandQueueResult);
    // The time limit of every request to the preview host (COMMAND_QUEUE_TIMEOUT_MILLISECONDS;
    // tests shorten it). Applies to hosts started afterwards.
    void SetCommandTimeoutMilliseconds(uint32_t AValue) { FCommandTimeoutMilliseconds = AValue; }

private:
    // Points the configuration object at the pending changes of a batch, if any.
    void JoinChangeBatch(TConfig& AConfig) const;
    // Raises, naming the project file, when no configuration file is named.
    void CheckConfigNamed(const std::string& AConfigFile) const;
    void RaiseBuildEvent(const TBuildEvent& AEvent, const std::string& ADescription);
    void RaisePlaybackStateChanged(const std::string& ADescription);
    // Starts a preview host unless one works; raises when the program cannot be started.
    void CheckPreviewHost();
    void ForgetPreviewHost();
    TThreadCommadQueueResult SendRequest(const TPreviewHostMessage& ARequest, TPreviewHostMessage& AReply,
                                         Platform::TSystemHandle AHandle = -1,
                                         Platform::TSystemHandle* AReplyHandle = nullptr);
    // A run-thread command; the result is the run thread's (tcqOK: AReply holds its result).
    TThreadCommadQueueResult SendCommand(TPreviewHostCommand ACommand, TPreviewHostMessage& AReply,
                                         int64_t AValue = 0, int64_t AValue2 = 0, const std::string& AText = {},
                                         Platform::TSystemHandle* AReplyHandle = nullptr);
    TThreadCommadQueueResult SendCommand(TPreviewHostCommand ACommand, int64_t AValue = 0);
    bool CopyPicture(TPreviewHostCommand ACommand, TCoreImage& AImage);
    void EndRunThread();
    bool RunTemporaryBuildScript(const std::string& ADescription, const std::string& AScriptFileName,
                                 const std::string& AScriptText);

    TAddProcessOutputLineEvent FOnAddProcessOutputLine;
    TFileChangeSet* FChangeBatch = nullptr;
    TShaderErrorsEvent FOnShaderErrors;
    bool FLastBuildSucceeded = false;
    std::string FProjectDirectory;
    std::string FProjectFile;
    std::string FActiveConfig;
    std::string FParentConfig;
    std::string FProgramPath;
    float FTimeDivider = 0;
    uintptr_t FVisualsWindowHandle = 0;
    float FLoopStartMusicalTime = 0;
    float FLoopEndMusicalTime = 0;
    int32_t FLoopStartAudioPosition = 0;
    int32_t FLoopEndAudioPosition = 0;
    bool FLoopEnabled = false;
    // The preview host runs the testing libraries and the run thread in a process of its
    // own; the engine forgets a host that crashed or jammed.
    std::unique_ptr<TPreviewHost> FPreviewHost;
    bool FRunThreadStarted = false;
    std::string FPreviewHostCrashInfo; // of the last failed request
    int32_t FLastKnownTime = -1;       // the time of a forgotten host's run thread
    bool FRunning = false;
    std::shared_ptr<TSharedAudioBuffer> FAudioBuffer;
    int32_t FAudioBufferLengthSamples = 0;
    int32_t FAudioBufferAllocatedLengthBytes = 0;
    // The audio library as the host loaded it, and the song values it read from it.
    std::string FAudioLibraryPath;
    bool FAudioLoaded = false;
    float FMusicBPM = 0;
    uint32_t FMusicLengthSamples = 0;
    uint32_t FMusicSampleRate = 0;
    std::string FTextCopy;
    std::string FTextsBitmapInfoCopy;
    int32_t FAudioDelayLength = 0;
    bool FKeepAudio = false;
    std::string FShaderSourceFileName;
    Platform::TFileStamp FShaderSourceFileAge;
    std::string FLastLoadedShaderSourceFileName;
    uint32_t FCommandTimeoutMilliseconds = COMMAND_QUEUE_TIMEOUT_MILLISECONDS;
};
