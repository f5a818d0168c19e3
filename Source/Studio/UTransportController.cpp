/*
 * Runs the studio's transport strip: play, pause, stop, seeking, the waveform with its two rulers,
 * the time display and saving the audio as WAV. The actions bound in ConnectActions and the mouse
 * on the waveform change the engine's state, and the displays are then read back from the engine,
 * on a timer or straight after a mouse seek. The paint boxes have no drawing code of their own:
 * eventFilter takes their paint events and lets FWaveformZoomDisplay draw them. That display works
 * on a bare pointer into the engine's audio buffer, so SyncAudioBuffer has to run before the
 * waveform is drawn.
 */
#include "UTransportController.h"

#include "Model/UTransport.h"
#include "UGuard.h"
#include "UPainterCanvas.h"
#include "UStudioControls.h"

#include "Engine/UEngine.h"
#include "Runtime/UWAVFile.h"
#include "Runtime/UTestingLibraryFiles.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <filesystem>

namespace {

// Ten refreshes a second while the timer runs.
constexpr int WAVEFORM_UPDATE_INTERVAL_MS = 100;
const char* const SAVE_AUDIO_DIALOG_TITLE = "Save audio to WAV file";

// The rectangle starts at 0, 0 because a painter opened on a widget uses that widget's own
// coordinates, not its place in the window.
TCanvasRect ClientRect(const QWidget* AWidget)
{
    return {0, 0, AWidget->width(), AWidget->height()};
}

} // namespace

// The order matters. CreateWidgets comes first because everything below uses its widgets and the
// timer. RefreshPlayPauseButton must follow ConnectActions, which gives F9 to both Play and Pause;
// the refresh then takes it away from the one that does not apply.
TTransportController::TTransportController(TEngine& AEngine, const TTransportControls& AControls, QWidget* AParent)
    : FEngine(AEngine), FControls(AControls)
{
    CreateWidgets(AParent);
    // Kept as a replaceable function so that the file name can come from elsewhere. An empty
    // string means that the user cancelled.
    AskAudioFileName = [this]() -> QString {
        QFileDialog* dialog = PrepareSaveAudioDialog();
        // Without a dialog supplied by the window, Qt's ready-made save dialog is used; it also
        // returns an empty string on cancel.
        if (!dialog)
            return QFileDialog::getSaveFileName(FControls.Window, SAVE_AUDIO_DIALOG_TITLE, QString(), "*.wav");
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            return QString();
        return dialog->selectedFiles().first();
    };

    // The filter is what makes the boxes draw at all: their paint events end up in PaintBox.
    for (QWidget* box : {FTopRulerPaintBox, FMusicWaveDisplayPaintBox, FBottomRulerPaintBox}) {
        // The boxes cover every pixel they own, so Qt need not clear them first.
        box->setAttribute(Qt::WA_OpaquePaintEvent);
        QFont font = box->font();
        font.setPointSize(8);
        box->setFont(font);
        box->installEventFilter(this);
    }
    // With tracking off, move events arrive only while a button is held, so merely hovering over
    // the waveform costs nothing.
    FMusicWaveDisplayPaintBox->setMouseTracking(false);
    // The time display shows two lines once playback starts; keep room for them from the start.
    FTimeDisplayLabel->setMinimumHeight(2 * FTimeDisplayLabel->fontMetrics().lineSpacing() + 6);
    FWaveformUpdateTimer->setInterval(WAVEFORM_UPDATE_INTERVAL_MS);
    FWaveformUpdateTimer->stop();
    // A tick asks for a queued repaint (false), so Qt can merge it with other pending updates.
    connect(FWaveformUpdateTimer, &QTimer::timeout, this, [this] { Guarded([this] { UpdatePositionDisplays(false); }); });
    // These are the sizes before layout; the resize events handled in eventFilter replace them
    // with the real ones.
    FWaveformZoomDisplay.SetWidth(FMusicWaveDisplayPaintBox->width());
    FWaveformZoomDisplay.SetHeight(FMusicWaveDisplayPaintBox->height());
    ConnectActions();
    RefreshPlayPauseButton();
    SaveAudioToFileActionUpdate();
}

