// The main window with the real engine on a copy of the real template project: controls
// are found by name, typed into and clicked, and the configuration files on disk checked.
#include "Engine/UEngine.h"
#include "Engine/UVariableNames.h"
#include "Support/UStudioTestProject.h"
#include "UEditTextForm.h"
#include "UGuard.h"
#include "UMainForm.h"
#include "UProcessOutputMemo.h"
#include "UStudioControls.h"
#include "UVisualsForm.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Support/FileFaults.h"

#include <filesystem>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace {

bool Contains(const std::string& AText, const std::string& APart)
{
    return AText.find(APart) != std::string::npos;
}

// Gives each test its own project copy and gathers the errors the window reports. TearDown fails
// the test on any error left over, so a test that provokes errors checks them and then clears the
// list.
class MainFormTest : public testing::Test {
protected:
    explicit MainFormTest(bool AAutoRebuild = false) : Project(AAutoRebuild)
    {
        // Installed before any window exists, so errors during start-up are gathered too.
        SetErrorPresenter([this](QWidget*, const QString& AMessage) { Errors << AMessage; });
    }
    ~MainFormTest() override
    {
        // The window goes first, while the presenter it may report to is still in place. The
        // presenter goes next, because it captures this fixture.
        Form.reset();
        SetErrorPresenter(nullptr);
    }
    void TearDown() override { EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString(); }

    // Showing the window only asks for the start-up, so this waits until GetStarted turns true,
    // for up to 60 seconds. A failed ASSERT leaves this helper, not the test that called it.
    void Start(const QStringList& AArguments, const std::string& AProgramDir = TStudioTestProject::ProgramDir())
    {
        Form = std::make_unique<TMainForm>(AProgramDir, AArguments);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Form->GetStarted(); }, 60000));
    }
    void StartWithProject(const std::string& AActiveConfig = "Main.config")
    {
        if (AActiveConfig != "Main.config") {
            std::string project = Project.Read("MyProject.introforger");
            // 25 is the length of "ACTIVE_CONFIG=Main.config": 14 characters up to and including
            // the equals sign, and 11 for the name. The text has to be in the project file,
            // otherwise replace throws out_of_range. The file is changed before the window opens
            // it.
            project.replace(project.find("ACTIVE_CONFIG=Main.config"), 25, "ACTIVE_CONFIG=" + AActiveConfig);
            Project.Write("MyProject.introforger", project);
        }
        Start({QString::fromStdString(Project.ProjectFile())});
    }
    template <class TControl>
    TControl* Find(const char* AName)
    {
        auto* control = Form->findChild<TControl*>(AName);
        // Not fatal: a wrong name is recorded as a failure, but the null pointer still goes back
        // to the caller.
        EXPECT_NE(control, nullptr) << AName;
        return control;
    }
    // Replaces an edit's text by typing, as a user does.
    static void Retype(QLineEdit* AEdit, const QString& AText)
    {
        AEdit->setFocus();
        AEdit->selectAll();
        // Delete is sent on its own, so an empty AText clears the edit.
        QTest::keyClick(AEdit, Qt::Key_Delete);
        QTest::keyClicks(AEdit, AText);
        // Only after the last key, so that work the window puts off until after input sees the
        // whole new text.
        Settle();
    }
    // Lets the window finish what it does right after an input event.
    static void Settle()
    {
        QCoreApplication::processEvents();
        // The second round handles events that were queued while the first one ran.
        QCoreApplication::processEvents();
    }
    // Drops the list down (the window rebuilds it) and returns what it offers.
    static QStringList DropDownItems(QComboBox* AComboBox)
    {
        // The items are read after this call, because dropping down replaces them. The list stays
        // open; callers close it with hidePopup.
        AComboBox->showPopup();
        QStringList items;
        for (int i = 0; i < AComboBox->count(); ++i)
            items << AComboBox->itemText(i);
        return items;
    }
    // Drops the list down and clicks an item of it.
    static void Pick(QComboBox* AComboBox, const QString& AText)
    {
        AComboBox->showPopup();
        QAbstractItemView* view = AComboBox->view();
        // Looked up only now, since the rebuilt list can have other rows than the closed box had.
        // "(use parent value)", for one, exists only in the open list.
        const int row = AComboBox->findText(AText);
        ASSERT_GE(row, 0) << AText.toStdString();
        QTRY_VERIFY(view->isVisible());
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        // The view paints its items on the viewport, and visualRect gives viewport coordinates, so
        // the click goes there and not to the view itself.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        QTRY_VERIFY(!view->isVisible());
    }
    std::string ConfigAssignment(const std::string& AConfig, const std::string& AName)
    {
        for (const std::string& line : SplitTextIntoLines(Project.Read(AConfig)))
            if (line.rfind(AName + "=", 0) == 0)
                return line.substr(AName.size() + 1);
        // Tells a missing assignment from an empty one, which would give "".
        return "<none>";
    }
    // Runs AAction while a modal file dialog of the window is answered with AFile.
    // AProposed, when given, receives the file the dialog proposed.
    void AnswerFileDialog(const char* ADialogName, const QString& AFile, const std::function<void()>& AAction,
                          QString* AProposed = nullptr)
    {
        bool answered = false;
        // Queued before AAction runs, because AAction blocks in the modal dialog. The timer fires
        // inside the dialog's event loop and answers it from there. The lambda refers to this
        // function's locals, so it has to run before the function returns.
        QTimer::singleShot(0, [&] {
            QFileDialog* ADialog = nullptr;
            (void)QTest::qWaitFor([&] {
                // Searched anew in each round, so a dialog that AAction creates only when it needs
                // it is found as well.
                ADialog = Form->findChild<QFileDialog*>(ADialogName);
                return ADialog && ADialog->isVisible();
            }, 5000);
            if (!ADialog)
                return;
            // Answered for the user: no question whether to replace an existing file.
            ADialog->setOption(QFileDialog::DontConfirmOverwrite);
            if (AProposed)
                *AProposed = ADialog->selectedFiles().value(0);
            ADialog->selectFile(AFile);
            // accept is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog*>(ADialog)->accept();
            answered = true;
        });
        AAction();
        // Fails when the dialog did not come up, so a test cannot pass without it.
        EXPECT_TRUE(answered);
    }

    TStudioTestProject Project;
    QStringList Errors;
    std::unique_ptr<TMainForm> Form;
};

