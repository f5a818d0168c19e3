/*
 * Runs the studio's main window: it binds controls to the engine's variables, turns buttons and
 * timers into engine commands and shows what the engine reports. The constructor builds the
 * windows and wires the signals, but the engine's events are connected and a project is loaded
 * only after the first paint or a fallback time. A user's change goes from the control's signal
 * through a save to the engine and comes back by RefreshAllAttributes. FMassUpdating keeps such a
 * refresh from saving again, and FBuilding holds back the rebuild and shader timers during a
 * build. Commands run through Guarded, so they report a failure by throwing.
 */
#include "UMainForm.h"

#include "Common/UExceptions.h"
#include "Common/UStringHelpers.h"
#include "Engine/UVariableNames.h"
#include "Engine/UEngine.h"
#include "Model/UConfigList.h"
#include "Engine/UMusicValues.h"
#include "Model/USanitizers.h"
#include "Model/UStudioCaption.h"
#include "Runtime/URunThread.h"
#include "UEditTextForm.h"
#include "UShaderEditorForm.h"
#include "UExportVideoForm.h"
#include "UGuard.h"
#include "UVideoExportProgressForm.h"
#include "UJpegFile.h"
#include "UProcessOutputMemo.h"
#include "UVisualsForm.h"
#include "UStudioControls.h"
#include "UTimingsAndTextsEditorForm.h"
#include "UTransportController.h"
#include "Common/UFileSystem.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>

#include <exception>
#include <map>

namespace {

// The length is passed along, so a zero byte inside the text does not cut it short.
QString ToQString(const std::string& AText)
{
    return QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size()));
}

std::string ToStdString(const QString& AText)
{
    return AText.toUtf8().toStdString();
}

// Runs AAction when the scope ends, on every path.
class TAtScopeEnd {
public:
    explicit TAtScopeEnd(std::function<void()> AAction) : FAction(std::move(AAction)) {}
    // Destructors are noexcept: an exception leaving FAction would end the program, so the action
    // has to deal with its own errors.
    ~TAtScopeEnd() { FAction(); }
    TAtScopeEnd(const TAtScopeEnd&) = delete;
    TAtScopeEnd& operator=(const TAtScopeEnd&) = delete;

private:
    std::function<void()> FAction;
};

// No choice may contain "(": the combo box handlers take it as the mark of an inherited value.
const QStringList TIME_BASE_CHOICES = {"beats", "bars", "seconds", "custom"};
const QStringList LINKER_CHOICES = {"GNU ld", "Crinkler"};
// The parenthesis makes ComboBoxPicked store an empty value instead of this label.
constexpr const char* USE_PARENT_VALUE = "(use parent value)";
constexpr const char* DLL_PLEASE = "DLL please!";
constexpr const char* TEMPLATE_NAME = "4k_intro";
// A window that is never exposed (shown on another desktop, minimised) starts up after this.
constexpr int STARTUP_FALLBACK_MS = 1000;

} // namespace

TMainForm::TMainForm(const std::string& AProgramPath, const QStringList& AArguments, QWidget* AParent)
    : TFormWithControlsRepresentingVariables(AParent),
      FProgramPath(ForceProjectDirectoryFormat(AProgramPath)),
      FArguments(AArguments),
      FEngineInstance(std::make_unique<TEngine>())
{
    setObjectName("TMainForm");
    setWindowTitle(ToQString(StudioCaption()));
    // Numbers are written and read with "." as decimal separator, whatever the user's locale.
    QLocale::setDefault(QLocale::c());
    FEngineInstance->SetProgramPath(FProgramPath);
    // The base class gets a plain pointer while FEngineInstance owns the engine, so the destructor
    // has to clear the pointer before the engine goes.
    SetEngine(FEngineInstance.get());

    // The windows the main window shows, created hidden.
    FVisualsForm = new TVisualsForm();
    FEditTextForm = new TEditTextForm();
    FTimingsAndTextsEditorForm = new TTimingsAndTextsEditorForm();
    FTimingsAndTextsEditorForm->OnAutoRebuildNeeded = [this] { SetAutoRebuildNeeded(true); };

    // The order counts: ConnectHandlers connects the actions, controls and timers made before it,
    // and the shader editor below takes MinifyShaderFromParentAction and the transport's actions.
    CreateActions();
    CreateControls();
    CreateDialogsAndTimers();
    ConnectHandlers();
    ConnectTransport();

    // The shader editor shows the main window's minify action on its own button, and the
    // transport keys work while it has the keyboard.
    FShaderEditorForm = new TShaderEditorForm(*FEngineInstance);
    FShaderEditorForm->SetMinifyFromParentAction(MinifyShaderFromParentAction);
    // The shader file is polled once, by the engine, for the preview and the editor.
    FShaderEditorForm->SetShaderFileWatchedByOwner(true);
    FShaderEditorForm->addActions({PlayAction, PauseAction, StopAction, SeekBackwardAction, SeekForwardAction,
                                   GoToStartAction, GoToEndAction, GoToLoopStartAction, GoToLoopEndAction});

    // The designed client area, or what the controls need in the desktop's font when that is
    // more; the layout keeps the window from getting smaller than its controls need.
    static_cast<QBoxLayout*>(layout())->addStrut(770);
    // Each dimension takes the larger value: a hint of 820 x 600 gives 820 x 682.
    resize(QSize(770, 682).expandedTo(minimumSizeHint()));
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // Started last, when the engine and the windows that their handlers use exist.
    CheckShaderChangedTimer->start();
    ActionListUpdateTimer->start();
}

// Takes things down in the order of their use: first what could still call in, then the run
// thread, then the windows and at last the engine.
TMainForm::~TMainForm()
{
    for (QTimer* timer : {FTransport->WaveformUpdateTimer(), CheckShaderChangedTimer, AutoRebuildTimer, ActionListUpdateTimer})
        timer->stop();
    // The engine may still report while it stops playback; nothing of the window listens then.
    FEngineInstance->OnBuildStart = nullptr;
    FEngineInstance->OnBuildEnd = nullptr;
    FEngineInstance->OnPlaybackStateChanged = nullptr;
    FEngineInstance->SetOnAddProcessOutputLine(nullptr);
    FEngineInstance->SetOnShaderErrors(nullptr);
    // The memo was given the engine's address, which would otherwise be left behind when the
    // engine is destroyed below.
    ProcessOutputMemo->SetEngine(nullptr);
    // The run thread draws into the preview window: it ends before the window goes.
    FEngineInstance->StopAndTerminateRunThread();
    // These windows were created without a parent, so Qt does not delete them. The shader editor
    // was built on a reference to the engine and has to go before it.
    delete FVisualsForm;
    delete FEditTextForm;
    delete FTimingsAndTextsEditorForm;
    delete FShaderEditorForm;
    SetEngine(nullptr);
    FEngineInstance.reset();
}

