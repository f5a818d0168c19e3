/*
 * Sets up what transport tests run against: a project made by the command-line tool, and a plain
 * window that gives a real transport controller its actions and music controls. A test makes the
 * project first, checks that it has a project file, and then passes that file to the window. A
 * failed tool run is kept as text and not thrown. The window owns the engine, the controls and the
 * controller; it builds the controller after the controls it hands over, and takes it down before
 * the engine unloads its libraries.
 */
#include "Support/UTransportTestWindow.h"

#include "UStudioControls.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>
#include <filesystem>

// The environment variables are set before the tool runs, so they are already in place for both
// runs. Either failure returns early and leaves FProjectFile empty. If only the second run fails,
// FProjectDirectory is already filled, so the project file is the one to test for success.
TTemplateTestProject::TTemplateTestProject()
{
    setenv("INTROFORGER_AUDIO_DEVICE", "none", 1);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    std::filesystem::create_directories(FFolder / "tmp");
    // The folder is created before TMPDIR names it. setenv copies the value, so the temporary path
    // string may end with this statement.
    setenv("TMPDIR", (FFolder / "tmp").c_str(), 1);
    TProgramRun run = RunProgram(ProgramPath("IntroforgerCli"), {"new", FFolder.Path(), "Demo"});
    if (run.ExitCode != 0) {
        FError = "new: " + run.Output;
        return;
    }
    // The trailing slash lets file names be appended directly, as is done for FProjectFile below.
    FProjectDirectory = FFolder / "Demo.introforger/";
    run = RunProgram(ProgramPath("IntroforgerCli"), {"dlls", FProjectDirectory});
    if (run.ExitCode != 0) {
        FError = "dlls: " + run.Output;
        return;
    }
    FProjectFile = FProjectDirectory + "Demo.introforger";
}

TTemplateTestProject::~TTemplateTestProject()
{
    // This body runs before FFolder is destroyed, so TMPDIR stops naming the folder before that
    // member goes.
    unsetenv("TMPDIR");
}

TTransportTestWindow::TTransportTestWindow()
{
    setObjectName("TransportTestWindow");
    // The window is the parent of each action and deletes it. The object name makes the action
    // reachable through findChild.
    auto action = [this](const char* AName, const QString& ACaption) {
        auto* result = new QAction(ACaption, this);
        result->setObjectName(AName);
        return result;
    };
    PlayAction = action("PlayAction", "Play");
    PauseAction = action("PauseAction", "||");
    StopAction = action("StopAction", "Stop");
    SeekBackwardAction = action("SeekBackwardAction", "<<");
    SeekForwardAction = action("SeekForwardAction", ">>");
    SeekBiggerJumpBackwardAction = action("SeekBiggerJumpBackwardAction", "SeekBiggerJumpBackwardAction");
    SeekBiggerJumpForwardAction = action("SeekBiggerJumpForwardAction", "SeekBiggerJumpForwardAction");
    GoToStartAction = action("GoToStartAction", "|<-");
    GoToEndAction = action("GoToEndAction", "->|");
    GoToLoopStartAction = action("GoToLoopStartAction", "<-Loop");
    GoToLoopEndAction = action("GoToLoopEndAction", "Loop->");
    SaveAudioToFileAction = action("SaveAudioToFileAction", "Save audio to WAV file...");

    // The music controls the rulers read are the main window's; here they stand alone.
    LoopStartEdit = new QLineEdit(this);
    LoopStartEdit->setObjectName("LoopStartEdit");
    TimeBaseComboBox = new QComboBox(this);
    TimeBaseComboBox->setObjectName("TimeBaseComboBox");
    TimeBaseComboBox->addItems({"beats", "bars", "seconds", "custom"});
    MusicBeatsPerBarEdit = new QLineEdit("4", this);
    MusicBeatsPerBarEdit->setObjectName("MusicBeatsPerBarEdit");
    SaveAudioDialog = new QFileDialog(this);
    SaveAudioDialog->setObjectName("SaveAudioDialog");

    Engine.SetProgramPath(std::string(INTROFORGER_PROGRAM_DIR) + "/");
    TTransportControls controls;
    controls.Window = this;
    controls.PlayAction = PlayAction;
    controls.PauseAction = PauseAction;
    controls.StopAction = StopAction;
    controls.SeekBackwardAction = SeekBackwardAction;
    controls.SeekForwardAction = SeekForwardAction;
    controls.SeekBiggerJumpBackwardAction = SeekBiggerJumpBackwardAction;
    controls.SeekBiggerJumpForwardAction = SeekBiggerJumpForwardAction;
    controls.GoToStartAction = GoToStartAction;
    controls.GoToEndAction = GoToEndAction;
    controls.GoToLoopStartAction = GoToLoopStartAction;
    controls.GoToLoopEndAction = GoToLoopEndAction;
    controls.SaveAudioToFileAction = SaveAudioToFileAction;
    controls.TimeBaseComboBox = TimeBaseComboBox;
    controls.MusicBeatsPerBarEdit = MusicBeatsPerBarEdit;
    // The function captures the window, so it may be called only while the window lives.
    controls.GetSaveAudioDialog = [this] { return SaveAudioDialog; };
    Transport = std::make_unique<TTransportController>(Engine, controls, this);

    // Borrowed pointers to the controller's widgets, not to be used once Transport has been reset.
    PlayPauseBitBtn = Transport->PlayPauseBitBtn();
    TimeDisplayPanel = Transport->TimeDisplayPanel();
    TimeDisplayLabel = Transport->TimeDisplayLabel();
    MusicWaveDisplayPanel = Transport->MusicWaveDisplayPanel();
    MusicWaveDisplayPaintBox = Transport->MusicWaveDisplayPaintBox();
    WaveformUpdateTimer = Transport->WaveformUpdateTimer();
    MusicWaveDisplayPanel->setFixedSize(800, 140);

    auto* layout = new QVBoxLayout(this);
    // Made without a parent, because addLayout below hands it to the outer layout.
    auto* row = new QHBoxLayout;
    for (TActionButton* button : Transport->TransportButtons())
        row->addWidget(button);
    row->addWidget(LoopStartEdit);
    row->addWidget(TimeBaseComboBox);
    row->addWidget(MusicBeatsPerBarEdit);
    row->addWidget(TimeDisplayPanel);
    layout->addLayout(row);
    layout->addWidget(MusicWaveDisplayPanel);
}

TTransportTestWindow::~TTransportTestWindow()
{
    // Member destruction would remove the controller only after this body, when the libraries are
    // already unloaded, so it is reset by hand first.
    Transport.reset();
    Engine.StopAndUnloadDLLs();
}

// A failed load returns before the timing is touched. With 22050 frames to a beat, the loop from 0
// to 16 spans 16 * 22050 = 352800 frames.
bool TTransportTestWindow::LoadProject(const std::string& AProjectFile)
{
    if (!Engine.LoadProject(AProjectFile))
        return false;
    Engine.SetTimeDivider(22050);
    Engine.SetLoopStartMusicalTime(0);
    Engine.SetLoopEndMusicalTime(16);
    return true;
}
