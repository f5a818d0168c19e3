/*
 * Colours GLSL text by token kind, with the kind's number serving as the Scintilla style number,
 * so that one table gives a style's name and its colour. Scintilla asks for a byte range;
 * styleText widens it to whole lines, tokenizes them one by one and hands back each token's length
 * and kind. The state in which a line ends is stored with that line and read again when styling
 * starts at the line below.
 */
#include "UGlslLexer.h"

#include "Model/UShaderEditorModel.h"

#include <Qsci/qsciscintilla.h>

#include <string_view>

namespace {

// A table with fewer rows than GLSL_TOKEN_KIND_COUNT still compiles, its last styles left without
// a name or a chosen colour, so a new token kind needs its row at the matching place.
struct TStyle {
    const char* Description;
    TRgb Color;
};

// Indexed by TGlslTokenKind. No colour is near the orange of a warning or error line, which
// is drawn over these; identifiers keep the editor's light green.
constexpr TStyle STYLES[GLSL_TOKEN_KIND_COUNT] = {
    {"Default", EDITOR_TEXT_COLOR},
    {"Comment", {110, 140, 110}},
    {"Number", {181, 206, 255}},
    {"Keyword", {86, 156, 234}},
    {"Type", {78, 201, 196}},
    {"Qualifier", {197, 134, 222}},
    {"Built-in function", {230, 230, 150}},
    {"Built-in variable", {255, 140, 200}},
    {"Preprocessor", {170, 170, 170}},
    {"Identifier", EDITOR_TEXT_COLOR},
    {"Operator", {225, 225, 225}},
    {"String", {220, 180, 255}},
};

// QScintilla also asks about style numbers beyond the token kinds; those must not index the table.
bool ValidStyle(int AStyle)
{
    return AStyle >= 0 && AStyle < GLSL_TOKEN_KIND_COUNT;
}

} // namespace

TGlslLexer::TGlslLexer(const QFont& AFont, QObject* AParent) : QsciLexerCustom(AParent), FFont(AFont)
{
    setDefaultFont(AFont);
    setDefaultPaper(QColor(EDITOR_BACKGROUND_COLOR.Red, EDITOR_BACKGROUND_COLOR.Green, EDITOR_BACKGROUND_COLOR.Blue));
    setDefaultColor(QColor(EDITOR_TEXT_COLOR.Red, EDITOR_TEXT_COLOR.Green, EDITOR_TEXT_COLOR.Blue));
}

QString TGlslLexer::description(int AStyle) const
{
    // An empty description tells QScintilla that the style is not used.
    return ValidStyle(AStyle) ? QString::fromLatin1(STYLES[AStyle].Description) : QString();
}

const char* TGlslLexer::wordCharacters() const
{
    return "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
}

QColor TGlslLexer::defaultColor(int AStyle) const
{
    const TRgb color = ValidStyle(AStyle) ? STYLES[AStyle].Color : EDITOR_TEXT_COLOR;
    return QColor(color.Red, color.Green, color.Blue);
}

QColor TGlslLexer::defaultPaper(int) const
{
    return QColor(EDITOR_BACKGROUND_COLOR.Red, EDITOR_BACKGROUND_COLOR.Green, EDITOR_BACKGROUND_COLOR.Blue);
}

QFont TGlslLexer::defaultFont(int AStyle) const
{
    QFont font = FFont;
    font.setItalic(AStyle == static_cast<int>(TGlslTokenKind::Comment));
    return font;
}

void TGlslLexer::styleText(int AStart, int AEnd)
{
    QsciScintilla* scintilla = editor();
    if (scintilla == nullptr || AEnd <= AStart)
        return;
    const long firstLine = scintilla->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(AStart));
    // AEnd is exclusive; the minus 1 keeps an end just behind a newline from pulling in the next
    // line.
    const long lastLine = scintilla->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(AEnd - 1));
    auto state = static_cast<TGlslLineState>(
        firstLine > 0 ? scintilla->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, static_cast<unsigned long>(firstLine - 1)) : 0);
    const long lineStart = scintilla->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(firstLine));
    // A negative answer means that there is no such line, and the range then ends with the
    // document.
    const long lastLineEnd = scintilla->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(lastLine + 1));
    const long rangeEnd = lastLineEnd < 0 ? scintilla->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) : lastLineEnd;
    // The range's bytes, copied into a buffer kept between calls (the visible lines, mostly).
    FText.resize(static_cast<size_t>(rangeEnd - lineStart) + 1);
    // The buffer's extra byte takes the terminating zero that SCI_GETTEXTRANGE writes; the view
    // leaves it out.
    scintilla->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, lineStart, rangeEnd, FText.data());
    const std::string_view range(FText.data(), static_cast<size_t>(rangeEnd - lineStart));
    startStyling(static_cast<int>(lineStart));
    size_t offset = 0;
    for (long line = firstLine; line <= lastLine && offset < range.size(); ++line) {
        size_t lineEnd = range.find('\n', offset);
        // The newline belongs to its line: "a;\nb" is cut into bytes 0 to 2 and byte 3.
        lineEnd = lineEnd == std::string_view::npos ? range.size() : lineEnd + 1;
        state = TokenizeGlslLine(range.substr(offset, lineEnd - offset), state, FTokens);
        // setStyling moves on by each length, so the tokens have to cover the line without gaps or
        // the later colours shift.
        for (const TGlslToken& token : FTokens)
            setStyling(static_cast<int>(token.Length), static_cast<int>(token.Kind));
        scintilla->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, static_cast<unsigned long>(line),
                                 static_cast<long>(state));
        offset = lineEnd;
    }
}
