// The shader editor window on the real widgets: compiler messages on their lines (from the
// display driver's own log), the processed view of a minifier header, scrolling to the
// first error, typing, saving, reloading, searching, bookmarks and a moved project folder;
// the GLSL colouring under the message colours, word completion and brace matching.

#include "Common/UExceptions.h"
#include "Engine/UEngine.h"
#include "Model/UGlslTokens.h"
#include "Platform/PlatformFiles.h"
#include "ShaderText/UShaderTextProcessing.h"
#include "Support/ShaderEditorTestSupport.h"
#include "Support/TestSupport.h"
#include "UGuard.h"
#include "UShaderEditorForm.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <unistd.h>

using testing::AllOf;
using testing::HasSubstr;

namespace {

constexpr int ERROR_LINE_MARKER = 10;
// Markers are bits of the mask that markersAtLine returns. Bookmarks share that mask (Ctrl+3 sets
// marker 3), so the message markers have to stay clear of the digits.
constexpr int WARNING_LINE_MARKER = 11;

std::string TemplateShader()
{
    // This is the real template, not a copy, so the statement a test searches for has to occur in
    // it word for word.
    return LoadFileToString(std::string(INTROFORGER_TEST_DATA_DIR) + "/../../Templates/4k_intro/shader.glsl");
}

int LineOf(const std::string& AText, const std::string& AWhat)
{
    const size_t at = AText.find(AWhat);
    EXPECT_NE(at, std::string::npos) << AWhat;
    return 1 + static_cast<int>(std::count(AText.begin(), AText.begin() + static_cast<long>(at), '\n'));
}

// Each line carries its own number, so a failed comparison shows which line was hit. The text ends
// with a newline, so the editor holds one more, empty, line after the last.
std::string NumberedLines(int ACount)
{
    std::string text;
    for (int i = 1; i <= ACount; ++i)
        text += "float line" + std::to_string(i) + " = " + std::to_string(i) + ".0;\n";
    return text;
}

// Form is declared last and therefore destroyed first, while the engine it was built with and the
// folder with its file still exist.
class ShaderEditorFormTest : public testing::Test {
protected:
    TTempFolder Folder;
    TEngine Engine;
    std::unique_ptr<TShaderEditorForm> Form;

    void SetUp() override
    {
        // Mesa would otherwise be free to answer from its on-disk shader cache; with the cache
        // off, shaders go through the compiler in every run.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        Form = std::make_unique<TShaderEditorForm>(Engine);
        // This is the path from HighlightShaderErrors to the window. The form is told of the
        // recompile first and gets the messages second; tests that call ShowErrorsOnLines directly
        // skip the first step.
        Engine.SetOnShaderErrors([this](TEngine&, const std::string& AFileName, const TShaderMessages& AMessages) {
            Form->ShaderRecompiled();
            Form->ShowErrorsOnLines(AFileName, AMessages);
        });
        Form->show();
        // A fatal failure in SetUp keeps the test body from running, so no test sends keys to a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        // Window shortcuts (Ctrl+S, Ctrl+F, F3) need the window to be the active one.
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }

    // Writes the file before loading it, because SetFilePath throws for a file it cannot read. The
    // returned path is the one to pass to HighlightShaderErrors or to compare with GetFilePath.
    std::string Open(const std::string& AName, const std::string& AText)
    {
        const std::string path = Folder.Write(AName, AText);
        Form->SetFilePath(path);
        return path;
    }

