#pragma once

#include "UStudioControls.h"
#include "UTransportController.h"

#include "Engine/UEngine.h"
#include "Support/TestSupport.h"

#include <QWidget>

#include <memory>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// A project made from the "4k_intro" template in a temporary folder, with its testing
// libraries built (IntroforgerCli new and dlls). Audio plays on the clock, not a sound card.
class TTemplateTestProject {
public:
    TTemplateTestProject();
    ~TTemplateTestProject();
    // Empty when the project could not be made; then Error says why.
    const std::string& ProjectFile() const { return FProjectFile; }
    const std::string& ProjectDirectory() const { return FProjectDirectory; }
    const std::string& Error() const { return FError; }
    const TTempFolder& Folder() const { return FFolder; }

private:
    TTempFolder FFolder;
    std::string FProjectDirectory;
    std::string FProjectFile;
    std::string FError;
};

// The "Testing" group on its own: the production transport (its buttons, time display and
// waveform panel) with the actions and music controls a main window would give it, driven
// by a real engine. The preview is the visuals library's own window.
class TTransportTestWindow : public QWidget {
public:
    TTransportTestWindow();
    ~TTransportTestWindow() override;

    // Loads the project and gives the engine the template's timing (a beat of 22050 frames).
    bool LoadProject(const std::string& AProjectFile);

    TEngine Engine;
    QAction* PlayAction;
    QAction* PauseAction;
    QAction* StopAction;
    QAction* SeekBackwardAction;
    QAction* SeekForwardAction;
    QAction* SeekBiggerJumpBackwardAction;
    QAction* SeekBiggerJumpForwardAction;
    QAction* GoToStartAction;
    QAction* GoToEndAction;
    QAction* GoToLoopStartAction;
    QAction* GoToLoopEndAction;
    QAction* SaveAudioToFileAction;
    QLineEdit* LoopStartEdit;
    QComboBox* TimeBaseComboBox;
    QLineEdit* MusicBeatsPerBarEdit;
    QFileDialog* SaveAudioDialog;
    std::unique_ptr<TTransportController> Transport;
    // The transport's own widgets.
    TActionButton* PlayPauseBitBtn;
    QFrame* TimeDisplayPanel;
    QLabel* TimeDisplayLabel;
    QFrame* MusicWaveDisplayPanel;
    TPaintBox* MusicWaveDisplayPaintBox;
    QTimer* WaveformUpdateTimer;
};