TEST_F(MainFormTest, StartsWithTheProjectNamedOnTheCommandLineOrElseANewOneFromTheTemplate) {
    StartWithProject();
    EXPECT_EQ(Find<QLineEdit>("ProjectFileNameEdit")->text(), "MyProject.introforger");
    EXPECT_EQ(Find<QLineEdit>("ProjectFolderEdit")->text().toStdString(), Project.ProjectDir());
    EXPECT_EQ(Find<QComboBox>("ConfigComboBox")->currentText(), "Main.config");
    EXPECT_EQ(Find<QLabel>("ParentConfigLabel")->text(), "Parent config: (none)");
    EXPECT_EQ(Find<QLineEdit>("EXENameEdit")->text(), "intro");
    EXPECT_EQ(Find<QLineEdit>("MusicBPMEdit")->text(), "DLL please!");
    EXPECT_EQ(Form->windowTitle(), "Introforger Studio v1.0 Beta - by the Introforger team");
    // Without an active window the application has no focus widget, and then there is no focus to
    // check.
    EXPECT_TRUE(Find<QWidget>("PlayPauseBitBtn")->hasFocus() || !QApplication::focusWidget());

    // Without a project, or with one that cannot be opened, a new project is made; the user
    // is told when the named project was not opened.
    const std::string empty = Project.Write("Empty.introforger", "");
    for (const QStringList& arguments : {QStringList(), QStringList({"/nonexistent/Nothing.introforger"}),
                                         QStringList({QString::fromStdString(empty)})}) {
        // The old window is destroyed before the next one starts up.
        Form.reset();
        Start(arguments);
        const std::string folder = Find<QLineEdit>("ProjectFolderEdit")->text().toStdString();
        EXPECT_EQ(folder.rfind(Project.TempDir(), 0), 0u) << folder;
        EXPECT_TRUE(fs::exists(folder + Form->Engine().GetProjectFile()));
        EXPECT_EQ(Find<QComboBox>("ConfigComboBox")->currentText(), "Main.config");
        // No project was named, so there is nothing to tell the user. The other two cases must
        // give exactly one message with both the path asked for and the folder of the new project.
        if (arguments.isEmpty()) {
            EXPECT_TRUE(Errors.isEmpty());
            continue;
        }
        ASSERT_EQ(Errors.size(), 1);
        EXPECT_TRUE(Contains(Errors[0].toStdString(), arguments.first().toStdString())) << Errors[0].toStdString();
        EXPECT_TRUE(Contains(Errors[0].toStdString(), "A new project was made instead: " + folder));
        Errors.clear();
    }
    EXPECT_EQ(Project.Read("Empty.introforger"), "") << "left as it was";
}

// A project on a read-only folder or a full disk opens as it is (opening writes nothing);
// a change then reports why it could not be saved, and the edit shows the stored value.
TEST_F(MainFormTest, AReadOnlyProjectOpensAndAChangeSaysWhyItWasNotSaved) {
    // The project copy was made when the fixture was constructed, before this layer makes writing
    // fail.
    TFaultyFileLayer readOnly(TFaultyFileLayer::fReadOnly);
    StartWithProject();
    EXPECT_EQ(Find<QLineEdit>("ProjectFolderEdit")->text().toStdString(), Project.ProjectDir());
    EXPECT_THAT(readOnly.Attempts(), testing::IsEmpty());
    auto* exeName = Find<QLineEdit>("EXENameEdit");
    Retype(exeName, "demo");
    // Retype sends several keys, and the number of messages they cause is left open; only the last
    // one is examined.
    ASSERT_FALSE(Errors.isEmpty());
    EXPECT_TRUE(Contains(Errors.last().toStdString(), "Main.config")) << Errors.last().toStdString();
    EXPECT_TRUE(Contains(Errors.last().toStdString(), "Read-only file system"));
    EXPECT_EQ(exeName->text(), "intro");
    EXPECT_EQ(ConfigAssignment("Main.config", "OUTPUT_EXE_NAME"), "intro");
    Errors.clear();
}