    QsciScintilla* Editor() const { return Form->findChild<QsciScintilla*>("UnprocessedTextMemo"); }
    // Finds a widget by type and object name and gives null if either differs. The default type
    // lets labels be fetched without a template argument.
    template <typename T = QLabel> T* Child(const char* AName) const { return Form->findChild<T*>(AName); }
    QString Status() const { return Child("ErrorOnLineLabel")->text(); }
    // Keeps the event loop running for up to two seconds until the text matches exactly, and
    // returns false on timeout; callers wrap it in ASSERT_TRUE.
    bool WaitForStatus(const QString& AText) const
    {
        return QTest::qWaitFor([&] { return Status() == AText; }, 2000);
    }
    // ALine counts from 1 and AMarker is a bit number: Marked(5, 10) asks for row 4 and tests bit
    // 10, which is 1024. Other markers on the same line do not matter.
    bool Marked(int ALine, int AMarker) const { return (Editor()->markersAtLine(ALine - 1) & (1u << AMarker)) != 0; }
    int CaretLine() const
    {
        int line = 0, index = 0;
        Editor()->getCursorPosition(&line, &index);
        return line + 1;
    }
    QColor ProcessedLineColor(int ALine) const
    {
        // Looks only at the first run of equal formatting in the line, so it suits lines coloured
        // as a whole. The line must not be empty, since an empty block has no fragment to read.
        const QTextBlock block =
            Child<QPlainTextEdit>("ProcessedTextMemo")->document()->findBlockByNumber(ALine - 1);
        return block.begin().fragment().charFormat().foreground().color();
    }
    // With INTROFORGER_SCREENSHOT_DIR set, the window is saved there as a PNG to be looked at.
    void SaveScreenshot(const char* AName) const
    {
        // Without the variable the function returns before the wait below, so an ordinary run
        // loses no time here.
        const char* folder = std::getenv("INTROFORGER_SCREENSHOT_DIR");
        if (folder == nullptr)
            return;
        QTest::qWait(300); // the status line's timer
        Form->grab().save(QString::fromStdString(std::string(folder) + "/" + AName + ".png"));
    }
    int MarkedLineCount() const
    {
        // A line counts once even if it has both message markers, and bookmarks are masked out.
        int count = 0;
        for (int line = 0; line < Editor()->lines(); ++line)
            count += (Editor()->markersAtLine(line) & ((1 << ERROR_LINE_MARKER) | (1 << WARNING_LINE_MARKER))) != 0;
        return count;
    }
};

TEST_F(ShaderEditorFormTest, TheDriversLogOfABrokenTemplateShaderMarksTheBrokenLine)
{
    std::string shader = TemplateShader();
    const std::string good = "float bar = floor(time / 4.0);";
    // Taken before the replacement, and still right after it, because the new statement contains
    // no newline.
    const int line = LineOf(shader, good);
    shader.replace(shader.find(good), good.size(), "float bar = floor(time / 4.0) + nowhere;");
    const std::string path = Open("shader.glsl", shader);

    const std::string log = DriverCompileLog(shader);
    // Checks the premise: if the driver's log did not name the undeclared identifier, the
    // expectations below would say nothing about the form.
    ASSERT_THAT(log, HasSubstr("nowhere"));
    Engine.HighlightShaderErrors(path, log);

    // A plain .glsl file is compiled as it is edited, so the driver's numbers are lines of the
    // editor's text. The header test further down covers the opposite case.
    EXPECT_FALSE(Form->GetErrorLinesAreAboutProcessedShader());
    EXPECT_TRUE(Marked(line, ERROR_LINE_MARKER));
    // Only the lines above are checked, so follow-on errors that a driver reports further down do
    // not fail the test.
    for (int above = 1; above < line; ++above)
        EXPECT_FALSE(Marked(above, ERROR_LINE_MARKER)) << above;
    EXPECT_EQ(CaretLine(), line) << "the first error line";
    // Mesa's later message for the same line (about the operands) replaces the first one.
    EXPECT_THAT(Form->GetErrorTextForLine(line), HasSubstr("0:" + std::to_string(line) + "("));
    EXPECT_THAT(Form->GetErrorTextForLine(line), HasSubstr("error"));
    ASSERT_TRUE(WaitForStatus(QString::fromStdString(Form->GetErrorTextForLine(line))));
    EXPECT_THAT(Child("ErrorOnLineLabel")->styleSheet().toStdString(), HasSubstr("rgb(255, 128, 48)"));
    SaveScreenshot("editor-errors");

    // Moving the caret off the line empties the status line; an empty list clears the marks.
    Editor()->setCursorPosition(0, 0);
    ASSERT_TRUE(WaitForStatus(""));
    Engine.HighlightShaderErrors(path, "");
    EXPECT_EQ(MarkedLineCount(), 0);
}

TEST_F(ShaderEditorFormTest, WarningOnlyMessagesAreToldApartByTheColumnOfTheirWarning)
{
    Open("shader.glsl", NumberedLines(20));
    Editor()->setCursorPosition(14, 2);
    // "WARNING" at position 19 is the compiler's prefix; at position 20 it is part of an error.
    Form->ShowErrorsOnLines("shader.glsl", TShaderMessages {MakeShaderMessage(3, "123456789012345678WARNING: w3"),
                                                            MakeShaderMessage(5, "0:5(1): warning: w5")});
    EXPECT_TRUE(Marked(3, WARNING_LINE_MARKER));
    EXPECT_TRUE(Marked(5, WARNING_LINE_MARKER));
    EXPECT_EQ(CaretLine(), 15) << "only warnings: the caret stays";
    EXPECT_EQ(Status(), "123456789012345678WARNING: w3") << "the first warning is shown at once";
    EXPECT_THAT(Child("ErrorOnLineLabel")->styleSheet().toStdString(), HasSubstr("rgb(208, 128, 48)"));

    Form->ShowErrorsOnLines("shader.glsl", TShaderMessages {MakeShaderMessage(3, "1234567890123456789WARNING: e3"),
                                                            MakeShaderMessage(5, "0:5(1): warning: w5")});
    EXPECT_TRUE(Marked(3, ERROR_LINE_MARKER));
    EXPECT_FALSE(Marked(3, WARNING_LINE_MARKER));
    EXPECT_EQ(CaretLine(), 3);
    ASSERT_TRUE(WaitForStatus("1234567890123456789WARNING: e3"));
    EXPECT_THAT(Child("ErrorOnLineLabel")->styleSheet().toStdString(), HasSubstr("rgb(255, 128, 48)"));
}

TEST_F(ShaderEditorFormTest, AnErrorFarBelowIsScrolledToTheMiddleOfTheView)
{
    Open("shader.glsl", NumberedLines(1000));
    Editor()->setFirstVisibleLine(0);
    // The number of visible lines depends on the font and the window size, so the expected scroll
    // position is computed from it.
    const int visible = static_cast<int>(Editor()->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN));
    ASSERT_GT(visible, 10);
    Form->ShowErrorsOnLines("shader.glsl", TShaderMessages {MakeShaderMessage(500, "0:500(1): error: far down"),
                                                            MakeShaderMessage(700, "0:700(1): error: further")});
    EXPECT_EQ(Editor()->firstVisibleLine() + 1, 500 - visible / 2);
    EXPECT_EQ(CaretLine(), 500);

