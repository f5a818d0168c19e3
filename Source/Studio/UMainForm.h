#pragma once

#include "Common/UTextFiles.h"
#include "Engine/UEngine.h"
#include "UFormWithControlsRepresentingVariables.h"
#include "UPaintWhileBusy.h"

#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;
class TActionButton;
class QToolButton;
class TDropDownComboBox;
class TEditTextForm;
class TTimingsAndTextsEditorForm;
class TShaderEditorForm;
class TEngine;
class TProcessOutputMemo;
class TProcessOutputPanel;
class TVisualsForm;
class TFileNameEdit;
class TTransportController;
struct TRecoveryOffer;

// The studio's main window and the owner of the one engine. It shows the open project and
// its active configuration, the music and shader settings, the transport and waveform, the
// build and release commands, and the build log. Every control, action and timer carries its
// field name as objectName.
//
// Other windows plug in through the signals below and the public controls; the window
// itself never needs to know them.
class TMainForm : public TFormWithControlsRepresentingVariables {
    Q_OBJECT
public:
    // AProgramPath: the folder of the running program (templates and tools lie beside it).
    // AArguments: the command-line parameters without the program name; the first one may
    // name the project file to open at start-up.
    TMainForm(const std::string& AProgramPath, const QStringList& AArguments, QWidget* AParent = nullptr);
    ~TMainForm() override;

    TEngine& Engine() { return *FEngineInstance; }
    const std::string& GetProgramPath() const { return FProgramPath; }
    bool GetAutoRebuildNeeded() const { return FAutoRebuildNeeded; }
    // True once start-up ran (project opened or created, window refreshed): right after the
    // window's first paint, so that the window shows before the project loads or builds.
    bool GetStarted() const { return FStarted; }

    std::string GetConfigVariableNameForControl(QWidget* AControl) override;
    std::string GetProjectVariableNameForControl(QWidget* AControl) override;
    void SetAutoRebuildNeeded(bool AValue) override;
    void RefreshAllAttributes(QObject* ASender) override;

    // Lets the engine refresh the music values (song values, time divider, derived
    // configuration values) and shows them.
    void RefreshMusicValues(QObject* ASender);
    void RefreshConfigComboBox();
    // Appends a line to the log (the engine's log event).
    void AddProcessOutputLine(const std::string& ALine, int32_t AIndentDepth);
    // The preview window (sized by the full refresh, its frame saved by the screenshot
    // command) and the info-text editor; both top-level windows owned by this one.
    TVisualsForm* VisualsForm() const { return FVisualsForm; }
    TEditTextForm* EditTextForm() const { return FEditTextForm; }
    // The timings and texts editor ("Timings and texts..."), a top-level window owned by this one.
    TTimingsAndTextsEditorForm* TimingsAndTextsEditorForm() const { return FTimingsAndTextsEditorForm; }
    // The built-in shader editor ("Edit..." in the Shader/Visuals group).
    TShaderEditorForm* ShaderEditorForm() const { return FShaderEditorForm; }
    // The "Testing" group's transport, waveform and time display (UMainFormTransport.cpp).
    TTransportController& Transport() { return *FTransport; }
    // Opens a file or folder with the desktop's default application.
    static void ShellExecFile(const QString& ADirectory, const QString& AFileName);

signals:
    // The end of every full refresh.
    void FullRefreshDone();
    // Builds (and the shader minification) start and end; the window is dark green between.
    void BuildStarted(const QString& ADescription);
    void BuildEnded();
    // The project was saved under a new folder; windows showing its files follow it.
    void ProjectDirectoryMoved(const QString& AOldDirectory, const QString& ANewDirectory);
    // The engine compiled the shader: its messages as entries "line=text"; an empty list clears the marks.
    void ShaderErrors(const QString& AFileName, const QStringList& AErrors);
    void PlaybackStateChanged(const QString& ADescription);
    // The shader polling found a changed shader file (the engine reloaded it).
    void ShaderChanged();
    // The loop start or end was edited, or the music refresh ran: the waveform parameters
    // should be read again and the waveform repainted.
    void WaveformParametersChanged();
    // Rebuilding the testing libraries starts (the audio buffer goes away) and has ended
    // (the music values were read again).
    void TestingLibrariesRebuildStarting();
    void TestingLibrariesRebuilt();

public:
    // Project group ("Project").
    QGroupBox* ProjectGroupBox;
    QLabel* ProjectFileLabel;
    QLineEdit* ProjectFileNameEdit;
    QLabel* ProjectFolderLabel;
    QLineEdit* ProjectFolderEdit;
    TActionButton* OpenProjectFolderInExplorerButton;
    QLabel* ConfigComboBoxLabel;
    TDropDownComboBox* ConfigComboBox;
    QLabel* ParentConfigLabel;
    TActionButton* CreateNewConfigButton;
    TActionButton* EditTimingsAndTextsButton;
    TActionButton* NewProjectButton;
    TActionButton* SaveProjectAsButton;
    TActionButton* OpenProjectButton;
    TActionButton* OptionsButton;

