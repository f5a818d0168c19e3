/*
 * Runs the shader editor window: a Scintilla editor for the file's text, a read-only pane with the
 * processed text of minifier headers, a search row and a status line. Text comes in through
 * SetFilePath or ReloadFile, which both end in ShowFileText, and goes out through
 * SaveActionExecute in the encoding found on loading. An edit drops the stored messages and line
 * marks, because their line numbers no longer fit, and starts the delay of the recovery copy.
 * Timers poll the file for changes and keep the status line in step with the caret. Positions and
 * search offsets are bytes of the UTF-8 text.
 */
#include "UShaderEditorForm.h"

#include "Common/UExceptions.h"
#include "Engine/UEngine.h"
#include "Model/UGlslTokens.h"
#include "Model/UMovedFilePath.h"
#include "ShaderText/UShaderTextProcessing.h"
#include "UGlslLexer.h"
#include "UGuard.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Markers 0 to 9 are the bookmarks of the same numbers.
constexpr int ERROR_LINE_MARKER = 10;
constexpr int WARNING_LINE_MARKER = 11;
constexpr int CHANGED_LINE_MARKER = 12;
constexpr int SAVED_CHANGE_MARKER = 13;
// Bits 0 to 9, one for each bookmark marker. A tenth bookmark number would collide with
// ERROR_LINE_MARKER.
constexpr int BOOKMARK_MASK = 0x3FF;
// Bits 12 and 13, so 0x3000. The error and warning markers are in neither mask: they colour the
// line's background and need no margin.
constexpr int CHANGE_MASK = (1 << CHANGED_LINE_MARKER) | (1 << SAVED_CHANGE_MARKER);
// Indicators that colour the text of marked lines (the container range starts at 8).
constexpr int ERROR_TEXT_INDICATOR = 8;
constexpr int WARNING_TEXT_INDICATOR = 9;

// Typing offers completions when a word reaches this many characters; Ctrl+Space at any length.
constexpr size_t COMPLETION_THRESHOLD = 3;

constexpr int FILE_CHECK_INTERVAL_MS = 1000;
constexpr int STATUS_LINE_INTERVAL_MS = 200;

QColor ToQColor(TRgb AColor)
{
    return QColor(AColor.Red, AColor.Green, AColor.Blue);
}

QString ColorCss(TRgb AColor)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(AColor.Red).arg(AColor.Green).arg(AColor.Blue);
}

// QFontInfo describes the font that is really used, so a proportional substitute for a missing
// Courier New is noticed and replaced by the system's fixed font. The size is set last so that it
// holds for either font.
QFont EditorFont()
{
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    if (!QFontInfo(font).fixedPitch())
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    return font;
}

// Esc in the search field closes the panel.
class TSearchEscapeFilter : public QObject {
public:
    TSearchEscapeFilter(QObject* AParent, std::function<void()> AOnEscape)
        : QObject(AParent), FOnEscape(std::move(AOnEscape))
    {
    }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        // Returning true keeps the key from the search field; other events go on as usual.
        if (AEvent->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(AEvent)->key() == Qt::Key_Escape) {
            FOnEscape();
            return true;
        }
        return QObject::eventFilter(AWatched, AEvent);
    }

private:
    std::function<void()> FOnEscape;
};

} // namespace

// The controls and actions come before the timers because the timers' handlers use them. The
// editor's textChanged handler, connected in CreateControls, uses RecoveryCopyTimer, which is
// created last: the constructor must not change the editor's text before then.
TShaderEditorForm::TShaderEditorForm(TEngine& AEngine, QWidget* AParent)
    : QWidget(AParent, Qt::Window), FEngine(AEngine)
{
    setObjectName(QStringLiteral("EditorForm"));
    setWindowTitle(QStringLiteral("Editor"));
    resize(1100, 760);
    CreateControls();
    CreateActions();

    CheckFileChangedTimer = new QTimer(this);
    CheckFileChangedTimer->setObjectName(QStringLiteral("CheckFileChangedTimer"));
    CheckFileChangedTimer->setInterval(FILE_CHECK_INTERVAL_MS);
    connect(CheckFileChangedTimer, &QTimer::timeout, this,
            [this] { RunGuarded(this, [this] { CheckFileChangedTimerTimer(); }); });
    CheckFileChangedTimer->start();

    ShowLineErrorTimer = new QTimer(this);
    ShowLineErrorTimer->setObjectName(QStringLiteral("ShowLineErrorTimer"));
    ShowLineErrorTimer->setInterval(STATUS_LINE_INTERVAL_MS);
    connect(ShowLineErrorTimer, &QTimer::timeout, this,
            [this] { RunGuarded(this, [this] { ShowLineErrorTimerTimer(); }); });
    ShowLineErrorTimer->start();

    RecoveryCopyTimer = new QTimer(this);
    RecoveryCopyTimer->setObjectName(QStringLiteral("RecoveryCopyTimer"));
    // Not started here but by an edit. Starting a running timer begins its interval again, so the
    // copy is written once typing has paused for RECOVERY_COPY_DELAY_MS, not at each keystroke.
    RecoveryCopyTimer->setSingleShot(true);
    RecoveryCopyTimer->setInterval(RECOVERY_COPY_DELAY_MS);
    connect(RecoveryCopyTimer, &QTimer::timeout, this,
            [this] { RunGuarded(this, [this] { RecoveryCopyTimerTimer(); }); });
}