    // Already visible: no scrolling.
    Form->ShowErrorsOnLines("shader.glsl", TShaderMessages {MakeShaderMessage(505, "0:505(1): error: near")});
    EXPECT_EQ(Editor()->firstVisibleLine() + 1, 500 - visible / 2);
    EXPECT_EQ(CaretLine(), 505);
}

TEST_F(ShaderEditorFormTest, TypingOneCharacterClearsEveryMark)
{
    Open("shader.glsl", NumberedLines(30));
    Form->ShowErrorsOnLines("shader.glsl", TShaderMessages {MakeShaderMessage(4, "0:4(1): error: a"), MakeShaderMessage(9, "0:9(1): warning: b"),
                                                            MakeShaderMessage(20, "0:20(1): error: c")});
    // Makes sure that there is something to clear; otherwise the zero below would prove nothing.
    ASSERT_EQ(MarkedLineCount(), 3);
    Editor()->setFocus();
    QTest::keyClicks(Editor(), "x");
    EXPECT_EQ(MarkedLineCount(), 0);
    EXPECT_EQ(Form->GetErrorTextForLine(4), "");
    EXPECT_EQ(Form->GetErrorTextForLine(20), "");
}

// A minifier header whose plain text has errors on its lines 9 and 10.
const char* const BROKEN_HEADER = "/* File generated with Shader Minifier */\n"
                                  "#ifndef SHADER_H\n"
                                  "# define SHADER_H\n"
                                  "# define VAR_TIME \"f\"\n"
                                  "\n"
                                  "const char *shader_glsl =\n"
                                  " \"#version 130\\n\"\n"
                                  " \"uniform float f;\\n\"\n"
                                  " \"out vec4 c;\\n\"\n"
                                  " \"void main()\\n\"\n"
                                  " \"{\\n\"\n"
                                  " \"float a = 1.0;\\n\"\n"
                                  " \"float b = 2.0;\\n\"\n"
                                  " \"c = vec4(a, b, f, 1.0);\\n\"\n"
                                  " \"c.x += nine;\\n\"\n"
                                  " \"c.y += ten;\\n\"\n"
                                  " \"}\\n\";\n"
                                  "#endif\n";