// A value the configuration file cannot hold is refused with a message naming the setting;
// the edit and the file keep the value before it.
TEST_F(MainFormTest, AValueTheFileCannotHoldIsRefusedAndTheEditKeepsTheOldValue) {
    StartWithProject();
    auto* exeName = Find<QLineEdit>("EXENameEdit");
    // In C++ source this is "demo2" followed by one backslash.
    Retype(exeName, "demo2\\");
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Contains(Errors[0].toStdString(), "OUTPUT_EXE_NAME")) << Errors[0].toStdString();
    EXPECT_TRUE(Contains(Errors[0].toStdString(), "backslash"));
    // The keys arrived together, so the whole value was refused at once.
    EXPECT_EQ(exeName->text(), "intro");
    EXPECT_EQ(ConfigAssignment("Main.config", "OUTPUT_EXE_NAME"), "intro");
    Errors.clear();
}

// Records what the main window showed when it was painted the first time.
class TFirstPaintProbe : public QObject {
public:
    // The filter has to be installed before the window is shown, or the first paint could be
    // missed.
    explicit TFirstPaintProbe(TMainForm& AForm) : FForm(AForm) { AForm.installEventFilter(this); }
    bool Painted = false;
    bool StartedAtFirstPaint = false;
    QString ProjectFileAtFirstPaint;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        // A filter sees the event before the window does, so the values are those from just before
        // the first paint. Painted keeps later paints from overwriting them.
        if (AWatched == &FForm && AEvent->type() == QEvent::Paint && !Painted) {
            Painted = true;
            StartedAtFirstPaint = FForm.GetStarted();
            ProjectFileAtFirstPaint = FForm.findChild<QLineEdit*>("ProjectFileNameEdit")->text();
        }
        // The event goes on to the window, which paints as usual.
        return false;
    }

private:
    TMainForm& FForm;
};

TEST_F(MainFormTest, TheWindowIsPaintedFirstAndOpensTheProjectRightAfter) {
    // Built by hand and not through Start, because the probe must be attached between construction
    // and showing.
    Form = std::make_unique<TMainForm>(TStudioTestProject::ProgramDir(),
                                       QStringList {QString::fromStdString(Project.ProjectFile())});
    TFirstPaintProbe probe(*Form);
    Form->show();
    // No events were processed since show(), so the queued start-up cannot have run yet.
    EXPECT_FALSE(Form->GetStarted()) << "showing only asks for the start-up";
    EXPECT_TRUE(Form->Engine().GetProjectFile().empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->GetStarted(); }, 60000));
    EXPECT_TRUE(probe.Painted);
    EXPECT_FALSE(probe.StartedAtFirstPaint);
    EXPECT_EQ(probe.ProjectFileAtFirstPaint, "");
    EXPECT_EQ(Find<QLineEdit>("ProjectFileNameEdit")->text(), "MyProject.introforger");

    // Start-up runs once: hiding and showing the window again does not open the project anew.
    QSignalSpy refreshes(Form.get(), &TMainForm::FullRefreshDone);
    Form->hide();
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    // Gives a wrongly queued second start-up time to run before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(refreshes.count(), 0);
}

TEST_F(MainFormTest, AMissingShaderMinifierIsReportedWithItsRealPathAndStartUpGoesOn) {
    const std::string programDir = Project.Folder / "program/";
    fs::create_directories(programDir);
    // The program folder gets the templates, which projects are made from, but no Tools folder, so
    // the minifier cannot be found.
    fs::create_directory_symlink(TStudioTestProject::ProgramDir() + "Templates", programDir + "Templates");
    QString title;
    QString text;
    // The box comes up in the start-up after the window's first paint: answered from a timer
    // that looks for it, since a handler waiting for it would sit below the box's own loop.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The timer also fires before the box is up; it then returns and tries again 20 ms later.
        if (!box)
            return;
        answer.stop();
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    answer.start(20);
    Start({QString::fromStdString(Project.ProjectFile())}, programDir);
    EXPECT_EQ(title, "ShaderMinifier executable not found");
    EXPECT_TRUE(text.startsWith(QString::fromStdString(programDir) +
                                "Tools/ShaderMinifier/shader_minifier not found. Automatic shader minification "
                                "will not work."))
        << text.toStdString();
    EXPECT_EQ(Find<QLineEdit>("ProjectFileNameEdit")->text(), "MyProject.introforger");
}