    // Music/Time group ("Music/Time").
    QGroupBox* MusicGroupBox;
    QLabel* MusicHelpLabel;
    QLabel* MusicValuesLabel1;
    QLabel* SongInfoLabel;
    QLineEdit* MusicBPMEdit;
    QLineEdit* MusicSampleRateEdit;
    QLineEdit* MusicLengthSamplesEdit;
    QLineEdit* MusicLengthMinutesSecndsEdit;
    QLineEdit* AudioOffsetEdit;
    QLineEdit* MusicBeatsPerBarEdit;
    TDropDownComboBox* TimeBaseComboBox;
    QLineEdit* TimeDividerEdit;
    QLabel* MusicSourceFileNameLabel;
    TFileNameEdit* MusicSourceFileNameEdit;
    TActionButton* OpenMusicSourceButton;
    TActionButton* EditMusicSourceButton;

    // Shader/Visuals group ("Shader/Visuals").
    QGroupBox* ShaderGroupBox;
    TFileNameEdit* ShaderFileNameEdit;
    TActionButton* OpenShaderButton;
    TActionButton* EditShaderButton;
    TActionButton* MinifyShaderFromParentButton;
    QLabel* ResolutionLabel;
    QLineEdit* ResolutionXEdit;
    QLabel* ResLabel;
    QLineEdit* ResolutionYEdit;
    QCheckBox* UseTextsCheckBox;
    QCheckBox* UseTextsUniformCheckBox;
    QLineEdit* TextsSamplerUniformNameEdit;
    QCheckBox* UseResolutionUniformCheckBox;
    QLineEdit* ResolutionUniformNameEdit;
    QCheckBox* UseTimeUniformCheckBox;
    QLineEdit* TimeUniformNameEdit;
    QCheckBox* UseTimeDividerInX86CodeCheckBox;
    QCheckBox* MipMapCheckBox;
    QCheckBox* FrameToTextureCheckBox;
    QCheckBox* TwoPassRenderCheckBox;
    QCheckBox* NegateTimeOnSecondPassCheckBox;

    // Testing group ("Testing"): the transport (Transport(): its buttons, time display and
    // waveform) and the loop controls.
    QGroupBox* TestingGroupBox;
    QCheckBox* LoopCheckBox;
    QLineEdit* LoopStartEdit;
    QLineEdit* LoopEndEdit;
    TActionButton* SaveAudioToFileButton;

    // Build group ("Build stuff").
    QGroupBox* BuildGroupBox;
    TActionButton* RebuildTestingDLLsButton;
    QCheckBox* AutoRebuildDLLCheckBox;
    QCheckBox* KeepAudioCheckBox;
    QLabel* LinkerLabel;
    TDropDownComboBox* LinkerComboBox;
    QLabel* CrinklerOrderTriesLabel;
    QLineEdit* CrinklerOrderTriesEdit;
    QLabel* EXENameLabel;
    QLineEdit* EXENameEdit;
    TActionButton* BuildExeButton;
    TActionButton* RunEXEButton;

    // Release group ("Package/Release").
    QGroupBox* ReleaseGroupBox;
    TActionButton* ScreenshotButton;
    TActionButton* EditNFOButton;
    TActionButton* SizeReportButton;
    TActionButton* Button1;
    TActionButton* ExportVideoButton;

    // Log.
    TProcessOutputPanel* ProcessOutputPanel;
    TProcessOutputMemo* ProcessOutputMemo;
    QToolButton* ClearProcessOutputMemoButton;
    QCheckBox* ErrorsOnlyCheckBox;

    // Actions (ActionList1).
    QObject* ActionList1;
    QAction* DummyAction1;
    QAction* OpenProjectFolderInExplorerAction;
    QAction* CopyToNewConfigAction;
    QAction* OpenShaderAction;
    QAction* OpenMusicSourceAction;
    QAction* NewProjectAction;
    QAction* SaveProjectAsAction;
    QAction* OptionsAction;
    QAction* BuildEXEAction;
    QAction* RebuildTestingDLLsAction;
    QAction* RunEXEAction;
    QAction* EditMusicSourceAction;
    QAction* EditShaderAction;
    QAction* MinifyShaderFromParentAction;
    QAction* OpenProjectAction;
    QAction* PlayAction;
    QAction* StopAction;
    QAction* GoToStartAction;
    QAction* GoToEndAction;
    QAction* PauseAction;
    QAction* SeekBackwardAction;
    QAction* SeekForwardAction;
    QAction* GoToLoopStartAction;
    QAction* GoToLoopEndAction;
    QAction* SaveAudioToFileAction;
    QAction* ScreenshotAction;
    QAction* EditNFOAction;
    QAction* ZipAction;
    QAction* ExportVideoAction;
    QAction* SizeReportAction;
    QAction* SeekBiggerJumpBackwardAction;
    QAction* SeekBiggerJumpForwardAction;
    QAction* EditTextsAction;
    QAction* ClearProcessOutputMemoAction;