// Builds the window from top to bottom: tool row, key help, hidden search row, splitter with the
// two text views, status line. Handlers that can throw go through RunGuarded, since exceptions
// must not travel through Qt's event loop.
void TShaderEditorForm::CreateControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);

    auto* toolRow = new QHBoxLayout;
    FileNameLabel = new QLabel(QStringLiteral("File: "), this);
    FileNameLabel->setObjectName(QStringLiteral("FileNameLabel"));
    QFont bold = FileNameLabel->font();
    bold.setBold(true);
    FileNameLabel->setFont(bold);
    SaveButton = new QPushButton(QStringLiteral("Save (Ctrl-S)"), this);
    SaveButton->setObjectName(QStringLiteral("SaveButton"));
    connect(SaveButton, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { SaveActionExecute(); }); });
    AutoReloadCheckBox = new QCheckBox(
        QStringLiteral("Reload automatically when file has been changed on disk by some other program or window"), this);
    AutoReloadCheckBox->setObjectName(QStringLiteral("AutoReloadCheckBox"));
    AutoReloadCheckBox->setChecked(true);
    MinifyFromParentButton = new QToolButton(this);
    MinifyFromParentButton->setObjectName(QStringLiteral("MinifyFromParentButton"));
    MinifyFromParentButton->setText(QStringLiteral("Minify from parent"));
    // Stays disabled until SetMinifyFromParentAction gives the button an action.
    MinifyFromParentButton->setEnabled(false);
    toolRow->addWidget(FileNameLabel);
    toolRow->addSpacing(12);
    toolRow->addWidget(SaveButton);
    toolRow->addWidget(MinifyFromParentButton);
    toolRow->addSpacing(12);
    toolRow->addWidget(AutoReloadCheckBox, 1);
    layout->addLayout(toolRow);

    KeyShortcutsHelpLabel =
        new QLabel(QStringLiteral("F9:Play/Pause, F10:Stop, (Ctrl/Shift/+)F11:<<, (Ctrl/Shift/+)F12:>>"), this);
    KeyShortcutsHelpLabel->setObjectName(QStringLiteral("KeyShortcutsHelpLabel"));
    layout->addWidget(KeyShortcutsHelpLabel);

    SearchReplacePanel = new QWidget(this);
    SearchReplacePanel->setObjectName(QStringLiteral("SearchReplacePanel"));
    auto* searchRow = new QHBoxLayout(SearchReplacePanel);
    searchRow->setContentsMargins(0, 0, 0, 0);
    auto* searchLabel = new QLabel(QStringLiteral("Search:"), SearchReplacePanel);
    SearchTextEdit = new QLineEdit(SearchReplacePanel);
    SearchTextEdit->setObjectName(QStringLiteral("SearchTextEdit"));
    searchLabel->setBuddy(SearchTextEdit);
    NumMatchesLabel = new QLabel(SearchReplacePanel);
    NumMatchesLabel->setObjectName(QStringLiteral("NumMatchesLabel"));
    NumMatchesLabel->setMinimumWidth(90);
    SearchKeysHelpLabel =
        new QLabel(QStringLiteral("F3 : search again      Shift+F3 : search (again) backwards"), SearchReplacePanel);
    SearchKeysHelpLabel->setObjectName(QStringLiteral("SearchKeysHelpLabel"));
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(SearchTextEdit, 1);
    searchRow->addWidget(NumMatchesLabel);
    searchRow->addWidget(SearchKeysHelpLabel);
    SearchReplacePanel->hide();
    layout->addWidget(SearchReplacePanel);
    // textEdited is emitted for the user's typing but not for setText, so filling the field from
    // code starts no search.
    connect(SearchTextEdit, &QLineEdit::textEdited, this,
            [this] { RunGuarded(this, [this] { SearchTextEditChange(); }); });
    connect(SearchTextEdit, &QLineEdit::returnPressed, this, [this] { RunGuarded(this, [this] { SearchAgain(); }); });
    SearchTextEdit->installEventFilter(new TSearchEscapeFilter(this, [this] { CloseSearchPanel(); }));

    EditorSplitter = new QSplitter(Qt::Horizontal, this);
    EditorSplitter->setObjectName(QStringLiteral("EditorSplitter"));
    // Must come before the addWidget below, which moves the new editor from the window into the
    // splitter.
    CreateEditor();
    EditorSplitter->addWidget(UnprocessedTextMemo);

    ProcessedPane = new QWidget(EditorSplitter);
    auto* processedLayout = new QVBoxLayout(ProcessedPane);
    processedLayout->setContentsMargins(0, 0, 0, 0);
    processedLayout->setSpacing(2);
    ProcessedTextMemoLabel = new QLabel(QStringLiteral("Shader text as it will be sent to the shader compiler"), ProcessedPane);
    ProcessedTextMemoLabel->setObjectName(QStringLiteral("ProcessedTextMemoLabel"));
    ProcessedTextMemo = new QPlainTextEdit(ProcessedPane);
    ProcessedTextMemo->setObjectName(QStringLiteral("ProcessedTextMemo"));
    ProcessedTextMemo->setReadOnly(true);
    ProcessedTextMemo->setUndoRedoEnabled(false);
    ProcessedTextMemo->setFont(EditorFont());
    ProcessedTextMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    ProcessedTextMemo->setStyleSheet(QStringLiteral("QPlainTextEdit { background: black; color: %1; }")
                                         .arg(ColorCss(PROCESSED_TEXT_COLOR)));
    processedLayout->addWidget(ProcessedTextMemoLabel);
    processedLayout->addWidget(ProcessedTextMemo, 1);
    EditorSplitter->addWidget(ProcessedPane);
    EditorSplitter->setStretchFactor(0, 1);
    EditorSplitter->setStretchFactor(1, 1);
    ProcessedPane->hide();
    layout->addWidget(EditorSplitter, 1);

    // Hidden and in no layout; UpdateProcessedMemoShaderText keeps the variable names of the
    // processed shader in it, one per line.
    VariableNamesMemo = new QPlainTextEdit(this);
    VariableNamesMemo->setObjectName(QStringLiteral("VariableNamesMemo"));
    VariableNamesMemo->setUndoRedoEnabled(false);
    VariableNamesMemo->hide();

    ErrorOnLineLabel = new QLabel(this);
    ErrorOnLineLabel->setObjectName(QStringLiteral("ErrorOnLineLabel"));
    QFont statusFont = ErrorOnLineLabel->font();
    statusFont.setBold(true);
    statusFont.setPointSizeF(statusFont.pointSizeF() * 1.25);
    ErrorOnLineLabel->setFont(statusFont);
    ErrorOnLineLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ErrorOnLineLabel->setWordWrap(true);
    // Room for two lines of a wrapped message plus the 4 pixels of padding above and below that
    // SetStatusLine's style adds. With a font height of 20 that is 48, so a second line does not
    // push the editor up.
    ErrorOnLineLabel->setMinimumHeight(QFontMetrics(statusFont).height() * 2 + 8);
    ErrorOnLineLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    SetStatusLine("", ERROR_LINE_FOREGROUND_COLOR);
    layout->addWidget(ErrorOnLineLabel);
}

