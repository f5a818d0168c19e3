// The main window's controls, actions, timers and dialogs, and how they are laid out.

#include "Engine/UEngine.h"
#include "UMainForm.h"
#include "UProcessOutputMemo.h"
#include "UStudioControls.h"
#include "UTransportController.h"
#include "Runtime/UTestingLibraryFiles.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Builds the main window's actions, widgets, timers and file dialogs in code and gives them object
// names. Small factory helpers create and name each object, and Qt parent links settle who deletes
// it. CreateActions has to run before CreateControls, because the buttons are built around the
// action pointers it stores. CreateControls then fills one vertical layout from top to bottom:
// project, music, shader, testing, build beside release, and the log. Actions start disabled and
// timers start stopped, so the window does nothing by itself until handlers are attached. The file
// dialogs are made separately, on the first call that asks for them.
template <class TControl, class... TArgs>
TControl* Named(const char* AName, TArgs&&... AArgs)
{
    // The arguments go to the constructor unchanged, so a parent passed among them becomes the
    // owner and deletes the control. Called without a parent, the caller would own the result.
    auto* control = new TControl(std::forward<TArgs>(AArgs)...);
    control->setObjectName(AName);
    return control;
}

// Makes a named edit owned by AParent. A width of 0, the default, leaves the size to the layout; a
// positive one fixes it in pixels, so the edit no longer grows or shrinks with the window.
QLineEdit* NewEdit(const char* AName, QWidget* AParent, const QString& AHint = QString(), int AWidth = 0)
{
    auto* edit = Named<QLineEdit>(AName, AParent);
    edit->setToolTip(AHint);
    if (AWidth > 0)
        edit->setFixedWidth(AWidth);
    return edit;
}

// The caption comes before the parent here, matching the QCheckBox constructor that Named forwards
// to. The box starts unchecked, and an empty hint means that no tooltip appears.
QCheckBox* NewCheckBox(const char* AName, const QString& ACaption, QWidget* AParent, const QString& AHint = QString())
{
    auto* checkBox = Named<QCheckBox>(AName, ACaption, AParent);
    checkBox->setToolTip(AHint);
    return checkBox;
}

QLabel* NewLabel(const char* AName, const QString& ACaption, QWidget* AParent)
{
    return Named<QLabel>(AName, ACaption, AParent);
}

// A read-only box on the button-face background, for values the window shows but the user
// does not type.
void MakeButtonFace(QLineEdit* AEdit)
{
    AEdit->setReadOnly(true);
    // palette() hands out a copy, so the changed palette has to be set back on the edit. Setting
    // Base without naming a colour group changes the active, inactive and disabled groups alike,
    // which keeps the box grey when the window loses focus.
    QPalette palette = AEdit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    AEdit->setPalette(palette);
}

// Returns a narrower, smaller copy of the control's current font and leaves the control itself
// alone; the caller has to apply the result with setFont. A 10 point font comes back as 9 points
// with semi-condensed stretch.
QFont NarrowFont(const QWidget* AControl)
{
    QFont font = AControl->font();
    font.setStretch(QFont::SemiCondensed);
    // The scaling needs a font sized in points, since pointSizeF() gives -1 for a font sized in
    // pixels. Applying it twice to the same control would shrink the text twice: 10 to 9 to 8.1
    // points.
    font.setPointSizeF(font.pointSizeF() * 0.9);
    return font;
}

QGroupBox* NewGroupBox(const char* AName, const QString& ACaption, QWidget* AParent)
{
    auto* groupBox = Named<QGroupBox>(AName, ACaption, AParent);
    return groupBox;
}

// A small button in a group box's top row (the caption row).
void MakeSmall(QPushButton* AButton)
{
    QFont font = AButton->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    AButton->setFont(font);
    // This is an upper limit and not a fixed height, so a button whose smaller text needs less
    // than 22 pixels can still be lower.
    AButton->setMaximumHeight(22);
}

} // namespace

// Creates an action, owned by ActionList1 and attached to the form. CreateActions must have made
// ActionList1 before the first call, otherwise the action has no valid parent. The new action
// cannot be triggered until something enables it, and that includes its shortcut.
QAction* TMainForm::NewAction(const char* AName, const QString& ACategory, const QString& ACaption,
                              const QString& AHint, const QKeySequence& AShortcut)
{
    auto* action = new QAction(ACaption, ActionList1);
    action->setObjectName(AName);
    // The category is a dynamic property, so it can be read back from any action with
    // property("category") without a subclass. It has no effect on how Qt itself treats the
    // action.
    action->setProperty("category", ACategory);
    // With an empty hint, QAction falls back to a tooltip made from the caption, while the status
    // tip simply stays empty.
    action->setToolTip(AHint);
    action->setStatusTip(AHint);
    action->setShortcut(AShortcut);
    // The shortcut works wherever the focus is inside the window, not just on one control. Two
    // enabled actions with the same key in this context are ambiguous to Qt, and then neither of
    // them is triggered.
    action->setShortcutContext(Qt::WindowShortcut);
    // Actions without a handler do nothing and are shown disabled; ConnectHandlers enables
    // the ones it gives a handler.
    action->setEnabled(false);
    // ActionList1 is a plain QObject and not a widget, so being its child does not make a shortcut
    // work. Adding the action to the form ties the key to this window, even for an action that has
    // no visible button.
    addAction(action);
    return action;
}