TEST_F(MainFormTest, AnInheritedValueIsAPlaceholderUntilTypedIntoAndReturnsWhenCleared) {
    StartWithProject("Minified.config");
    auto* edit = Find<QLineEdit>("ResolutionXEdit");
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(edit->placeholderText(), "1280 (Main.config)");
    EXPECT_TRUE(edit->font().italic());

    Retype(edit, "800");
    EXPECT_EQ(edit->text(), "800");
    EXPECT_TRUE(edit->font().bold());
    EXPECT_FALSE(edit->font().italic());
    EXPECT_EQ(ConfigAssignment("Minified.config", "RESOLUTION_X"), "800");
    EXPECT_EQ(ConfigAssignment("Main.config", "RESOLUTION_X"), "1280");
    Form->VisualsForm()->show();
    // The typed width is combined with the height of 720, which this test leaves alone. The
    // preview may resize a little later, so the size is polled.
    QTRY_COMPARE(Form->VisualsForm()->PreviewSurface()->size(), QSize(800, 720));
    Form->VisualsForm()->hide();

    Retype(edit, "");
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(edit->placeholderText(), "1280 (Main.config)");
    EXPECT_TRUE(edit->font().italic());
    EXPECT_EQ(ConfigAssignment("Minified.config", "RESOLUTION_X"), "<none>");

    // A float setting stores its sanitized form, and the edit shows what was stored.
    auto* loopEnd = Find<QLineEdit>("LoopEndEdit");
    EXPECT_EQ(loopEnd->placeholderText(), "16 (Main.config)");
    // "24" is stored as "24.0", and the refresh afterwards puts that form into the edit.
    Retype(loopEnd, "24");
    EXPECT_EQ(ConfigAssignment("Minified.config", "LOOP_END"), "24.0");
    EXPECT_EQ(loopEnd->text(), "24.0");
    // A uniform name is stored in single quotes whatever quotes were typed.
    auto* uniform = Find<QLineEdit>("TimeUniformNameEdit");
    Retype(uniform, "\"t\"");
    EXPECT_EQ(ConfigAssignment("Minified.config", "TIME_UNIFORM_NAME"), "'t'");
}

TEST_F(MainFormTest, TypingALetterIntoTheAudioOffsetStoresTheDigitsAndKeepsTheCaret) {
    StartWithProject();
    auto* edit = Find<QLineEdit>("AudioOffsetEdit");
    Retype(edit, "12a");
    EXPECT_EQ(ConfigAssignment("Main.config", "AUDIO_DELAY"), "12");
    EXPECT_EQ(edit->text(), "12");
    EXPECT_EQ(edit->cursorPosition(), 2);

    // Typed in the middle, the caret stays where the user put it (not at the end).
    edit->setCursorPosition(1);
    // With the caret at 1 the text becomes "1x2" and the caret moves to 2. The letter is dropped,
    // the caret stays at 2, and the stored digits are still 12.
    QTest::keyClick(edit, Qt::Key_X);
    Settle();
    EXPECT_EQ(ConfigAssignment("Main.config", "AUDIO_DELAY"), "12");
    EXPECT_EQ(edit->text(), "12");
    EXPECT_EQ(edit->cursorPosition(), 2);
    edit->setCursorPosition(1);
    // "12" becomes "152" with the caret at 2. The end would be 3, so this case tells a kept caret
    // from one that jumped to the end.
    QTest::keyClick(edit, Qt::Key_5);
    Settle();
    EXPECT_EQ(ConfigAssignment("Main.config", "AUDIO_DELAY"), "152");
    EXPECT_EQ(edit->cursorPosition(), 2);
}

TEST_F(MainFormTest, AnInheritedCheckBoxIsDarkUntilClickedThenStoresItsOwnState) {
    StartWithProject("Minified.config");
    auto* checkBox = Find<QCheckBox>("MipMapCheckBox");
    EXPECT_FALSE(checkBox->isChecked());
    EXPECT_TRUE(HasInheritedBackground(checkBox));

    // A check box reacts only on its indicator and label, not on the empty space of a wide
    // control. Eight pixels from the left edge, at half height, is a point on the indicator.
    QTest::mouseClick(checkBox, Qt::LeftButton, {}, QPoint(8, checkBox->height() / 2));
    EXPECT_TRUE(checkBox->isChecked());
    EXPECT_FALSE(HasInheritedBackground(checkBox));
    EXPECT_EQ(ConfigAssignment("Minified.config", "USE_MIPMAP"), "1");
    EXPECT_EQ(ConfigAssignment("Main.config", "USE_MIPMAP"), "0");
    EXPECT_TRUE(Form->GetAutoRebuildNeeded());
}

TEST_F(MainFormTest, TheUseParentValueChoiceIsOfferedOnlyWhenAParentDefinesTheTimeBase) {
    StartWithProject();
    auto* timeBase = Find<QComboBox>("TimeBaseComboBox");
    EXPECT_EQ(DropDownItems(timeBase), QStringList({"beats", "bars", "seconds", "custom"}));
    timeBase->hidePopup();

    Form->Engine().SetActiveConfig("Minified.config");
    // The configuration was switched through the engine and not through the window's box, so the
    // window has to be refreshed by hand.
    Form->RefreshAllAttributes(nullptr);
    EXPECT_EQ(timeBase->currentText(), "beats (Main.config)");
    EXPECT_EQ(DropDownItems(timeBase), QStringList({"beats", "bars", "seconds", "custom", "(use parent value)"}));
    // Opening the list replaces the single entry "beats (Main.config)" with the choices. As the
    // value is inherited, the parent choice is the selected one.
    EXPECT_EQ(timeBase->currentText(), "(use parent value)");
    timeBase->hidePopup();

    Pick(timeBase, "bars");
    EXPECT_EQ(ConfigAssignment("Minified.config", "TIME_BASE"), "bars");
    EXPECT_EQ(timeBase->currentText(), "bars");
    EXPECT_TRUE(timeBase->font().bold());

    // This choice is not stored as a value. It removes the assignment, and the inherited value
    // shows again.
    Pick(timeBase, "(use parent value)");
    EXPECT_EQ(ConfigAssignment("Minified.config", "TIME_BASE"), "<none>");
    EXPECT_EQ(timeBase->currentText(), "beats (Main.config)");
    EXPECT_TRUE(timeBase->font().italic());
}