void TMainForm::Guarded(const std::function<void()>& AHandler)
{
    RunGuarded(this, AHandler);
}

// ---------------------------------------------------------------------------------------
// Binding tables.

std::string TMainForm::GetConfigVariableNameForControl(QWidget* AControl)
{
    // The table is built on each call from the member pointers, so the controls must have been
    // created by then. A control that is not listed, a label for example, gets an empty name,
    // which the base class takes as unbound. A new bound control needs a row here for showing and
    // saving, and a handler in ConnectHandlers to notice the user's change.
    const std::pair<QWidget*, const char*> table[] = {
        {ShaderFileNameEdit, CV_SHADER_FILE},
        {MusicSourceFileNameEdit, CV_MUSIC_4KLANG_INC_FILE},
        {MusicBeatsPerBarEdit, CV_MUSIC_BEATS_PER_BAR},
        {TimeBaseComboBox, CV_TIME_BASE},
        {UseTimeUniformCheckBox, CV_USE_TIME_UNIFORM},
        {TimeUniformNameEdit, CV_TIME_UNIFORM_NAME},
        {TimeDividerEdit, CV_TIME_DIVIDER},
        {AudioOffsetEdit, CV_AUDIO_DELAY},
        {LoopStartEdit, CV_LOOP_START},
        {LoopEndEdit, CV_LOOP_END},
        {LoopCheckBox, CV_LOOP_ENABLED},
        {UseTextsCheckBox, CV_USE_TEXTS},
        {UseTextsUniformCheckBox, CV_USE_TEXTS_UNIFORM},
        {TextsSamplerUniformNameEdit, CV_TEXTS_UNIFORM_NAME},
        {UseTimeDividerInX86CodeCheckBox, CV_USE_TIME_DIVIDER_IN_X86_CODE},
        {UseResolutionUniformCheckBox, CV_USE_RESOLUTION_UNIFORM},
        {ResolutionUniformNameEdit, CV_RESOLUTION_UNIFORM_NAME},
        {ResolutionXEdit, CV_RESOLUTION_X},
        {ResolutionYEdit, CV_RESOLUTION_Y},
        {TwoPassRenderCheckBox, CV_TWO_PASS_RENDERING},
        {FrameToTextureCheckBox, CV_FRAME_TO_TEXTURE},
        {MipMapCheckBox, CV_USE_MIPMAP},
        {NegateTimeOnSecondPassCheckBox, CV_SECOND_PASS_NEGATIVE_TIME},
        {CrinklerOrderTriesEdit, CV_CRINKLER_ORDERTRIES},
        {EXENameEdit, CV_OUTPUT_EXE_NAME},
        {LinkerComboBox, CV_EXE_LINKER_PROGRAM},
    };
    for (const auto& [control, name] : table)
        if (control == AControl)
            return name;
    return std::string();
}

// These two preferences are kept in the project file, so choosing another configuration does not
// change them.
std::string TMainForm::GetProjectVariableNameForControl(QWidget* AControl)
{
    if (AControl == AutoRebuildDLLCheckBox)
        return PREFS_AUTOREBUILD_DLLS;
    if (AControl == KeepAudioCheckBox)
        return PREFS_KEEP_AUDIO;
    return std::string();
}

// ---------------------------------------------------------------------------------------
// Wiring.