// Builds the widgets without placing the buttons or panels in an outer layout. They are children
// of AParent, which deletes them, while the timer belongs to the controller.
void TTransportController::CreateWidgets(QWidget* AParent)
{
    const auto named = [](auto* AWidget, const char* AName) {
        AWidget->setObjectName(AName);
        return AWidget;
    };
    FMusicWaveDisplayPanel = named(new QFrame(AParent), "MusicWaveDisplayPanel");
    // A child widget paints its palette's window colour only when this is on; without it the black
    // set below would not show.
    FMusicWaveDisplayPanel->setAutoFillBackground(true);
    QPalette black = FMusicWaveDisplayPanel->palette();
    black.setColor(QPalette::Window, Qt::black);
    FMusicWaveDisplayPanel->setPalette(black);
    FMusicWaveDisplayPanel->setMinimumHeight(84);
    auto* strip = new QVBoxLayout(FMusicWaveDisplayPanel);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    FTopRulerPaintBox = named(new TPaintBox(FMusicWaveDisplayPanel), "TopRulerPaintBox");
    FTopRulerPaintBox->setFixedHeight(20);
    FMusicWaveDisplayPaintBox = named(new TPaintBox(FMusicWaveDisplayPanel), "MusicWaveDisplayPaintBox");
    FBottomRulerPaintBox = named(new TPaintBox(FMusicWaveDisplayPanel), "BottomRulerPaintBox");
    FBottomRulerPaintBox->setFixedHeight(20);
    strip->addWidget(FTopRulerPaintBox);
    // The stretch factor gives the waveform all the height the rulers leave. At the panel's
    // minimum of 84 that is 84 - 20 - 20 = 44 pixels.
    strip->addWidget(FMusicWaveDisplayPaintBox, 1);
    strip->addWidget(FBottomRulerPaintBox);
    named(new QPushButton("GL info", FMusicWaveDisplayPanel), "Button2")->hide();

    // The order counts: the third entry is picked out by index after the loop as the play/pause
    // button.
    const std::pair<const char*, QAction*> buttons[] = {
        {"GoToStartBitBtn", FControls.GoToStartAction},         {"RewindBitBtn", FControls.SeekBackwardAction},
        {"PlayPauseBitBtn", FControls.PlayAction},              {"StopBitBtn", FControls.StopAction},
        {"ForwardBitBtn4", FControls.SeekForwardAction},        {"GoToEndBitBtn", FControls.GoToEndAction},
        {"GoToLoopStartBitBtn", FControls.GoToLoopStartAction}, {"GoToLoopEndBitBtn", FControls.GoToLoopEndAction},
    };
    for (const auto& [name, action] : buttons) {
        TActionButton* button = named(new TActionButton(AParent), name);
        button->SetAction(action);
        // In a dialog an auto-default button can be pressed by Enter, which would start or move
        // playback from an unrelated field.
        button->setAutoDefault(false);
        button->setMinimumWidth(44);
        FTransportButtons.push_back(button);
    }
    // Index 2 is PlayPauseBitBtn in the table above, so a new entry before it must change this
    // number. RefreshPlayPauseButton later swaps the action behind this button, and it gets more
    // width than the others.
    FPlayPauseBitBtn = FTransportButtons[2];
    FPlayPauseBitBtn->setMinimumWidth(80);

    FTimeDisplayPanel = named(new QFrame(AParent), "TimeDisplayPanel");
    FTimeDisplayPanel->setFrameShape(QFrame::StyledPanel);
    FTimeDisplayPanel->setFrameShadow(QFrame::Sunken);
    FTimeDisplayPanel->setMinimumWidth(170);
    auto* timeLayout = new QHBoxLayout(FTimeDisplayPanel);
    timeLayout->setContentsMargins(2, 0, 2, 0);
    FTimeDisplayLabel = named(new QLabel("(time display)", FTimeDisplayPanel), "TimeDisplayLabel");
    FTimeDisplayLabel->setAlignment(Qt::AlignCenter);
    QPalette lime = FTimeDisplayLabel->palette();
    lime.setColor(QPalette::WindowText, QColor(0, 255, 0));
    FTimeDisplayLabel->setPalette(lime);
    timeLayout->addWidget(FTimeDisplayLabel);

    FWaveformUpdateTimer = named(new QTimer(this), "WaveformUpdateTimer");
}