void TShaderEditorForm::CreateEditor()
{
    UnprocessedTextMemo = new QsciScintilla(this);
    QsciScintilla* editor = UnprocessedTextMemo;
    editor->setObjectName(QStringLiteral("UnprocessedTextMemo"));
    // Makes Scintilla hold the text as UTF-8. EditorBytes, the search functions and the recovery
    // copy rely on that, as does ShowFileText, which converts other encodings first.
    editor->setUtf8(true);
    editor->setEolMode(QsciScintilla::EolUnix);
    const QFont font = EditorFont();
    // The lexer holds the font and the colours of the text (the dark scheme).
    editor->setLexer(new TGlslLexer(font, editor));
    editor->setCaretForegroundColor(Qt::white);
    editor->setSelectionBackgroundColor(QColor(40, 80, 140));
    editor->setSelectionForegroundColor(Qt::white);
    editor->setTabWidth(4);
    editor->setIndentationsUseTabs(false);
    editor->setAutoIndent(true);
    editor->setWrapMode(QsciScintilla::WrapNone);
    // The horizontal scroll bar follows the longest line seen instead of a fixed width.
    editor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1);
    editor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1);

    // Gutter: line numbers, bookmarks, change marks.
    editor->setMarginsFont(font);
    editor->setMarginsBackgroundColor(QColor(32, 32, 32));
    editor->setMarginsForegroundColor(QColor(150, 150, 150));
    // Margin 0 shows line numbers and no markers (mask 0), margin 1 the bookmarks, margin 2 the
    // narrow change bar. The masks keep each kind of marker in its own margin.
    editor->setMarginType(0, QsciScintilla::NumberMargin);
    editor->setMarginWidth(0, QStringLiteral("000000"));
    editor->setMarginMarkerMask(0, 0);
    editor->setMarginType(1, QsciScintilla::SymbolMargin);
    editor->setMarginWidth(1, 14);
    editor->setMarginMarkerMask(1, BOOKMARK_MASK);
    editor->setMarginType(2, QsciScintilla::SymbolMargin);
    editor->setMarginWidth(2, 5);
    editor->setMarginMarkerMask(2, CHANGE_MASK);
    // The marker number is the bookmark number and its symbol is that digit, so ToggleBookmark and
    // GoToBookmark can use the number directly.
    for (int number = 0; number <= 9; ++number) {
        editor->markerDefine(static_cast<char>('0' + number), number);
        editor->setMarkerForegroundColor(QColor(255, 255, 160), number);
        editor->setMarkerBackgroundColor(QColor(32, 32, 32), number);
    }
    editor->markerDefine(QsciScintilla::Background, ERROR_LINE_MARKER);
    editor->setMarkerBackgroundColor(ToQColor(ERROR_LINE_BACKGROUND_COLOR), ERROR_LINE_MARKER);
    editor->markerDefine(QsciScintilla::Background, WARNING_LINE_MARKER);
    editor->setMarkerBackgroundColor(ToQColor(WARNING_LINE_BACKGROUND_COLOR), WARNING_LINE_MARKER);
    editor->markerDefine(QsciScintilla::FullRectangle, CHANGED_LINE_MARKER);
    editor->setMarkerBackgroundColor(QColor(230, 200, 40), CHANGED_LINE_MARKER);
    editor->setMarkerForegroundColor(QColor(230, 200, 40), CHANGED_LINE_MARKER);
    editor->markerDefine(QsciScintilla::FullRectangle, SAVED_CHANGE_MARKER);
    editor->setMarkerBackgroundColor(QColor(40, 170, 40), SAVED_CHANGE_MARKER);
    editor->setMarkerForegroundColor(QColor(40, 170, 40), SAVED_CHANGE_MARKER);

    editor->setBraceMatching(QsciScintilla::SloppyBraceMatch);
    editor->setMatchedBraceBackgroundColor(QColor(50, 70, 120));
    editor->setMatchedBraceForegroundColor(Qt::white);
    editor->setUnmatchedBraceBackgroundColor(ToQColor(EDITOR_BACKGROUND_COLOR));
    editor->setUnmatchedBraceForegroundColor(QColor(255, 40, 40));
    editor->SendScintilla(QsciScintillaBase::SCI_AUTOCSETMAXHEIGHT, 10);
    connect(editor, &QsciScintilla::SCN_CHARADDED, this,
            [this](int) { RunGuarded(this, [this] { UnprocessedTextMemoCharAdded(); }); });

    // Lines with a message are drawn in its colour over the lexer's: the indicator sets the
    // text colour, the marker the line's background.
    editor->indicatorDefine(QsciScintilla::TextColorIndicator, ERROR_TEXT_INDICATOR);
    editor->setIndicatorForegroundColor(ToQColor(ERROR_LINE_FOREGROUND_COLOR), ERROR_TEXT_INDICATOR);
    editor->indicatorDefine(QsciScintilla::TextColorIndicator, WARNING_TEXT_INDICATOR);
    editor->setIndicatorForegroundColor(ToQColor(WARNING_LINE_FOREGROUND_COLOR), WARNING_TEXT_INDICATOR);

    // While ShowFileText loads a file this does nothing: loading is not an edit and must not
    // schedule a recovery copy. ShowFileText calls UnprocessedTextMemoChange itself afterwards.
    connect(editor, &QsciScintilla::textChanged, this, [this] {
        if (FLoading)
            return;
        RecoveryCopyTimer->start();
        RunGuarded(this, [this] { UnprocessedTextMemoChange(); });
    });
    // Sent while Scintilla is in the middle of the change, so the handler may set markers but must
    // not alter the text.
    connect(editor, &QsciScintilla::SCN_MODIFIED, this,
            [this](int APosition, int AType, const char*, int, int ALinesAdded, int, int, int, int, int) {
                UnprocessedTextMemoModified(APosition, AType, ALinesAdded);
            });
}