void TMainForm::ConnectHandlers()
{
    // Check boxes bound to configuration variables: "1" or "0", then a full refresh.
    const std::pair<QCheckBox*, bool> checkBoxes[] = {
        {UseTimeUniformCheckBox, true},          {LoopCheckBox, false},
        {UseTextsCheckBox, true},                {UseTextsUniformCheckBox, true},
        {UseTimeDividerInX86CodeCheckBox, true}, {UseResolutionUniformCheckBox, true},
        {TwoPassRenderCheckBox, true},           {FrameToTextureCheckBox, true},
        {MipMapCheckBox, true},                  {NegateTimeOnSecondPassCheckBox, true},
    };
    // toggled also fires when a refresh sets a box by code; FMassUpdating then keeps that from
    // being saved.
    for (const auto& [checkBox, rebuild] : checkBoxes) {
        connect(checkBox, &QCheckBox::toggled, this,
                [this, checkBox, rebuild] { Guarded([&] { CheckBoxClicked(checkBox, rebuild); }); });
    }

    // Edits: what the typed text becomes, whether the caret is kept, whether a rebuild follows.
    const TEditBinding edits[] = {
        {MusicSourceFileNameEdit, nullptr, false, false},
        {MusicBeatsPerBarEdit, SanitizeFloatIfNotEmpty, true, false},
        {TimeUniformNameEdit, SanitizeUniformName, false, true},
        {TimeDividerEdit, SanitizeFloat, false, true},
        {AudioOffsetEdit, SanitizePositiveInt, true, false},
        {LoopStartEdit, SanitizeFloat, true, false},
        {LoopEndEdit, SanitizeFloat, true, false},
        {TextsSamplerUniformNameEdit, SanitizeUniformName, false, true},
        {ResolutionUniformNameEdit, SanitizeUniformName, false, false},
        {ResolutionXEdit, nullptr, true, true},
        {ResolutionYEdit, nullptr, true, true},
        {CrinklerOrderTriesEdit, nullptr, true, false},
        {EXENameEdit, nullptr, false, false},
    };
    // Each connection holds its own copy of the binding, since the local table is gone when this
    // method returns.
    for (const TEditBinding& binding : edits)
        connect(binding.Edit, &QLineEdit::textChanged, this, [this, binding] { Guarded([&] { EditChanged(binding); }); });
    // Saved at once, not by way of EditChanged. RefreshShaderFileName also runs when a refresh
    // changes the text and the save is ignored, so the engine hears of another configuration's
    // shader file as well.
    connect(ShaderFileNameEdit, &QLineEdit::textChanged, this, [this](const QString& AText) {
        Guarded([&] {
            SaveControlToConfig(ShaderFileNameEdit, ToStdString(AText));
            Engine().RefreshShaderFileName();
        });
    });

    connect(TimeBaseComboBox, &TDropDownComboBox::DropDown, this,
            [this] { Guarded([&] { RebuildParentValueComboBoxList(TimeBaseComboBox, TIME_BASE_CHOICES); }); });
    connect(LinkerComboBox, &TDropDownComboBox::DropDown, this,
            [this] { Guarded([&] { RebuildParentValueComboBoxList(LinkerComboBox, LINKER_CHOICES); }); });
    // textActivated comes only from a pick by the user, so filling a list by code saves nothing.
    connect(TimeBaseComboBox, &QComboBox::textActivated, this,
            [this](const QString& AText) { Guarded([&] { ComboBoxPicked(TimeBaseComboBox, AText); }); });
    connect(LinkerComboBox, &QComboBox::textActivated, this,
            [this](const QString& AText) { Guarded([&] { ComboBoxPicked(LinkerComboBox, AText); }); });
    connect(ConfigComboBox, &TDropDownComboBox::DropDown, this, [this] { Guarded([&] { ConfigComboBoxDropDown(); }); });
    connect(ConfigComboBox, &QComboBox::textActivated, this,
            [this](const QString& AText) { Guarded([&] { ConfigComboBoxChange(AText); }); });

    connect(AutoRebuildDLLCheckBox, &QCheckBox::toggled, this, [this] { Guarded([&] { AutoRebuildDLLCheckBoxChange(); }); });
    connect(KeepAudioCheckBox, &QCheckBox::toggled, this, [this] { Guarded([&] { KeepAudioCheckBoxChange(); }); });

    const std::pair<QAction*, void (TMainForm::*)()> actions[] = {
        {OpenProjectFolderInExplorerAction, &TMainForm::OpenProjectFolderInExplorerActionExecute},
        {OpenShaderAction, &TMainForm::OpenShaderActionExecute},
        {NewProjectAction, &TMainForm::NewProjectActionExecute},
        {SaveProjectAsAction, &TMainForm::SaveProjectAsActionExecute},
        {OpenProjectAction, &TMainForm::OpenProjectActionExecute},
        {BuildEXEAction, &TMainForm::BuildEXEActionExecute},
        {RebuildTestingDLLsAction, &TMainForm::RebuildTestingDLLsActionExecute},
        {RunEXEAction, &TMainForm::RunEXEActionExecute},
        {MinifyShaderFromParentAction, &TMainForm::MinifyShaderFromParentActionExecute},
        {ScreenshotAction, &TMainForm::ScreenshotActionExecute},
        {EditNFOAction, &TMainForm::EditNFOActionExecute},
        {ZipAction, &TMainForm::ZipActionExecute},
        {ExportVideoAction, &TMainForm::ExportVideoActionExecute},
        {SizeReportAction, &TMainForm::SizeReportActionExecute},
        {EditTextsAction, &TMainForm::EditTextsActionExecute},
        {EditShaderAction, &TMainForm::EditShaderActionExecute},
    };
    for (const auto& [action, handler] : actions) {
        action->setEnabled(true);
        // The init-capture copies the member pointer, so the connection does not depend on the
        // local table.
        connect(action, &QAction::triggered, this, [this, handler = handler] { Guarded([&] { (this->*handler)(); }); });
    }
    // Enabled by the action list update.
    ScreenshotAction->setEnabled(false);
    MinifyShaderFromParentAction->setEnabled(false);
    ZipAction->setEnabled(false);
    SizeReportAction->setEnabled(false);

    connect(AutoRebuildTimer, &QTimer::timeout, this, [this] { Guarded([&] { AutoRebuildTimerTimer(); }); });
    connect(CheckShaderChangedTimer, &QTimer::timeout, this,
            [this] { Guarded([&] { CheckShaderChangedTimerTimer(); }); });
    connect(ActionListUpdateTimer, &QTimer::timeout, this, [this] { Guarded([&] { ActionList1Update(); }); });
}

void TMainForm::ConnectEngineEvents()
{
    // Called from FormShow and not from the constructor, so the window is up before the engine
    // reports into it. The callbacks capture this; one that is added here must also be reset in
    // the destructor.
    TEngine& engine = Engine();
    ProcessOutputMemo->SetEngine(&engine);
    engine.SetOnAddProcessOutputLine(
        [this](const std::string& ALine, int32_t ADepth) { AddProcessOutputLine(ALine, ADepth); });
    engine.OnBuildStart = [this](TEngine&, const std::string& ADescription) { EngineBuildStart(ADescription); };
    engine.OnBuildEnd = [this](TEngine&, const std::string&) { EngineBuildEnd(); };
    engine.SetOnShaderErrors([this](TEngine&, const std::string& AFileName, const TShaderMessages& AMessages) {
        EngineShaderErrors(AFileName, AMessages);
    });
    engine.OnPlaybackStateChanged = [this](TEngine&, const std::string& ADescription) {
        EnginePlaybackStateChanged(ADescription);
    };
}

// ---------------------------------------------------------------------------------------
// Start-up and refresh.

void TMainForm::showEvent(QShowEvent* AEvent)
{
    TFormWithControlsRepresentingVariables::showEvent(AEvent);
    // The timer doubles as the mark that start-up has been arranged, so hiding the window and
    // showing it again does not arrange it twice. Spontaneous events come from the window system
    // and not from a call to show().
    if (StartUpFallbackTimer == nullptr && !AEvent->spontaneous()) {
        FStartUpPending = true;
        StartUpFallbackTimer = new QTimer(this);
        StartUpFallbackTimer->setObjectName("StartUpFallbackTimer");
        StartUpFallbackTimer->setSingleShot(true);
        connect(StartUpFallbackTimer, &QTimer::timeout, this, [this] { RunStartUp(); });
        StartUpFallbackTimer->start(STARTUP_FALLBACK_MS);
    }
}