// Qt drops the event filters itself when the controller goes.
TTransportController::~TTransportController() = default;

// Qt does not support exceptions that leave a slot or an event handler, so the timer, the actions
// and the event filter run their work through here.
void TTransportController::Guarded(const std::function<void()>& AHandler)
{
    RunGuarded(FControls.Window, AHandler);
}

// Sets shortcut, scope and handler for each action from one table. Play and Pause both leave here
// with F9, which only works once RefreshPlayPauseButton has run.
void TTransportController::ConnectActions()
{
    const struct {
        QAction* Action;
        QKeySequence Shortcut;
        void (TTransportController::*Handler)();
    } bindings[] = {
        {FControls.PlayAction, QKeySequence(Qt::Key_F9), &TTransportController::PlayActionExecute},
        {FControls.PauseAction, QKeySequence(Qt::Key_F9), &TTransportController::PauseActionExecute},
        {FControls.StopAction, QKeySequence(Qt::Key_F10), &TTransportController::StopActionExecute},
        {FControls.SeekBackwardAction, QKeySequence(Qt::Key_F11), &TTransportController::SeekBackwardActionExecute},
        {FControls.SeekForwardAction, QKeySequence(Qt::Key_F12), &TTransportController::SeekForwardActionExecute},
        {FControls.SeekBiggerJumpBackwardAction, QKeySequence(Qt::SHIFT | Qt::Key_F11),
            &TTransportController::SeekBiggerJumpBackwardActionExecute},
        {FControls.SeekBiggerJumpForwardAction, QKeySequence(Qt::SHIFT | Qt::Key_F12),
            &TTransportController::SeekBiggerJumpForwardActionExecute},
        {FControls.GoToStartAction, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F11), &TTransportController::GoToStartActionExecute},
        {FControls.GoToEndAction, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12), &TTransportController::GoToEndActionExecute},
        {FControls.GoToLoopStartAction, QKeySequence(Qt::CTRL | Qt::Key_F11), &TTransportController::GoToLoopStartActionExecute},
        {FControls.GoToLoopEndAction, QKeySequence(Qt::CTRL | Qt::Key_F12), &TTransportController::GoToLoopEndActionExecute},
        {FControls.SaveAudioToFileAction, QKeySequence(), &TTransportController::SaveAudioToFileActionExecute},
    };
    for (const auto& binding : bindings) {
        QAction* action = binding.Action;
        // An empty sequence, as for saving the audio, leaves the action without a shortcut and
        // clears one it had before.
        action->setShortcut(binding.Shortcut);
        // Window-wide: an edit or list with the focus does not take the function keys.
        action->setShortcutContext(Qt::WindowShortcut);
        // A shortcut only fires when its action belongs to a widget, so the action is added to the
        // window even if no menu or button there shows it.
        FControls.Window->addAction(action);
        // Play and Pause follow the playback state, saving follows the audio buffer.
        if (action != FControls.PlayAction && action != FControls.PauseAction && action != FControls.SaveAudioToFileAction)
            action->setEnabled(true);
        // Copied so that the lambda captures the pointer by value; the table is a local and is
        // gone when the action is triggered.
        const auto handler = binding.Handler;
        connect(action, &QAction::triggered, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    }
}

// ---- Play, pause, stop ----

void TTransportController::PlayActionExecute()
{
    // The engine gets its drawing window before playback starts. Without a ShowPreviewWindow
    // callback the handle is 0.
    FEngine.SetVisualsWindowHandle(FControls.ShowPreviewWindow ? FControls.ShowPreviewWindow() : 0);
    const int32_t position = FEngine.GetCurrentAudioPosition();
    // Playback resumes where it stood, but never before the start: -500 becomes 0, while 500 stays
    // 500.
    FEngine.Play(position < 0 ? 0 : position);
    RefreshPlayPauseButton();
    SaveAudioToFileActionUpdate();
    FWaveformUpdateTimer->start();
}

// Only halts playback and swaps the button. The update timer is not stopped here, so the displays
// can still follow a seek made while paused.
void TTransportController::PauseActionExecute()
{
    FEngine.Stop();
    RefreshPlayPauseButton();
}

