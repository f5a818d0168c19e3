#pragma once

#include "Model/UWaveformZoomDisplay.h"

#include <QObject>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class QAction;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QTimer;
class QWidget;
class TEngine;

// The controls of the main window's "Testing" group that the transport drives. The window
// creates and lays them out; the controller wires them.
struct TTransportControls {
    // The main window: the transport's shortcuts work wherever its focus is.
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
    // Binds the Play/Pause button to an action (it then shows that action's caption).
    std::function<void(QAction*)> BindPlayPauseButton;
    QWidget* TimeDisplayPanel = nullptr;
    QLabel* TimeDisplayLabel = nullptr;
    QWidget* MusicWaveDisplayPanel = nullptr;
    QWidget* TopRulerPaintBox = nullptr;
    QWidget* MusicWaveDisplayPaintBox = nullptr;
    QWidget* BottomRulerPaintBox = nullptr;
    QTimer* WaveformUpdateTimer = nullptr;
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
class TTransportController : public QObject {
    Q_OBJECT
public:
    // Neither the engine nor the controls are owned; they outlive the controller.
    TTransportController(TEngine& AEngine, const TTransportControls& AControls, QObject* AParent = nullptr);
    ~TTransportController() override;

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
    TWaveformZoomDisplay FWaveformZoomDisplay;
    QRect FLastWaveformPaintRect;
};