TEST_F(MainFormTest, SwitchingTheConfigurationShowsItsValuesAndRemembersIt) {
    StartWithProject();
    auto* configs = Find<QComboBox>("ConfigComboBox");
    Pick(configs, "Minified.config");
    EXPECT_EQ(Form->Engine().GetActiveConfig(), "Minified.config");
    EXPECT_TRUE(Contains(Project.Read("MyProject.introforger"), "ACTIVE_CONFIG=Minified.config"));
    EXPECT_EQ(configs->currentText(), "Minified.config");
    EXPECT_EQ(Find<QLabel>("ParentConfigLabel")->text(), "Parent config: Main.config");
    EXPECT_EQ(Find<QLineEdit>("EXENameEdit")->text(), "intro_compressed");
    EXPECT_EQ(Find<QComboBox>("LinkerComboBox")->currentText(), "Crinkler");
    // The order tries are open for editing while Crinkler is the linker shown, and greyed out
    // again under Main.config below.
    EXPECT_TRUE(Find<QLineEdit>("CrinklerOrderTriesEdit")->isEnabled());
    EXPECT_EQ(Find<QLineEdit>("CrinklerOrderTriesEdit")->placeholderText(), "100 (Main.config)");
    EXPECT_TRUE(Form->GetAutoRebuildNeeded());
    // Polled, as the action need not follow the switch at once. It is enabled for Minified.config,
    // which has a parent, and disabled for Main.config, which has none.
    QTRY_VERIFY(Form->MinifyShaderFromParentAction->isEnabled());

    Pick(configs, "Main.config");
    EXPECT_EQ(Find<QLineEdit>("EXENameEdit")->text(), "intro");
    EXPECT_FALSE(Find<QLineEdit>("CrinklerOrderTriesEdit")->isEnabled());
    QTRY_VERIFY(!Form->MinifyShaderFromParentAction->isEnabled());
}

// Unused broken configurations (a cycle, a missing parent) do not empty the window: the
// good ones are listed as ever, the broken ones at the top level with the reason as tooltip.
TEST_F(MainFormTest, BrokenConfigurationsAreMarkedAndTheOthersStillShow) {
    // A and B name each other as parent, which makes the cycle. Orphan names a file that does not
    // exist.
    Project.Write("A.config", "PARENT_CONFIG=B.config\ninclude B.config\n");
    Project.Write("B.config", "PARENT_CONFIG=A.config\ninclude A.config\n");
    Project.Write("Orphan.config", "PARENT_CONFIG=Missing.config\ninclude Missing.config\n");
    StartWithProject();
    auto* configs = Find<QComboBox>("ConfigComboBox");
    EXPECT_EQ(DropDownItems(configs),
              QStringList({"A.config", "B.config", "Main.config", "Minified.config", "Orphan.config"}));
    configs->hidePopup();
    EXPECT_EQ(configs->currentText(), "Main.config");
    EXPECT_EQ(Find<QLineEdit>("EXENameEdit")->text(), "intro");
    // Rows follow the list above: 2 is the sound Main.config without a tooltip, 0 is A.config from
    // the cycle, and 4 is Orphan.config.
    EXPECT_TRUE(configs->itemData(2, Qt::ToolTipRole).toString().isEmpty());
    EXPECT_TRUE(configs->itemData(0, Qt::ToolTipRole).toString().startsWith("Broken: Cyclic"));
    EXPECT_EQ(configs->itemData(4, Qt::ToolTipRole).toString(),
              "Broken: Configuration Orphan.config: its parent configuration Missing.config, named in Orphan.config, "
              "does not exist.");
}

TEST_F(MainFormTest, TheConfigurationBoxListsChildrenAfterTheirParentsIndentedByDepth) {
    Project.AddGrandchildConfig("Grand.config", "OUTPUT_EXE_NAME=grand\n");
    Project.Write("another.config", "OUTPUT_EXE_NAME=another\n");
    StartWithProject("Grand.config");
    auto* configs = Find<QComboBox>("ConfigComboBox");
    // Letter case does not count in the order: "another" comes before "Main", although a
    // lower-case "a" sorts after "M" by character code. Each child follows its parent.
    EXPECT_EQ(DropDownItems(configs), QStringList({"another.config", "Main.config", "Minified.config", "Grand.config"}));
    EXPECT_EQ(configs->currentText(), "Grand.config");
    std::vector<int> indents;
    for (int i = 0; i < configs->count(); ++i)
        indents.push_back(configs->itemData(i, TIndentedItemDelegate::INDENT_ROLE).toInt());
    EXPECT_EQ(indents, std::vector<int>({0, 0, 1, 2}));

    // The list draws the name 2 + 14 pixels per level from the item's left edge.
    const auto textLeft = [&](int ARow) {
        QImage image(200, 24, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.widget = configs->view();
        option.palette.setColor(QPalette::Text, Qt::black);
        option.font = configs->font();
        configs->itemDelegate()->paint(&painter, option, configs->model()->index(ARow, 0));
        painter.end();
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qGray(image.pixel(x, y)) < 128)
                    return x;
        return -1;
    };
    EXPECT_LT(textLeft(1), 14);
    // Row 3 is two levels deep, so its text starts at 2 + 2 * 14 = 30 and must begin before the
    // next level's 44. Row 1 has depth 0 and starts near 2, below 14.
    EXPECT_GE(textLeft(3), 30);
    EXPECT_LT(textLeft(3), 30 + 14);
    configs->hidePopup();
    EXPECT_EQ(Find<QLineEdit>("EXENameEdit")->text(), "grand");
}