// The engine unloads its libraries first, and only then are the buffer and the save action read
// again, since both depend on what the engine still holds afterwards.
void TTransportController::StopActionExecute()
{
    FEngine.StopAndUnloadDLLs();
    RefreshPlayPauseButton();
    RefreshWaveformDisplayParameters();
    SyncAudioBuffer();
    SaveAudioToFileActionUpdate();
    FMusicWaveDisplayPanel->update();
}

// Makes the button and F9 match the engine: while running, Pause is enabled, holds F9 and sits on
// the button, and Play is disabled. Call it after each change of the running state.
void TTransportController::RefreshPlayPauseButton()
{
    const bool running = FEngine.GetRunning();
    QAction* active = running ? FControls.PauseAction : FControls.PlayAction;
    QAction* passive = running ? FControls.PlayAction : FControls.PauseAction;
    FPlayPauseBitBtn->SetAction(active);
    // Only one of the pair may hold F9, or the key would be ambiguous and do nothing.
    passive->setEnabled(false);
    // Taken from the passive action before the active one gets it, so the two do not share the key
    // even for a moment.
    passive->setShortcut(QKeySequence());
    active->setEnabled(true);
    active->setShortcut(QKeySequence(Qt::Key_F9));
}

// ---- Seeking ----

void TTransportController::Seek(bool AForward)
{
    // Worked out at each key press, because the step depends on the music's sample rate and on
    // whether playback is running.
    const auto step = static_cast<int32_t>(SeekStep(FEngine.GetMusicSampleRate(), FEngine.GetRunning()));
    const int32_t position = FEngine.GetCurrentAudioPosition();
    FEngine.SetAudioPosition(AForward ? position + step : position - step);
    FMusicWaveDisplayPaintBox->update();
}

void TTransportController::SeekBiggerJump(bool AForward)
{
    // This asks for the run thread, not for running playback: a paused production still has one
    // and can jump, within the limit described below.
    if (!FEngine.GetRunThreadIsRunning())
        return;
    // While paused with a divider below one frame there is no grid to snap to: no jump.
    const auto target = BiggerJumpTarget(FEngine.GetCurrentAudioPosition(), FEngine.GetTimeDivider(),
        FEngine.GetRunning(), AForward);
    // BiggerJumpTarget returns nothing when there is no target, and the position then stays as it
    // is.
    if (target)
        FEngine.SetAudioPosition(*target);
    FMusicWaveDisplayPaintBox->update();
}

// Moves the engine and queues a repaint of the waveform. The time display is not touched here; it
// catches up at the next tick of the timer.
void TTransportController::JumpTo(int32_t APosition)
{
    FEngine.SetAudioPosition(APosition);
    FMusicWaveDisplayPaintBox->update();
}

void TTransportController::GoToStartActionExecute() { JumpTo(0); }
void TTransportController::GoToEndActionExecute() { JumpTo(static_cast<int32_t>(FEngine.GetMusicLengthSamples())); }
void TTransportController::GoToLoopStartActionExecute() { JumpTo(FEngine.GetLoopStartAudioPosition()); }
void TTransportController::GoToLoopEndActionExecute() { JumpTo(FEngine.GetLoopEndAudioPosition()); }

// Turns a point on the waveform into an audio position and repaints at once, so that the position
// marker keeps up with the mouse during a drag instead of waiting for the next tick.
void TTransportController::WaveformMouse(int32_t AX, int32_t AY)
{
    if (!FEngine.GetRunThreadIsRunning())
        return;
    FEngine.SetAudioPosition(FWaveformZoomDisplay.GetAudioPositionForDisplayPoint(AX, AY));
    UpdatePositionDisplays(true);
}

// ---- Displays ----

