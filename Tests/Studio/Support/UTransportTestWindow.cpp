#include "Support/UTransportTestWindow.h"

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

TTemplateTestProject::TTemplateTestProject()
{
    setenv("INTROFORGER_AUDIO_DEVICE", "none", 1);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    std::filesystem::create_directories(FFolder / "tmp");
    setenv("TMPDIR", (FFolder / "tmp").c_str(), 1);
    TProgramRun run = RunProgram(ProgramPath("IntroforgerCli"), {"new", FFolder.Path(), "Demo"});
    if (run.ExitCode != 0) {
        FError = "new: " + run.Output;
        return;
    }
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
    unsetenv("TMPDIR");
}

TTransportTestWindow::TTransportTestWindow()
{
    setObjectName("TransportTestWindow");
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

    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    PlayPauseBitBtn = new QPushButton(this);
    PlayPauseBitBtn->setObjectName("PlayPauseBitBtn");
    LoopStartEdit = new QLineEdit(this);
    LoopStartEdit->setObjectName("LoopStartEdit");
    TimeBaseComboBox = new QComboBox(this);
    TimeBaseComboBox->setObjectName("TimeBaseComboBox");
    TimeBaseComboBox->addItems({"beats", "bars", "seconds", "custom"});
    MusicBeatsPerBarEdit = new QLineEdit("4", this);
    MusicBeatsPerBarEdit->setObjectName("MusicBeatsPerBarEdit");
    TimeDisplayPanel = new QFrame(this);
    TimeDisplayPanel->setObjectName("TimeDisplayPanel");
    TimeDisplayLabel = new QLabel("(time display)", TimeDisplayPanel);
    TimeDisplayLabel->setObjectName("TimeDisplayLabel");
    (new QVBoxLayout(TimeDisplayPanel))->addWidget(TimeDisplayLabel);
    row->addWidget(PlayPauseBitBtn);
    row->addWidget(LoopStartEdit);
    row->addWidget(TimeBaseComboBox);
    row->addWidget(MusicBeatsPerBarEdit);
    row->addWidget(TimeDisplayPanel);
    layout->addLayout(row);

    MusicWaveDisplayPanel = new QFrame(this);
    MusicWaveDisplayPanel->setObjectName("MusicWaveDisplayPanel");
    MusicWaveDisplayPanel->setFixedSize(800, 140);
    auto* strip = new QVBoxLayout(MusicWaveDisplayPanel);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    TopRulerPaintBox = new QWidget(MusicWaveDisplayPanel);
    TopRulerPaintBox->setObjectName("TopRulerPaintBox");
    TopRulerPaintBox->setFixedHeight(20);
    MusicWaveDisplayPaintBox = new QWidget(MusicWaveDisplayPanel);
    MusicWaveDisplayPaintBox->setObjectName("MusicWaveDisplayPaintBox");
    BottomRulerPaintBox = new QWidget(MusicWaveDisplayPanel);
    BottomRulerPaintBox->setObjectName("BottomRulerPaintBox");
    BottomRulerPaintBox->setFixedHeight(20);
    strip->addWidget(TopRulerPaintBox);
    strip->addWidget(MusicWaveDisplayPaintBox, 1);
    strip->addWidget(BottomRulerPaintBox);
    layout->addWidget(MusicWaveDisplayPanel);

    WaveformUpdateTimer = new QTimer(this);
    WaveformUpdateTimer->setObjectName("WaveformUpdateTimer");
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
    controls.BindPlayPauseButton = [this](QAction* AAction) { PlayPauseBitBtn->setText(AAction->text()); };
    connect(PlayPauseBitBtn, &QPushButton::clicked, this, [this] {
        (PlayAction->isEnabled() ? PlayAction : PauseAction)->trigger();
    });
    controls.TimeDisplayPanel = TimeDisplayPanel;
    controls.TimeDisplayLabel = TimeDisplayLabel;
    controls.MusicWaveDisplayPanel = MusicWaveDisplayPanel;
    controls.TopRulerPaintBox = TopRulerPaintBox;
    controls.MusicWaveDisplayPaintBox = MusicWaveDisplayPaintBox;
    controls.BottomRulerPaintBox = BottomRulerPaintBox;
    controls.WaveformUpdateTimer = WaveformUpdateTimer;
    controls.TimeBaseComboBox = TimeBaseComboBox;
    controls.MusicBeatsPerBarEdit = MusicBeatsPerBarEdit;
    controls.GetSaveAudioDialog = [this] { return SaveAudioDialog; };
    Transport = std::make_unique<TTransportController>(Engine, controls);
}

TTransportTestWindow::~TTransportTestWindow()
{
    Transport.reset();
    Engine.StopAndUnloadDLLs();
}

bool TTransportTestWindow::LoadProject(const std::string& AProjectFile)
{
    if (!Engine.LoadProject(AProjectFile))
        return false;
    Engine.SetTimeDivider(22050);
    Engine.SetLoopStartMusicalTime(0);
    Engine.SetLoopEndMusicalTime(16);
    return true;
}