void TShaderEditorForm::CreateActions()
{
    // Creates an action whose name is also its object name and whose handler runs guarded. The
    // handler is copied into the connection, so it outlives this function.
    auto addAction = [this](const char* AName, const QKeySequence& AKey, std::function<void()> AHandler) {
        auto* action = new QAction(QString::fromLatin1(AName), this);
        action->setObjectName(QString::fromLatin1(AName));
        action->setShortcut(AKey);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, AHandler] { RunGuarded(this, AHandler); });
        // A shortcut works only once its action belongs to a widget. The call is qualified because
        // the lambda's own name hides the member function here.
        QWidget::addAction(action);
        return action;
    };
    addAction("SaveAction", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { SaveActionExecute(); });
    addAction("SearchAction", QKeySequence(Qt::CTRL | Qt::Key_F), [this] { SearchActionExecute(); });
    addAction("SearchAgainAction", QKeySequence(Qt::Key_F3), [this] { SearchAgain(); });
    addAction("CompleteWordAction", QKeySequence(Qt::CTRL | Qt::Key_Space), [this] { ShowCompletions(); });
    addAction("SearchAgainBackwardsAction", QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { SearchAgainBackwards(); });
    for (int number = 0; number <= 9; ++number) {
        // Qt's digit keys have consecutive codes, so 3 gives Key_3: Ctrl+3 toggles bookmark 3 and
        // Alt+3 goes to it.
        const auto key = static_cast<Qt::Key>(Qt::Key_0 + number);
        addAction(QStringLiteral("SetBookmark%1Action").arg(number).toLatin1().constData(),
                  QKeySequence(Qt::CTRL | key), [this, number] { ToggleBookmark(number); });
        addAction(QStringLiteral("GoToBookmark%1Action").arg(number).toLatin1().constData(),
                  QKeySequence(Qt::ALT | key), [this, number] { GoToBookmark(number); });
    }
}

void TShaderEditorForm::SetMinifyFromParentAction(QAction* AAction)
{
    // The button takes its text, enabled state and click from the action, replacing what
    // CreateControls set.
    MinifyFromParentButton->setDefaultAction(AAction);
}

bool TShaderEditorForm::IsMinifierHeader() const
{
    return IsShaderMinifierHeaderFileName(FFilePath);
}

void TShaderEditorForm::UpdateProcessedPaneVisibility()
{
    ProcessedPane->setVisible(IsMinifierHeader());
}

// Switches the editor to another file. The same path again changes nothing and does not reload, so
// unsaved edits survive repeated calls. The steps must keep their order: read the new file, bring
// the old file's recovery copy up to date, then replace path and text.
void TShaderEditorForm::SetFilePath(const std::string& AValue)
{
    if (AValue == FFilePath)
        return;
    // Read first: a file that cannot be read leaves the editor on the file it showed, so
    // that its text is never saved under the other name.
    const std::string text = LoadFileToString(AValue);
    // Unsaved changes of the file the editor leaves are not lost: their copy is up to date
    // before the other file's text replaces them, and the next start offers it.
    if (UnprocessedTextMemo->isModified())
        FRecovery.TextChanged(EditorBytes());
    FFilePath = AValue;
    // Both kinds of slash count as separators: "shaders/a.glsl" shows "a.glsl", and a path without
    // one is shown whole. The full path goes into the tool tip.
    const size_t slash = FFilePath.find_last_of("/\\");
    FileNameLabel->setText(QString::fromStdString(slash == std::string::npos ? FFilePath : FFilePath.substr(slash + 1)));
    FileNameLabel->setToolTip(QString::fromStdString(FFilePath));
    UpdateProcessedPaneVisibility();
    ShowFileText(text);
    // The answer is not needed; the check is made so that the timer's next one starts from the
    // file as just loaded and does not reload it.
    FFileAge.Reset();
    CheckFileChanged();
}

// Replaces the text without asking about unsaved edits. FollowFileChange, its caller, rules those
// out first.
void TShaderEditorForm::ReloadFile()
{
    ShowFileText(LoadFileToString(FFilePath));
}

// Puts a file's bytes into the editor as its new unmodified state, for a first load as well as a
// reload. Caret and scroll position are read before setText resets them and are put back at the
// end, so a reload leaves the user in the same place.
void TShaderEditorForm::ShowFileText(const std::string& AText)
{
    int line = 0;
    int index = 0;
    UnprocessedTextMemo->getCursorPosition(&line, &index);
    const int topLine = UnprocessedTextMemo->firstVisibleLine();
    // A file that is not UTF-8 is shown as Latin-1 and saved back in it.
    FFileEncoding = DetectShaderFileEncoding(AText);
    const std::string text = DecodeShaderFile(AText, FFileEncoding);
    // Silences the textChanged and SCN_MODIFIED handlers; otherwise loading would mark each line
    // as changed and start the recovery timer.
    FLoading = true;
    UnprocessedTextMemo->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    FLoading = false;
    // Without this, Undo could bring back the text of the file shown before, under the new file's
    // name.
    UnprocessedTextMemo->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    UnprocessedTextMemo->setModified(false);
    UnprocessedTextMemo->markerDeleteAll(CHANGED_LINE_MARKER);
    UnprocessedTextMemo->markerDeleteAll(SAVED_CHANGE_MARKER);
    // A copy still due from earlier edits must not be written for the newly shown text.
    RecoveryCopyTimer->stop();
    FRecovery.FileShown(FFilePath, AText, EditorBytes());
    // Called by hand because the textChanged handler was silenced: old messages and marks go and
    // the processed pane follows the new text.
    UnprocessedTextMemoChange();
    line = std::clamp(line, 0, std::max(0, UnprocessedTextMemo->lines() - 1));
    const QString lineText = UnprocessedTextMemo->text(line);
    // text() includes the line end, which is not counted: "abc\r\n" has length 5 but the caret may
    // go to 3 at most.
    int lineLength = static_cast<int>(lineText.length());
    while (lineLength > 0 && (lineText[lineLength - 1] == QLatin1Char('\n') || lineText[lineLength - 1] == QLatin1Char('\r')))
        --lineLength;
    index = std::clamp(index, 0, lineLength);
    // The scroll position goes first: placing the caret then moves the view only if the caret lies
    // outside it.
    UnprocessedTextMemo->setFirstVisibleLine(topLine);
    UnprocessedTextMemo->setCursorPosition(line, index);
}

