#pragma once

// The shader editor's GLSL colouring: a QScintilla lexer that styles the lines Scintilla asks
// for with the plain tokenizer (Model/UGlslTokens), in a dark scheme on the editor's black.
// Each line keeps what it leaves open (a block comment, a continued preprocessor line) in its
// line state, so styling can start at any line.

#include "Model/UGlslTokens.h"

#include <Qsci/qscilexercustom.h>

#include <string>
#include <vector>

class TGlslLexer : public QsciLexerCustom {
    Q_OBJECT
public:
    TGlslLexer(const QFont& AFont, QObject* AParent = nullptr);

    const char* language() const override { return "GLSL"; }
    QString description(int AStyle) const override;
    void styleText(int AStart, int AEnd) override;
    // Only braces styled as operators match: a brace in a comment has no partner.
    int braceStyle() const override { return static_cast<int>(TGlslTokenKind::Operator); }
    const char* wordCharacters() const override;
    QColor defaultColor(int AStyle) const override;
    QColor defaultPaper(int AStyle) const override;
    QFont defaultFont(int AStyle) const override;

private:
    QFont FFont;
    std::vector<TGlslToken> FTokens;
    std::string FText;
};