void TTransportController::UpdatePositionDisplays(bool AImmediate)
{
    // Done ahead of the early return below, so the save action follows the buffer even when no run
    // thread exists.
    SaveAudioToFileActionUpdate();
    // Without a run thread the engine reports no frame time, and the preview's caption says so
    // instead of keeping the last frame rate.
    if (FControls.DisplayAverageFrameTime)
        FControls.DisplayAverageFrameTime(FEngine.GetAverageFrameTimeMs());
    if (!FEngine.GetRunThreadIsRunning())
        return;
    // Taken before the calls below can change the cache. It becomes the invalidation flag further
    // down, so one full repaint follows once the waveform is cached, and later ticks repaint only
    // a band. Traced: cached with the flag false, this tick repaints the whole box and sets the
    // flag; the next takes the band. Not cached, the flag stays false and each tick repaints
    // everything.
    const bool wasFullyCached = FWaveformZoomDisplay.GetFullyCached();
    const bool renderingFinished = FEngine.GetAudioRenderingIsFinished();
    // A finished rendering is reported before the position is set, an unfinished one only after
    // it. Keep the two calls on their sides of SetCurrentPlaybackPosition.
    if (renderingFinished)
        FWaveformZoomDisplay.SetAudioRenderingIsFinished(true);
    const int32_t position = FEngine.GetCurrentAudioPosition();
    FWaveformZoomDisplay.SetCurrentPlaybackPosition(position);
    FWaveformZoomDisplay.SetAudioRenderingIsFinished(renderingFinished);

    QWidget* box = FMusicWaveDisplayPaintBox;
    QRect dirty;
    if (FWaveformZoomDisplay.FullyInvalidatedInFullyCachedState) {
        // Only the part that the display names for this position is redrawn; the rest of the
        // cached waveform stays on screen.
        const TCanvasRect band = FWaveformZoomDisplay.GetRectForDrawing(position);
        dirty = QRect(band.Left, band.Top, band.Width(), band.Height());
    } else {
        RefreshWaveformDisplayParameters();
        dirty = box->rect();
        FWaveformZoomDisplay.FullyInvalidatedInFullyCachedState = wasFullyCached;
    }
    // repaint draws before it returns, update only queues. Mouse seeks use the first, the timer
    // the second.
    if (AImmediate)
        box->repaint(dirty);
    else
        box->update(dirty);

    RefreshTimeDisplay(position);
    if (AImmediate)
        FTimeDisplayPanel->repaint();
}

// Shows the same position twice over, as audio samples and as the musical time the engine converts
// them to.
void TTransportController::RefreshTimeDisplay(int32_t ACurrentPosition)
{
    FTimeDisplayLabel->setText(QString::fromStdString(
        TimeDisplayText(ACurrentPosition, FEngine.ConvertAudioPositionToMusicalTime(ACurrentPosition))));
}

// Copies from the engine and the two edit controls everything the display needs: buffer, length,
// ruler units, sample rate and loop locators. If the audio is not ready it only brings the buffer
// pointer up to date and leaves the other values alone.
void TTransportController::RefreshWaveformDisplayParameters()
{
    // Without the audio library (and without auto-rebuild to make it) the audio is simply not
    // ready; asking the engine would try to load the missing file and report that as an error.
    const bool libraryThere =
        std::filesystem::is_regular_file(FEngine.GetProjectDirectory() + AudioTestingLibraryFileName());
    // The order of the tests matters: with the library missing and auto-rebuild off, GetAudioReady
    // is not called. With auto-rebuild on it is called even without the file.
    if ((!libraryThere && !FEngine.GetAutoRebuild()) || !FEngine.GetAudioReady()) {
        SyncAudioBuffer();
        return;
    }
    FWaveformZoomDisplay.SetAudioBuffer(reinterpret_cast<const int16_t*>(FEngine.GetAudioBuffer()));
    // Counted in single samples, while the buffer's length is in stereo pairs, hence the factor 2.
    // If 100000 samples are allocated but the buffer holds 44100 pairs, the length becomes 88200,
    // and the display cannot read past the end.
    int64_t length = FEngine.GetAllocatedAudioLengthInMonoSamples();
    if (FEngine.GetAudioBuffer()) // never more than the buffer holds, e.g. a longer song after a rebuild
        length = std::min<int64_t>(length, int64_t{FEngine.GetAudioBufferLengthSamples()} * 2);
    // The display takes a 32-bit length. Capping before the cast keeps a very long song from
    // turning into a negative or wrong number.
    FWaveformZoomDisplay.SetBufferLength(static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX)));
    const float divider = FEngine.GetTimeDivider();
    // One major ruler unit is one time divider; the minor unit is derived from it with the time
    // base and beats per bar as they stand in the controls.
    FWaveformZoomDisplay.SetRulerMajorUnitDuration(divider);
    FWaveformZoomDisplay.SetRulerMinorUnitDuration(MinorRulerUnit(FControls.TimeBaseComboBox->currentText().toStdString(),
        FControls.MusicBeatsPerBarEdit->text().toStdString(), divider));
    FWaveformZoomDisplay.SetSamplesPerSecond(static_cast<int32_t>(FEngine.GetMusicSampleRate()));
    // The loop bounds are kept as musical times, so they are converted anew here in case the tempo
    // settings have changed.
    FWaveformZoomDisplay.SetLeftLoopLocatorPos(FEngine.ConvertMusicalTimeToAudioPosition(FEngine.GetLoopStartMusicalTime()));
    FWaveformZoomDisplay.SetRightLoopLocatorPos(FEngine.ConvertMusicalTimeToAudioPosition(FEngine.GetLoopEndMusicalTime()));
}