TEST_F(MainFormTest, NewOpenAndSaveAsChangeTheProjectTheWindowShows) {
    StartWithProject();
    Form->NewProjectAction->trigger();
    const std::string newFolder = Form->Engine().GetProjectDirectory();
    EXPECT_EQ(newFolder.rfind(Project.TempDir(), 0), 0u) << newFolder;
    EXPECT_EQ(Find<QLineEdit>("ProjectFolderEdit")->text().toStdString(), newFolder);

    AnswerFileDialog("OpenDialog1", QString::fromStdString(Project.ProjectFile()),
                     [&] { Form->OpenProjectAction->trigger(); });
    EXPECT_EQ(Form->Engine().GetProjectDirectory(), Project.ProjectDir());
    EXPECT_EQ(Find<QLineEdit>("ProjectFolderEdit")->text().toStdString(), Project.ProjectDir());

    // A path inside the project, so that the editor's reaction to the new folder can be seen after
    // saving.
    Form->EditTextForm()->SetFilePath(Project.ProjectDir() + "info.txt");
    // Created after the new and open steps, so that only the save is counted.
    QSignalSpy moved(Form.get(), &TMainForm::ProjectDirectoryMoved);
    fs::create_directories(Project.Folder / "saved");
    AnswerFileDialog("SaveDialog1", QString::fromStdString(Project.Folder / "saved/Renamed.introforger"),
                     [&] { Form->SaveProjectAsAction->trigger(); });
    // The folder is asked from the engine, because the test requires only that it lies below
    // "saved/".
    const std::string savedFolder = Form->Engine().GetProjectDirectory();
    EXPECT_EQ(savedFolder.rfind(Project.Folder / "saved/", 0), 0u) << savedFolder;
    EXPECT_EQ(Find<QLineEdit>("ProjectFileNameEdit")->text(), "Renamed.introforger");
    EXPECT_TRUE(fs::exists(savedFolder + "Renamed.introforger"));
    // Saving under a new name copies: the old project file is still in its place.
    EXPECT_TRUE(fs::exists(Project.ProjectFile()));
    EXPECT_EQ(Form->EditTextForm()->GetFilePath(), savedFolder + "info.txt");
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.at(0).at(0).toString().toStdString(), Project.ProjectDir());
    EXPECT_EQ(moved.at(0).at(1).toString().toStdString(), savedFolder);
}

TEST_F(MainFormTest, EditInfoOpensTheProjectsInfoTextInTheTextEditor) {
    StartWithProject();
    Form->EditNFOAction->trigger();
    EXPECT_TRUE(Form->EditTextForm()->isVisible());
    EXPECT_EQ(Form->EditTextForm()->GetFilePath(), Project.ProjectDir() + "info.txt");
    // Compares as many bytes of the file as the memo has characters, which fits text of one byte
    // per character with LF line ends.
    EXPECT_EQ(Form->EditTextForm()->TextMemo()->toPlainText().toStdString(),
              Project.Read("info.txt").substr(0, Form->EditTextForm()->TextMemo()->toPlainText().size()));
    Form->EditTextForm()->hide();
}

// Receives the file URLs the window hands to the desktop, instead of a browser.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Urls;
public slots:
    // Qt calls this by its name, so it must be a slot of a class with Q_OBJECT. The moc file
    // included at the end of this source belongs to that.
    void Open(const QUrl& AUrl) { Urls.append(AUrl); }
};

TEST_F(MainFormTest, SizeReportIsEnabledByTheReportBesideTheReleaseAndOpensIt) {
    StartWithProject();
    ASSERT_NE(Find<QWidget>("SizeReportButton"), nullptr);
    EXPECT_FALSE(Form->SizeReportAction->isEnabled());
    EXPECT_EQ(Form->SizeReportAction->text(), "Size report");
    const std::string report = Project.ProjectDir() + "intro.report.html";
    // The report is named after the executable: "intro" gives "intro.report.html". The summary is
    // the text of the pre element with its entities decoded, so "&lt;3&gt;" is read back as "<3>".
    Project.Write("intro.report.html", "<html><pre id=\"summary\">Size report for x &lt;3&gt;\n</pre></html>");
    // The window notices the new file by itself a little later, so the action is polled for up to
    // two seconds.
    QTRY_VERIFY_WITH_TIMEOUT(Form->SizeReportAction->isEnabled(), 2000);
    EXPECT_EQ(Form->Engine().ReadSizeReportSummary(), "Size report for x <3>\n");

    TUrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "Open");
    Form->SizeReportAction->trigger();
    // The handler is set for the whole process and points to the local catcher, so it is removed
    // before the catcher ends.
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(catcher.Urls.size(), 1);
    EXPECT_EQ(catcher.Urls.front().toLocalFile().toStdString(), report);

    fs::remove(report);
    QTRY_VERIFY_WITH_TIMEOUT(!Form->SizeReportAction->isEnabled(), 2000);
}