// Makes a button that stands for an existing action, so the action has to be created first. The
// button belongs to AParent while the action stays with ActionList1; deleting the button therefore
// leaves the action and its shortcut in place.
TActionButton* TMainForm::NewActionButton(const char* AName, QAction* AAction, QWidget* AParent)
{
    auto* button = Named<TActionButton>(AName, AParent);
    button->SetAction(AAction);
    // Push buttons inside a dialog are auto-default, which would let Enter in an edit field click
    // one of them. Turning this off keeps Enter from starting something like a build.
    button->setAutoDefault(false);
    return button;
}

// Fills the action members in one pass. It is meant to run once: a second call would replace
// ActionList1 and create a second set of actions with the same shortcuts while the first set still
// belongs to the form.
void TMainForm::CreateActions()
{
    // Has to come before the NewAction calls, which use it as parent. It belongs to the form, so
    // the form's destruction also takes down the actions below it.
    ActionList1 = new QObject(this);
    ActionList1->setObjectName("ActionList1");
    // Having the bar as a QString makes the + in the captions below join strings, since two plain
    // literals cannot be added. The results are "|<-" for the start, "->|" for the end and "||"
    // for pause.
    const QString vbar = QStringLiteral("|");
    DummyAction1 = NewAction("DummyAction1", "", "DummyAction1");
    OpenProjectFolderInExplorerAction = NewAction("OpenProjectFolderInExplorerAction", "Project", "Open in file manager");
    CopyToNewConfigAction = NewAction("CopyToNewConfigAction", "Config", "Copy to new config");
    OpenShaderAction = NewAction("OpenShaderAction", "ConfigVisuals", "Open", "Open the shader file in an external editor");
    OpenMusicSourceAction =
        NewAction("OpenMusicSourceAction", "ConfigMusic", "Open", "Open the music source file in an external editor");
    NewProjectAction = NewAction("NewProjectAction", "Project", "New project...");
    SaveProjectAsAction = NewAction("SaveProjectAsAction", "Project", "Save as...");
    OptionsAction = NewAction("OptionsAction", "GENERAL", "Options...");
    BuildEXEAction = NewAction("BuildEXEAction", "Build", "Build EXE");
    RebuildTestingDLLsAction = NewAction("RebuildTestingDLLsAction", "Build", "Rebuild testing DLLs");
    RunEXEAction = NewAction("RunEXEAction", "Build", "Run EXE");
    EditMusicSourceAction =
        NewAction("EditMusicSourceAction", "ConfigMusic", "Edit...", "Edit the music source in the built-in editor");
    EditShaderAction = NewAction("EditShaderAction", "ConfigVisuals", "Edit...", "Edit the shader in the built-in editor");
    MinifyShaderFromParentAction = NewAction("MinifyShaderFromParentAction", "ConfigVisuals", "Minify from parent");
    OpenProjectAction = NewAction("OpenProjectAction", "Project", "Open project...");
    // F9 is given to both PlayAction and PauseAction, which makes it a toggle as long as just one
    // of the two is enabled. If both were enabled at once, the key would be ambiguous and trigger
    // neither.
    PlayAction = NewAction("PlayAction", "Run", "Play", "Start playing", QKeySequence(Qt::Key_F9));
    StopAction = NewAction("StopAction", "Run", "Stop", "Stop and terminate the run thread", QKeySequence(Qt::Key_F10));
    // F11 moves back and F12 moves forward, and the modifiers pick the distance: none seeks, Shift
    // makes the bigger jump, Ctrl goes to a loop edge and Ctrl+Shift to an end of the timeline.
    // Keep new shortcuts clear of these combinations.
    GoToStartAction = NewAction("GoToStartAction", "Run", vbar + "<-", "Jump to start of timeline",
                                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F11));
    GoToEndAction = NewAction("GoToEndAction", "Run", "->" + vbar, "Jump to end of timeline",
                              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12));
    PauseAction = NewAction("PauseAction", "Run", vbar + vbar, "Pause and leave the run thread running",
                            QKeySequence(Qt::Key_F9));
    SeekBackwardAction =
        NewAction("SeekBackwardAction", "Run", "<<", "Seek backward, or nudge on pause", QKeySequence(Qt::Key_F11));
    SeekForwardAction =
        NewAction("SeekForwardAction", "Run", ">>", "Seek forward, or nudge on pause", QKeySequence(Qt::Key_F12));
    GoToLoopStartAction = NewAction("GoToLoopStartAction", "Run", "<-Loop", "Jump to start of loop",
                                    QKeySequence(Qt::CTRL | Qt::Key_F11));
    GoToLoopEndAction =
        NewAction("GoToLoopEndAction", "Run", "Loop->", "Jump to end of loop", QKeySequence(Qt::CTRL | Qt::Key_F12));
    SaveAudioToFileAction =
        NewAction("SaveAudioToFileAction", "Run", "Save audio to file...",
                  "Save rendered audio to WAV. Note: wait for audio rendering to finish before saving.");
    ScreenshotAction = NewAction("ScreenshotAction", "Release", "Save screenshot...",
                                 "Take a screenshot of the current frame, with the current resolution");
    EditNFOAction = NewAction("EditNFOAction", "Release", "Edit info", "Edit the prod's info text");
    ZipAction = NewAction("ZipAction", "Release", "Zip", "Make a ZIP archive for release");
    ExportVideoAction = NewAction("ExportVideoAction", "Release", "Export video...",
                                  "Render the production into a video file (MP4, MKV) or a PNG sequence");
    SizeReportAction = NewAction("SizeReportAction", "Release", "Size report",
                                 "Open the compressed release's size report in the browser: what each function, "
                                 "data symbol and header costs after packing");
    // The empty hint is passed only to reach the shortcut parameter behind it. With no hint, the
    // caption, here the same as the object name, also serves as the tooltip.
    SeekBiggerJumpBackwardAction = NewAction("SeekBiggerJumpBackwardAction", "Run", "SeekBiggerJumpBackwardAction",
                                             QString(), QKeySequence(Qt::SHIFT | Qt::Key_F11));
    SeekBiggerJumpForwardAction = NewAction("SeekBiggerJumpForwardAction", "Run", "SeekBiggerJumpForwardAction",
                                            QString(), QKeySequence(Qt::SHIFT | Qt::Key_F12));
    EditTextsAction = NewAction("EditTextsAction", "Project", "Timings and texts...");
}