    // Timers (the waveform's is the transport's).
    QTimer* CheckShaderChangedTimer;
    QTimer* AutoRebuildTimer;
    QTimer* ActionListUpdateTimer;

    // File dialogs, made when first needed (they are slow to make and start-up should not
    // wait for them).
    void CreateFileDialogs();
    QFileDialog* OpenDialog1 = nullptr;
    QFileDialog* SaveDialog1 = nullptr;
    QFileDialog* SaveScreenshotDialog = nullptr;
    QFileDialog* SaveAudioDialog = nullptr;
    QFileDialog* SaveZipDialog = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;

private:
    // The transport over the "Testing" group (UMainFormTransport.cpp): made while the group is
    // laid out, connected to the window's events afterwards.
    void CreateTransport();
    void ConnectTransport();
    // Layout (UMainFormLayout.cpp).
    void CreateActions();
    void CreateControls();
    void CreateDialogsAndTimers();
    QAction* NewAction(const char* AName, const QString& ACategory, const QString& ACaption,
                       const QString& AHint = QString(), const QKeySequence& AShortcut = QKeySequence());
    TActionButton* NewActionButton(const char* AName, QAction* AAction, QWidget* AParent);

    // Wiring of handlers to controls, actions and timers.
    void ConnectHandlers();
    void ConnectEngineEvents();
    // Runs a handler through the error guard.
    void Guarded(const std::function<void()>& AHandler);

    // Start-up and refresh.
    void RunStartUp();
    void FormShow();
    void CheckTools();
    // Asks about every recovery copy of unsaved editor text that an ended studio left for a
    // file of the open project (UMainFormRecovery.cpp).
    void OfferRecoveryCopies();
    // True when the editor holds the recovered text with a recovery copy of its own.
    bool RestoreRecoveryCopy(const TRecoveryOffer& AOffer);
    void ActionList1Update();
    // Shows the engine's music values in the "Music/Time" group.
    void ShowMusicValues(const TEngine::TMusicValues& AValues);

    // Bound control handlers.
    void CheckBoxClicked(QCheckBox* ACheckBox, bool ARebuild);
    // How a bound edit's text is stored: what it becomes, whether the caret is kept, whether
    // the testing libraries must be rebuilt.
    struct TEditBinding {
        QLineEdit* Edit = nullptr;
        std::string (*Sanitize)(const std::string&) = nullptr;
        bool CaretKept = false;
        bool Rebuild = false;
    };
    void EditChanged(const TEditBinding& ABinding);
    void SaveEdit(const TEditBinding& ABinding);
    void ComboBoxPicked(QComboBox* AComboBox, const QString& APicked);
    void RebuildParentValueComboBoxList(QComboBox* AComboBox, const QStringList& AChoices);
    void ConfigComboBoxDropDown();
    void ConfigComboBoxChange(const QString& APicked);
    void AutoRebuildDLLCheckBoxChange();
    void KeepAudioCheckBoxChange();

    // Commands.
    void NewProjectActionExecute();
    void OpenProjectActionExecute();
    void SaveProjectAsActionExecute();
    void RebuildTestingDLLsActionExecute();
    void BuildEXEActionExecute();
    void RunEXEActionExecute();
    void MinifyShaderFromParentActionExecute();
    void OpenShaderActionExecute();
    void ScreenshotActionExecute();
    void EditNFOActionExecute();
    void ZipActionExecute();
    void ExportVideoActionExecute();
    void SizeReportActionExecute();
    void EditTextsActionExecute();
    void EditShaderActionExecute();
    void OpenProjectFolderInExplorerActionExecute();
    void AutoRebuildTimerTimer();
    void CheckShaderChangedTimerTimer();

    // Engine events.
    void EngineBuildStart(const std::string& ADescription);
    void EngineBuildEnd();
    void EngineShaderErrors(const std::string& AFileName, const TShaderMessages& AMessages);
    void EnginePlaybackStateChanged(const std::string& ADescription);

    std::string FProgramPath;
    QStringList FArguments;
    std::unique_ptr<TEngine> FEngineInstance;
    // Declared after the engine: it goes first.
    std::unique_ptr<TTransportController> FTransport;
    TVisualsForm* FVisualsForm = nullptr;
    TEditTextForm* FEditTextForm = nullptr;
    TTimingsAndTextsEditorForm* FTimingsAndTextsEditorForm = nullptr;
    TShaderEditorForm* FShaderEditorForm = nullptr;
    // Lets the window paint while a build blocks the event loop.
    TPaintWhileBusy FPaintPump;
    bool FAutoRebuildNeeded = false;
    bool FStarted = false;
    // Start-up is asked for by the first show and runs after the first paint (or, for a window
    // that is never exposed, after the fallback timer).
    bool FStartUpPending = false;
    bool FStartUpPosted = false;
    QTimer* StartUpFallbackTimer = nullptr;
    // A build or run runs on this thread; timers that would start another one wait.
    bool FBuilding = false;
    bool FScreenshotWasEnabled = false;
    // Edits whose typed text waits to be saved once the key event that changed it is done.
    QList<QLineEdit*> FPendingEdits;
};