TEST_F(MainFormTest, ZipIsEnabledByTheReleaseExecutableAndLogsWhatWentIntoTheArchive) {
    StartWithProject();
    EXPECT_FALSE(Form->ZipAction->isEnabled());
    EXPECT_EQ(Form->ZipAction->text(), "Zip");
    EXPECT_EQ(Form->ZipAction->toolTip(), "Make a ZIP archive for release");
    // "the release" is 11 characters long, the size the log must show below. Mode 0755 makes the
    // file executable.
    fs::permissions(Project.Write("intro", "the release"), fs::perms(0755));
    QTRY_VERIFY_WITH_TIMEOUT(Form->ZipAction->isEnabled(), 2000);
    EXPECT_TRUE(Find<QWidget>("Button1")->isEnabled());

    const QString archive = QString::fromStdString(Project.ProjectDir() + "party.zip");
    QString proposed;
    // Another name than the proposed intro.zip is chosen, so the checks below show that the user's
    // choice is used and the proposal is not written.
    AnswerFileDialog("SaveZipDialog", archive, [&] { Form->ZipAction->trigger(); }, &proposed);
    EXPECT_EQ(proposed, QString::fromStdString(Project.ProjectDir() + "intro.zip"));
    ASSERT_TRUE(fs::exists(archive.toStdString()));
    EXPECT_FALSE(fs::exists(Project.ProjectDir() + "intro.zip"));
    // Brings output lines that are still waiting into the memo before its text is read.
    Form->ProcessOutputMemo->FlushPendingLines();
    const std::string log = Form->ProcessOutputMemo->toPlainText().toStdString();
    EXPECT_TRUE(Contains(log, "    intro (11 bytes, executable, from ")) << log;
    EXPECT_TRUE(Contains(log, "    info.nfo (")) << log;
    EXPECT_TRUE(Contains(log, "    Warning: No screenshot in the archive: ")) << log;
    // The two files are the executable and info.nfo; the missing screenshot gives only the
    // warning. The size is taken from the archive on disk.
    EXPECT_TRUE(Contains(log, "ZIP archive written: 2 files, " + std::to_string(fs::file_size(archive.toStdString())) +
                                  " bytes.")) << log;

    fs::remove(Project.ProjectDir() + "intro");
    QTRY_VERIFY_WITH_TIMEOUT(!Form->ZipAction->isEnabled(), 2000);
}

TEST_F(MainFormTest, AFailedBuildIsReportedAsAFailure) {
    StartWithProject();
    // A C file that both the testing libraries and the release compile.
    Project.Write("src/visuals_texts.c", Project.Read("src/visuals_texts.c") + "\n#error broken on purpose\n");
    Form->RebuildTestingDLLsAction->trigger();
    Settle();
    Form->BuildEXEAction->trigger();
    Settle();
    // One message for each failed action, in the order they were triggered. The compiler's own
    // text goes to the log, which is checked below.
    EXPECT_EQ(Errors, QStringList({"Rebuilding the testing libraries failed; the log shows why.",
                                   "Building the executable failed; the log shows why."}));
    Errors.clear();
    Form->ProcessOutputMemo->FlushPendingLines();
    EXPECT_TRUE(Form->ProcessOutputMemo->toPlainText().contains("broken on purpose"));
}

// Builds the testing libraries: slower, so few tests do it.
class MainFormBuildTest : public MainFormTest {
protected:
    // The project copy keeps auto-rebuild on, so that edits in these tests start builds.
    MainFormBuildTest() : MainFormTest(true) {}
};