// Builds the widgets and their layouts and stores the pointers in the form's members. Run it once,
// after CreateActions. Within each block the controls are created first and placed afterwards;
// creation order also sets the default Tab order, so moving a creation line changes how the
// keyboard walks through the window.
void TMainForm::CreateControls()
{
    // Passing the form installs this as its top-level layout. A widget can have only one, so later
    // sections must be added to mainLayout and not given another layout on the form. The order of
    // the additions is the order from top to bottom.
    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(6, 4, 6, 6);
    mainLayout->setSpacing(3);

    // Project.
    ProjectGroupBox = NewGroupBox("ProjectGroupBox", "Project", this);
    {
        auto* grid = new QGridLayout(ProjectGroupBox);
        grid->setContentsMargins(6, 2, 6, 4);
        grid->setVerticalSpacing(3);
        ProjectFileLabel = NewLabel("ProjectFileLabel", "Project file", ProjectGroupBox);
        ProjectFileNameEdit = NewEdit("ProjectFileNameEdit", ProjectGroupBox);
        MakeButtonFace(ProjectFileNameEdit);
        NewProjectButton = NewActionButton("NewProjectButton", NewProjectAction, ProjectGroupBox);
        SaveProjectAsButton = NewActionButton("SaveProjectAsButton", SaveProjectAsAction, ProjectGroupBox);
        OpenProjectButton = NewActionButton("OpenProjectButton", OpenProjectAction, ProjectGroupBox);
        OptionsButton = NewActionButton("OptionsButton", OptionsAction, ProjectGroupBox);
        // The explicit hide() keeps the button invisible when the window is shown, since showing a
        // parent skips children that were hidden on purpose. It is still created and passed on
        // below, so code using the pointer keeps working.
        OptionsButton->hide();
        for (auto* button : {NewProjectButton, SaveProjectAsButton, OpenProjectButton, OptionsButton})
            MakeSmall(button);
        ProjectFolderLabel = NewLabel("ProjectFolderLabel", "Project files folder", ProjectGroupBox);
        ProjectFolderEdit = NewEdit("ProjectFolderEdit", ProjectGroupBox);
        MakeButtonFace(ProjectFolderEdit);
        OpenProjectFolderInExplorerButton =
            NewActionButton("OpenProjectFolderInExplorerButton", OpenProjectFolderInExplorerAction, ProjectGroupBox);
        ConfigComboBoxLabel = NewLabel("ConfigComboBoxLabel", "Active configuration", ProjectGroupBox);
        ConfigComboBox = Named<TDropDownComboBox>("ConfigComboBox", ProjectGroupBox);
        ConfigComboBox->setToolTip("*.config files in the project folder");
        // setItemDelegate does not take ownership, so the combo box is passed as the delegate's
        // parent to have it deleted along with the box.
        ConfigComboBox->setItemDelegate(new TIndentedItemDelegate(ConfigComboBox));
        ConfigComboBox->setMinimumWidth(200);
        ParentConfigLabel = NewLabel("ParentConfigLabel", "Parent config: ", ProjectGroupBox);
        CreateNewConfigButton = NewActionButton("CreateNewConfigButton", CopyToNewConfigAction, ProjectGroupBox);
        EditTimingsAndTextsButton = NewActionButton("EditTimingsAndTextsButton", EditTextsAction, ProjectGroupBox);

        // These four go into the group box's caption row and not into the grid, which is why the
        // grid starts with the project file at row 0.
        PlaceInCaptionRow(ProjectGroupBox, {NewProjectButton, SaveProjectAsButton, OpenProjectButton, OptionsButton});
        grid->addWidget(ProjectFileLabel, 0, 0);
        // The grid has columns 0 to 5. The file name covers columns 1 to 5, while the folder in
        // the next row covers only 1 to 4 and leaves column 5 to its button. A new column means
        // adjusting both spans.
        grid->addWidget(ProjectFileNameEdit, 0, 1, 1, 5);
        grid->addWidget(ProjectFolderLabel, 1, 0);
        grid->addWidget(ProjectFolderEdit, 1, 1, 1, 4);
        grid->addWidget(OpenProjectFolderInExplorerButton, 1, 5);
        grid->addWidget(ConfigComboBoxLabel, 2, 0);
        grid->addWidget(ConfigComboBox, 2, 1);
        grid->addWidget(ParentConfigLabel, 2, 2);
        grid->addWidget(CreateNewConfigButton, 2, 4);
        grid->addWidget(EditTimingsAndTextsButton, 2, 5);
        // Column 2, holding the parent config label, is the only one with a stretch factor. Extra
        // width collects there, so the combo box stays near its own size and the two buttons stay
        // at the right edge.
        grid->setColumnStretch(2, 1);
    }
    mainLayout->addWidget(ProjectGroupBox);

    // Music/Time.
    MusicGroupBox = NewGroupBox("MusicGroupBox", "Music/Time", this);
    {
        auto* grid = new QGridLayout(MusicGroupBox);
        grid->setContentsMargins(6, 2, 6, 4);
        grid->setVerticalSpacing(3);
        const QString audioLibrary = QString::fromStdString(AudioTestingLibraryFileName());
        MusicHelpLabel = NewLabel("MusicHelpLabel",
                                  "To replace the music, copy both your 4klang.inc and 4klang.asm to the project "
                                  "folder. 4klang.asm and 4klang.inc have to be from the SAME VERSION of 4klang.",
                                  MusicGroupBox);
        MusicHelpLabel->setWordWrap(true);
        MusicValuesLabel1 = NewLabel("MusicValuesLabel1", "(compiled into " + audioLibrary + ")", MusicGroupBox);
        // This font is taken once and used for both labels, so the two match. A 10 point font
        // becomes 8.5 points.
        QFont small = MusicValuesLabel1->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        MusicValuesLabel1->setFont(small);
        MusicHelpLabel->setFont(small);
        SongInfoLabel = NewLabel("SongInfoLabel", "Song info from " + audioLibrary + ":", MusicGroupBox);
        MusicBPMEdit = NewEdit("MusicBPMEdit", MusicGroupBox, QString(), 72);
        MusicSampleRateEdit = NewEdit("MusicSampleRateEdit", MusicGroupBox, QString(), 72);
        MusicLengthSamplesEdit = NewEdit("MusicLengthSamplesEdit", MusicGroupBox, QString(), 72);
        MusicLengthMinutesSecndsEdit = NewEdit("MusicLengthMinutesSecndsEdit", MusicGroupBox, QString(), 72);
        // The 72 pixels given at creation act as a floor here. If the text measures 50 pixels, 50
        // + 14 is 64 and 72 wins; at 70 pixels the result is 84. The width depends on the font at
        // this moment, so a font change has to come before this loop.
        for (auto* edit : {MusicBPMEdit, MusicSampleRateEdit, MusicLengthSamplesEdit, MusicLengthMinutesSecndsEdit}) {
            MakeButtonFace(edit);
            // Wide enough for the longest text they show, the request for a built audio library.
            edit->setFixedWidth(std::max(72, edit->fontMetrics().horizontalAdvance("DLL please!") + 14));
        }
        AudioOffsetEdit = NewEdit("AudioOffsetEdit", MusicGroupBox, QString(), 80);
        MusicBeatsPerBarEdit = NewEdit("MusicBeatsPerBarEdit", MusicGroupBox, QString(), 60);
        TimeBaseComboBox = Named<TDropDownComboBox>("TimeBaseComboBox", MusicGroupBox);
        TimeBaseComboBox->setMinimumWidth(150);
        TimeDividerEdit = NewEdit("TimeDividerEdit", MusicGroupBox,
                                  "Audio position is divided by the time divider to obtain the time value", 90);
        MusicSourceFileNameLabel = NewLabel("MusicSourceFileNameLabel", "4klang.inc file", MusicGroupBox);
        MusicSourceFileNameEdit = Named<TFileNameEdit>("MusicSourceFileNameEdit", MusicGroupBox);
        MusicSourceFileNameEdit->setPlaceholderText("4klang.obj file");
        OpenMusicSourceButton = NewActionButton("OpenMusicSourceButton", OpenMusicSourceAction, MusicGroupBox);
        EditMusicSourceButton = NewActionButton("EditMusicSourceButton", EditMusicSourceAction, MusicGroupBox);
        // The casts are needed because a braced list in a range-for must have a single element
        // type, and these are pointers to different widget classes. The explicit hide() also keeps
        // them hidden when the window is shown, and hidden widgets take no room in the row.
        for (QWidget* hidden : {static_cast<QWidget*>(MusicSourceFileNameLabel),
                                static_cast<QWidget*>(MusicSourceFileNameEdit),
                                static_cast<QWidget*>(OpenMusicSourceButton),
                                static_cast<QWidget*>(EditMusicSourceButton)})
            hidden->hide();

        auto* helpRow = new QHBoxLayout();
        // With stretch 1 the word-wrapped help text takes the spare width and can break into fewer
        // lines, while the library note keeps its own width at the bottom right.
        helpRow->addWidget(MusicHelpLabel, 1);
        helpRow->addSpacing(10);
        helpRow->addWidget(MusicValuesLabel1, 0, Qt::AlignRight | Qt::AlignBottom);
        // Each of the three rows is a layout of its own spanning the same ten grid columns.
        // Nothing sits in single columns, so the fields of one row do not line up with, or widen,
        // those of another.
        grid->addLayout(helpRow, 0, 0, 1, 10);
        auto* songRow = new QHBoxLayout();
        songRow->setSpacing(4);
        songRow->addWidget(SongInfoLabel);
        songRow->addSpacing(6);
        // Labels created in place like this one have no member pointer. The group box owns them,
        // and they can be found later only through the object name.
        songRow->addWidget(NewLabel("MusicBPMLabel", "BPM (float)", MusicGroupBox));
        songRow->addWidget(MusicBPMEdit);
        songRow->addSpacing(6);
        songRow->addWidget(NewLabel("MusicSampleRateLabel", "Sample rate", MusicGroupBox));
        songRow->addWidget(MusicSampleRateEdit);
        songRow->addSpacing(6);
        songRow->addWidget(NewLabel("MusicLengthSamplesLabel", "Length (samples)", MusicGroupBox));
        songRow->addWidget(MusicLengthSamplesEdit);
        songRow->addWidget(MusicLengthMinutesSecndsEdit);
        songRow->addStretch(1);
        grid->addLayout(songRow, 1, 0, 1, 10);
        auto* settingsRow = new QHBoxLayout();
        settingsRow->setSpacing(4);
        settingsRow->addWidget(NewLabel("AudioOffsetLabel", "Audio ofs/delay (samples)", MusicGroupBox));
        settingsRow->addWidget(AudioOffsetEdit);
        settingsRow->addSpacing(10);
        settingsRow->addWidget(NewLabel("MusicBeatsPerBarLabel", "Beats per bar", MusicGroupBox));
        settingsRow->addWidget(MusicBeatsPerBarEdit);
        settingsRow->addSpacing(10);
        settingsRow->addWidget(NewLabel("TimeBaseLabel", "Time base", MusicGroupBox));
        settingsRow->addWidget(TimeBaseComboBox);
        settingsRow->addSpacing(10);
        settingsRow->addWidget(NewLabel("TimeDividerLabel", "Time divider", MusicGroupBox));
        settingsRow->addWidget(TimeDividerEdit);
        // The stretch pushes what follows to the right edge. The four widgets after it are hidden
        // above, so for now the row ends in empty space.
        settingsRow->addStretch(1);
        settingsRow->addWidget(MusicSourceFileNameLabel);
        settingsRow->addWidget(MusicSourceFileNameEdit);
        settingsRow->addWidget(OpenMusicSourceButton);
        settingsRow->addWidget(EditMusicSourceButton);
        grid->addLayout(settingsRow, 2, 0, 1, 10);
    }
    mainLayout->addWidget(MusicGroupBox);

    // Shader/Visuals.
    ShaderGroupBox = NewGroupBox("ShaderGroupBox", "Shader/Visuals", this);
    {
        auto* rows = new QVBoxLayout(ShaderGroupBox);
        rows->setContentsMargins(6, 2, 6, 4);
        rows->setSpacing(3);
        ShaderFileNameEdit = Named<TFileNameEdit>("ShaderFileNameEdit", ShaderGroupBox);
        // A callback and not a stored path: the engine is asked for its project directory whenever
        // this runs, so opening another project needs no update here. It captures the form, which
        // the edit sits beneath in the widget tree.
        ShaderFileNameEdit->BaseFolder = [this] { return QString::fromStdString(Engine().GetProjectDirectory()); };
        OpenShaderButton = NewActionButton("OpenShaderButton", OpenShaderAction, ShaderGroupBox);
        EditShaderButton = NewActionButton("EditShaderButton", EditShaderAction, ShaderGroupBox);
        MinifyShaderFromParentButton =
            NewActionButton("MinifyShaderFromParentButton", MinifyShaderFromParentAction, ShaderGroupBox);
        MinifyShaderFromParentButton->setFont(NarrowFont(MinifyShaderFromParentButton));
        ResolutionLabel = NewLabel("ResolutionLabel", "Resolution", ShaderGroupBox);
        ResolutionXEdit = NewEdit("ResolutionXEdit", ShaderGroupBox, QString(), 50);
        // The multiplication sign is given by its code point, so the caption does not depend on
        // the encoding of the source file.
        ResLabel = NewLabel("ResLabel", QString(QChar(0x00D7)), ShaderGroupBox);
        ResolutionYEdit = NewEdit("ResolutionYEdit", ShaderGroupBox, QString(), 50);
        auto* fileRow = new QHBoxLayout();
        fileRow->setSpacing(4);
        fileRow->addWidget(NewLabel("ShaderFileNameLabel", "Shader", ShaderGroupBox));
        fileRow->addWidget(ShaderFileNameEdit, 1);
        fileRow->addWidget(OpenShaderButton);
        fileRow->addWidget(EditShaderButton);
        fileRow->addWidget(MinifyShaderFromParentButton);
        fileRow->addSpacing(12);
        fileRow->addWidget(ResolutionLabel);
        fileRow->addWidget(ResolutionXEdit);
        fileRow->addWidget(ResLabel);
        fileRow->addWidget(ResolutionYEdit);
        rows->addLayout(fileRow);

        UseTextsCheckBox = NewCheckBox("UseTextsCheckBox", "Use texts", ShaderGroupBox, "Draw texts to a texture");
        UseTextsUniformCheckBox = NewCheckBox("UseTextsUniformCheckBox", "Texts uniform", ShaderGroupBox,
                                              "Set the texts texture unit number to a uniform");
        TextsSamplerUniformNameEdit = NewEdit("TextsSamplerUniformNameEdit", ShaderGroupBox,
                                              "Name of the sampler uniform for the texts", 110);
        // This is real text and not a placeholder, so text() returns a usable uniform name before
        // the user has typed anything. The resolution and time names below are preset in the same
        // way, and those two match the names quoted in their check boxes' tooltips.
        TextsSamplerUniformNameEdit->setText("texts_sampler");
        UseResolutionUniformCheckBox =
            NewCheckBox("UseResolutionUniformCheckBox", "Resolution uniform", ShaderGroupBox,
                        "If you don't provide a \"resolution\" uniform, then you have to hard-code the resolution "
                        "in the shader code.");
        ResolutionUniformNameEdit = NewEdit("ResolutionUniformNameEdit", ShaderGroupBox,
                                            "Name of your resolution uniform in the shader", 100);
        ResolutionUniformNameEdit->setText("resolution");
        UseTimeUniformCheckBox = NewCheckBox(
            "UseTimeUniformCheckBox", "Time uniform", ShaderGroupBox,
            "If you don't provide a \"time\" uniform to the shader, then the time is passed in gl_FragColor");
        TimeUniformNameEdit =
            NewEdit("TimeUniformNameEdit", ShaderGroupBox, "Name of your time uniform in the shader", 80);
        TimeUniformNameEdit->setText("time");
        auto* uniformRow = new QHBoxLayout();
        uniformRow->setSpacing(4);
        uniformRow->addWidget(UseTextsCheckBox);
        uniformRow->addSpacing(8);
        uniformRow->addWidget(UseTextsUniformCheckBox);
        uniformRow->addWidget(TextsSamplerUniformNameEdit);
        uniformRow->addSpacing(8);
        uniformRow->addWidget(UseResolutionUniformCheckBox);
        uniformRow->addWidget(ResolutionUniformNameEdit);
        uniformRow->addSpacing(8);
        uniformRow->addWidget(UseTimeUniformCheckBox);
        uniformRow->addWidget(TimeUniformNameEdit);
        uniformRow->addStretch(1);
        rows->addLayout(uniformRow);

        UseTimeDividerInX86CodeCheckBox =
            NewCheckBox("UseTimeDividerInX86CodeCheckBox", "Div time in x86 code", ShaderGroupBox,
                        "If you don't check this option, then you'll have to do the division/scaling in the shader");
        // The box is visible but cannot be clicked until something enables it. Its checked state
        // can still be changed from code while it is disabled.
        UseTimeDividerInX86CodeCheckBox->setEnabled(false);
        UseTimeDividerInX86CodeCheckBox->setFont(NarrowFont(UseTimeDividerInX86CodeCheckBox));
        MipMapCheckBox = NewCheckBox("MipMapCheckBox", "Mipmaps", ShaderGroupBox, "Generate mipmaps for the textures");
        FrameToTextureCheckBox =
            NewCheckBox("FrameToTextureCheckBox", "Prev. fr. to texture", ShaderGroupBox,
                        "Copy previous frame to texture, so your shader can do e.g. feedback effects");
        TwoPassRenderCheckBox = NewCheckBox("TwoPassRenderCheckBox", "2nd pass", ShaderGroupBox,
                                            "Copy the frame from the first shader pass to texture and run the shader "
                                            "again with time == 0.0, for post-processing effects");
        NegateTimeOnSecondPassCheckBox = NewCheckBox(
            "NegateTimeOnSecondPassCheckBox", "Neg. time on 2nd pass", ShaderGroupBox,
            "Pass the time as -time for the second-pass shader run. If this is unchecked, then the time uniform is "
            "constant 0.0 for the second pass, so you cannot do time-dependent post-processing filters");
        auto* optionsRow = new QHBoxLayout();
        optionsRow->setSpacing(12);
        // The order of this list is the order from left to right. The stretch after the loop keeps
        // the boxes together at the left instead of spreading them over the row.
        for (auto* checkBox : {UseTimeDividerInX86CodeCheckBox, MipMapCheckBox, FrameToTextureCheckBox,
                               TwoPassRenderCheckBox, NegateTimeOnSecondPassCheckBox})
            optionsRow->addWidget(checkBox);
        optionsRow->addStretch(1);
        rows->addLayout(optionsRow);
    }
    mainLayout->addWidget(ShaderGroupBox);

    // Testing.
    TestingGroupBox = NewGroupBox("TestingGroupBox", "Testing", this);
    {
        auto* rows = new QVBoxLayout(TestingGroupBox);
        rows->setContentsMargins(6, 2, 6, 4);
        rows->setSpacing(3);
        SaveAudioToFileButton = NewActionButton("SaveAudioToFileButton", SaveAudioToFileAction, TestingGroupBox);
        // Gives the button a text of its own that differs from the action's caption, "Save audio
        // to file...", which itself is not changed.
        SaveAudioToFileButton->SetOwnCaption("Save audio to WAV file...");
        MakeSmall(SaveAudioToFileButton);
        PlaceInCaptionRow(TestingGroupBox, {SaveAudioToFileButton});

        // Must come before the rest of this block, which takes the waveform panel, the buttons and
        // the time display from FTransport. The group box and its layout already exist at this
        // point.
        CreateTransport();
        rows->addWidget(FTransport->MusicWaveDisplayPanel(), 1);
        rows->addSpacing(4);

        LoopCheckBox = NewCheckBox("LoopCheckBox", "Loop", TestingGroupBox);
        LoopStartEdit = NewEdit("LoopStartEdit", TestingGroupBox, "Loop start time", 60);
        LoopEndEdit = NewEdit("LoopEndEdit", TestingGroupBox, "Loop end time", 60);
        auto* transportRow = new QHBoxLayout();
        transportRow->setSpacing(3);
        // The transport controller decides which buttons there are and in what order, so a button
        // added there appears here without a change to this loop.
        for (TActionButton* button : FTransport->TransportButtons())
            transportRow->addWidget(button);
        transportRow->addSpacing(10);
        transportRow->addWidget(LoopCheckBox);
        transportRow->addWidget(LoopStartEdit);
        transportRow->addWidget(LoopEndEdit);
        transportRow->addSpacing(10);
        // The only item in this row with a stretch factor, so the time display takes the width
        // that the buttons and loop fields leave over.
        transportRow->addWidget(FTransport->TimeDisplayPanel(), 1);
        rows->addLayout(transportRow);
    }
    mainLayout->addWidget(TestingGroupBox);

    // Build stuff and Package/Release, side by side.
    auto* bottomRow = new QHBoxLayout();
    bottomRow->setSpacing(6);
    BuildGroupBox = NewGroupBox("BuildGroupBox", "Build stuff", this);
    {
        auto* row = new QHBoxLayout(BuildGroupBox);
        row->setContentsMargins(6, 2, 6, 4);
        auto* rebuildColumn = new QVBoxLayout();
        rebuildColumn->setSpacing(2);
        RebuildTestingDLLsButton = NewActionButton("RebuildTestingDLLsButton", RebuildTestingDLLsAction, BuildGroupBox);
        // Changes the tooltip on the action and not on the button. The status tip that NewAction
        // set together with it is left as it was.
        RebuildTestingDLLsAction->setToolTip("Click this button often");
        AutoRebuildDLLCheckBox = NewCheckBox("AutoRebuildDLLCheckBox", "Auto-rebuild", BuildGroupBox,
                                             "Try to automatically rebuild the debug DLLs whenever something changes "
                                             "that affects their contents. Sometimes you have to manually rebuild "
                                             "anyway.");
        KeepAudioCheckBox = NewCheckBox(
            "KeepAudioCheckBox", "Keep audio", BuildGroupBox,
            "Keep the previous audio buffer over DLL rebuilds, so it doesn't have to be re-rendered");
        rebuildColumn->addWidget(RebuildTestingDLLsButton);
        rebuildColumn->addWidget(AutoRebuildDLLCheckBox);
        rebuildColumn->addWidget(KeepAudioCheckBox);
        row->addLayout(rebuildColumn);

        auto* line = Named<QFrame>("BuildGroupSeparator", BuildGroupBox);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        row->addWidget(line);

        auto* exeGrid = new QGridLayout();
        exeGrid->setVerticalSpacing(2);
        LinkerLabel = NewLabel("LinkerLabel", "Linker", BuildGroupBox);
        LinkerComboBox = Named<TDropDownComboBox>("LinkerComboBox", BuildGroupBox);
        LinkerComboBox->setToolTip("Select linker program. \nGNU ld for testing (quick build, but not compressed)\n"
                                   "Crinkler for size-optimization and release (slow build, but compressed)");
        LinkerComboBox->setMinimumWidth(170);
        CrinklerOrderTriesLabel = NewLabel("CrinklerOrderTriesLabel", "Ordertries", BuildGroupBox);
        CrinklerOrderTriesEdit =
            NewEdit("CrinklerOrderTriesEdit", BuildGroupBox,
                    "Crinkler's /ordertries parameter. Here: the number of model sets the release packer "
                    "(IntroPack) tries, and of lzma settings (at most 75 differ). The more tries, the longer "
                    "it takes to compress; 100 take well under a minute for the template.",
                    70);
        CrinklerOrderTriesEdit->setPlaceholderText("Crinkler /ordertries parameter");
        EXENameLabel = NewLabel("EXENameLabel", "EXE name", BuildGroupBox);
        EXENameEdit = NewEdit("EXENameEdit", BuildGroupBox);
        BuildExeButton = NewActionButton("BuildExeButton", BuildEXEAction, BuildGroupBox);
        RunEXEButton = NewActionButton("RunEXEButton", RunEXEAction, BuildGroupBox);
        // This inner grid has four columns, with labels in 0 and 2 and fields in 1 and 3. The EXE
        // name spans columns 1 to 3, and the row of buttons below spans all four.
        exeGrid->addWidget(LinkerLabel, 0, 0);
        exeGrid->addWidget(LinkerComboBox, 0, 1);
        exeGrid->addWidget(CrinklerOrderTriesLabel, 0, 2);
        exeGrid->addWidget(CrinklerOrderTriesEdit, 0, 3);
        exeGrid->addWidget(EXENameLabel, 1, 0);
        exeGrid->addWidget(EXENameEdit, 1, 1, 1, 3);
        auto* exeButtons = new QHBoxLayout();
        exeButtons->addWidget(BuildExeButton);
        exeButtons->addWidget(RunEXEButton);
        exeGrid->addLayout(exeButtons, 2, 0, 1, 4);
        row->addLayout(exeGrid, 1);
    }
    ReleaseGroupBox = NewGroupBox("ReleaseGroupBox", "Package/Release", this);
    {
        auto* row = new QHBoxLayout(ReleaseGroupBox);
        row->setContentsMargins(6, 2, 6, 4);
        auto* column = new QVBoxLayout();
        column->setSpacing(2);
        ScreenshotButton = NewActionButton("ScreenshotButton", ScreenshotAction, ReleaseGroupBox);
        EditNFOButton = NewActionButton("EditNFOButton", EditNFOAction, ReleaseGroupBox);
        EditNFOButton->SetOwnCaption("Edit info text (.nfo)");
        SizeReportButton = NewActionButton("SizeReportButton", SizeReportAction, ReleaseGroupBox);
        column->addWidget(ScreenshotButton);
        column->addWidget(EditNFOButton);
        column->addWidget(SizeReportButton);
        column->addStretch(1);
        row->addLayout(column);
        auto* packColumn = new QVBoxLayout();
        packColumn->setSpacing(2);
        Button1 = NewActionButton("Button1", ZipAction, ReleaseGroupBox);
        // A push button has a fixed vertical size policy by default, so the stretch factor given
        // below would not make it taller. Expanding lets it fill the height above the video
        // button.
        Button1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        ExportVideoButton = NewActionButton("ExportVideoButton", ExportVideoAction, ReleaseGroupBox);
        packColumn->addWidget(Button1, 1);
        packColumn->addWidget(ExportVideoButton);
        row->addLayout(packColumn);
    }
    // Width is shared 3 to 1 as far as the minimum sizes allow. With 806 pixels available, the
    // spacing takes 6 and the boxes get 600 and 200.
    bottomRow->addWidget(BuildGroupBox, 3);
    bottomRow->addWidget(ReleaseGroupBox, 1);
    mainLayout->addLayout(bottomRow);

    // Log.
    ProcessOutputPanel = new TProcessOutputPanel(this);
    // The memo, button, check box and action are made by the panel; the form only keeps pointers
    // to them. They are valid just as long as the panel's own parts are, so they must not be
    // deleted through these members.
    ProcessOutputMemo = ProcessOutputPanel->Memo();
    ProcessOutputMemo->setMinimumHeight(110);
    ClearProcessOutputMemoButton = ProcessOutputPanel->ClearButton();
    ErrorsOnlyCheckBox = ProcessOutputPanel->ErrorsOnlyCheckBox();
    ClearProcessOutputMemoAction = ProcessOutputPanel->ClearAction();
    // This action did not come from NewAction, so the two steps done there are repeated by hand:
    // joining the children of ActionList1 and being attached to the form. Unlike the others it is
    // not disabled here.
    ClearProcessOutputMemoAction->setParent(ActionList1);
    addAction(ClearProcessOutputMemoAction);
    // The log is the only section with a vertical stretch factor, so making the window taller
    // enlarges the log while the sections above stay near their preferred height. It does not drop
    // below the memo's 110 pixel minimum.
    mainLayout->addWidget(ProcessOutputPanel, 1);
}