// The first paint has been drawn when this returns; start-up runs from the event loop right
// after it has reached the screen.
void TMainForm::paintEvent(QPaintEvent* AEvent)
{
    TFormWithControlsRepresentingVariables::paintEvent(AEvent);
    // Several paints can come before the posted call runs; FStartUpPosted lets only the first one
    // post it.
    if (FStartUpPending && !FStartUpPosted) {
        FStartUpPosted = true;
        QTimer::singleShot(0, this, [this] { RunStartUp(); });
    }
}

// Reached from the first paint and from the fallback timer. Whichever comes first does the work; a
// later call finds FStartUpPending false and leaves.
void TMainForm::RunStartUp()
{
    if (!FStartUpPending)
        return;
    // Cleared before FormShow, which can open message boxes: in their event loop the other trigger
    // could otherwise run the start-up a second time.
    FStartUpPending = false;
    StartUpFallbackTimer->stop();
    Guarded([&] { FormShow(); });
    // Set even when FormShow threw, since Guarded has then shown the error and returned.
    FStarted = true;
}

void TMainForm::FormShow()
{
    // Connected before the project is loaded, so that what the engine reports while loading
    // reaches the log.
    ConnectEngineEvents();
    CheckTools();
    // A project named on the command line that cannot be opened is replaced by a new one,
    // and the user is told so. One that opens with errors (a broken configuration) stays.
    std::string notOpened;
    if (!FArguments.isEmpty()) {
        // A relative name is resolved against the working directory: started in /work, "demo/a"
        // becomes "/work/demo/a". The comparison in the catch block below needs this full form.
        const std::string projectFile = ToStdString(QFileInfo(FArguments.first()).absoluteFilePath());
        try {
            if (Engine().LoadProject(projectFile)) {
                RefreshAllAttributes(this);
                FTransport->PlayPauseBitBtn()->setFocus();
                OfferRecoveryCopies();
                return;
            }
            notOpened = "The project file \"" + projectFile + "\" does not exist.";
        } catch (const std::exception& error) {
            // Equal paths mean that the engine has taken the project in and the error arose after
            // that, so the project stays and the error goes on to RunStartUp. With any other path
            // the text is kept for the message given once a new project has been made.
            if (Engine().GetProjectDirectory() + Engine().GetProjectFile() == projectFile)
                throw;
            notOpened = error.what();
        }
    }
    const bool created = Engine().NewProject(TEMPLATE_NAME);
    if (created)
        RefreshAllAttributes(this);
    FTransport->PlayPauseBitBtn()->setFocus();
    // Thrown only now, when the window already shows the new project; Guarded in RunStartUp makes
    // a message box of it.
    if (!notOpened.empty())
        throw Exception(notOpened + "\nA new project was made instead: " + Engine().GetProjectDirectory() +
                        Engine().GetProjectFile());
    if (created)
        OfferRecoveryCopies();
}

// A missing minifier is only reported and start-up goes on. The box is modal, so the project is
// loaded after the user has closed it.
void TMainForm::CheckTools()
{
    const QString minifier = ToQString(FProgramPath) + "Tools/ShaderMinifier/shader_minifier";
    if (QFileInfo::exists(minifier))
        return;
    QMessageBox box(QMessageBox::Warning, "ShaderMinifier executable not found",
                    minifier + " not found. Automatic shader minification will not work. Shader Minifier can be "
                               "downloaded from https://github.com/laurentlb/Shader_Minifier (releases page); put "
                               "it, or a script that starts it, at that path.",
                    QMessageBox::Ok, this);
    box.setObjectName("ShaderMinifierNotFoundBox");
    box.exec();
}

void TMainForm::RefreshAllAttributes(QObject*)
{
    // A refresh asked for by a handler that this refresh itself set off ends here, which stops the
    // recursion.
    if (FMassUpdating)
        return;
    TMassUpdatingScope massUpdating(FMassUpdating);
    TEngine& engine = Engine();

    ProjectFileNameEdit->setText(ToQString(engine.GetProjectFile()));
    ProjectFolderEdit->setText(QDir(ToQString(engine.GetProjectDirectory())).absolutePath() + "/");

    RefreshConfigComboBox();
    // An active configuration that is not in the list gives index -1, which leaves the box without
    // a selection.
    ConfigComboBox->setCurrentIndex(
        ConfigComboBox->findText(ToQString(engine.GetProjectVariableValue(PV_ACTIVE_CONFIG))));
    const std::string parent = engine.GetParentConfig();
    ParentConfigLabel->setText("Parent config: " + (parent.empty() ? QString("(none)") : ToQString(parent)));

    RefreshAllStoredAttributesOfChildControls(this);
    // Comes after the bound controls were refreshed, because it reads the linker box. contains()
    // also matches an inherited "Crinkler (file)".
    CrinklerOrderTriesEdit->setEnabled(LinkerComboBox->currentText().contains("Crinkler"));
    RefreshMusicValues(this);

    FVisualsForm->SetPreviewResolution(engine.GetEffectiveVariableValueInActiveConfig(CV_RESOLUTION_X),
                                       engine.GetEffectiveVariableValueInActiveConfig(CV_RESOLUTION_Y));
    // Sent while FMassUpdating is still set, so a slot that is called directly cannot save through
    // the bound controls.
    emit FullRefreshDone();
}

void TMainForm::RefreshMusicValues(QObject*)
{
    QLocale::setDefault(QLocale::c());
    if (!FEngine)
        return;
    ShowMusicValues(FEngine->RefreshMusicValues());
}