TEST_F(MainFormBuildTest, ThreeQuickEditsGiveOneRebuildHalfASecondAfterTheLast) {
    StartWithProject();
    // Build times and the time of the last edit come from this one clock, so they can be
    // subtracted.
    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<QString, qint64>> builds;
    QObject::connect(Form.get(), &TMainForm::BuildStarted, Form.get(),
            [&](const QString& ADescription) { builds.emplace_back(ADescription, clock.elapsed()); });
    // Start-up built the missing libraries (and its refresh asked for a rebuild): wait until
    // the window is quiet.
    QTest::qWait(1500);
    EXPECT_EQ(Find<QLineEdit>("MusicSampleRateEdit")->text(), "44100");
    // At 44100 samples a second, 22050 samples are half a second. The edit shows three decimals,
    // while TIME_DIVIDER_INT holds the whole number.
    EXPECT_EQ(Find<QLineEdit>("TimeDividerEdit")->text(), "22050.000");
    EXPECT_EQ(ConfigAssignment("Main.config", "TIME_DIVIDER_INT"), "22050");
    EXPECT_TRUE(Form->Engine().GetMusicLengthSamples() > 0);
    // The length comes from the built music library, so these values also show that the start-up
    // build worked.
    EXPECT_EQ(ConfigAssignment("Main.config", "PROD_END_TIME"),
              std::to_string(Form->Engine().GetMusicLengthSamples()));
    EXPECT_EQ(ConfigAssignment("Main.config", "AUDIO_BUFFER_ALLOCATED_LENGTH"),
              std::to_string(Form->Engine().GetMusicLengthSamples()));

    // Drops what the start-up recorded, so that only builds caused by the clicks count.
    builds.clear();
    auto* checkBox = Find<QCheckBox>("MipMapCheckBox");
    qint64 lastEdit = 0;
    // The clicks are about 100 ms apart, well inside the half second, so each one restarts the
    // wait. Three of them turn the box from 0 to 1, 0 and 1 again, which is the value checked at
    // the end.
    for (int i = 0; i < 3; ++i) {
        QTest::qWait(100);
        QTest::mouseClick(checkBox, Qt::LeftButton, {}, QPoint(8, checkBox->height() / 2));
        lastEdit = clock.elapsed();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return builds.size() == 1; }, 5000));
    // Another second of waiting would reveal a second build.
    QTest::qWait(1000);
    EXPECT_EQ(builds.size(), 1u);
    // 450 and not 500 leaves a little room for timer inaccuracy.
    EXPECT_GE(builds[0].second - lastEdit, 450);
    EXPECT_EQ(ConfigAssignment("Main.config", "USE_MIPMAP"), "1");

    // With auto-rebuild off, edits build nothing; the choice is kept in the project file, so
    // refreshes leave it off.
    QTest::mouseClick(Find<QCheckBox>("AutoRebuildDLLCheckBox"), Qt::LeftButton, {},
                      QPoint(8, Find<QCheckBox>("AutoRebuildDLLCheckBox")->height() / 2));
    EXPECT_EQ(Form->Engine().GetProjectVariableValue(PREFS_AUTOREBUILD_DLLS), "0");
    builds.clear();
    QTest::mouseClick(checkBox, Qt::LeftButton, {}, QPoint(8, checkBox->height() / 2));
    // More than twice the half-second delay, so a build that was still requested would have begun
    // by now.
    QTest::qWait(1200);
    EXPECT_TRUE(builds.empty());
    EXPECT_FALSE(Find<QCheckBox>("AutoRebuildDLLCheckBox")->isChecked());
}

TEST_F(MainFormBuildTest, TheScreenshotIsAJpegOfThePreviewStoredRelativeToTheProject) {
    StartWithProject();
    EXPECT_FALSE(Form->ScreenshotAction->isEnabled());
    Form->RebuildTestingDLLsAction->trigger();
    TVisualsForm* preview = Form->VisualsForm();
    preview->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    // The engine gets the window to draw in before Play, and the preview has to be on screen for
    // that.
    Form->Engine().SetVisualsWindowHandle(preview->PreviewWindowHandle());
    // 44100 * 2 = 88200 samples puts the start two seconds into the music.
    ASSERT_TRUE(Form->Engine().Play(44100 * 2));
    QTRY_VERIFY_WITH_TIMEOUT(Form->ScreenshotAction->isEnabled(), 5000);

    const QString shot = QString::fromStdString(Project.ProjectDir() + "frame.jpeg");
    AnswerFileDialog("SaveScreenshotDialog", shot, [&] { Form->ScreenshotAction->trigger(); });
    QImageReader reader(shot);
    EXPECT_EQ(reader.format(), "jpeg");
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), preview->PreviewSurface()->size());
    std::set<QRgb> colours;
    // Samples every 37th row and every 41st column. At 1280 by 720 that is 20 rows of 32 pixels,
    // or 640 samples, enough to tell a drawn picture from a single colour.
    for (int y = 0; y < image.height(); y += 37)
        for (int x = 0; x < image.width(); x += 41)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 10u) << "a blank picture is not the preview";
    EXPECT_EQ(Form->Engine().GetProjectVariableValue(PV_PROJECT_SCREENSHOT), "frame.jpeg");
    // Playback was started above, and after the screenshot the engine is no longer running.
    EXPECT_FALSE(Form->Engine().GetRunning());

    // A screenshot onto a full disk says why and leaves the picture that was there.
    const std::string before = Project.Read("frame.jpeg");
    {
        // The disk is full only inside this block; the layer is gone before the picture is read
        // again below.
        TFaultyFileLayer fullDisk(TFaultyFileLayer::fDiskFull);
        AnswerFileDialog("SaveScreenshotDialog", shot, [&] { Form->ScreenshotAction->trigger(); });
    }
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Contains(Errors[0].toStdString(), shot.toStdString() + "\": No space left on device"))
        << Errors[0].toStdString();
    // The old picture must be the same byte for byte, so a failed save may not cut it short or
    // leave a partly written file.
    EXPECT_EQ(Project.Read("frame.jpeg"), before);
    Errors.clear();
    // Ends the engine's run thread here, before the fixture destroys the window.
    Form->Engine().StopAndTerminateRunThread();
}

} // namespace

#include "MainFormTests.moc"