TEST_F(ShaderEditorFormTest, AHeadersErrorsColourTheProcessedViewAndTheStatusLineFollowsListOrder)
{
    const std::string path = Open("shader_minified.h", BROKEN_HEADER);
    EXPECT_TRUE(Child<QWidget>("ProcessedTextMemo")->isVisible());
    // Converts the header in the test as well, to get the exact text that the driver's line
    // numbers refer to.
    TStringLines lines = SplitTextIntoLines(BROKEN_HEADER);
    std::string plain;
    ShaderMinifierHToPlainString(lines, plain, nullptr);
    ASSERT_EQ(LineOf(plain, "nine"), 9);
    ASSERT_EQ(LineOf(plain, "ten"), 10);
    const std::string log = DriverCompileLog(plain);
    ASSERT_THAT(log, HasSubstr("nine"));
    ASSERT_THAT(log, HasSubstr("ten"));

    Engine.HighlightShaderErrors(path, log);
    EXPECT_TRUE(Form->GetErrorLinesAreAboutProcessedShader());
    EXPECT_EQ(MarkedLineCount(), 0) << "the numbers are not lines of the edited text";
    EXPECT_EQ(ProcessedLineColor(8), QColor(166, 202, 240));
    EXPECT_EQ(ProcessedLineColor(9), QColor(255, 0, 0));
    EXPECT_EQ(ProcessedLineColor(10), QColor(255, 0, 0));
    // The names come from the header's VAR_ defines: VAR_TIME with the value "f" is listed as
    // TIME='f'.
    EXPECT_EQ(Child<QPlainTextEdit>("VariableNamesMemo")->toPlainText(), "TIME='f'\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Status().contains("ten"); }, 2000))
        << "line 10 comes before line 9 in the list: " << Status().toStdString();
    SaveScreenshot("editor-header");

    // Typing updates the view, without colours, to what a full conversion gives.
    Editor()->setFocus();
    Editor()->setCursorPosition(14, 13); // after "nine" in the literal of line 9
    QTest::keyClicks(Editor(), "1");
    EXPECT_EQ(ProcessedLineColor(9), QColor(166, 202, 240));
    EXPECT_EQ(ProcessedLineColor(10), QColor(166, 202, 240));
    Editor()->setCursorPosition(9, 0); // a new literal line before "void main()"
    // The backslash and the n are typed as two characters, as the literal needs them; the Return
    // after it makes the real line break and pushes "void main()" down.
    QTest::keyClicks(Editor(), " \"float g;\\n\"");
    QTest::keyClick(Editor(), Qt::Key_Return);
    // The expected text is converted afresh from what the editor holds now, so an incremental
    // update that drifts from a full conversion is caught.
    lines = SplitTextIntoLines(Editor()->text().toStdString());
    ShaderMinifierHToPlainString(lines, plain, nullptr);
    // Compared line by line because the converted text ends its lines with CR LF, while the text
    // widget returns plain newlines.
    EXPECT_EQ(SplitTextIntoLines(Child<QPlainTextEdit>("ProcessedTextMemo")->toPlainText().toStdString()),
              SplitTextIntoLines(plain))
        << Editor()->text().toStdString();
    EXPECT_THAT(plain, HasSubstr("c.x += nine1;\r\n"));
    EXPECT_THAT(plain, HasSubstr("float g;\r\nvoid main()"));
}

// A small shader for the colouring tests; line 5 gets a warning, line 6 an error.
const char* const STYLED_SHADER = "#version 130\n"
                                  "uniform float time; // seconds\n"
                                  "void main() {\n"
                                  "  vec3 c = sin(gl_FragCoord.xyz * 2.0);\n"
                                  "  float unused = 1.0;\n"
                                  "  c.x += nowhere;\n"
                                  "}\n";

// How much of a line's text, as drawn, has the colour of AForeground on ABackground: every
// pixel that is not the background lies between the two (anti-aliasing blends them), so the
// share is independent of the font. Counts the pixels that are not background in ATextPixels.
double ShareOfLineInColour(const QImage& AImage, int ATop, int AHeight, int ALeft, QColor AForeground,
                           QColor ABackground, int& ATextPixels)
{
    int matching = 0;
    ATextPixels = 0;
    for (int y = ATop; y < ATop + AHeight && y < AImage.height(); ++y) {
        for (int x = ALeft; x < AImage.width(); ++x) {
            const QColor pixel = AImage.pixelColor(x, y);
            // Differences summing to 12 or less over the three channels still count as background,
            // so slight colour noise is not taken for text.
            if (std::abs(pixel.red() - ABackground.red()) + std::abs(pixel.green() - ABackground.green()) +
                    std::abs(pixel.blue() - ABackground.blue()) <= 12)
                continue;
            ++ATextPixels;
            // The blend factor from the channel that changes most, then the others must agree.
            const int spanRed = AForeground.red() - ABackground.red();
            const int spanGreen = AForeground.green() - ABackground.green();
            // For (208, 128, 48) on black, a pixel of (104, 64, 24) gives k = 104 / 208 = 0.5, and
            // the other channels fit exactly. Dividing by the larger span keeps rounding errors
            // small; the two colours must differ in red or green, or the span would be zero.
            const double k = std::abs(spanRed) >= std::abs(spanGreen)
                                 ? double(pixel.red() - ABackground.red()) / spanRed
                                 : double(pixel.green() - ABackground.green()) / spanGreen;
            auto expected = [&](int AFrom, int ATo) { return AFrom + k * (ATo - AFrom); };
            // A k of zero or less lies on the far side of the background and is no blend. The
            // margins of 0.05 and of 16 per channel allow for rounding in the drawing.
            if (k > 0 && k <= 1.05 && std::abs(pixel.red() - expected(ABackground.red(), AForeground.red())) <= 16 &&
                std::abs(pixel.green() - expected(ABackground.green(), AForeground.green())) <= 16 &&
                std::abs(pixel.blue() - expected(ABackground.blue(), AForeground.blue())) <= 16)
                ++matching;
        }
    }
    // An empty line gives 0 and not a division by zero. Callers also check the pixel count, so
    // that a high share cannot come from a few stray pixels.
    return ATextPixels == 0 ? 0.0 : double(matching) / ATextPixels;
}

TEST_F(ShaderEditorFormTest, GlslIsColouredAndMessageLinesKeepTheirOwnColoursOverIt)
{
    Open("shader.glsl", STYLED_SHADER);
    QsciScintilla* editor = Editor();
    // Scintilla styles text lazily, as it comes into view. Asking for the range from 0 to the end
    // forces it now, before the styles are read.
    editor->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    const std::string text = STYLED_SHADER;
    // The style numbers are the values of TGlslTokenKind, hence the cast. Only the first character
    // of the first occurrence is looked up: "float time" tests the type and "time;" the name after
    // it.
    auto styleAt = [&](const std::string& AWhat) {
        return static_cast<TGlslTokenKind>(editor->SendScintilla(
            QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(text.find(AWhat))));
    };
    EXPECT_EQ(styleAt("#version"), TGlslTokenKind::Preprocessor);
    EXPECT_EQ(styleAt("uniform"), TGlslTokenKind::Qualifier);
    EXPECT_EQ(styleAt("float time"), TGlslTokenKind::Type);
    EXPECT_EQ(styleAt("time;"), TGlslTokenKind::Identifier);
    EXPECT_EQ(styleAt("seconds"), TGlslTokenKind::Comment);
    EXPECT_EQ(styleAt("sin("), TGlslTokenKind::BuiltinFunction);
    EXPECT_EQ(styleAt("gl_FragCoord"), TGlslTokenKind::BuiltinVariable);
    EXPECT_EQ(styleAt("2.0"), TGlslTokenKind::Number);
    EXPECT_EQ(styleAt("{"), TGlslTokenKind::Operator);

    // Opening a block comment restyles the lines below it as comment.
    editor->setCursorPosition(2, 0);
    editor->insert("/*");
    editor->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    // The two inserted characters stand before this position, so offsets taken from the unedited
    // text have to be moved by 2.
    const auto afterComment = static_cast<TGlslTokenKind>(editor->SendScintilla(
        QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(text.find("gl_FragCoord") + 2)));
    EXPECT_EQ(afterComment, TGlslTokenKind::Comment);
    // Going to another file and back loads the shader from disk again, without the comment opened
    // above.
    Open("other.glsl", "float x;\n");
    Open("shader.glsl", STYLED_SHADER);

    Form->ShowErrorsOnLines("shader.glsl", TShaderMessages {MakeShaderMessage(5, "0:5(9): warning: `unused' declared but not used"),
                                                            MakeShaderMessage(6, "0:6(12): error: `nowhere' undeclared")});
    editor->setCursorPosition(0, 0); // the caret is drawn on its line: keep it off the marked ones
    QTest::qWait(50);
    // The colours are checked in the drawn picture because the style numbers say nothing about
    // what is painted over them.
    const QImage image = editor->viewport()->grab().toImage();
    const int lineHeight = static_cast<int>(editor->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
    // Turns a 1-based line into the y coordinate of its top: first the position where the line
    // starts, then the point at which that position is drawn.
    auto lineTop = [&](int ALine) {
        const long position = editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(ALine - 1));
        return static_cast<int>(editor->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, position));
    };
    // The x coordinate of the first character, so that the margins to the left are not counted as
    // text.
    const int textLeft = static_cast<int>(editor->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, 0L));
    int textPixels = 0;
    EXPECT_GT(ShareOfLineInColour(image, lineTop(5), lineHeight, textLeft, QColor(208, 128, 48), Qt::black, textPixels),
              0.9);
    EXPECT_GT(textPixels, 30);
    EXPECT_GT(ShareOfLineInColour(image, lineTop(6), lineHeight, textLeft, QColor(255, 128, 48), QColor(64, 0, 0),
                                  textPixels),
              0.9);
    EXPECT_GT(textPixels, 30);
    // Five pixels from the right edge lies beyond the short text, so this shows that an error's
    // background fills the whole line, while a warning's line stays black.
    EXPECT_EQ(image.pixelColor(image.width() - 5, lineTop(6) + lineHeight / 2), QColor(64, 0, 0));
    EXPECT_EQ(image.pixelColor(image.width() - 5, lineTop(5) + lineHeight / 2), QColor(0, 0, 0));
    // An unmarked line shows the lexer's colours, not the warning's.
    EXPECT_LT(ShareOfLineInColour(image, lineTop(4), lineHeight, textLeft, QColor(208, 128, 48), Qt::black, textPixels),
              0.5);
    SaveScreenshot("editor-glsl-messages");
}