// Called from a refresh and also straight from a rebuild. In a refresh the mass-updating flag is
// already set and the scope below puts true back; in a rebuild it puts back what was there before.
void TMainForm::ShowMusicValues(const TEngine::TMusicValues& AValues)
{
    // The divider box is a bound control: what this writes into it is shown, never saved as
    // if the user had typed it (that would define TIME_DIVIDER in the active configuration).
    TMassUpdatingScope massUpdating(FMassUpdating);
    const TEngine::TSongValues& song = AValues.Song;
    // Without song values the four boxes show the same short request. The divider box is left as
    // it was, and no WaveformParametersChanged is sent.
    if (!song.Available) {
        for (QLineEdit* edit : {MusicBPMEdit, MusicSampleRateEdit, MusicLengthSamplesEdit, MusicLengthMinutesSecndsEdit})
            edit->setText(DLL_PLEASE);
        return;
    }
    MusicBPMEdit->setText(ToQString(FormatFixed3(song.BPM)));
    MusicLengthSamplesEdit->setText(QString::number(song.LengthSamples));
    MusicSampleRateEdit->setText(QString::number(song.SampleRate));
    MusicLengthMinutesSecndsEdit->setText(ToQString(FormatMusicLengthMinutesSeconds(song.LengthSamples, song.SampleRate)));

    if (AValues.TimeBase == "custom") {
        // The box shows the own or the inherited value the user gave.
        TimeDividerEdit->setReadOnly(false);
        TimeDividerEdit->setPalette(QPalette());
    } else {
        // For any time base but "custom" the divider is derived, so the box is locked and its
        // background takes the button colour. The branch above undoes both when the user goes back
        // to "custom".
        TimeDividerEdit->setReadOnly(true);
        QPalette buttonFace = TimeDividerEdit->palette();
        buttonFace.setColor(QPalette::Base, buttonFace.color(QPalette::Button));
        TimeDividerEdit->setPalette(buttonFace);
        TimeDividerEdit->setText(ToQString(AValues.TimeDivider));
        if (AValues.TimeDivider.empty()) {
            // No rule gives a divider (an unknown time base, or a tempo of 0): nothing is derived.
            TimeDividerEdit->setPlaceholderText(AValues.TimeBase.empty()
                                                    ? QString("no time base")
                                                    : "no divider for \"" + ToQString(AValues.TimeBase) + "\"");
        }
    }
    emit WaveformParametersChanged();
}

void TMainForm::RefreshConfigComboBox()
{
    // A broken configuration stays in the list (at the top level), marked by its tooltip,
    // and does not hide the others.
    std::vector<std::string> rootPaths;
    std::map<std::string, std::string> problems;
    // The list is built from the paths alone; the problems are kept aside under the
    // configuration's name and matched up again once ConfigListItemsFromRootPaths has given the
    // items their order and indent.
    for (const TEngine::TConfigRootPath& config : Engine().GetConfigRootPaths()) {
        rootPaths.push_back(config.RootPath);
        if (!config.Problem.empty())
            problems[config.Config] = config.Problem;
    }
    ConfigComboBox->clear();
    for (const TConfigListItem& item : ConfigListItemsFromRootPaths(rootPaths)) {
        ConfigComboBox->addItem(ToQString(item.Name));
        const int index = ConfigComboBox->count() - 1;
        // The indent travels as item data, so the item's text stays the plain name that findText
        // looks for.
        ConfigComboBox->setItemData(index, item.Indent, TIndentedItemDelegate::INDENT_ROLE);
        const auto problem = problems.find(item.Name);
        if (problem != problems.end())
            ConfigComboBox->setItemData(index, ToQString("Broken: " + problem->second), Qt::ToolTipRole);
    }
}

void TMainForm::ActionList1Update()
{
    // Runs on timer ticks and works out each state anew, so a command needs no signal when its
    // condition changes. A null FEngine disables the commands that depend on it.
    TimeUniformNameEdit->setEnabled(UseTimeUniformCheckBox->isChecked());
    ResolutionUniformNameEdit->setEnabled(UseResolutionUniformCheckBox->isChecked());
    const bool screenshot = FEngine && FEngine->GetRunThreadIsRunning();
    ScreenshotAction->setEnabled(screenshot);
    // Repaints the button only on the step from disabled to enabled; FScreenshotWasEnabled carries
    // the state from one tick to the next.
    if (screenshot && !FScreenshotWasEnabled)
        ScreenshotButton->repaint();
    FScreenshotWasEnabled = screenshot;
    MinifyShaderFromParentAction->setEnabled(FEngine && !FEngine->GetParentConfig().empty());
    ZipAction->setEnabled(FEngine && FEngine->ReleaseExecutableExists());
    ExportVideoAction->setEnabled(FEngine && !FEngine->GetProjectFile().empty());
    SizeReportAction->setEnabled(FEngine && FEngine->SizeReportExists());
}

// ---------------------------------------------------------------------------------------
// Bound control handlers.

void TMainForm::CheckBoxClicked(QCheckBox* ACheckBox, bool ARebuild)
{
    // A box toggled by a refresh lands here as well. The save and the nested refresh then do
    // nothing, but the rebuild mark is still set for a box that asks for it.
    SaveControlToConfig(ACheckBox, ACheckBox->isChecked() ? "1" : "0");
    RefreshAllAttributes(ACheckBox);
    if (ARebuild)
        SetAutoRebuildNeeded(true);
}

void TMainForm::EditChanged(const TEditBinding& ABinding)
{
    // Stands before the mass-updating test, so a text that a refresh changes, after a switch of
    // configuration for example, marks the testing libraries as out of date too.
    if (ABinding.Rebuild)
        SetAutoRebuildNeeded(true);
    if (FMassUpdating || FPendingEdits.contains(ABinding.Edit))
        return;
    // The edit is still inside the key event that changed it: writing the stored form back
    // and placing the caret now would be undone when the event ends. Save right after it,
    // once for keys that arrived together.
    FPendingEdits.append(ABinding.Edit);
    // SaveEdit reads the text when it runs, not when it is posted: three keys handled in one go
    // post one call, which saves the final text.
    QTimer::singleShot(0, this, [this, ABinding] {
        FPendingEdits.removeAll(ABinding.Edit);
        Guarded([&] { SaveEdit(ABinding); });
    });
}

void TMainForm::SaveEdit(const TEditBinding& ABinding)
{
    const std::string text = ToStdString(ABinding.Edit->text());
    // A binding without a sanitizer saves the text as typed. With one, the cleaned value is stored
    // and the refresh below brings it back into the edit, so the user sees what was saved.
    const std::string value = ABinding.Sanitize ? ABinding.Sanitize(text) : text;
    if (ABinding.CaretKept) {
        ChangeEditValueAndSaveToConfigAndRefresh(ABinding.Edit, value);
    } else {
        SaveControlToConfig(ABinding.Edit, value);
        RefreshAllAttributes(ABinding.Edit);
    }
    // The loop's edges belong to what the waveform shows, so its listeners are told after the new
    // value has been stored.
    if (ABinding.Edit == LoopStartEdit || ABinding.Edit == LoopEndEdit)
        emit WaveformParametersChanged();
}