bool TShaderEditorForm::CheckFileChanged()
{
    return FFileAge.CheckFileChanged(FFilePath);
}

// Reacts only when the editor shows the engine's own shader file. The comparison is by text, with
// directory and name joined without a separator, so FFilePath must be spelled the same way.
void TShaderEditorForm::ShaderFileChanged()
{
    if (FFilePath.empty() || FFilePath != FEngine.GetProjectDirectory() + FEngine.GetShaderSourceFileName())
        return;
    FollowFileChange();
}

void TShaderEditorForm::CheckFileChangedTimerTimer()
{
    if (FFilePath.empty())
        return;
    // The owner reports changes of this file through ShaderFileChanged, so polling it too would be
    // double work. Other files, such as a minifier header, are still polled here.
    if (FShaderFileWatchedByOwner && FFilePath == FEngine.GetProjectDirectory() + FEngine.GetShaderSourceFileName())
        return;
    FollowFileChange();
}

void TShaderEditorForm::FollowFileChange()
{
    // The file check stands first so that it also runs while automatic reload is switched off.
    if (!CheckFileChanged() || !AutoReloadCheckBox->isChecked())
        return;
    if (UnprocessedTextMemo->isModified()) {
        // Reloading now would throw the user's edits away.
        SetStatusLine(FILE_CHANGED_WHILE_EDITED_MESSAGE, WARNING_LINE_FOREGROUND_COLOR);
        return;
    }
    ReloadFile();
}

// Writes the text in the encoding it was loaded with and makes the result the new unmodified
// state. The modified flag and the line marks change only after the write, so if it throws, the
// text still counts as unsaved.
void TShaderEditorForm::SaveActionExecute()
{
    if (FFilePath.empty())
        throw Exception("There is no shader file to save: open one with \"Edit...\" in the main window.");
    CheckFileChangedTimer->stop();
    // Its destructor starts the file check again on each way out, also when encoding or writing
    // throws.
    struct TRestart {
        QTimer* Timer;
        ~TRestart() { Timer->start(); }
    } restart {CheckFileChangedTimer};
    SaveLinesToFile(FFilePath, SplitTextIntoLines(EncodeShaderFile(EditorBytes(), FFileEncoding, FFilePath)));
    RecoveryCopyTimer->stop();
    // The file is read back because it was written line by line and its bytes may differ from the
    // editor's; the recovery copy is to be compared with what is on disk.
    FRecovery.FileShown(FFilePath, LoadFileToString(FFilePath), EditorBytes());
    // Takes note of the editor's own write, so the timer does not report it as a change from
    // outside.
    CheckFileChanged();
    UnprocessedTextMemo->setModified(false);
    MarkChangedLinesSaved();
    SetStatusLine(FILE_SAVED_MESSAGE, SAVED_MESSAGE_COLOR);
    // The engine would see the new stamp at its next poll; asking now saves that wait.
    FEngine.CheckShaderChanged();
}

void TShaderEditorForm::RecoveryCopyTimerTimer()
{
    FRecovery.TextChanged(EditorBytes());
}

// Replaces the text as an edit, not through ShowFileText: the text counts as modified, its lines
// are marked as changed and Undo leads back to the file's content. The recovery copy is written at
// once instead of after the delay because the main window asks for its path right after this call.
void TShaderEditorForm::RestoreRecoveredText(const std::string& AText)
{
    UnprocessedTextMemo->selectAll();
    UnprocessedTextMemo->replaceSelectedText(QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size())));
    UnprocessedTextMemo->setCursorPosition(0, 0);
    RecoveryCopyTimer->stop();
    FRecovery.TextChanged(EditorBytes());
}

// Runs after each change of the text, including a load. Stored messages are dropped since their
// line numbers may no longer fit.
void TShaderEditorForm::UnprocessedTextMemoChange()
{
    if (!FErrorLines.Empty()) {
        FErrorLines.Clear();
        // Caret lines count from 1, so -1 matches none and the next timer tick writes the status
        // line again.
        FLastErrorsShownCaretY = -1;
    }
    ClearLineMarks();
    // A minifier header is processed anew at each change; for another file the pane is emptied
    // once, if it still holds lines.
    if (IsMinifierHeader()) {
        UpdateProcessedMemoShaderText();
    } else if (!FShownProcessedLines.empty()) {
        ClearProcessedView();
    }
}

void TShaderEditorForm::UnprocessedTextMemoModified(int APosition, int AModificationType, int ALinesAdded)
{
    // Styling and marker changes arrive here too. Letting them through would mark lines nobody
    // edited, and the markers set below would call this handler again.
    if (FLoading || (AModificationType & (QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT)) == 0)
        return;
    const int first = static_cast<int>(
        UnprocessedTextMemo->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(APosition)));
    const int last = first + std::max(0, ALinesAdded);
    for (int line = first; line <= last; ++line) {
        const unsigned markers = UnprocessedTextMemo->markersAtLine(line);
        // A line changed again after a save loses its saved mark and gets the changed one; a line
        // already marked as changed is left alone.
        if ((markers & (1u << CHANGED_LINE_MARKER)) == 0) {
            UnprocessedTextMemo->markerDelete(line, SAVED_CHANGE_MARKER);
            UnprocessedTextMemo->markerAdd(line, CHANGED_LINE_MARKER);
        }
    }
}