TEST_F(ShaderEditorFormTest, TypingAWordsThirdCharacterOffersBuiltinsAndTheShadersIdentifiers)
{
    Open("shader.glsl", "uniform float speedOfLight;\nvoid main() {\n  \n}\n// \n");
    QsciScintilla* editor = Editor();
    editor->setFocus();
    editor->setCursorPosition(2, 2);
    // Two characters are still below the length at which the list opens by itself; the next one
    // reaches it.
    QTest::keyClicks(editor, "sp");
    EXPECT_FALSE(editor->isListActive());
    QTest::keyClicks(editor, "e");
    ASSERT_TRUE(editor->isListActive());
    // With the list open, Return takes the entry and must not break the line, as the comparison of
    // the whole line shows.
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(editor->text(2), "  speedOfLight\n");

    QTest::keyClicks(editor, " * smo");
    ASSERT_TRUE(editor->isListActive());
    // Typing on narrows the open list: "smooths" rules out the GLSL keyword "smooth" and leaves
    // "smoothstep" to be taken with Tab.
    QTest::keyClicks(editor, "oths");
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(editor->text(2), "  speedOfLight * smoothstep\n");

    // Ctrl+Space offers at any length; nothing is offered while typing a comment.
    QTest::keyClicks(editor, "(ve");
    QTest::keyClick(editor, Qt::Key_Escape);
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_FALSE(editor->isListActive());
    QTest::keyClick(editor, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(editor->isListActive());
    QTest::keyClick(editor, Qt::Key_Escape);
    // Column 3 is just after "// ", and the letters typed are the same ones that opened the list
    // in the code above.
    editor->setCursorPosition(4, 3);
    QTest::keyClicks(editor, "spe");
    EXPECT_FALSE(editor->isListActive());
}

TEST_F(ShaderEditorFormTest, TheBraceBesideTheCaretAndItsPartnerAreHighlighted)
{
    Open("shader.glsl", "void main() {\n  float a = (1.0 + 2.0);\n}\n");
    QsciScintilla* editor = Editor();
    editor->setFocus();
    const QColor matched(50, 70, 120);
    // Counts pixels of exactly the highlight colour in the drawn view, after a short wait for the
    // repaint. The zero expected first shows that nothing else is drawn in that colour.
    auto linesWithMatchedColour = [&] {
        QTest::qWait(50);
        const QImage image = editor->viewport()->grab().toImage();
        int pixels = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                pixels += image.pixelColor(x, y) == matched;
        return pixels;
    };
    // Column 2 is the "f" of "float" with a space before it, so there is no brace on either side
    // of the caret.
    editor->setCursorPosition(1, 2);
    EXPECT_EQ(linesWithMatchedColour(), 0);
    editor->setCursorPosition(1, 12); // before "("
    EXPECT_GT(linesWithMatchedColour(), 0);
    editor->setCursorPosition(0, 12); // before "{", matched on the last line
    EXPECT_GT(linesWithMatchedColour(), 0);
}

TEST_F(ShaderEditorFormTest, SavingWritesTheFileAtomicallyAndIsNotTakenForAnOutsideChange)
{
    const std::string path = Open("shader.glsl", "void main()\n{\n}\n");
    // Taken before the edit, to be compared with the stamp after the save.
    const Platform::TFileStamp before = Platform::GetFileStamp(path);
    Editor()->setFocus();
    Editor()->setCursorPosition(1, 1);
    QTest::keyClick(Editor(), Qt::Key_Return);
    QTest::keyClicks(Editor(), "    gl_FragColor = vec4(1.0);");
    QTest::keyClick(Editor(), Qt::Key_S, Qt::ControlModifier);

    EXPECT_EQ(Folder.Read("shader.glsl"), "void main()\n{\n    gl_FragColor = vec4(1.0);\n}\n");
    EXPECT_FALSE(Platform::GetFileStamp(path) == before) << "the engine's poll must see the save";
    EXPECT_EQ(Status().toStdString(), FILE_SAVED_MESSAGE);
    EXPECT_FALSE(Form->CheckFileChanged()) << "the save's stamp was recorded";
    EXPECT_FALSE(Editor()->isModified());

    // A folder that cannot take the file: the error is reported, the text stays.
    const std::string folder = Folder / "readonly/";
    std::filesystem::create_directories(folder);
    // Points the form at a folder that has no such file. This works because a move only changes
    // the path and reads nothing.
    Form->DirectoryMoved(Folder.Path(), folder);
    // Read and execute without write: the folder can be entered and listed, but no file can be
    // created in it.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    QString shown;
    // Catches the message that the form would otherwise present to the user. The lambda refers to
    // a local variable, so it has to be taken out again before the test ends.
    SetErrorPresenter([&](QWidget*, const QString& AMessage) { shown = AMessage; });
    QTest::keyClick(Editor(), Qt::Key_S, Qt::ControlModifier);
    SetErrorPresenter(nullptr);
    // Write permission has to come back before the fixture's temporary folder is cleaned up.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    if (getuid() != 0) { // root writes anyway
        EXPECT_THAT(shown.toStdString(), HasSubstr("readonly"));
    }
    EXPECT_THAT(Editor()->text().toStdString(), HasSubstr("gl_FragColor"));
}