void TMainForm::ComboBoxPicked(QComboBox* AComboBox, const QString& APicked)
{
    // Picking "beats" stores "beats"; picking "(use parent value)" or an inherited "bars (file)"
    // stores an empty string, so the label itself never becomes the value.
    SaveControlToConfig(AComboBox, APicked.contains('(') ? std::string() : ToStdString(APicked));
    RefreshAllAttributes(AComboBox);
}

// Swaps the single shown entry for the full choices. An own value "bars" stays selected, while an
// inherited "bars (file)" is turned into the parent entry. The normal font is set because the
// shown entry's bold or italic would carry over to the choices.
void TMainForm::RebuildParentValueComboBoxList(QComboBox* AComboBox, const QStringList& AChoices)
{
    const QString current = AComboBox->currentText();
    const QString keep = current.contains('(') ? QString(USE_PARENT_VALUE) : current;
    QFont font = AComboBox->font();
    font.setBold(false);
    font.setItalic(false);
    AComboBox->setFont(font);
    AComboBox->clear();
    AComboBox->addItems(AChoices);
    if (Engine().ConfigVariableHasInheritedValue(GetConfigVariableNameForControl(AComboBox)))
        AComboBox->addItem(USE_PARENT_VALUE);
    // A value that is not among the choices gives index -1 and no selection. Nothing is saved by
    // this, as the pick handler listens to the user's choice only.
    AComboBox->setCurrentIndex(AComboBox->findText(keep));
}

void TMainForm::ConfigComboBoxDropDown()
{
    // Reads the configurations anew each time the list is opened. Refilling drops the selection,
    // so the active one is looked up again.
    RefreshConfigComboBox();
    ConfigComboBox->setCurrentIndex(ConfigComboBox->findText(ToQString(Engine().GetActiveConfig())));
}

void TMainForm::ConfigComboBoxChange(const QString& APicked)
{
    // The engine has to switch first, because the refresh below reads the effective values of
    // whichever configuration is active.
    Engine().SetActiveConfig(Trim(ToStdString(APicked)));
    SetAutoRebuildNeeded(true);
    RefreshAllAttributes(ConfigComboBox);
}

void TMainForm::AutoRebuildDLLCheckBoxChange()
{
    // Kept in the project file, so that the next refresh shows the user's choice instead of
    // switching it back.
    SaveControlToProject(AutoRebuildDLLCheckBox, AutoRebuildDLLCheckBox->isChecked() ? "1" : "0");
    // Also reached when a refresh changes the box. The save above is then ignored, but the timer
    // still follows the box, so opening a project that has it checked starts the timer.
    if (AutoRebuildDLLCheckBox->isChecked())
        AutoRebuildTimer->start();
    else
        AutoRebuildTimer->stop();
}

void TMainForm::KeepAudioCheckBoxChange()
{
    SaveControlToProject(KeepAudioCheckBox, KeepAudioCheckBox->isChecked() ? "1" : "0");
    // The engine gets the choice even when a refresh changed the box and the save was ignored;
    // this is how an opened project's setting reaches it.
    if (FEngine)
        FEngine->SetKeepAudio(KeepAudioCheckBox->isChecked());
}

void TMainForm::SetAutoRebuildNeeded(bool AValue)
{
    // The mark is kept while the timer is off, so checking the box later still builds what has
    // changed. A running timer starts over with each change, so during typing the rebuild waits
    // until a whole interval has passed without one.
    FAutoRebuildNeeded = AValue;
    if (AutoRebuildTimer->isActive()) {
        AutoRebuildTimer->stop();
        AutoRebuildTimer->start();
    }
}

void TMainForm::AutoRebuildTimerTimer()
{
    // A tick during a build leaves the mark set, so the request is not lost.
    if (!FAutoRebuildNeeded || FBuilding)
        return;
    // Cleared first: a build that fails is reported once, not again on every tick.
    FAutoRebuildNeeded = false;
    RebuildTestingDLLsActionExecute();
}

// ---------------------------------------------------------------------------------------
// Commands.

void TMainForm::NewProjectActionExecute()
{
    // Playback and the loaded libraries belong to the old project, so they go before the engine
    // turns to another one.
    Engine().StopAndUnloadDLLs();
    Engine().NewProject(TEMPLATE_NAME);
    RefreshAllAttributes(NewProjectAction);
    FTimingsAndTextsEditorForm->FollowProject(false);
}

void TMainForm::OpenProjectActionExecute()
{
    CreateFileDialogs();
    OpenDialog1->setDirectory(ToQString(Engine().GetProjectDirectory()));
    // Leaving on Cancel comes before anything is unloaded, so the open project is not disturbed.
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty())
        return;
    const QString chosen = QFileInfo(OpenDialog1->selectedFiles().first()).absoluteFilePath();
    Engine().StopAndUnloadDLLs();
    Engine().LoadProject(ToStdString(chosen));
    RefreshAllAttributes(OpenProjectAction);
    FTimingsAndTextsEditorForm->FollowProject(false);
    OfferRecoveryCopies();
}

void TMainForm::SaveProjectAsActionExecute()
{
    CreateFileDialogs();
    if (SaveDialog1->exec() != QDialog::Accepted || SaveDialog1->selectedFiles().isEmpty())
        return;
    const QFileInfo chosen(QFileInfo(SaveDialog1->selectedFiles().first()).absoluteFilePath());
    // Copied before SaveProjectAs changes it: the editors are told below which folder was left and
    // which took its place.
    const std::string oldDirectory = Engine().GetProjectDirectory();
    Engine().StopAndUnloadDLLs();
    Engine().SaveProjectAs(ToStdString(chosen.absolutePath()), ToStdString(chosen.fileName()));
    // The project has moved whether or not the refresh succeeds: the editors must not go on
    // saving into the old folder.
    std::exception_ptr refreshError;
    try {
        RefreshAllAttributes(SaveProjectAsAction);
    } catch (...) {
        refreshError = std::current_exception();
    }
    const std::string movedFrom = ForceProjectDirectoryFormat(oldDirectory);
    FEditTextForm->DirectoryMoved(movedFrom, Engine().GetProjectDirectory());
    FShaderEditorForm->DirectoryMoved(movedFrom, Engine().GetProjectDirectory());
    // True says that the same project has moved; making or opening another one passes false.
    FTimingsAndTextsEditorForm->FollowProject(true);
    emit ProjectDirectoryMoved(ToQString(movedFrom), ToQString(Engine().GetProjectDirectory()));
    // The refresh error was only put off. It is reported now that the editors already follow the
    // new folder.
    if (refreshError)
        std::rethrow_exception(refreshError);
}