void TShaderEditorForm::UnprocessedTextMemoCharAdded()
{
    // An open list follows the typing by itself; showing it again would start it over.
    if (UnprocessedTextMemo->isListActive())
        return;
    // The caret's line up to one character after the caret: all the decision needs, read
    // without making the whole document contiguous on every keystroke.
    const long caret = UnprocessedTextMemo->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const long line = UnprocessedTextMemo->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
    const long lineStart = UnprocessedTextMemo->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long lineEnd = UnprocessedTextMemo->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    // With the line at 30 to 50 and the caret at 42 this reads bytes 30 to 43; at the line's end
    // nothing lies behind the caret and the read stops there.
    const long end = std::min(lineEnd, caret + 1);
    // One byte more than the text, for the zero that Scintilla writes behind it; the resize below
    // removes it again.
    std::string lineText(static_cast<size_t>(end - lineStart) + 1, '\0');
    UnprocessedTextMemo->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, lineStart, end, lineText.data());
    lineText.resize(static_cast<size_t>(end - lineStart));
    if (!GlslOfferCompletionWhileTyping(lineText, static_cast<size_t>(caret - lineStart), COMPLETION_THRESHOLD))
        return;
    // Not in comments, strings and preprocessor lines. The typed character is styled first
    // (styling otherwise waits for the paint).
    UnprocessedTextMemo->SendScintilla(QsciScintillaBase::SCI_COLOURISE, static_cast<unsigned long>(lineStart), caret);
    // The cast works because the lexer's style numbers are the values of TGlslTokenKind. The style
    // is that of the character just typed, before the caret.
    const auto style = static_cast<TGlslTokenKind>(
        UnprocessedTextMemo->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(caret - 1)));
    if (style == TGlslTokenKind::Comment || style == TGlslTokenKind::String || style == TGlslTokenKind::Preprocessor)
        return;
    ShowCompletions();
}

// Offers the words that fit the text before the caret; with none, nothing opens. Reached from
// typing after the checks in UnprocessedTextMemoCharAdded, and from Ctrl+Space without them.
void TShaderEditorForm::ShowCompletions()
{
    const std::string_view text = EditorBytes();
    const auto caret = static_cast<size_t>(UnprocessedTextMemo->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
    const std::vector<std::string> words = GlslCompletions(text, caret);
    if (words.empty())
        return;
    std::string list;
    // Scintilla expects one string with the words separated by spaces, its default separator.
    for (const std::string& word : words)
        list += (list.empty() ? "" : " ") + word;
    // The number tells Scintilla how much of the word is already typed, so that choosing an entry
    // completes it: for "smo" it is 3.
    UnprocessedTextMemo->SendScintilla(QsciScintillaBase::SCI_AUTOCSHOW,
                                       static_cast<unsigned long>(GlslWordBeforeCaret(text, caret).size()), list.c_str());
}

// Turns the marks of unsaved changes into marks of saved ones. The search goes on below the line
// just handled and ends when markerFindNext returns -1.
void TShaderEditorForm::MarkChangedLinesSaved()
{
    int line = UnprocessedTextMemo->markerFindNext(0, 1 << CHANGED_LINE_MARKER);
    while (line >= 0) {
        UnprocessedTextMemo->markerDelete(line, CHANGED_LINE_MARKER);
        UnprocessedTextMemo->markerAdd(line, SAVED_CHANGE_MARKER);
        line = UnprocessedTextMemo->markerFindNext(line + 1, 1 << CHANGED_LINE_MARKER);
    }
}

void TShaderEditorForm::ShaderRecompiled()
{
    SetStatusLine("", ERROR_LINE_FOREGROUND_COLOR);
}

// Takes the messages of a compilation. For an ordinary shader they mark lines of the editor and
// the caret goes to the first error. For a minifier header their line numbers belong to the
// processed text, so they appear in the processed pane and the editor gets no marks.
void TShaderEditorForm::ShowErrorsOnLines(const std::string& AFileName, const TShaderMessages& AMessages)
{
    FLastErrorsShownCaretY = -1;
    const TShaderErrorList::TSummary summary = FErrorLines.Assign(AMessages);
    ClearLineMarks();
    if (!IsShaderMinifierHeaderFileName(AFileName)) {
        FErrorLinesAreAboutProcessedShader = false;
        if (summary.FirstErrorLine >= 1) {
            const int visible =
                static_cast<int>(UnprocessedTextMemo->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN));
            const int top = UnprocessedTextMemo->firstVisibleLine() + 1;
            const int newTop = TopLineToShowLine(summary.FirstErrorLine, top, visible);
            if (newTop != top)
                UnprocessedTextMemo->setFirstVisibleLine(newTop - 1);
            UnprocessedTextMemo->setCursorPosition(summary.FirstErrorLine - 1, 0);
        } else if (summary.FirstWarning) {
            SetStatusLine(*summary.FirstWarning, WARNING_LINE_FOREGROUND_COLOR);
        }
        PaintLineMarks();
    } else {
        FErrorLinesAreAboutProcessedShader = true;
        UpdateProcessedMemoShaderText();
    }
}

// Stores the text without marking the line. Resetting the remembered caret line makes the next
// timer tick show it if the caret is there.
void TShaderEditorForm::SetErrorTextForLine(int32_t ALineNum, const std::string& AErrorText)
{
    FErrorLines.SetErrorTextForLine(ALineNum, AErrorText);
    FLastErrorsShownCaretY = -1;
}