// A Latin-1 shader (bytes that are no UTF-8) shows its characters and keeps its bytes
// through an edit and a save; a character Latin-1 cannot hold is refused with a message.
TEST_F(ShaderEditorFormTest, ALatin1ShaderKeepsItsBytesThroughAnEditAndASave)
{
    const std::string latin1 = "// caf\xE9 \xFF \xFE\nvoid main()\n{\n}\n";
    Open("shader.glsl", latin1);
    // A Latin-1 byte is its own code point, so E9 is U+00E9, written C3 A9 in UTF-8; FF and FE
    // become C3 BF and C3 BE in the same way.
    EXPECT_EQ(Editor()->text(0), QString::fromUtf8("// caf\xC3\xA9 \xC3\xBF \xC3\xBE\n"));
    Editor()->setFocus();
    Editor()->setCursorPosition(2, 1);
    QTest::keyClick(Editor(), Qt::Key_Return);
    QTest::keyClicks(Editor(), "    gl_FragColor = vec4(1.0);");
    QTest::keyClick(Editor(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(Folder.Read("shader.glsl"), "// caf\xE9 \xFF \xFE\nvoid main()\n{\n    gl_FragColor = vec4(1.0);\n}\n");

    const std::string saved = Folder.Read("shader.glsl");
    Editor()->setCursorPosition(0, 2);
    // These three bytes are U+20AC, the euro sign, which lies above U+00FF and so has no Latin-1
    // byte.
    Editor()->insert(QString::fromUtf8(" \xE2\x82\xAC"));
    QString shown;
    SetErrorPresenter([&](QWidget*, const QString& AMessage) { shown = AMessage; });
    QTest::keyClick(Editor(), Qt::Key_S, Qt::ControlModifier);
    SetErrorPresenter(nullptr);
    EXPECT_THAT(shown.toStdString(), AllOf(HasSubstr("shader.glsl"), HasSubstr("Latin-1"), HasSubstr("line 1")));
    // The refusal must come before anything is written: the file still holds the result of the
    // previous save.
    EXPECT_EQ(Folder.Read("shader.glsl"), saved);
}

TEST_F(ShaderEditorFormTest, AnOutsideChangeReloadsKeepingTheCaretUnlessAutoReloadIsOff)
{
    const std::string path = Open("shader.glsl", NumberedLines(10));
    Editor()->setCursorPosition(6, 4);
    // One new line and nine numbered ones again make ten, so row 6 still exists. The caret is kept
    // by position, not by text: it now stands on "float line6".
    Folder.Write("shader.glsl", "// changed by another program\n" + NumberedLines(9));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Editor()->text().startsWith("// changed"); }, 3000));
    int line = 0, index = 0;
    Editor()->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 6);
    EXPECT_EQ(index, 4);

    // Unsaved edits are never thrown away: the editor keeps them and says so.
    Editor()->setFocus();
    // This one character makes the text modified, which is what separates the next outside change
    // from the one before.
    QTest::keyClicks(Editor(), "x");
    Folder.Write("shader.glsl", "// changed again\n");
    ASSERT_TRUE(WaitForStatus(FILE_CHANGED_WHILE_EDITED_MESSAGE));
    EXPECT_TRUE(Editor()->text().startsWith("// changed by another program"));
    EXPECT_THAT(Editor()->text().toStdString(), HasSubstr("x"));

    // An explicit reload does discard the unsaved edit and takes up "// changed again", the text
    // that the last check expects to stay.
    Form->ReloadFile();
    Child<QCheckBox>("AutoReloadCheckBox")->setChecked(false);
    Folder.Write("shader.glsl", "// again\n");
    // Shows that nothing happens, so the wait has to be longer than the interval at which the form
    // looks at the file; if that interval grows, this must grow with it.
    QTest::qWait(1300);
    EXPECT_TRUE(Editor()->text().startsWith("// changed again"));
    (void)path;
}