void TMainForm::RebuildTestingDLLsActionExecute()
{
    // Sent before the engine starts on the libraries. TestingLibrariesRebuilt comes only from the
    // engine's callback below, so a listener must not count on one following the other.
    emit TestingLibrariesRebuildStarting();
    bool built = false;
    {
        // Keeps the auto-rebuild and shader-check timers from acting meanwhile. The inner block
        // ends before the failure is thrown, and the scope object clears the flag when the engine
        // throws as well.
        FBuilding = true;
        TAtScopeEnd buildingEnds([this] { FBuilding = false; });
        // The callback runs inside the engine's call: the music values are shown first, then the
        // listeners are told, and only after that does the call return its result.
        built = Engine().RebuildDLLsAndResume([this](const TEngine::TMusicValues& AValues) {
            QLocale::setDefault(QLocale::c());
            ShowMusicValues(AValues);
            emit TestingLibrariesRebuilt();
        });
    }
    if (!built)
        throw Exception("Rebuilding the testing libraries failed; the log shows why.");
}

void TMainForm::BuildEXEActionExecute()
{
    // The flag falls while the exception leaves this method, which is before RunGuarded opens its
    // box, so the timers work again while the message is on screen.
    FBuilding = true;
    TAtScopeEnd buildingEnds([this] { FBuilding = false; });
    if (!Engine().RebuildEXE())
        throw Exception("Building the executable failed; the log shows why.");
}

void TMainForm::RunEXEActionExecute()
{
    // Marked as building too, so neither timer starts its work during this call.
    FBuilding = true;
    TAtScopeEnd buildingEnds([this] { FBuilding = false; });
    Engine().RunEXE();
}

void TMainForm::MinifyShaderFromParentActionExecute()
{
    // Borrows the handlers of the engine's build events for the title and the colour; the scope
    // object takes both back, also after an exception.
    EngineBuildStart("Minifying shader...");
    TAtScopeEnd buildEnds([this] { EngineBuildEnd(); });
    // The question is asked from inside the engine's call, which gets false when the user cancels
    // or closes the box.
    const bool minified = Engine().MinifyShaderFromParent(
        [this](const std::string& AMinifiedShader, const std::string& AParentShader) {
            QMessageBox box(QMessageBox::Question, "Confirm overwriting shader?",
                            QString("Shader file %1 exists. Overwrite it with a minified version of %2?")
                                .arg(ToQString(AMinifiedShader), ToQString(AParentShader)),
                            QMessageBox::Ok | QMessageBox::Cancel, this);
            box.setObjectName("ConfirmOverwritingShaderBox");
            return box.exec() == QMessageBox::Ok;
        });
    if (minified)
        SetAutoRebuildNeeded(true);
    RefreshAllAttributes(MinifyShaderFromParentAction);
}

void TMainForm::OpenShaderActionExecute()
{
    ShellExecFile(ToQString(Engine().GetProjectDirectory()),
                  ToQString(Engine().GetEffectiveVariableValueInActiveConfig(CV_SHADER_FILE)));
}

void TMainForm::EditShaderActionExecute()
{
    // The path is handed over on every call, so an editor that is already open gets the active
    // configuration's shader.
    FShaderEditorForm->SetFilePath(Engine().GetProjectDirectory() +
                                   Engine().GetEffectiveVariableValueInActiveConfig(CV_SHADER_FILE));
    FShaderEditorForm->show();
    FShaderEditorForm->raise();
    FShaderEditorForm->activateWindow();
}

void TMainForm::ScreenshotActionExecute()
{
    CreateFileDialogs();
    SaveScreenshotDialog->setDirectory(ToQString(Engine().GetProjectDirectory()));
    SaveScreenshotDialog->selectFile("screenshot");
    if (SaveScreenshotDialog->exec() != QDialog::Accepted || SaveScreenshotDialog->selectedFiles().isEmpty())
        return;
    const QString fileName = SaveScreenshotDialog->selectedFiles().first();
    // Stops only after the dialog was accepted, so Cancel does not interrupt playback.
    Engine().Stop();
    const QImage image = FVisualsForm->GrabPreviewFrame(Engine());
    if (image.isNull())
        throw std::runtime_error("The current frame could not be read from the preview.");
    SaveImageAsJpeg(image, ToStdString(fileName));
    const QString relative = QDir(ToQString(Engine().GetProjectDirectory())).relativeFilePath(fileName);
    // Stored relative to the project folder, and only once the file has been saved. With the
    // project in /p/intro, "/p/intro/shots/a.jpg" becomes "shots/a.jpg" and "/p/a.jpg" becomes
    // "../a.jpg".
    Engine().SetProjectVariableValue(PV_PROJECT_SCREENSHOT, ToStdString(relative));
}

void TMainForm::EditNFOActionExecute()
{
    FEditTextForm->SetFilePath(Engine().GetProjectDirectory() + Engine().GetProjectVariableValue(PV_PROJECT_INFO_FILE));
    FEditTextForm->show();
    FEditTextForm->raise();
}

void TMainForm::ZipActionExecute()
{
    CreateFileDialogs();
    SaveZipDialog->setDirectory(ToQString(Engine().GetProjectDirectory()));
    // Only the bare name of the engine's proposal is used, so the dialog stays in the project
    // folder set above.
    SaveZipDialog->selectFile(QFileInfo(ToQString(Engine().GetReleaseZipFileName())).fileName());
    if (SaveZipDialog->exec() != QDialog::Accepted || SaveZipDialog->selectedFiles().isEmpty())
        return;
    Engine().MakeReleaseZip(ToStdString(SaveZipDialog->selectedFiles().first()));
}