void TShaderEditorForm::ClearLineMarks()
{
    // This is called on each edit, so the sweep over the whole document is skipped when
    // PaintLineMarks has left nothing to remove.
    if (!FLineMarksShown)
        return;
    UnprocessedTextMemo->markerDeleteAll(ERROR_LINE_MARKER);
    UnprocessedTextMemo->markerDeleteAll(WARNING_LINE_MARKER);
    const long length = UnprocessedTextMemo->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    for (int indicator : {ERROR_TEXT_INDICATOR, WARNING_TEXT_INDICATOR}) {
        // Scintilla clears and fills the current indicator, so it has to be selected before each
        // range call.
        UnprocessedTextMemo->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, indicator);
        UnprocessedTextMemo->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0UL, length);
    }
    FLineMarksShown = false;
}

// Adds marks without removing old ones, so ClearLineMarks has to run before it.
void TShaderEditorForm::PaintLineMarks()
{
    const int lineCount = UnprocessedTextMemo->lines();
    for (const TShaderErrorList::TEntry& entry : FErrorLines.Entries()) {
        if (entry.Line < 1 || entry.Line > lineCount)
            continue;
        const int line = entry.Line - 1;
        const bool warning = entry.Warning;
        UnprocessedTextMemo->markerAdd(line, warning ? WARNING_LINE_MARKER : ERROR_LINE_MARKER);
        const long start = UnprocessedTextMemo->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
        // The end position lies before the line break, so an empty line gets the background colour
        // and an indicator range of length 0.
        const long end = UnprocessedTextMemo->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, line);
        UnprocessedTextMemo->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT,
                                           warning ? WARNING_TEXT_INDICATOR : ERROR_TEXT_INDICATOR);
        UnprocessedTextMemo->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(start),
                                           end - start);
        FLineMarksShown = true;
    }
}