// Creates the timers and sets their intervals, but does not start them or connect their timeout
// signals. They repeat once started, since none is made single-shot.
void TMainForm::CreateDialogsAndTimers()
{
    CheckShaderChangedTimer = Named<QTimer>("CheckShaderChangedTimer", this);
    // Intervals are in milliseconds: 10 asks for up to 100 ticks a second, so whatever hangs on
    // this timer has to be quick or it will hold up the interface thread. The two below tick 2 and
    // 10 times a second.
    CheckShaderChangedTimer->setInterval(10);
    AutoRebuildTimer = Named<QTimer>("AutoRebuildTimer", this);
    AutoRebuildTimer->setInterval(500);
    // Qt has no idle event: the action states are brought up to date a few times a second.
    ActionListUpdateTimer = Named<QTimer>("ActionListUpdateTimer", this);
    ActionListUpdateTimer->setInterval(100);

}

// Creates the five file dialogs together on the first call and returns at once on later ones, so
// it can be called before each use. The dialog members must not be used before the first call.
void TMainForm::CreateFileDialogs()
{
    // OpenDialog1 stands for the whole set, so it has to be null before the first call. A dialog
    // added to this function needs no check of its own.
    if (OpenDialog1)
        return;
    OpenDialog1 = Named<QFileDialog>("OpenDialog1", this);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    // The suffix is added only to a name without one: "demo" becomes "demo.introforger", while
    // "demo.old" stays as typed.
    OpenDialog1->setDefaultSuffix("introforger");
    OpenDialog1->setNameFilter("*.introforger (*.introforger)");

    SaveDialog1 = Named<QFileDialog>("SaveDialog1", this);
    SaveDialog1->setWindowTitle("Save project as");
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    SaveDialog1->setDefaultSuffix("introforger");
    // The dialog does not ask before returning the name of an existing file, so that question is
    // left to the code that saves the project. The other save dialogs keep Qt's default and ask by
    // themselves.
    SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite, true);

    SaveScreenshotDialog = Named<QFileDialog>("SaveScreenshotDialog", this);
    SaveScreenshotDialog->setWindowTitle("Save current frame to JPEG");
    SaveScreenshotDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveScreenshotDialog->setFileMode(QFileDialog::AnyFile);
    SaveScreenshotDialog->setDefaultSuffix("jpeg");
    // Only the part in parentheses is used for matching, with patterns separated by spaces; the
    // text before it is what the user reads. The single semicolon is just part of that text, since
    // Qt splits filters at a double one.
    SaveScreenshotDialog->setNameFilter("*.jpeg;*.jpg (*.jpeg *.jpg)");

    SaveAudioDialog = Named<QFileDialog>("SaveAudioDialog", this);
    SaveAudioDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveAudioDialog->setFileMode(QFileDialog::AnyFile);
    SaveAudioDialog->setDefaultSuffix("wav");

    SaveZipDialog = Named<QFileDialog>("SaveZipDialog", this);
    SaveZipDialog->setWindowTitle("Save ZIP archive for release");
    SaveZipDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveZipDialog->setFileMode(QFileDialog::AnyFile);
    SaveZipDialog->setDefaultSuffix("zip");
    SaveZipDialog->setNameFilter("*.zip (*.zip)");

    // All five use Qt's own dialog instead of the platform's. setOption changes just this one
    // flag, so SaveDialog1 keeps its overwrite setting from above. A new dialog has to be added to
    // this list to behave the same way.
    for (QFileDialog* dialog : {OpenDialog1, SaveDialog1, SaveScreenshotDialog, SaveAudioDialog, SaveZipDialog})
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
}