void TMainForm::ExportVideoActionExecute()
{
    TEngine& engine = Engine();
    // The song is rendered to its end first: the sound track needs all of it.
    TVideoExportSource source = engine.PrepareVideoExportSource();
    TVideoExportChoices::TSize resolution {0, 0};
    engine.GetConfiguredResolution(resolution.Width, resolution.Height);
    const std::string outputName = engine.GetEffectiveVariableValueInActiveConfig(CV_OUTPUT_EXE_NAME);
    // Both ranges count in audio samples: first the whole song, then the loop. An empty output
    // name falls back to "video", which proposes video.mp4 in the project folder; "intro" proposes
    // intro.mp4.
    const TVideoExportChoices choices(
        resolution, {0, engine.GetAudioBufferLengthSamples()},
        {engine.GetLoopStartAudioPosition(), engine.GetLoopEndAudioPosition()}, source.SampleRate,
        engine.GetProjectDirectory() + (outputName.empty() ? std::string("video") : outputName) + ".mp4");
    TExportVideoForm form(choices, this);
    if (form.exec() != QDialog::Accepted)
        return;
    // source is moved from here on; what the choices need of it was read above.
    auto exporter = std::make_unique<TVideoExport>(std::move(source), form.Settings());
    for (const std::string& line : exporter->PlanLines())
        engine.AddLogMessage(line);
    auto* progress = new TVideoExportProgressForm(
        std::move(exporter), [this](const std::string& ALine) { Engine().AddLogMessage(ALine); }, this);
    // show() returns at once and this method keeps no pointer, so the window deletes itself when
    // closed. As a child of the main window it goes with that at the latest.
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->show();
}

void TMainForm::SizeReportActionExecute()
{
    ShellExecFile(QString(), ToQString(Engine().GetSizeReportFileName()));
}

void TMainForm::EditTextsActionExecute()
{
    FTimingsAndTextsEditorForm->SetFilePath(Engine().GetProjectDirectory() + TIMINGS_AND_TEXTS_FILE_NAME);
    FTimingsAndTextsEditorForm->SetEngine(FEngineInstance.get());
    FTimingsAndTextsEditorForm->show();
    FTimingsAndTextsEditorForm->raise();
    FTimingsAndTextsEditorForm->activateWindow();
}

void TMainForm::OpenProjectFolderInExplorerActionExecute()
{
    ShellExecFile(QString(), ToQString(Engine().GetProjectDirectory()));
}

void TMainForm::CheckShaderChangedTimerTimer()
{
    // The order of the tests matters: during a build CheckShaderChanged is not called, so this
    // poll does not use up a change that a later one should report.
    if (!FEngine || FBuilding || !FEngine->CheckShaderChanged())
        return;
    // The editor follows the configured shader file when it shows another one (and the new
    // one exists: a missing file is reported as a change at every poll).
    const std::string shaderPath = FEngine->GetProjectDirectory() + FEngine->GetShaderSourceFileName();
    // In the other cases, a missing new file among them, the editor keeps its file and is only
    // told of the change.
    if (FShaderEditorForm->GetFilePath() != shaderPath && !FEngine->GetShaderSourceFileName().empty() &&
        QFileInfo(ToQString(shaderPath)).isFile())
        FShaderEditorForm->SetFilePath(shaderPath);
    else
        FShaderEditorForm->ShaderFileChanged();
    emit ShaderChanged();
}

void TMainForm::ShellExecFile(const QString& ADirectory, const QString& AFileName)
{
    // An absolute name or an empty directory leaves the name as it is. "/p" with "a.frag" opens
    // "/p/a.frag", and "/p" with "/q/b.frag" opens "/q/b.frag".
    const QString path = QFileInfo(AFileName).isAbsolute() || ADirectory.isEmpty()
                             ? AFileName
                             : QDir(ADirectory).filePath(AFileName);
    // fromLocalFile keeps characters such as "#" as part of the path, where parsing the text as a
    // URL would cut it there.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        throw std::runtime_error("Cannot open " + ToStdString(path) + " with the desktop's default application.");
}

// ---------------------------------------------------------------------------------------
// Engine events.

void TMainForm::AddProcessOutputLine(const std::string& ALine, int32_t AIndentDepth)
{
    // Engine commands run inside a handler, so the event loop is not reached between two log
    // lines; the paint pump gets its turn with each line instead.
    ProcessOutputMemo->AddProcessOutputLine(ALine, AIndentDepth);
    FPaintPump.Poll();
}

void TMainForm::EngineBuildStart(const std::string& ADescription)
{
    emit BuildStarted(ToQString(ADescription));
    setWindowTitle(ToQString(ADescription));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(16, 80, 16));
    // Title, palette and fill are undone one by one in EngineBuildEnd, so a further mark set here
    // needs its counterpart there.
    setPalette(palette);
    setAutoFillBackground(true);
    // The handler that started the build has not returned to the event loop yet, so an ordinary
    // repaint would come too late to announce it.
    FPaintPump.PaintNow();
}

void TMainForm::EngineBuildEnd()
{
    setWindowTitle(ToQString(StudioCaption()));
    // An empty palette gives the window the application's colours back.
    setPalette(QPalette());
    setAutoFillBackground(false);
    FPaintPump.PaintNow();
    // Sent last, when the window has its usual look again.
    emit BuildEnded();
}

void TMainForm::EngineShaderErrors(const std::string& AFileName, const TShaderMessages& AMessages)
{
    for (const TShaderMessage& message : AMessages) {
        // "file:line: text", a line the log can open in the editor.
        AddProcessOutputLine(AFileName + ":" + std::to_string(message.Line) + ": " + message.Text, 0);
    }
    // Runs for an empty message list too: nothing is logged then, but the editor still hears of
    // the recompiled shader, and then gets the list.
    FShaderEditorForm->ShaderRecompiled();
    FShaderEditorForm->ShowErrorsOnLines(AFileName, AMessages);
    QStringList entries;
    for (const std::string& entry : ShaderMessageEntries(AMessages))
        entries << ToQString(entry);
    emit ShaderErrors(ToQString(AFileName), entries);
}

void TMainForm::EnginePlaybackStateChanged(const std::string& ADescription)
{
    // The main window changes nothing of its own here; it passes the description on to whatever is
    // connected to the signal.
    emit PlaybackStateChanged(ToQString(ADescription));
}