TEST_F(ShaderEditorFormTest, AFileThatCannotBeReadLeavesTheEditorOnItsFile)
{
    const std::string path = Open("shader.glsl", "kept\n");
    // The failure has to come before the form changes any state: path, label and text must all
    // still belong to the old file.
    EXPECT_THROW(Form->SetFilePath(Folder / "missing.glsl"), EFOpenError);
    EXPECT_EQ(Form->GetFilePath(), path);
    EXPECT_EQ(Child("FileNameLabel")->text(), "shader.glsl");
    EXPECT_EQ(Editor()->text(), "kept\n");
}

TEST_F(ShaderEditorFormTest, SearchWrapsAroundBothWaysAndCountsTheMatches)
{
    const std::string text = "uniform float Time;\nvoid main()\n{\n    float t = time * 2.0;\n}\n// TIME\n";
    Open("shader.glsl", text);
    auto* search = Child<QLineEdit>("SearchTextEdit");
    auto* count = Child("NumMatchesLabel");
    EXPECT_FALSE(Child<QWidget>("SearchReplacePanel")->isVisible());
    Editor()->setFocus();
    QTest::keyClick(Editor(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Child<QWidget>("SearchReplacePanel")->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->hasFocus(); }, 1000));

    QTest::keyClicks(search, "time");
    // Scintilla gives byte offsets. The text is plain ASCII, so they can be compared directly with
    // std::string::find, which is case-sensitive and tells the three spellings apart.
    const auto selectionStart = [&] {
        return static_cast<size_t>(Editor()->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART));
    };
    // The search runs while typing and ignores case, so "time" first selects "Time" without any
    // further key.
    EXPECT_EQ(selectionStart(), text.find("Time"));
    EXPECT_EQ(count->text(), "Found 3");
    QTest::keyClick(search, Qt::Key_F3);
    EXPECT_EQ(selectionStart(), text.find("time"));
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(selectionStart(), text.find("TIME"));
    QTest::keyClick(search, Qt::Key_F3);
    EXPECT_EQ(selectionStart(), text.find("Time")) << "wrapped to the start";
    QTest::keyClick(search, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(selectionStart(), text.find("TIME")) << "wrapped backwards to the end";
    QTest::keyClick(search, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(selectionStart(), text.find("time"));

    search->clear();
    QTest::keyClicks(search, "main");
    // A single match is reported without a number; the count appears for several, as in "Found 3".
    EXPECT_EQ(count->text(), "Found");
    QTest::keyClicks(search, "x");
    EXPECT_EQ(count->text(), "Not found");

    // Esc closes the panel and gives the editor the keyboard; Ctrl+F opens it with the text.
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_FALSE(Child<QWidget>("SearchReplacePanel")->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Editor()->hasFocus(); }, 1000));
    QTest::keyClick(Editor(), Qt::Key_F, Qt::ControlModifier);
    // The reopened panel still holds "mainx" and has its result at once, with nothing typed.
    EXPECT_EQ(count->text(), "Not found");
}