// Makes the display use the engine's current buffer. Called before each paint of the waveform, so
// it must stay cheap: an unchanged pointer returns at once. After a change the length is set with
// the pointer, and Reset makes the display start over with the new audio.
void TTransportController::SyncAudioBuffer()
{
    const auto* buffer = reinterpret_cast<const int16_t*>(FEngine.GetAudioBuffer());
    if (buffer == FWaveformZoomDisplay.GetAudioBuffer())
        return;
    FWaveformZoomDisplay.SetAudioBuffer(buffer);
    // A null buffer gets length 0, so the display has nothing to read. Otherwise the smaller of
    // the two lengths counts, as in RefreshWaveformDisplayParameters.
    const int64_t length = buffer ? std::min<int64_t>(FEngine.GetAllocatedAudioLengthInMonoSamples(),
                                        int64_t{FEngine.GetAudioBufferLengthSamples()} * 2)
                                  : 0;
    FWaveformZoomDisplay.SetBufferLength(static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX)));
    FWaveformZoomDisplay.Reset();
}

void TTransportController::RefreshWaveformPanel()
{
    RefreshWaveformDisplayParameters();
    // Makes the next UpdatePositionDisplays with a run thread refresh the whole waveform rather
    // than just the band at the position.
    FWaveformZoomDisplay.FullyInvalidatedInFullyCachedState = false;
    FMusicWaveDisplayPanel->update();
    for (QWidget* box : {FTopRulerPaintBox, FMusicWaveDisplayPaintBox, FBottomRulerPaintBox})
        box->update();
}

// ---- Rebuild ----

void TTransportController::DetachAudioBuffer()
{
    // Lasts only until the next SyncAudioBuffer or parameter refresh, as both fetch the engine's
    // pointer again. The length set earlier is left as it was.
    FWaveformZoomDisplay.SetAudioBuffer(nullptr);
}

// For audio whose content has changed: SyncAudioBuffer compares only pointers and would not notice
// new samples at the same address.
void TTransportController::ResetWaveform()
{
    FWaveformZoomDisplay.Reset();
    RefreshWaveformPanel();
}

// ---- Saving the audio ----

void TTransportController::SaveAudioToFileActionUpdate()
{
    // Saving needs only a buffer; neither a run thread nor running playback is required.
    FControls.SaveAudioToFileAction->setEnabled(FEngine.GetAudioBuffer() != nullptr);
}

// Sets up the window's own dialog anew at each use. Returns null when the window supplies none,
// and AskAudioFileName then falls back to Qt's static dialog.
QFileDialog* TTransportController::PrepareSaveAudioDialog()
{
    QFileDialog* dialog = FControls.GetSaveAudioDialog ? FControls.GetSaveAudioDialog() : nullptr;
    if (dialog) {
        dialog->setWindowTitle(SAVE_AUDIO_DIALOG_TITLE);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        // A name typed without an extension gets one: "song" becomes "song.wav".
        dialog->setDefaultSuffix("wav");
        dialog->setNameFilter("*.wav");
    }
    return dialog;
}

