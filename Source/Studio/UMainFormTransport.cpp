// The main window's "Testing" group: the transport controller over the group's controls,
// and the window's events that it follows.
#include "UMainForm.h"
#include "Platform/UWindowSystemSync.h"
#include "UStudioControls.h"
#include "UTransportController.h"
#include "UVisualsForm.h"

#include <QGroupBox>

// Collects the window's actions, widgets and three callbacks into one struct and hands it to the
// controller. The pointers are copied here, so the controls must exist before this call, and
// ConnectTransport may only follow it.
void TMainForm::CreateTransport()
{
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
    // The dialog pointer is read when the controller asks for it, after CreateFileDialogs has run,
    // not while the struct is being filled.
    controls.GetSaveAudioDialog = [this] {
        CreateFileDialogs();
        return SaveAudioDialog;
    };
    controls.ShowPreviewWindow = [this]() -> uintptr_t {
        // The window is shown before its handle is taken, so that the caller gets the handle of a
        // window on screen.
        if (!FVisualsForm->isVisible())
            FVisualsForm->show();
        const uintptr_t handle = FVisualsForm->PreviewWindowHandle();
        // The preview host draws into the window through a connection of its own.
        SyncWindowSystem();
        return handle;
    };
    controls.DisplayAverageFrameTime = [this](float AValue) { FVisualsForm->DisplayAverageFrameTime(AValue); };
    FTransport = std::make_unique<TTransportController>(Engine(), controls, TestingGroupBox);
}

// Needs the controller from CreateTransport, as the lambdas keep its raw pointer. The controller
// is also the context object of each connection: Qt drops them when it is destroyed, so the
// pointer is not used after that.
void TMainForm::ConnectTransport()
{
    TTransportController* transport = FTransport.get();
    const auto refreshButton = [this, transport] { Guarded([transport] { transport->RefreshPlayPauseButton(); }); };
    connect(this, &TMainForm::PlaybackStateChanged, transport, refreshButton);
    connect(this, &TMainForm::BuildStarted, transport, refreshButton);
    connect(this, &TMainForm::BuildEnded, transport, refreshButton);
    // The music refresh and the loop edits change what the strip and its rulers show.
    connect(this, &TMainForm::WaveformParametersChanged, transport,
        [this, transport] { Guarded([transport] { transport->RefreshWaveformPanel(); }); });
    // The two rebuild signals work as a pair: the controller lets go of the audio buffer before
    // the rebuild and sets up its waveform again afterwards.
    connect(this, &TMainForm::TestingLibrariesRebuildStarting, transport,
        [this, transport] { Guarded([transport] { transport->DetachAudioBuffer(); }); });
    connect(this, &TMainForm::TestingLibrariesRebuilt, transport,
        [this, transport] { Guarded([transport] { transport->ResetWaveform(); }); });
}