TEST_F(ShaderEditorFormTest, BookmarksAreSetWithCtrlAndADigit)
{
    Open("shader.glsl", NumberedLines(50));
    Editor()->setFocus();
    Editor()->setCursorPosition(30, 0);
    QTest::keyClick(Editor(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_TRUE(Marked(31, 3));
    Editor()->setCursorPosition(2, 0);
    QTest::keyClick(Editor(), Qt::Key_3, Qt::AltModifier);
    EXPECT_EQ(CaretLine(), 31);
    QTest::keyClick(Editor(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_FALSE(Marked(31, 3)) << "the same key on the same line removes it";
    EXPECT_EQ(Editor()->text(30).toStdString(), "float line31 = 31.0;\n") << "no digit typed";
}

TEST_F(ShaderEditorFormTest, AMovedProjectFolderIsFollowedWithoutReloading)
{
    const std::string path = Open("shader.glsl", "old text\n");
    const std::string moved = Folder / "moved/";
    // The file in the new folder has different content on purpose, so a reload would show in the
    // editor.
    Folder.Write("moved/shader.glsl", "new text\n");
    Form->DirectoryMoved(Folder.Path(), moved);
    EXPECT_EQ(Form->GetFilePath(), moved + "shader.glsl");
    EXPECT_EQ(Editor()->text().toStdString(), "old text\n");

    // The open file is not inside the folder named here, so its path must not change.
    Form->DirectoryMoved(Folder / "elsewhere/", Folder / "again/");
    EXPECT_EQ(Form->GetFilePath(), moved + "shader.glsl");
    (void)path;
}

} // namespace