// A view straight into Scintilla's buffer, without a copy. It holds only until the text changes
// next: use it at once, and copy what has to be kept.
std::string_view TShaderEditorForm::EditorBytes() const
{
    const auto length = static_cast<size_t>(UnprocessedTextMemo->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    const auto* bytes =
        static_cast<const char*>(UnprocessedTextMemo->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    return bytes == nullptr ? std::string_view() : std::string_view(bytes, length);
}

// Builds the processed text from the editor's current text, saved or not, with the stored messages
// worked in. If processing fails, the lines made so far are still shown, followed by one that
// gives the reason.
void TShaderEditorForm::UpdateProcessedMemoShaderText()
{
    TProcessedShader processed = BuildProcessedShader(SplitTextIntoLines(EditorBytes()), FErrorLines);
    if (!processed.ErrorText.empty())
        processed.Lines.push_back({"(stopped here: " + processed.ErrorText + ")", PROCESSED_ERROR_COLOR});

    QString names;
    for (const std::string& name : processed.VariableNames)
        names += QString::fromStdString(name) + QLatin1Char('\n');
    if (names != VariableNamesMemo->toPlainText())
        VariableNamesMemo->setPlainText(names);
    ShowProcessedLines(processed.Lines);
}

// View and FShownProcessedLines must be emptied together: the next update is worked out against
// that list and addresses blocks by its indexes.
void TShaderEditorForm::ClearProcessedView()
{
    ProcessedTextMemo->clear();
    VariableNamesMemo->clear();
    FShownProcessedLines.clear();
}

// Every line is one block of the view followed by a line break. Only what changed is
// touched: typing into a big header changes one block, not five thousand.
void TShaderEditorForm::ShowProcessedLines(const std::vector<TProcessedShader::TLine>& ALines)
{
    const TProcessedLinesUpdate update = DiffProcessedLines(FShownProcessedLines, ALines);
    if (update.OldCount == 0 && update.NewCount == 0 && update.Recolour.empty())
        return;
    QTextDocument* document = ProcessedTextMemo->document();
    QTextCursor cursor(document);
    // Groups the changes below into one edit, so the layout is updated once.
    cursor.beginEditBlock();
    auto formatOf = [](TRgb AColor) {
        QTextCharFormat format;
        format.setForeground(ToQColor(AColor));
        return format;
    };
    // Done before blocks are removed or inserted, while block numbers still match the old text.
    for (size_t index : update.Recolour) {
        const QTextBlock block = document->findBlockByNumber(static_cast<int>(index));
        cursor.setPosition(block.position());
        // A block's length includes its separator, which stays out of the selection.
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        cursor.setCharFormat(formatOf(ALines[index].Color));
    }
    if (update.OldCount > 0 || update.NewCount > 0) {
        const QTextBlock first = document->findBlockByNumber(static_cast<int>(update.First));
        cursor.setPosition(first.position());
        if (update.OldCount > 0) {
            const QTextBlock after = document->findBlockByNumber(static_cast<int>(update.First + update.OldCount));
            // Without a block behind the removed ones the selection runs to the last valid
            // position, one less than characterCount, which includes the final separator.
            cursor.setPosition(after.isValid() ? after.position() : document->characterCount() - 1,
                               QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        // Lines of one colour go in as one run.
        QString run;
        TRgb runColor = PROCESSED_TEXT_COLOR;
        auto flush = [&] {
            if (!run.isEmpty())
                cursor.insertText(run, formatOf(runColor));
            run.clear();
        };
        for (size_t i = update.First; i < update.First + update.NewCount; ++i) {
            // Three normal lines, one error line and two normal ones make three insertions. A
            // colour change at the very first line flushes an empty run, which inserts nothing.
            if (!(ALines[i].Color == runColor)) {
                flush();
                runColor = ALines[i].Color;
            }
            run += QString::fromUtf8(ALines[i].Text.data(), static_cast<qsizetype>(ALines[i].Text.size()));
            run += QLatin1Char('\n');
        }
        flush();
    }
    cursor.endEditBlock();
    // The basis of the next comparison; it must match the view block for block.
    FShownProcessedLines = ALines;
    cursor.movePosition(QTextCursor::End);
    ProcessedTextMemo->setTextCursor(cursor);
}

// Polls instead of reacting to caret movement. Messages about a processed shader are shown
// whatever line the caret is on; otherwise the line under the caret decides.
void TShaderEditorForm::ShowLineErrorTimerTimer()
{
    if (FErrorLinesAreAboutProcessedShader) {
        if (FErrorLines.Empty()) {
            // Keep a message of our own (the save note) until new results come in.
            return;
        }
        ShowStatusLine(ProcessedShaderStatusLine(FErrorLines));
        return;
    }
    int line = 0;
    int index = 0;
    UnprocessedTextMemo->getCursorPosition(&line, &index);
    const int caretLine = line + 1;
    // The same line again changes nothing, so a note such as the one after saving stays until the
    // caret reaches another line or new messages reset the remembered one.
    if (caretLine == FLastErrorsShownCaretY)
        return;
    ShowStatusLine(EditedShaderStatusLine(FErrorLines, caretLine));
    FLastErrorsShownCaretY = caretLine;
}

void TShaderEditorForm::ShowStatusLine(const TStatusLine& AStatus)
{
    SetStatusLine(AStatus.Text, StatusLineColor(AStatus.Kind));
}

void TShaderEditorForm::SetStatusLine(const std::string& AText, TRgb AColor)
{
    ErrorOnLineLabel->setText(QString::fromStdString(AText));
    ErrorOnLineLabel->setStyleSheet(
        QStringLiteral("QLabel { background: black; color: %1; padding: 4px; }").arg(ColorCss(AColor)));
}

// Follows a moved project directory by changing paths alone: the text, its undo history and the
// line marks stay, and nothing is read from disk. The label keeps its text because the file name
// is the same.
void TShaderEditorForm::DirectoryMoved(const std::string& AOldDir, const std::string& ANewDir)
{
    FFilePath = FilePathAfterDirectoryMoved(FFilePath, AOldDir, ANewDir);
    FileNameLabel->setToolTip(QString::fromStdString(FFilePath));
    FRecovery.FileMoved(FFilePath, EditorBytes());
    if (UnprocessedTextMemo->isModified())
        RecoveryCopyTimer->start(); // reports a copy that could not follow
}

void TShaderEditorForm::SearchActionExecute()
{
    // The first Ctrl+F opens the row, selects the old pattern so that typing replaces it, and
    // searches for it right away. With the row open, Ctrl+F acts like F3.
    if (SearchReplacePanel->isHidden()) {
        SearchReplacePanel->show();
        NumMatchesLabel->clear();
        SearchTextEdit->setFocus();
        SearchTextEdit->selectAll();
        SearchTextEditChange();
        return;
    }
    SearchAgain();
}

void TShaderEditorForm::CloseSearchPanel()
{
    SearchReplacePanel->hide();
    UnprocessedTextMemo->setFocus();
}

// Each edit of the pattern searches from the start of the document, not from the caret.
void TShaderEditorForm::SearchTextEditChange()
{
    const QByteArray pattern = SearchTextEdit->text().toUtf8();
    SelectMatch(FindForwardWrapping(EditorBytes(), pattern.toStdString(), 0));
}

void TShaderEditorForm::SearchAgain()
{
    const QByteArray pattern = SearchTextEdit->text().toUtf8();
    // Starting at the selection's end steps past the current match: one at 10 with length 4 makes
    // the search go on from 14.
    const auto from =
        static_cast<size_t>(UnprocessedTextMemo->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND));
    SelectMatch(FindForwardWrapping(EditorBytes(), pattern.toStdString(), from));
}

void TShaderEditorForm::SearchAgainBackwards()
{
    const QByteArray pattern = SearchTextEdit->text().toUtf8();
    // Searching back from the selection's start leaves the current match out in the same way.
    const auto before =
        static_cast<size_t>(UnprocessedTextMemo->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART));
    SelectMatch(FindBackwardWrapping(EditorBytes(), pattern.toStdString(), before));
}

// Selects the match with the caret at its end; SearchAgain and SearchAgainBackwards take their
// starting points from this selection. Without a match the selection stays, and the count is
// refreshed either way.
void TShaderEditorForm::SelectMatch(const std::optional<TTextMatch>& AMatch)
{
    if (AMatch) {
        UnprocessedTextMemo->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(AMatch->Start),
                                           static_cast<long>(AMatch->Start + AMatch->Length));
        UnprocessedTextMemo->SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
    }
    ShowMatchCount();
}

void TShaderEditorForm::ShowMatchCount()
{
    const QByteArray pattern = SearchTextEdit->text().toUtf8();
    if (pattern.isEmpty()) {
        NumMatchesLabel->clear();
        return;
    }
    NumMatchesLabel->setText(QString::fromStdString(MatchCountCaption(
        CountMatches(EditorBytes(), std::string_view(pattern.constData(), static_cast<size_t>(pattern.size()))))));
}

void TShaderEditorForm::ToggleBookmark(int ANumber)
{
    int line = 0;
    int index = 0;
    UnprocessedTextMemo->getCursorPosition(&line, &index);
    // Read before the markers are deleted: the same key on the same line removes the bookmark, on
    // another line it moves it. A number thus marks one line at most when set here.
    const bool onThisLine = (UnprocessedTextMemo->markersAtLine(line) & (1u << ANumber)) != 0;
    UnprocessedTextMemo->markerDeleteAll(ANumber);
    if (!onThisLine)
        UnprocessedTextMemo->markerAdd(line, ANumber);
}

void TShaderEditorForm::GoToBookmark(int ANumber)
{
    // markerFindNext takes a mask, not a number: bookmark 3 is searched as 8. A bookmark that is
    // not set gives -1 and the caret stays.
    const int line = UnprocessedTextMemo->markerFindNext(0, 1 << ANumber);
    if (line < 0)
        return;
    UnprocessedTextMemo->setCursorPosition(line, 0);
    UnprocessedTextMemo->ensureLineVisible(line);
    UnprocessedTextMemo->setFocus();
}