void TTransportController::SaveAudioToFileActionExecute()
{
    const QString file = AskAudioFileName ? AskAudioFileName() : QString();
    if (!file.isEmpty())
        SaveAudioToFile(file.toStdString());
}

// The size passed on is in bytes: a stereo pair of 16-bit samples takes 4, so 44100 pairs make
// 176400. The length is widened to size_t before the multiplication, so long audio does not
// overflow 32 bits.
void TTransportController::SaveAudioToFile(const std::string& AFileName)
{
    const uint8_t* buffer = FEngine.GetAudioBuffer();
    // Checked again although the action is disabled without a buffer, because events are still
    // processed while the file dialog is open and the buffer can go in that time.
    if (!buffer)
        return;
    // The whole buffer: the audio delay's silence, then the song.
    Write_WAV_Stereo_16bit(AFileName, buffer, static_cast<size_t>(FEngine.GetAudioBufferLengthSamples()) * 4,
        FEngine.GetMusicSampleRate());
}

// ---- Paint boxes ----

void TTransportController::PaintBox(QWidget* ABox, const QRect& ARect)
{
    if (ABox->width() <= 0 || ABox->height() <= 0)
        return;
    // Opened on the box itself, which Qt allows only during that box's paint event; call PaintBox
    // from eventFilter's paint case only.
    QPainter painter(ABox);
    if (FWaveformZoomDisplay.GetWidth() <= 0) {
        // Not laid out yet: the strip has no columns to convert positions into.
        painter.fillRect(ARect, Qt::black);
        return;
    }
    TPainterCanvas canvas(painter, ARect);
    if (ABox == FMusicWaveDisplayPaintBox) {
        // Must come before the drawing: after a stop or a rebuild the display could otherwise
        // still point at memory the engine has given up.
        SyncAudioBuffer();
        FLastWaveformPaintRect = ARect;
        // The drawing is laid out for the whole box, while the canvas is told which part of it,
        // ARect, needs painting.
        FWaveformZoomDisplay.DrawWaveformBitmap(canvas, ClientRect(ABox));
    } else if (ABox == FTopRulerPaintBox) {
        FWaveformZoomDisplay.DrawTopRuler(canvas, ClientRect(ABox));
    } else {
        FWaveformZoomDisplay.DrawBottomRuler(canvas, ClientRect(ABox));
    }
}

// Returning true ends an event here, returning false passes it on to the box. Paint events and
// mouse events on the waveform end here; a resize is passed on after the display has taken the new
// size.
bool TTransportController::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    auto* box = qobject_cast<QWidget*>(AWatched);
    if (!box)
        return false;
    switch (AEvent->type()) {
    case QEvent::Paint: {
        const QRect rect = static_cast<QPaintEvent*>(AEvent)->rect();
        Guarded([&] { PaintBox(box, rect); });
        return true;
    }
    case QEvent::Resize:
        if (box == FMusicWaveDisplayPaintBox)
            Guarded([&] {
                // The new size has to be set before UpdatePositionDisplays, which asks the display
                // for rectangles in box coordinates.
                FWaveformZoomDisplay.SetWidth(box->width());
                FWaveformZoomDisplay.SetHeight(box->height());
                UpdatePositionDisplays(false);
            });
        else
            box->update();
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        // The rulers do not react to the mouse; only the waveform can be used to seek.
        if (box != FMusicWaveDisplayPaintBox)
            return false;
        const QPoint point = static_cast<QMouseEvent*>(AEvent)->position().toPoint();
        Guarded([&] {
            if (AEvent->type() == QEvent::MouseButtonPress) {
                // Recorded before the seek so that the moves that follow count as a drag. The
                // button is not looked at, so each mouse button seeks.
                FWaveformZoomDisplay.MouseDown();
                WaveformMouse(point.x(), point.y());
            } else if (AEvent->type() == QEvent::MouseMove) {
                FWaveformZoomDisplay.MouseMove();
                // A move seeks only after a press on the waveform and before the release.
                if (FWaveformZoomDisplay.GetMouseIsDown())
                    WaveformMouse(point.x(), point.y());
            } else {
                FWaveformZoomDisplay.MouseUp();
            }
        });
        return true;
    }
    default:
        return false;
    }
}
