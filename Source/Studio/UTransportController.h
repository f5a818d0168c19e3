#pragma once

#include "Model/UWaveformZoomDisplay.h"

#include <QObject>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QTimer;
class QWidget;
class TActionButton;
class TEngine;
class TPaintBox;

// What the transport takes from its window: the window itself (the transport's shortcuts
// work wherever its focus is), the actions (the window owns them: other windows show them
// too), the configuration-bound music controls the rulers read, and three services.
struct TTransportControls {
    QWidget* Window = nullptr;
    QAction* PlayAction = nullptr;
    QAction* PauseAction = nullptr;
    QAction* StopAction = nullptr;
    QAction* SeekBackwardAction = nullptr;
    QAction* SeekForwardAction = nullptr;
    QAction* SeekBiggerJumpBackwardAction = nullptr;
    QAction* SeekBiggerJumpForwardAction = nullptr;
    QAction* GoToStartAction = nullptr;
    QAction* GoToEndAction = nullptr;
    QAction* GoToLoopStartAction = nullptr;
    QAction* GoToLoopEndAction = nullptr;
    QAction* SaveAudioToFileAction = nullptr;
    QComboBox* TimeBaseComboBox = nullptr;
    QLineEdit* MusicBeatsPerBarEdit = nullptr;
    // The window's save dialog for WAV files (it may be made when first asked for).
    std::function<QFileDialog*()> GetSaveAudioDialog;
    // Shows the preview window when it is hidden and gives the native window the preview
    // draws into; 0 (or no function) lets the visuals library open a window of its own.
    std::function<uintptr_t()> ShowPreviewWindow;
    // Shows the average frame time in the preview window; may be left empty.
    std::function<void(float)> DisplayAverageFrameTime;
};

// Play, pause, stop and seek; the waveform strip with its rulers; the time display; saving
// the rendered audio. Every operation is a call to the engine's playback interface, and the
// displays follow the engine's position on the 100 ms update timer.
//
// The transport builds its own widgets as children of AParent (the window's "Testing"
// group), each named as in the window's design: the waveform panel MusicWaveDisplayPanel
// with TopRulerPaintBox, MusicWaveDisplayPaintBox and BottomRulerPaintBox (and the hidden
// Button2), the buttons GoToStartBitBtn, RewindBitBtn, PlayPauseBitBtn, StopBitBtn,
// ForwardBitBtn4, GoToEndBitBtn, GoToLoopStartBitBtn and GoToLoopEndBitBtn, the time
// display TimeDisplayPanel with TimeDisplayLabel, and the WaveformUpdateTimer. The window
// places them in its layout.
class TTransportController : public QObject {
    Q_OBJECT
public:
    // Neither the engine nor the controls are owned; they outlive the controller. The
    // widgets belong to AParent; the owner deletes the controller before AParent.
    TTransportController(TEngine& AEngine, const TTransportControls& AControls, QWidget* AParent);
    ~TTransportController() override;

    QFrame* MusicWaveDisplayPanel() const { return FMusicWaveDisplayPanel; }
    TPaintBox* MusicWaveDisplayPaintBox() const { return FMusicWaveDisplayPaintBox; }
    // The transport buttons, left to right.
    const std::vector<TActionButton*>& TransportButtons() const { return FTransportButtons; }
    TActionButton* PlayPauseBitBtn() const { return FPlayPauseBitBtn; }
    QFrame* TimeDisplayPanel() const { return FTimeDisplayPanel; }
    QLabel* TimeDisplayLabel() const { return FTimeDisplayLabel; }
    QTimer* WaveformUpdateTimer() const { return FWaveformUpdateTimer; }

    TWaveformZoomDisplay& WaveformZoomDisplay() { return FWaveformZoomDisplay; }

    void PlayActionExecute();
    void PauseActionExecute();
    void StopActionExecute();
    void SeekBackwardActionExecute() { Seek(false); }
    void SeekForwardActionExecute() { Seek(true); }
    void SeekBiggerJumpBackwardActionExecute() { SeekBiggerJump(false); }
    void SeekBiggerJumpForwardActionExecute() { SeekBiggerJump(true); }
    void GoToStartActionExecute();
    void GoToEndActionExecute();
    void GoToLoopStartActionExecute();
    void GoToLoopEndActionExecute();
    void SaveAudioToFileActionExecute();
    // Writes the rendered audio (the whole buffer) as a WAV file.
    void SaveAudioToFile(const std::string& AFileName);

    // Binds the Play/Pause button and F9 to the action that F9 will perform next.
    void RefreshPlayPauseButton();
    // Follows the engine's playback position in the waveform and the time display.
    void UpdatePositionDisplays(bool AImmediate);
    void RefreshTimeDisplay(int32_t ACurrentPosition);
    // Reads the audio buffer, rulers and loop from the engine into the waveform display.
    void RefreshWaveformDisplayParameters();
    // Rereads the waveform parameters and repaints the whole waveform panel (after the music
    // values or the loop changed).
    void RefreshWaveformPanel();

    // Around a rebuild of the testing libraries: the strip lets go of the audio buffer before
    // it, and starts afresh after it (the music values refreshed).
    void DetachAudioBuffer();
    void ResetWaveform();

    // The WAV save dialog, titled and filtered; none when the window has none.
    QFileDialog* PrepareSaveAudioDialog();
    // Asks for the WAV file name; empty when cancelled. Tests replace it.
    std::function<QString()> AskAudioFileName;
    // The rectangle of the last waveform paint, for tests and measurements.
    QRect GetLastWaveformPaintRect() const { return FLastWaveformPaintRect; }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void CreateWidgets(QWidget* AParent);
    void ConnectActions();
    void Seek(bool AForward);
    void SeekBiggerJump(bool AForward);
    void JumpTo(int32_t APosition);
    void WaveformMouse(int32_t AX, int32_t AY);
    void SaveAudioToFileActionUpdate();
    // Hands the display the engine's current buffer when it changed behind its back, so a
    // paint never reads a buffer the engine has freed.
    void SyncAudioBuffer();
    void PaintBox(QWidget* ABox, const QRect& ARect);
    void Guarded(const std::function<void()>& AHandler);

    TEngine& FEngine;
    TTransportControls FControls;
    QFrame* FMusicWaveDisplayPanel = nullptr;
    TPaintBox* FTopRulerPaintBox = nullptr;
    TPaintBox* FMusicWaveDisplayPaintBox = nullptr;
    TPaintBox* FBottomRulerPaintBox = nullptr;
    std::vector<TActionButton*> FTransportButtons;
    TActionButton* FPlayPauseBitBtn = nullptr;
    QFrame* FTimeDisplayPanel = nullptr;
    QLabel* FTimeDisplayLabel = nullptr;
    QTimer* FWaveformUpdateTimer = nullptr;
    TWaveformZoomDisplay FWaveformZoomDisplay;
    QRect FLastWaveformPaintRect;
};
