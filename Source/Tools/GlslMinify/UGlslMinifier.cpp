/*
 * Shrinks GLSL source text. Each character first gets its physical line number, which error
 * messages need later, while spliced lines and comments are taken out. The rest becomes one flat
 * token list, FCode, beside the preprocessor lines in FDirectives, each tied to an index in that
 * list. One pass over the tokens marks declarations and statement ends, the rewrites then edit
 * both lists, short names are chosen, and the tokens are joined into pieces of text. The order
 * matters: names that macros or fixed positions hold must be in FExcluded before short names are
 * chosen, and members, macros and macro parameters are renamed after the symbols, because they
 * look at how those will be spelled. Where brackets or macros hide the scopes, rewriting and
 * renaming are both skipped and a note gives the reason.
 */
#include "UGlslMinifier.h"

#include "UGlslBodyInlining.h"
#include "UGlslExpressions.h"
#include "UGlslFolding.h"
#include "UGlslInlining.h"
#include "UGlslReservedNames.h"
#include "UGlslRewrites.h"
#include "UGlslScopes.h"
#include "UGlslStatements.h"
#include "UGlslTokens.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace {

// The one-letter names in the order locals and struct members get them.
const char* const LOCAL_LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Compares with plain ASCII ranges, so the answer does not depend on the locale, and a negative
// char from a UTF-8 byte is simply no digit.
bool IsDigit(char AChar)
{
    return AChar >= '0' && AChar <= '9';
}

bool IsIdentifierStart(char AChar)
{
    return (AChar >= 'a' && AChar <= 'z') || (AChar >= 'A' && AChar <= 'Z') || AChar == '_';
}

bool IsIdentifierChar(char AChar)
{
    return IsIdentifierStart(AChar) || IsDigit(AChar);
}

bool IsHexDigit(char AChar)
{
    return IsDigit(AChar) || (AChar >= 'a' && AChar <= 'f') || (AChar >= 'A' && AChar <= 'F');
}

// Blanks inside a line (line feeds separate lines and are handled apart).
bool IsBlank(char AChar)
{
    return AChar == ' ' || AChar == '\t' || AChar == '\v' || AChar == '\f' || AChar == '\r';
}

// A directive's name: the characters a name may hold after any blanks, from AAt (just after
// the '#'), which moves past it. Every reader of directive lines takes the name so.
std::string ReadDirectiveName(const std::string& AText, size_t& AAt, size_t AEnd)
{
    while (AAt < AEnd && IsBlank(AText[AAt]))
        ++AAt;
    // The name may come out empty, as for "#" alone or "#(x)". For "#  define A" it is "define",
    // and AAt then stands on the blank before A.
    const size_t start = AAt;
    while (AAt < AEnd && IsIdentifierChar(AText[AAt]))
        ++AAt;
    return AText.substr(start, AAt - start);
}

// Being noreturn, it may end a branch of a function that must give a value. ALine is a physical
// line of the source as passed in, since line numbers survive splicing and comment removal.
[[noreturn]] void Fail(int ALine, const std::string& AMessage)
{
    throw EGlslMinifyError("line " + std::to_string(ALine) + ": " + AMessage);
}

// ---------------------------------------------------------------------------------------
// Source text with the physical line of every character.

struct TSourceText {
    std::string Text;
    // Lines[i] is the physical line of Text[i]. Both grow together in Add, so an index into the
    // text is valid here too.
    std::vector<int> Lines;

    void Add(char AChar, int ALine)
    {
        Text += AChar;
        Lines.push_back(ALine);
    }
};

// Line ends become "\n" and every backslash that ends a line joins it with the next one,
// as the preprocessor does before anything else.
TSourceText SpliceLines(std::string_view ASource)
{
    TSourceText result;
    int line = 1;
    for (size_t i = 0; i < ASource.size(); ++i) {
        char c = ASource[i];
        // "\r\n" and a lone "\r" each become one "\n", so the later steps look for "\n" alone.
        if (c == '\r') {
            if (i + 1 < ASource.size() && ASource[i + 1] == '\n')
                ++i;
            c = '\n';
        }
        if (c == '\\') {
            // The check works on the raw source, before this loop has turned "\r" into "\n", and
            // therefore has to know all three line ends itself.
            size_t next = i + 1;
            if (next < ASource.size() && (ASource[next] == '\n' || ASource[next] == '\r')) {
                if (ASource[next] == '\r' && next + 1 < ASource.size() && ASource[next + 1] == '\n')
                    ++next;
                i = next;
                ++line;
                continue;
            }
        }
        // Added before the count goes up: a line feed belongs to the line it ends.
        result.Add(c, line);
        if (c == '\n')
            ++line;
    }
    return result;
}

// Every comment becomes one blank; a block comment over several lines thus joins them,
// as it does for the preprocessor.
TSourceText RemoveComments(const TSourceText& ASource)
{
    // Needs spliced text, because a "//" comment whose line ends in a backslash goes on in the
    // next line, and by now that line has been joined to it.
    TSourceText result;
    const std::string& text = ASource.Text;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            result.Add(' ', ASource.Lines[i]);
            // Stops at the line feed without taking it. The next round copies it, so a directive
            // or statement before the comment still ends at its own line.
            while (i < text.size() && text[i] != '\n')
                ++i;
        } else if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            size_t end = text.find("*/", i + 2);
            if (end == std::string::npos)
                Fail(ASource.Lines[i], "unterminated comment");
            result.Add(' ', ASource.Lines[i]);
            i = end + 2;
        } else {
            result.Add(text[i], ASource.Lines[i]);
            ++i;
        }
    }
    return result;
}

// "#ifdef NAME" and "#ifndef NAME" whose answer the text itself gives: NAME is defined by a
// #define outside any conditional before them, and no #undef nor #define inside a
// conditional names it. The branch taken stays without its directive lines, the other
// goes. Everything else stays as it is; a known condition with #elif leaves the whole text
// untouched.
TSourceText ResolveKnownConditionals(const TSourceText& ASource)
{
    // One line of the text. Directive is empty on a line that is no preprocessor line; Word is the
    // first word after the directive's name, cut at "(", so that "#define F(x) x" gives F.
    struct TLine {
        size_t Begin, End; // [Begin, End) without the "\n"
        std::string Directive, Word;
    };
    const std::string& text = ASource.Text;
    std::vector<TLine> lines;
    // Running up to and including text.size() yields a last, perhaps empty, line after the final
    // "\n"; the writing loop below adds a line feed only where the source had one.
    for (size_t begin = 0; begin <= text.size();) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        TLine line{begin, end, "", ""};
        size_t i = begin;
        while (i < end && IsBlank(text[i]))
            ++i;
        if (i < end && text[i] == '#') {
            // The increment steps over the '#', and ReadDirectiveName then moves i past the name,
            // so that what remains starts at the directive's argument.
            line.Directive = ReadDirectiveName(text, ++i, end);
            std::istringstream words(text.substr(i, end - i));
            words >> line.Word;
            line.Word = line.Word.substr(0, line.Word.find('('));
        }
        lines.push_back(line);
        begin = end + 1;
    }
    auto opens = [](const std::string& ADirective) {
        return ADirective == "if" || ADirective == "ifdef" || ADirective == "ifndef";
    };
    // Collected in a pass of its own before any condition is judged: an #undef further down also
    // makes a name unknown for the lines above it.
    std::set<std::string> unknown; // #undef anywhere, or #define inside a conditional
    int depth = 0;
    for (const auto& line : lines) {
        if (line.Directive == "undef" || (line.Directive == "define" && depth > 0))
            unknown.insert(line.Word);
        depth += opens(line.Directive) ? 1 : line.Directive == "endif" ? -1 : 0;
    }
    // One open conditional. Known means its answer was found and its directive lines go; Taking
    // tells whether the branch now being read stays. An unknown conditional keeps Taking true, as
    // all its branches stay.
    struct TFrame {
        bool Known = false;
        bool Taking = true;
    };
    std::vector<TFrame> frames;
    std::set<std::string> defined;
    std::vector<bool> keep(lines.size(), true);
    bool resolved = false;
    for (size_t k = 0; k < lines.size(); ++k) {
        const TLine& line = lines[k];
        // A line stays when each conditional around it is in a branch that is taken; one dropped
        // branch outside is enough to drop everything nested in it.
        const bool emitting = std::all_of(frames.begin(), frames.end(), [](const TFrame& A) { return A.Taking; });
        // The only answer that can be known is "defined". A name without a #define so far leaves
        // the conditional as it is, because its absence here does not prove that it is undefined.
        if ((line.Directive == "ifdef" || line.Directive == "ifndef") && defined.contains(line.Word) &&
            !unknown.contains(line.Word)) {
            frames.push_back({true, line.Directive == "ifdef"});
            keep[k] = false;
            resolved = true;
        } else if (opens(line.Directive)) {
            frames.push_back({false, true});
            keep[k] = emitting;
        } else if (!frames.empty() && frames.back().Known && line.Directive == "elif") {
            // Dropping the #ifdef would leave an #elif without an opening line, so the source goes
            // back unchanged, including the conditionals already resolved.
            return ASource;
        } else if (!frames.empty() && frames.back().Known && line.Directive == "else") {
            frames.back().Taking = !frames.back().Taking;
            keep[k] = false;
        } else if (!frames.empty() && line.Directive == "endif") {
            // For an unknown conditional, emitting still includes its own frame, whose Taking is
            // true, so its #endif stays or goes together with its opening line.
            keep[k] = frames.back().Known ? false : emitting;
            frames.pop_back();
        } else {
            keep[k] = emitting;
            // Only a #define outside every conditional counts, and only from here on: a #ifdef
            // above it has already been judged without it.
            if (line.Directive == "define" && frames.empty())
                defined.insert(line.Word);
        }
    }
    // A frame left open means an #endif is missing, and then it is not clear what belongs to which
    // branch.
    if (!resolved || !frames.empty())
        return ASource;
    TSourceText result;
    for (size_t k = 0; k < lines.size(); ++k) {
        if (keep[k])
            for (size_t i = lines[k].Begin; i < lines[k].End; ++i)
                result.Add(text[i], ASource.Lines[i]);
        // A dropped line leaves its line feed behind. "#define A", "#ifdef A", "x", "#else", "y",
        // "#endif" becomes the #define, an empty line, x and three empty lines; the empty ones
        // yield no tokens.
        if (lines[k].End < text.size())
            result.Add('\n', ASource.Lines[lines[k].End]);
    }
    return result;
}

// ---------------------------------------------------------------------------------------
// Tokens

// Longest first, so that the first match is the maximal munch.
const std::string_view PUNCTUATORS[] = {
    "<<=", ">>=", "++", "--", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||", "^^", "+=", "-=", "*=", "/=",
    "%=",  "&=",  "|=", "^=", "##", "(",  ")",  "[",  "]",  "{",  "}",  ".",  ",",  ";",  ":",  "?",  "+",
    "-",   "*",   "/",  "%",  "<",  ">",  "=",  "!",  "~",  "&",  "|",  "^",  "#"};

// Expects a digit at APos, or a '.' with a digit after it, which TokenLength has checked.
// "1.5e-3f" gives 7 and "0x1F+2" gives 4.
size_t NumberLength(std::string_view AText, size_t APos)
{
    size_t i = APos;
    // Hexadecimal digits are read apart, as an 'e' among them is a digit and starts no exponent:
    // in "0x1e+2" the '+' is an operator.
    if (AText[i] == '0' && i + 1 < AText.size() && (AText[i + 1] == 'x' || AText[i + 1] == 'X')) {
        i += 2;
        while (i < AText.size() && IsHexDigit(AText[i]))
            ++i;
    } else {
        while (i < AText.size() && IsDigit(AText[i]))
            ++i;
        if (i < AText.size() && AText[i] == '.') {
            ++i;
            while (i < AText.size() && IsDigit(AText[i]))
                ++i;
        }
        if (i < AText.size() && (AText[i] == 'e' || AText[i] == 'E')) {
            size_t j = i + 1;
            if (j < AText.size() && (AText[j] == '+' || AText[j] == '-'))
                ++j;
            // The exponent is taken only when a digit follows it. In "1e+x" the 'e' then falls to
            // the suffix loop below, which gives the token "1e" and leaves '+' to the next one.
            if (j < AText.size() && IsDigit(AText[j])) {
                i = j;
                while (i < AText.size() && IsDigit(AText[i]))
                    ++i;
            }
        }
    }
    // Suffixes (u, f, lf); anything stuck to a number belongs to it.
    while (i < AText.size() && IsIdentifierChar(AText[i]))
        ++i;
    return i - APos;
}

// Length of the token that starts at APos, 0 when none does.
size_t TokenLength(std::string_view AText, size_t APos, TTokenKind& AKind)
{
    // AKind is set to Punctuator even when the result is 0, so a caller has to look at the length
    // before it trusts the kind.
    char c = AText[APos];
    if (IsIdentifierStart(c)) {
        size_t i = APos + 1;
        while (i < AText.size() && IsIdentifierChar(AText[i]))
            ++i;
        AKind = TTokenKind::Identifier;
        return i - APos;
    }
    // This has to come before the punctuators, or ".5" would be read as '.' and "5". The '.' in
    // "v.x" has no digit after it and stays a punctuator.
    if (IsDigit(c) || (c == '.' && APos + 1 < AText.size() && IsDigit(AText[APos + 1]))) {
        AKind = TTokenKind::Number;
        return NumberLength(AText, APos);
    }
    AKind = TTokenKind::Punctuator;
    // Takes the first entry that matches, so the list must stay ordered from longer to shorter:
    // with "<" before "<<=", the latter would fall into three tokens.
    for (std::string_view punctuator : PUNCTUATORS)
        if (AText.substr(APos, punctuator.size()) == punctuator)
            return punctuator.size();
    return 0;
}

std::string DescribeCharacter(char AChar)
{
    // Through unsigned char, because a plain char may be signed, and a byte such as 0xC3 would
    // then become a negative int and print as eight hex digits.
    unsigned char byte = static_cast<unsigned char>(AChar);
    if (byte > 32 && byte < 127)
        return std::string("'") + AChar + "'";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "byte 0x%02X", byte);
    return buffer;
}

// Length of a run of text without GLSL tokens (starting at APos, where no token starts): a
// quoted string whole, anything else up to the next blank or token.
size_t OtherTextLength(std::string_view AText, size_t APos)
{
    // A quote without its partner takes the rest of the text, which ends at the end of the
    // directive's line.
    if (AText[APos] == '"' || AText[APos] == '\'') {
        size_t close = AText.find(AText[APos], APos + 1);
        return close == std::string_view::npos ? AText.size() - APos : close + 1 - APos;
    }
    size_t i = APos + 1;
    TTokenKind kind;
    // Stops wherever a normal token could begin, so that names and numbers next to unknown
    // characters are still found as tokens. The result is at least 1, which keeps Tokenize moving.
    while (i < AText.size() && !IsBlank(AText[i]) && AText[i] != '"' && AText[i] != '\'' &&
           TokenLength(AText, i, kind) == 0)
        ++i;
    return i - APos;
}

// Tokens of ASource.Text[ABegin, AEnd). '#' and '##' belong only to macro bodies.
std::vector<TToken> Tokenize(const TSourceText& ASource, size_t ABegin, size_t AEnd, bool AInDirective)
{
    std::vector<TToken> tokens;
    // The view starts at the beginning of the whole text, so that i also indexes ASource.Lines,
    // and it ends at AEnd, so that no token can run on into the next line.
    std::string_view text(ASource.Text.data(), AEnd);
    size_t i = ABegin;
    while (i < AEnd) {
        if (IsBlank(text[i])) {
            ++i;
            continue;
        }
        TToken token;
        size_t length = TokenLength(text, i, token.Kind);
        // Text that is no GLSL is accepted in a preprocessor line, where a branch that is never
        // compiled may hold it; in code the same text ends in Fail below.
        if (length == 0 && AInDirective) {
            token.Kind = TTokenKind::Other;
            length = OtherTextLength(text, i);
        }
        // The list of punctuators also holds "#" and "##", so TokenLength accepts them; the second
        // test refuses them in code.
        if (length == 0 || (!AInDirective && text[i] == '#'))
            Fail(ASource.Lines[i], "unexpected character " + DescribeCharacter(text[i]));
        token.Text.assign(text.substr(i, length));
        token.Line = ASource.Lines[i];
        tokens.push_back(std::move(token));
        i += length;
    }
    return tokens;
}

// Hexadecimal goes first, because "0x1E" holds an E that is a digit. "1f" counts as no float here,
// and ShortenIntegerLiteral hands it back unchanged.
bool IsFloatLiteral(std::string_view AText)
{
    if (AText.size() > 1 && AText[0] == '0' && (AText[1] == 'x' || AText[1] == 'X'))
        return false;
    return AText.find_first_of(".eE") != std::string_view::npos;
}

// True when the two token texts would run into one another without a blank.
bool NeedsBlank(const std::string& APrevious, const std::string& ANext)
{
    std::string joined = APrevious + ANext;
    // These two need a test of their own: "/" before "/" still reads as a token of length 1, so
    // the comparison below would see nothing wrong while the output began a comment.
    if (joined.starts_with("//") || joined.starts_with("/*"))
        return true;
    TTokenKind kind;
    // Reads the joined text again: if its first token is not exactly APrevious, the two would
    // merge. "a" and "b" give 2 instead of 1, "+" and "+" give "++", but "a" and "(" stay apart.
    // Text of kind Other gives 0 and so gets a blank.
    return TokenLength(joined, 0, kind) != APrevious.size();
}

// ---------------------------------------------------------------------------------------
// Preprocessor lines

std::string CollapseBlanks(std::string_view AText)
{
    std::string result;
    bool blank = false;
    for (char c : AText) {
        if (IsBlank(c)) {
            blank = true;
            continue;
        }
        // A blank is written only once something follows it, and only after something, so those at
        // either end vanish: "  a  b " becomes "a b".
        if (blank && !result.empty())
            result += ' ';
        blank = false;
        result += c;
    }
    return result;
}

std::vector<std::string> IdentifiersIn(std::string_view AText)
{
    std::vector<std::string> names;
    size_t i = 0;
    while (i < AText.size()) {
        // The look at the character before keeps out letters inside a number: "300 es" gives only
        // es, and "0x1F" gives nothing.
        if (IsIdentifierStart(AText[i]) && (i == 0 || !IsIdentifierChar(AText[i - 1]))) {
            size_t start = i;
            while (i < AText.size() && IsIdentifierChar(AText[i]))
                ++i;
            names.emplace_back(AText.substr(start, i - start));
        } else {
            ++i;
        }
    }
    return names;
}

// ---------------------------------------------------------------------------------------

class TMinifier {
public:
    explicit TMinifier(const TGlslMinifyOptions& AOptions) : FOptions(AOptions) {}
    // Fills the members as it goes and never resets them, so an instance serves for one shader;
    // MinifyGlsl makes a new one for each call.
    TGlslMinifiedShader Run(std::string_view ASource);

private:
    void ReadLines(const TSourceText& ASource);
    void ReadDirective(const TSourceText& ASource, size_t ABegin, size_t AEnd);
    void MarkFixedPositions(std::vector<TToken>& ATokens);
    void GuardMacroExpansions();
    void KeepMacroExpansion(const std::string& AMacroName);
    void KeepMacroArguments(const std::vector<TToken>& ATokens, size_t AOpenIndex);
    void Analyse();
    void ApplyRewrites();
    void ChooseShortNames(TGlslMinifiedShader& AResult);
    void RenameMembers();
    void RenameMacroParameters();
    void RenameMacros();
    TScopes ResolveNames();
    std::map<std::string, std::set<std::string>> MacroExpansionNames(const std::set<std::string>& AMacroNames) const;
    std::string ShortNameAt(size_t AIndex) const;
    void WritePieces(TGlslMinifiedShader& AResult) const;
    std::string OutputText(const TToken& AToken, bool AInMacro) const;
    std::string DirectiveText(const TDirective& ADirective) const;

    // A struct counts as a type from the moment Analyse has read its "struct Name". As GLSL wants
    // a type declared before its use, one pass in reading order is enough.
    bool IsType(const std::string& AName) const { return IsGlslBuiltInType(AName) || FStructTypes.contains(AName); }
    void Declare(const std::string& AName, bool AExternal);

    TGlslMinifyOptions FOptions;
    // All tokens outside the preprocessor lines, without any trace of line ends; a token's Line
    // serves messages only.
    std::vector<TToken> FCode;
    // In source order. CodeIndex is the position in FCode before which the line stands, so
    // whatever adds or removes tokens has to adjust it; that is why the rewrites are given both
    // lists.
    std::vector<TDirective> FDirectives;
    std::set<std::string> FStructTypes;
    std::set<std::string> FDeclared;
    std::set<std::string> FExternals;
    std::set<std::string> FExcluded; // names that must keep their spelling
    std::set<std::string> FTaken;    // names no short name may take (macro parameters)
    bool FHasTokenPasting = false;
    // Makes unpaired brackets a reason not to rename instead of an error, since each branch of an
    // #if may hold a part of a pair.
    bool FHasConditionals = false;
    bool FHasMacroBrackets = false;
    bool FHasMacroEndingInDot = false;
    // A multimap, as different #if branches may define the same macro. The indexes are those from
    // reading and fit FDirectives only until ApplyRewrites starts; after that only the names in
    // here are used.
    std::multimap<std::string, size_t> FMacros; // macro name to its #define lines
    // Also the list of macros already visited, which ends the walk when macros name each other in
    // a circle.
    std::set<std::string> FKeptMacros;          // macros whose expansion keeps every name
    std::string FUnbalanced; // first bracket problem found, empty when none
    // Indexed by TToken::Symbol as the last ResolveNames numbered it, so no new resolving may come
    // between ChooseShortNames and the writing.
    std::vector<std::string> FSymbolNames;                      // short name of each symbol, empty: kept
    std::unordered_map<std::string, std::string> FMacroSymbolNames; // for the names in macro bodies
    // ShortNameAt needs this filled: with no letters its block size is 0 and its loop would not
    // end. ChooseShortNames sets it and leaves the order for locals in place for the renaming
    // steps after it.
    std::string FLetters; // the one-letter names, in the order they are handed out
};

// A shader whose brackets or macros stand in the way still comes out, with blanks, comments and
// literals shortened; RenamingNote then says why nothing else was done. An exception is kept for
// text that cannot be read or whose brackets cannot pair at all.
TGlslMinifiedShader TMinifier::Run(std::string_view ASource)
{
    // Editors on Windows like to start files with a UTF-8 byte order mark.
    if (ASource.starts_with("\xEF\xBB\xBF"))
        ASource.remove_prefix(3);
    const TSourceText source = RemoveComments(SpliceLines(ASource));
    // Known conditionals go before anything is tokenized, so the names in a dropped branch hold no
    // spelling back and its macros are not recorded.
    ReadLines(FOptions.Rewrites.KnownConditions ? ResolveKnownConditionals(source) : source);
    // Has to come before Analyse, which passes over tokens that may not be renamed and would
    // otherwise take a field after '.' for a name of its own.
    MarkFixedPositions(FCode);
    for (auto& directive : FDirectives)
        if (directive.Name == "define")
            MarkFixedPositions(directive.Tokens);
    GuardMacroExpansions();
    Analyse();
    TGlslMinifiedShader result;
    if (!FUnbalanced.empty()) {
        // Brackets may legitimately pair up only across #if branches or through macros;
        // then the scopes cannot be told, and the names stay as they are.
        if (!FHasConditionals && !FHasMacroBrackets)
            throw EGlslMinifyError(FUnbalanced);
        result.RenamingNote = "brackets pair up only through macros or #if branches, so no name is changed";
    } else if (FHasTokenPasting) {
        result.RenamingNote = "the shader pastes tokens with ##, so no name is changed";
    } else if (FHasMacroEndingInDot) {
        result.RenamingNote = "a macro ends in '.', so no name is changed";
    }
    // NoRenaming does not matter here: the rewrites run without renaming too. They are held back
    // by the same notes as the renaming, because they rely on the same knowledge of scopes.
    if (FUnbalanced.empty() && result.RenamingNote.empty())
        ApplyRewrites();
    if (!FOptions.NoRenaming && result.RenamingNote.empty()) {
        // First of the renaming steps: RenameMacros and RenameMacroParameters ask OutputText how a
        // name will be spelled, and that depends on FSymbolNames and FMacroSymbolNames.
        ChooseShortNames(result);
        if (FOptions.Rewrites.RenameMembers)
            RenameMembers();
        if (FOptions.Rewrites.RenameMacros)
            RenameMacros();
        // After RenameMacros, so that the parameters can step around the macros' new names as
        // well.
        RenameMacroParameters();
    }
    WritePieces(result);
    return result;
}

void TMinifier::ReadLines(const TSourceText& ASource)
{
    const std::string& text = ASource.Text;
    size_t begin = 0;
    // With "<=" an empty source gives one empty line, and text after the last line feed is read as
    // well.
    while (begin <= text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        size_t first = begin;
        while (first < end && IsBlank(text[first]))
            ++first;
        // Only a '#' that is the first character after blanks makes a preprocessor line; one
        // further on reaches Tokenize and fails there.
        if (first < end && text[first] == '#') {
            ReadDirective(ASource, first + 1, end);
        } else {
            auto tokens = Tokenize(ASource, first, end, false);
            FCode.insert(FCode.end(), tokens.begin(), tokens.end());
        }
        begin = end + 1;
    }
}

void TMinifier::ReadDirective(const TSourceText& ASource, size_t ABegin, size_t AEnd)
{
    const std::string& text = ASource.Text;
    TDirective directive;
    // The number of code tokens read so far, so the directive stands before the token that gets
    // this index. A #version at the top has 0, and a directive after the last token has
    // FCode.size().
    directive.CodeIndex = FCode.size();
    directive.Line = ASource.Lines[ABegin - 1];
    size_t i = ABegin;
    directive.Name = ReadDirectiveName(text, i, AEnd);
    std::string_view rest(text.data() + i, AEnd - i);
    if (directive.Name.empty() && CollapseBlanks(rest).empty())
        return; // the null directive does nothing

    if (directive.Name == "define") {
        while (i < AEnd && IsBlank(text[i]))
            ++i;
        size_t macroStart = i;
        while (i < AEnd && IsIdentifierChar(text[i]))
            ++i;
        directive.MacroName = text.substr(macroStart, i - macroStart);
        if (directive.MacroName.empty() || !IsIdentifierStart(directive.MacroName[0]))
            Fail(directive.Line, "#define without a macro name");
        // Keeps a variable spelled like the macro from being renamed, and keeps a short name from
        // colliding with the macro. RenameMacros may later give the macro itself a shorter name.
        FExcluded.insert(directive.MacroName);
        // As in the C preprocessor, only a '(' that directly follows the name opens parameters:
        // "#define A(x) x" has one, "#define A (x)" has the body "(x)". DirectiveText has to keep
        // this difference.
        if (i < AEnd && text[i] == '(') {
            directive.FunctionLike = true;
            size_t close = text.find(')', i);
            if (close == std::string::npos || close >= AEnd)
                Fail(directive.Line, "unclosed parameter list of macro " + directive.MacroName);
            std::string_view list(text.data() + i + 1, close - i - 1);
            if (!CollapseBlanks(list).empty()) {
                size_t start = 0;
                while (true) {
                    size_t comma = list.find(',', start);
                    // Without a further comma, comma - start is a huge count, which substr cuts to
                    // the rest of the list.
                    std::string parameter = CollapseBlanks(list.substr(start, comma - start));
                    // The comparison accepts exactly one identifier: "a b" gives two names and
                    // "a+b" too, so both are refused, as is an empty place between commas.
                    if (parameter.empty() || !IsIdentifierStart(parameter[0]) ||
                        IdentifiersIn(parameter) != std::vector<std::string>{parameter})
                        Fail(directive.Line, "malformed parameter list of macro " + directive.MacroName);
                    directive.Parameters.push_back(parameter);
                    FTaken.insert(parameter);
                    if (comma == std::string_view::npos)
                        break;
                    start = comma + 1;
                }
            }
            i = close + 1;
        }
        directive.Tokens = Tokenize(ASource, i, AEnd, true);
        for (const auto& token : directive.Tokens) {
            if (IsPunctuator(token, "##"))
                FHasTokenPasting = true;
            // One bracket in any macro body is enough, even in a pair like "(x)". It only decides
            // whether unpaired brackets in the code are an error, so it may be raised too often
            // without harm.
            if (token.Kind == TTokenKind::Punctuator && token.Text.find_first_of("()[]{}") != std::string::npos)
                FHasMacroBrackets = true;
        }
        // The size is the index this directive gets from push_back at the end of the method, so
        // nothing between here and there may return early or add another directive.
        FMacros.emplace(directive.MacroName, FDirectives.size());
        if (!directive.Tokens.empty() && IsPunctuator(directive.Tokens.back(), "."))
            FHasMacroEndingInDot = true;
        // Parameters are the macro's own names; after '.' come swizzles and fields.
        for (size_t k = 0; k < directive.Tokens.size(); ++k) {
            // A parameter is marked as not renamable here, which keeps it out of the names that
            // symbols may stand for; RenameMacroParameters recognises it by that mark and names it
            // by itself.
            TToken& token = directive.Tokens[k];
            if ((k > 0 && IsPunctuator(directive.Tokens[k - 1], ".")) ||
                std::find(directive.Parameters.begin(), directive.Parameters.end(), token.Text) !=
                    directive.Parameters.end())
                token.MayRename = false;
        }
    } else if (directive.Name == "if" || directive.Name == "elif") {
        FHasConditionals = true;
        // The names on these lines are tested by the preprocessor, which knows nothing of renamed
        // variables, so they all keep their spelling, in the line and in the code.
        directive.Tokens = Tokenize(ASource, i, AEnd, true);
        for (auto& token : directive.Tokens) {
            token.MayRename = false;
            if (token.Kind == TTokenKind::Identifier)
                FExcluded.insert(token.Text);
        }
    } else {
        if (directive.Name == "ifdef" || directive.Name == "ifndef")
            FHasConditionals = true;
        // Other lines, such as #version, #extension or #ifdef, are kept as plain text with single
        // blanks. Their names go into FExcluded, so that none of them is changed in the code.
        directive.Rest = CollapseBlanks(rest);
        for (auto& name : IdentifiersIn(directive.Rest))
            FExcluded.insert(name);
    }
    FDirectives.push_back(std::move(directive));
}

// Names after '.' are swizzles or fields, names inside layout(...) are qualifiers: neither
// is ever renamed, and layout qualifiers are never handed out as short names.
void TMinifier::MarkFixedPositions(std::vector<TToken>& ATokens)
{
    for (size_t i = 0; i < ATokens.size(); ++i) {
        if (i > 0 && IsPunctuator(ATokens[i - 1], "."))
            ATokens[i].MayRename = false;
        if (ATokens[i].Text == "layout" && i + 1 < ATokens.size() && IsPunctuator(ATokens[i + 1], "(")) {
            int depth = 0;
            for (size_t j = i + 1; j < ATokens.size(); ++j) {
                if (IsPunctuator(ATokens[j], "("))
                    ++depth;
                else if (IsPunctuator(ATokens[j], ")") && --depth == 0)
                    break;
                else if (ATokens[j].Kind == TTokenKind::Identifier) {
                    ATokens[j].MayRename = false;
                    FExcluded.insert(ATokens[j].Text);
                }
            }
        }
    }
}

// Every name a macro expands to (through other macros too) keeps its spelling.
void TMinifier::KeepMacroExpansion(const std::string& AMacroName)
{
    // A list of macros still to visit instead of recursion. With "#define A B*k" and "#define B
    // q", keeping A keeps B, k and q.
    std::vector<std::string> pending{AMacroName};
    while (!pending.empty()) {
        std::string name = pending.back();
        pending.pop_back();
        // A macro that was visited before is passed over, so "#define A B" with "#define B A"
        // comes to an end.
        if (!FKeptMacros.insert(name).second)
            continue;
        auto [first, last] = FMacros.equal_range(name);
        for (auto it = first; it != last; ++it)
            for (const auto& token : FDirectives[it->second].Tokens)
                if (token.Kind == TTokenKind::Identifier) {
                    FExcluded.insert(token.Text);
                    if (FMacros.contains(token.Text))
                        pending.push_back(token.Text);
                }
    }
}

// Every name in the argument list of a macro call (opened at AOpenIndex) keeps its spelling.
void TMinifier::KeepMacroArguments(const std::vector<TToken>& ATokens, size_t AOpenIndex)
{
    // AOpenIndex must be the index of the "(", which brings the depth to 1. In "M(f(a),b)" the
    // inner ")" takes it from 2 to 1, so b is still reached and f, a and b are all kept.
    int depth = 0;
    for (size_t j = AOpenIndex; j < ATokens.size(); ++j) {
        if (IsPunctuator(ATokens[j], "("))
            ++depth;
        else if (IsPunctuator(ATokens[j], ")") && --depth == 0)
            break;
        else if (ATokens[j].Kind == TTokenKind::Identifier) {
            FExcluded.insert(ATokens[j].Text);
            if (FMacros.contains(ATokens[j].Text))
                KeepMacroExpansion(ATokens[j].Text);
        }
    }
}

// Macros can carry names to where they are fields: a macro used after '.' expands to a
// field name, and a macro that puts a parameter after '.' makes its argument one. Names
// that may travel there keep their spelling.
void TMinifier::GuardMacroExpansions()
{
    if (FMacros.empty())
        return;
    // One macro of the form "#define F(v,c) v.c" is enough to set it. The arguments of every macro
    // call are then kept, not just those of F, because another macro may pass its own argument on
    // to F.
    bool parameterAfterDot = false;
    for (const auto& directive : FDirectives)
        for (size_t k = 1; k < directive.Tokens.size(); ++k)
            if (IsPunctuator(directive.Tokens[k - 1], ".") &&
                std::find(directive.Parameters.begin(), directive.Parameters.end(), directive.Tokens[k].Text) !=
                    directive.Parameters.end())
                parameterAfterDot = true;
    auto guard = [&](const std::vector<TToken>& ATokens) {
        for (size_t k = 0; k < ATokens.size(); ++k) {
            if (ATokens[k].Kind != TTokenKind::Identifier || !FMacros.contains(ATokens[k].Text))
                continue;
            if (k > 0 && IsPunctuator(ATokens[k - 1], "."))
                KeepMacroExpansion(ATokens[k].Text);
            if (parameterAfterDot && k + 1 < ATokens.size() && IsPunctuator(ATokens[k + 1], "("))
                KeepMacroArguments(ATokens, k + 1);
        }
    };
    guard(FCode);
    // The macro bodies are searched as well, since a macro can be called, or stand after a '.',
    // inside another one.
    for (const auto& directive : FDirectives)
        guard(directive.Tokens);
}

void TMinifier::Declare(const std::string& AName, bool AExternal)
{
    FDeclared.insert(AName);
    if (AExternal)
        FExternals.insert(AName);
}

// Finds the names the shader declares (variables, parameters, functions, struct types),
// which of them are uniform/in/out/varying/attribute globals, and which names are struct
// or block members; marks where statements end.
void TMinifier::Analyse()
{
    // What a bracket on the stack encloses. All but Paren and Bracket are closed by "}", and the
    // kind decides whether names inside are members, interface names or ordinary variables.
    enum class TOpenKind { Paren, Bracket, Block, Struct, InterfaceBlock, Initializer };
    struct TOpen {
        TOpenKind Kind;
        int Line;
    };
    enum class TDeclaratorKind { Variable, Member, Fixed };
    // The list of declarators being read. Depth is the number of open brackets where it began: in
    // "float a=f(x,y),b;" the comma between x and y lies one deeper and is passed over, while the
    // one before b announces a further name.
    struct TDeclaration {
        bool Active = false;
        size_t Depth = 0;
        TDeclaratorKind Kind = TDeclaratorKind::Variable;
        bool External = false;
    };
    // What the next "{" will open, as told by the words before it.
    enum class TPending { None, Struct, InterfaceBlock };

    std::vector<TOpen> open;
    TDeclaration declaration;
    TPending pending = TPending::None;
    bool externalQualifier = false; // uniform, in, out, varying or attribute in this global statement
    bool storageQualifier = false;  // any storage qualifier in this global statement
    auto endStatement = [&] {
        externalQualifier = false;
        storageQualifier = false;
        pending = TPending::None;
    };
    auto isCloser = [](const std::string& AText) { return AText == ")" || AText == "]" || AText == "}"; };
    // Only the first problem is kept, as the ones after it are often its consequences. It is no
    // exception yet: Run decides whether it is an error.
    auto problem = [&](const std::string& AMessage) {
        if (FUnbalanced.empty())
            FUnbalanced = AMessage;
    };
    auto startDeclaration = [&](TDeclaratorKind AKind, bool AExternal) {
        declaration = {true, open.size(), AKind, AExternal};
    };
    // A struct member is only ever named after a '.', so only its declaration stays as it
    // is; block members and instance names are interface names and keep their spelling.
    auto declareAs = [&](TToken& AToken, TDeclaratorKind AKind, bool AExternal) {
        if (AKind == TDeclaratorKind::Variable) {
            Declare(AToken.Text, AExternal);
            AToken.Declares = TDeclares::Variable;
            AToken.External = AExternal;
            AToken.Interface = open.empty() && storageQualifier;
        }
        else if (AKind == TDeclaratorKind::Member) {
            AToken.MayRename = false;
            AToken.Member = true;
        }
        else
            FExcluded.insert(AToken.Text);
    };

    const size_t count = FCode.size();
    // One pass with a look at the neighbouring tokens. Tokens are marked but never added or
    // removed here, so the references and the next pointer stay valid.
    for (size_t i = 0; i < count; ++i) {
        TToken& token = FCode[i];
        TToken* next = i + 1 < count ? &FCode[i + 1] : nullptr;

        if (token.Kind == TTokenKind::Punctuator) {
            const std::string& text = token.Text;
            if (text == "(" || text == "[") {
                open.push_back({text == "(" ? TOpenKind::Paren : TOpenKind::Bracket, token.Line});
            } else if (text == "{") {
                // A "{" after "=", "," or "(", or inside another such list, holds values and no
                // statements, as in "float a[2]={1.,2.}"; it gets no line break and does not end
                // the declaration around it.
                TOpenKind kind = TOpenKind::Block;
                if (pending == TPending::Struct)
                    kind = TOpenKind::Struct;
                else if (pending == TPending::InterfaceBlock)
                    kind = TOpenKind::InterfaceBlock;
                else if ((i > 0 && (IsPunctuator(FCode[i - 1], "=") || IsPunctuator(FCode[i - 1], ",") ||
                                    IsPunctuator(FCode[i - 1], "("))) ||
                         (!open.empty() && open.back().Kind == TOpenKind::Initializer))
                    kind = TOpenKind::Initializer;
                pending = TPending::None;
                if (kind != TOpenKind::Initializer && declaration.Active && open.size() == declaration.Depth)
                    declaration.Active = false;
                open.push_back({kind, token.Line});
                token.OpensBlock = kind == TOpenKind::Block;
                token.BreakAfter = kind == TOpenKind::Block || kind == TOpenKind::Struct ||
                                   kind == TOpenKind::InterfaceBlock;
            } else if (isCloser(text)) {
                TOpenKind wanted = text == ")" ? TOpenKind::Paren : text == "]" ? TOpenKind::Bracket : TOpenKind::Block;
                // Nothing to take off the stack, so the token is passed over; the problem is
                // noted, and the scopes are not used later.
                if (open.empty()) {
                    problem("line " + std::to_string(token.Line) + ": '" + text + "' without an opening bracket");
                    continue;
                }
                TOpen closed = open.back();
                bool isBrace = closed.Kind != TOpenKind::Paren && closed.Kind != TOpenKind::Bracket;
                // A "}" fits any kind opened by "{", so only brace against no brace is compared
                // for it; for ")" and "]" the kind has to match exactly.
                if ((wanted == TOpenKind::Block) != isBrace ||
                    (!isBrace && wanted != closed.Kind)) {
                    problem("line " + std::to_string(token.Line) + ": '" + text +
                            "' does not close the bracket opened on line " + std::to_string(closed.Line));
                }
                // Taken off even when it does not match, so that reading can go on to the end.
                open.pop_back();
                // Leaving the bracket in which a declaration began ends it: the parameter in
                // "(float a)" has depth 1, and after ")" only 0 are open.
                if (declaration.Active && open.size() < declaration.Depth)
                    declaration.Active = false;
                if (closed.Kind == TOpenKind::Struct || closed.Kind == TOpenKind::InterfaceBlock) {
                    // Declarators may follow the body: "} name, other;".
                    TDeclaratorKind kind =
                        closed.Kind == TOpenKind::Struct ? TDeclaratorKind::Variable : TDeclaratorKind::Fixed;
                    if (!open.empty() && open.back().Kind == TOpenKind::Struct)
                        kind = TDeclaratorKind::Member; // a struct defined inside another one
                    else if (!open.empty() && open.back().Kind == TOpenKind::InterfaceBlock)
                        kind = TDeclaratorKind::Fixed;
                    // The qualifier stands before the struct, as in "uniform struct S{float
                    // a;}s;". This is why the closing brace of a struct does not end the global
                    // statement; the ";" after s does.
                    bool external = kind == TDeclaratorKind::Variable && open.empty() && externalQualifier;
                    startDeclaration(kind, external);
                    if (next && next->Kind == TTokenKind::Identifier && !IsGlslKeyword(next->Text))
                        declareAs(*next, kind, external);
                } else if (closed.Kind == TOpenKind::Block) {
                    // No line break where the statement goes on after the brace.
                    token.BreakAfter = !(next && (IsPunctuator(*next, ";") || IsPunctuator(*next, ",") ||
                                                  IsPunctuator(*next, ")")));
                    // No ";" follows a function body, so the qualifiers of its global statement
                    // have to be forgotten here.
                    if (open.empty())
                        endStatement();
                }
            } else if (text == ";") {
                if (declaration.Active && open.size() == declaration.Depth)
                    declaration.Active = false;
                // The two semicolons in the head of a for loop lie inside parentheses and end no
                // statement.
                token.BreakAfter = open.empty() || (open.back().Kind != TOpenKind::Paren &&
                                                    open.back().Kind != TOpenKind::Bracket);
                if (open.empty())
                    endStatement();
            } else if (text == ",") {
                // The next name is declared when it follows at the depth of the declaration
                // itself. In "f(vec2 p,float r)" the comma is at that depth too, but a type comes
                // next, and that starts a declaration of its own.
                if (declaration.Active && open.size() == declaration.Depth && next &&
                    next->Kind == TTokenKind::Identifier && next->MayRename && !IsGlslKeyword(next->Text) &&
                    !IsType(next->Text))
                    declareAs(*next, declaration.Kind, declaration.External);
            }
            continue;
        }

        if (token.Kind != TTokenKind::Identifier || !token.MayRename)
            continue;
        const std::string& name = token.Text;
        if (name == "struct") {
            pending = TPending::Struct;
            if (next && next->Kind == TTokenKind::Identifier && !IsGlslKeyword(next->Text)) {
                FStructTypes.insert(next->Text);
                Declare(next->Text, false);
                next->Declares = TDeclares::Type;
                ++i;
            }
            continue;
        }
        // Reached by names that no type announced directly, such as a member whose type a macro
        // brings in.
        if (!open.empty() && (open.back().Kind == TOpenKind::Struct || open.back().Kind == TOpenKind::InterfaceBlock) &&
            !IsGlslKeyword(name) && !IsType(name)) {
            // In a struct or block body every name but a type is a member, whatever macro
            // declares it; a macro used there keeps all the names it brings.
            if (FMacros.contains(name)) {
                KeepMacroExpansion(name);
                if (next && IsPunctuator(*next, "("))
                    KeepMacroArguments(FCode, i + 1);
            } else if (open.back().Kind == TOpenKind::InterfaceBlock) {
                FExcluded.insert(name);
            } else {
                token.MayRename = false;
            }
            continue;
        }
        if (IsGlslKeyword(name)) {
            // Looked at only outside all brackets: "in" and "out" before a parameter say how it is
            // passed and make it no input or output of the shader.
            if (open.empty()) {
                if (name == "uniform" || name == "in" || name == "out" || name == "varying" ||
                    name == "attribute")
                    externalQualifier = true;
                if (externalQualifier || name == "buffer" || name == "shared" || name == "patch")
                    storageQualifier = true;
            }
            continue;
        }
        if (IsType(name)) {
            size_t j = i + 1;
            // Steps over the sizes in "float[3] a" or "float[n[0]][2] a" to reach the declared
            // name; the depth keeps an index inside the size from ending it too early.
            while (j < count && IsPunctuator(FCode[j], "[")) {
                int depth = 0;
                for (; j < count; ++j) {
                    if (IsPunctuator(FCode[j], "["))
                        ++depth;
                    else if (IsPunctuator(FCode[j], "]") && --depth == 0)
                        break;
                }
                ++j;
            }
            // No name follows, so nothing is declared: a constructor call such as "vec3(1.)", or
            // the type in a precision statement.
            if (j >= count || FCode[j].Kind != TTokenKind::Identifier || IsGlslKeyword(FCode[j].Text) ||
                IsType(FCode[j].Text))
                continue;
            const std::string& declared = FCode[j].Text;
            if (!open.empty() && open.back().Kind == TOpenKind::Struct) {
                declareAs(FCode[j], TDeclaratorKind::Member, false);
                startDeclaration(TDeclaratorKind::Member, false);
            } else if (!open.empty() && open.back().Kind == TOpenKind::InterfaceBlock) {
                declareAs(FCode[j], TDeclaratorKind::Fixed, false);
                startDeclaration(TDeclaratorKind::Fixed, false);
            } else if (open.empty() && j + 1 < count && IsPunctuator(FCode[j + 1], "(")) {
                // A prototype and a definition both come here, so each of them marks its name
                // token as a declaration of the function.
                Declare(declared, false); // a function
                FCode[j].Declares = TDeclares::Function;
            } else {
                bool external = open.empty() && externalQualifier;
                declareAs(FCode[j], TDeclaratorKind::Variable, external);
                startDeclaration(TDeclaratorKind::Variable, external);
            }
            continue;
        }
        // An interface block: a storage qualifier, the block name, then its members.
        if (open.empty() && storageQualifier && next && IsPunctuator(*next, "{")) {
            FExcluded.insert(name);
            pending = TPending::InterfaceBlock;
        }
    }
    // Names the bracket opened last among those still open, which lies closest to where the
    // closing one is missing.
    if (!open.empty())
        problem("line " + std::to_string(open.back().Line) + ": bracket never closed");
}

// Runs the passes in an order in which one makes room for the next: constants and macros go in
// before unused code goes out, inlining comes before folding, and the passes that drop parentheses
// and braces come late, since inlining puts parentheses around what it moves.
void TMinifier::ApplyRewrites()
{
    const TGlslRewrites& rewrites = FOptions.Rewrites;
    // CompactTokens follows each pass that ran, so the next one starts from compacted lists; the
    // loops below do the same between their own rounds.
    auto step = [&](bool AWanted, const auto& ARewrite) {
        if (!AWanted)
            return;
        ARewrite();
        CompactTokens(FCode, FDirectives);
    };
    // A shader without an entry point may be a part of a bigger one that uses its macros
    // and functions; and token pasting can make a call out of any text.
    const bool whole = !FHasTokenPasting && std::any_of(FCode.begin(), FCode.end(), [&](const TToken& AToken) {
        return AToken.Declares == TDeclares::Function && FOptions.IsEntryPoint(AToken.Text);
    });
    step(rewrites.InlineMacros && whole, [&] { InlineNumberMacros(FCode, FDirectives); });
    step(rewrites.InlineConstants, [&] { InlineConstants(FCode, FDirectives); });
    step(rewrites.RemoveUnused && whole, [&] { RemoveUnusedMacros(FCode, FDirectives); });
    step(rewrites.RemoveUnused && whole, [&] {
        // Names that preprocessor lines mention. A function or variable used only through a macro
        // is never named in FCode and would otherwise look unused.
        std::set<std::string> mentioned;
        for (const auto& directive : FDirectives) {
            for (const auto& token : directive.Tokens)
                if (token.Kind == TTokenKind::Identifier)
                    mentioned.insert(token.Text);
            for (const auto& name : IdentifiersIn(directive.Rest))
                mentioned.insert(name);
        }
        RemoveUnusedCode(
            FCode, FDirectives, [&](const std::string& AName) { return FOptions.IsEntryPoint(AName); }, mentioned);
    });
    auto mergeReassignments = [&] {
        // The names are resolved anew in every round, because each change moves tokens and makes
        // the indexes and scopes found before it stale.
        while (MergeReassignment(FCode, FDirectives, ResolveNames(), FOptions.AggressiveInlining))
            CompactTokens(FCode, FDirectives);
    };
    step(rewrites.MergeReassignments, mergeReassignments);
    auto inlineLocals = [&] {
        while (InlineSingleUseLocal(FCode, FDirectives, ResolveNames()))
            CompactTokens(FCode, FDirectives);
    };
    step(rewrites.InlineLocals && whole, inlineLocals);
    bool bodiesInlined = false;
    step(rewrites.InlineFunctions && whole, [&] {
        auto isEntryPoint = [&](const std::string& AName) { return FOptions.IsEntryPoint(AName); };
        const bool mayRename = !FOptions.NoRenaming;
        // A body put in place of its call can leave another function that InlineFunction accepts,
        // so both are tried in turn until no body is inlined any more.
        for (bool again = true; again;) {
            while (InlineFunction(FCode, FDirectives, ResolveNames(), isEntryPoint))
                CompactTokens(FCode, FDirectives);
            again = rewrites.InlineFunctionBodies &&
                    InlineCalledOnceFunction(FCode, FDirectives, ResolveNames(), isEntryPoint, mayRename);
            bodiesInlined = bodiesInlined || again;
            CompactTokens(FCode, FDirectives);
        }
    });
    step(rewrites.RemoveCopies && whole, [&] {
        while (ReplaceCopiedLocal(FCode, FDirectives, ResolveNames()))
            CompactTokens(FCode, FDirectives);
    });
    // Function bodies bring declarations and reassignments of their own.
    step(rewrites.MergeReassignments && bodiesInlined, mergeReassignments);
    // A second time, now that inlined functions have left new locals behind that are read once.
    step(rewrites.InlineLocals && rewrites.InlineFunctions && whole, inlineLocals);
    step(rewrites.FoldConstants, [&] { FoldConstants(FCode, FDirectives); });
    step(rewrites.FoldConstants, [&] { DropLeadingZeroTerms(FCode, FDirectives, ResolveNames()); });
    step(rewrites.VectorConstructors,
         [&] { SimplifyConstructors(FCode, FDirectives, ResolveNames(), rewrites.Swizzles); });
    step(rewrites.BuiltInCalls, [&] { SimplifyBuiltInCalls(FCode, FDirectives); });
    step(rewrites.RemoveDeadCode, [&] { RemoveDeadCode(FCode, FDirectives); });
    step(rewrites.DropElse, [&] {
        while (DropElseAfterJump(FCode, FDirectives))
            CompactTokens(FCode, FDirectives);
    });
    step(rewrites.ConditionalExpressions, [&] {
        while (UseConditionalExpression(FCode, FDirectives))
            CompactTokens(FCode, FDirectives);
    });
    step(FOptions.MoveDeclarations && whole, [&] {
        // The comma throws the scopes away: ResolveNames is called here for the Symbol it sets on
        // every token, which the pass then reads.
        while ((ResolveNames(), MoveDeclarations(FCode, FDirectives)))
            CompactTokens(FCode, FDirectives);
    });
    step(rewrites.ForLoops, [&] {
        while (UseForLoops(FCode, FDirectives))
            CompactTokens(FCode, FDirectives);
    });
    step(rewrites.DropConst, [&] { DropConstQualifiers(FCode, FDirectives, ResolveNames()); });
    step(rewrites.DropInQualifier, [&] { DropInQualifiers(FCode); });
    step(rewrites.NoVoidParameters, [&] { DropVoidParameterLists(FCode); });
    step(rewrites.DesktopDefaults, [&] { DropDesktopDefaults(FCode, FDirectives); });
    step(rewrites.SoleOutputLocation, [&] { DropSoleOutputLocation(FCode, FDirectives); });
    step(rewrites.IntegerArguments, [&] { UseIntegerConstructorArguments(FCode); });
    step(rewrites.CompoundAssignments, [&] { UseCompoundAssignments(FCode); });
    step(rewrites.RemoveParentheses, [&] { RemoveNeedlessParentheses(FCode, FDirectives); });
    step(rewrites.RemoveBraces, [&] { RemoveNeedlessBraces(FCode, FDirectives); });
    step(rewrites.MergeDeclarations, [&] { MergeDeclarations(FCode, FDirectives); });
}

// For every macro, the names among AMacroNames that its expansion mentions, through the
// macros it uses too. (Read from the #define lines left after the rewrites.)
std::map<std::string, std::set<std::string>> TMinifier::MacroExpansionNames(const std::set<std::string>& AMacroNames) const
{
    // Built from FDirectives anew, because the indexes in FMacros may no longer fit once the
    // rewrites have run.
    std::multimap<std::string, const TDirective*> definitions;
    for (const auto& directive : FDirectives)
        if (directive.Name == "define")
            definitions.emplace(directive.MacroName, &directive);
    std::map<std::string, std::set<std::string>> expansions;
    for (const auto& [macro, unused] : definitions) {
        std::set<std::string>& names = expansions[macro];
        // For each macro a set of its own, which ends circles. With "#define A B*k" and "#define B
        // q", A gets B, k and q, and B gets q, as far as AMacroNames holds them.
        std::set<std::string> seen;
        std::vector<std::string> pending{macro};
        while (!pending.empty()) {
            const std::string name = pending.back();
            pending.pop_back();
            if (!seen.insert(name).second)
                continue;
            auto [first, last] = definitions.equal_range(name);
            for (auto it = first; it != last; ++it)
                for (const auto& token : it->second->Tokens) {
                    if (token.Kind != TTokenKind::Identifier)
                        continue;
                    if (token.MayRename && AMacroNames.contains(token.Text))
                        names.insert(token.Text);
                    if (definitions.contains(token.Text))
                        pending.push_back(token.Text);
                }
        }
    }
    return expansions;
}

// Short names in the order they are handed out: one letter, then two, and so on.
std::string TMinifier::ShortNameAt(size_t AIndex) const
{
    static const std::string OTHER = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const std::string& first = FLetters;
    // With 52 first letters and 62 others, indexes 0 to 51 give one letter and 52 gives "aa".
    // Index 114 leaves 62 after the subtraction, which is 1*62+0, and gives "ba". There are 3224
    // names of two characters, so 3276 is the first of three.
    if (AIndex < first.size())
        return std::string(1, first[AIndex]);
    AIndex -= first.size();
    std::string name;
    size_t width = 2;
    size_t block = first.size() * OTHER.size();
    // Takes off all names of one width before it goes on to the next, so every index has a name of
    // its own.
    while (AIndex >= block) {
        AIndex -= block;
        block *= OTHER.size();
        ++width;
    }
    for (size_t k = width; k > 1; --k) {
        name.insert(name.begin(), OTHER[AIndex % OTHER.size()]);
        AIndex /= OTHER.size();
    }
    // The first character comes from FLetters, which holds no digits, so the result is always a
    // valid identifier start.
    name.insert(name.begin(), first[AIndex]);
    return name;
}

// Which declaration every name of the code stands for (TToken::Symbol).
TScopes TMinifier::ResolveNames()
{
    // Only names that may be renamed count, which leaves out macro parameters and whatever stands
    // after a '.'.
    std::set<std::string> macroNames;
    for (const auto& directive : FDirectives)
        if (directive.Name == "define")
            for (const auto& token : directive.Tokens)
                if (token.Kind == TTokenKind::Identifier && token.MayRename)
                    macroNames.insert(token.Text);
    return ResolveScopes(FCode, macroNames, MacroExpansionNames(macroNames));
}

void TMinifier::ChooseShortNames(TGlslMinifiedShader& AResult)
{
    const TScopes scopes = ResolveNames();
    const auto& symbols = scopes.Symbols;
    // Decides by symbol, not by spelling alone: two declarations called the same may differ in it,
    // for instance when only one of them is external and externals are preserved.
    auto renamable = [&](const TSymbol& ASymbol) {
        return !ASymbol.Foreign && !FOptions.IsEntryPoint(ASymbol.Name) && !FExcluded.contains(ASymbol.Name) &&
               !IsGlslReservedName(ASymbol.Name) && !(FOptions.PreserveExternals && ASymbol.External);
    };

    // Every name that stays as it is; no short name may equal one.
    std::set<std::string> taken = FExcluded;
    taken.insert(FTaken.begin(), FTaken.end());
    // A name with no symbol is declared nowhere in this shader, such as a built-in or something
    // the host provides, and is written as it stands.
    for (const auto& token : FCode)
        if (token.Kind == TTokenKind::Identifier && token.MayRename &&
            (token.Symbol < 0 || !renamable(symbols[token.Symbol])))
            taken.insert(token.Text);
    for (const auto& directive : FDirectives)
        for (const auto& token : directive.Tokens) {
            auto found = scopes.MacroSymbols.find(token.Text);
            if (token.Kind == TTokenKind::Identifier && token.MayRename &&
                (found == scopes.MacroSymbols.end() || !renamable(symbols[found->second])))
                taken.insert(token.Text);
        }

    FLetters = LOCAL_LETTERS;
    // Takes the first free name, counting from 0 each time. The sets are finite and the names are
    // not, so it always finds one.
    auto pick = [&](const std::set<std::string>& AForbidden) {
        for (size_t k = 0;; ++k) {
            std::string name = ShortNameAt(k);
            if (!taken.contains(name) && !AForbidden.contains(name) && !IsGlslReservedName(name))
                return name;
        }
    };
    // The most used get the one-letter names. Among those, names go out in the order the
    // symbols first appear, which gives functions alike the same names in the same
    // places (first parameter, first local, ...) and the packer more repeats.
    // AAlsoForbidden(k, names): adds what symbol k may not be called besides AForbidden.
    auto assign = [&](std::vector<int> ASymbols, std::set<std::string>& AForbidden,
                      const std::function<void(int, std::set<std::string>&)>& AAlsoForbidden) {
        std::stable_sort(ASymbols.begin(), ASymbols.end(), [&](int A, int B) {
            if (symbols[A].Uses != symbols[B].Uses)
                return symbols[A].Uses > symbols[B].Uses;
            return symbols[A].FirstUse < symbols[B].FirstUse;
        });
        // Only the order within the one-letter group changes, never who is in it. With two letters
        // free and p used 9 times, q 7 and r 5, p and q share the group; if q appears first in the
        // code, q is named first, and r still gets a longer name.
        if (FOptions.Rewrites.CompressibleNames) {
            size_t oneLetter = 0;
            for (char c : FLetters) {
                const std::string name(1, c);
                oneLetter += !taken.contains(name) && !AForbidden.contains(name) && !IsGlslReservedName(name);
            }
            const auto firstGroupEnd = ASymbols.begin() + static_cast<long>(std::min(oneLetter, ASymbols.size()));
            std::stable_sort(ASymbols.begin(), firstGroupEnd,
                             [&](int A, int B) { return symbols[A].FirstUse < symbols[B].FirstUse; });
        }
        for (int k : ASymbols) {
            if (!AAlsoForbidden) {
                AForbidden.insert(FSymbolNames[k] = pick(AForbidden));
                continue;
            }
            // A copy for each symbol, so that a name forbidden to one local is not forbidden to
            // the next one, which may stand in another block.
            std::set<std::string> forbidden = AForbidden;
            AAlsoForbidden(k, forbidden);
            FSymbolNames[k] = pick(forbidden);
        }
    };

    // Globals (and everything, without reuse) get names of their own; the locals of each
    // function avoid only what that function names and what macros may bring in.
    const bool reuse = FOptions.Rewrites.ReuseNames;
    // Without ReuseNames every symbol counts as shared and gets a name no other symbol has.
    auto isShared = [&](const TSymbol& ASymbol) { return ASymbol.Global || ASymbol.Function < 0 || !reuse; };
    std::vector<int> order;
    std::vector<int> shared;
    std::vector<std::vector<int>> locals(scopes.FunctionGlobals.size());
    for (size_t k = 0; k < symbols.size(); ++k) {
        if (!renamable(symbols[k]))
            continue;
        order.push_back(static_cast<int>(k));
        if (isShared(symbols[k]))
            shared.push_back(static_cast<int>(k));
        else
            locals[symbols[k].Function].push_back(static_cast<int>(k));
    }
    // An empty entry means that the symbol keeps its own name, which is why the code below falls
    // back to symbols[k].Name wherever it is empty.
    FSymbolNames.assign(symbols.size(), "");
    // Globals take their letters from the end of the alphabet, locals from its start: the
    // locals of a function then seldom have to step around a global it uses, so functions
    // alike get alike names.
    std::set<std::string> globalNames;
    if (FOptions.Rewrites.CompressibleNames)
        FLetters = "zyxwvutsrqponmlkjihgfedcbaZYXWVUTSRQPONMLKJIHGFEDCBA";
    // The globals go first, because the locals have to step around the names their function uses.
    // Without a callback, assign adds each name to globalNames, so no two globals are called the
    // same.
    assign(shared, globalNames, nullptr);
    FLetters = LOCAL_LETTERS;

    // Names no local may take anywhere: what macros bring in, and type names (a variable
    // cannot be called like a type that is visible).
    std::set<std::string> everywhere;
    for (const auto& [name, symbol] : scopes.MacroSymbols)
        everywhere.insert(FSymbolNames[symbol].empty() ? name : FSymbolNames[symbol]);
    for (size_t k = 0; k < symbols.size(); ++k)
        if (symbols[k].Type)
            everywhere.insert(FSymbolNames[k].empty() ? symbols[k].Name : FSymbolNames[k]);
    // Locals of one function share a name where neither can see the other: in blocks side
    // by side, or in a block inside the other's scope when the outer one is not named
    // there (the inner one hides it).
    std::vector<std::vector<size_t>> uses(symbols.size());
    // Filled in token order, and every position is an index in FCode, the same measure that the
    // ranges below use.
    for (size_t i = 0; i < FCode.size(); ++i)
        if (FCode[i].Symbol >= 0)
            uses[FCode[i].Symbol].push_back(i);
    // From the declaration to the end of its scope, as a GLSL name is not visible before it is
    // declared.
    auto reach = [&](int ASymbol) {
        const TSymbol& symbol = symbols[ASymbol];
        return std::pair{symbol.Declared, scopes.ScopeRanges[symbol.Scope].second};
    };
    auto mayShare = [&](int A, int B) {
        if (symbols[A].Scope < 0 || symbols[B].Scope < 0)
            return false;
        const auto [beginA, endA] = reach(A);
        const auto [beginB, endB] = reach(B);
        if (endA < beginB || endB < beginA)
            return true;
        // Both are visible at once in one scope, where a second declaration of the same name is an
        // error.
        if (symbols[A].Scope == symbols[B].Scope)
            return false;
        const auto scopeA = scopes.ScopeRanges[symbols[A].Scope];
        const auto scopeB = scopes.ScopeRanges[symbols[B].Scope];
        const bool aInside = scopeA.first >= scopeB.first && scopeA.second <= scopeB.second;
        const bool bInside = scopeB.first >= scopeA.first && scopeB.second <= scopeA.second;
        // Equal means that neither scope lies inside the other, or that both cover the same range;
        // no inner and outer can be told apart, so no sharing.
        if (aInside == bInside)
            return false;
        // In "float a=1.;{float b=2.;x=b;}y=a;" nothing names a while b can be seen, so both may
        // get one name and b hides a. With "x=a+b;" in the block, a is used within b's reach and
        // they must differ.
        const int outer = aInside ? B : A;
        const auto inner = aInside ? reach(A) : reach(B);
        return std::none_of(uses[outer].begin(), uses[outer].end(),
                            [&](size_t AUse) { return AUse >= inner.first && AUse <= inner.second; });
    };
    for (size_t function = 0; function < locals.size(); ++function) {
        std::set<std::string> forbidden = everywhere;
        // Only the globals this function names are forbidden. Any other global may be hidden by a
        // local, as nobody looks for it here.
        for (int global : scopes.FunctionGlobals[function])
            forbidden.insert(FSymbolNames[global].empty() ? symbols[global].Name : FSymbolNames[global]);
        std::vector<int> named;
        assign(locals[function], forbidden, [&](int ASymbol, std::set<std::string>& ANames) {
            for (int other : named)
                if (!mayShare(ASymbol, other))
                    ANames.insert(FSymbolNames[other]);
            // Entered before its name is chosen. That works because assign sets the name right
            // after this call and before it asks about the next symbol.
            named.push_back(ASymbol);
        });
    }

    for (int k : order) {
        // try_emplace keeps the first entry, so when several symbols share a source name, the
        // table shows the short name of the first of them.
        AResult.Renamings.try_emplace(symbols[k].Name, FSymbolNames[k]);
        if (symbols[k].External)
            AResult.ExternalRenamings.try_emplace(symbols[k].Name, FSymbolNames[k]);
    }
    // Tokens in macro bodies are looked up by their text, so OutputText needs the short names
    // under the original spelling too.
    for (const auto& [name, symbol] : scopes.MacroSymbols)
        if (!FSymbolNames[symbol].empty())
            FMacroSymbolNames[name] = FSymbolNames[symbol];
}

// A function-like macro's parameters are names of its own line: each takes the first
// letter that no other name of the body has once renamed, nor any macro.
// A macro the shader defines once, and that no other preprocessor line names, takes a
// short name that nothing in the output spells (nor a swizzle, which the host's own code
// after the shader may hold). Only in a whole shader: a part of a bigger one may have its
// macros used elsewhere.
void TMinifier::RenameMacros()
{
    // FCode is searched for an entry point that is declared, not just named; without one the
    // macros keep their names.
    const bool whole = std::any_of(FCode.begin(), FCode.end(), [&](const TToken& AToken) {
        return AToken.Declares == TDeclares::Function && FOptions.IsEntryPoint(AToken.Text);
    });
    if (!whole)
        return;
    std::set<std::string> used = FExcluded;
    std::set<std::string> named; // by #ifdef, #undef, #if and the like
    std::set<std::string> shortened; // names that also stand for a declaration of the shader
    for (const auto& token : FCode) {
        // Collects spellings as they will be written, because a new macro name would replace any
        // equal word after its #define.
        used.insert(OutputText(token, false));
        if (OutputText(token, false) != token.Text)
            shortened.insert(token.Text);
    }
    for (const auto& directive : FDirectives) {
        used.insert(directive.MacroName);
        used.insert(directive.Parameters.begin(), directive.Parameters.end());
        for (const auto& token : directive.Tokens) {
            const std::string output = OutputText(token, true);
            used.insert(output);
            if (output != token.Text)
                shortened.insert(token.Text);
            if (directive.Name != "define")
                named.insert(token.Text);
        }
        for (const auto& name : IdentifiersIn(directive.Rest))
            named.insert(name);
    }
    used.insert(named.begin(), named.end());
    // Where a macro's own body or the text before its #define names it, the name means
    // something else there (a host uniform, a built-in).
    auto namedOutside = [&](const std::string& AMacro, size_t ADefine) {
        const TDirective& define = FDirectives[ADefine];
        auto mentions = [&](const TDirective& ADirective) {
            return std::any_of(ADirective.Tokens.begin(), ADirective.Tokens.end(),
                               [&](const TToken& AToken) { return AToken.Text == AMacro; });
        };
        for (size_t i = 0; i < define.CodeIndex && i < FCode.size(); ++i)
            if (FCode[i].Text == AMacro)
                return true;
        for (size_t d = 0; d < ADefine; ++d)
            if (mentions(FDirectives[d]))
                return true;
        return mentions(define);
    };
    std::map<std::string, std::string> names;
    size_t next = 0;
    for (size_t define = 0; define < FDirectives.size(); ++define) {
        const std::string macro = FDirectives[define].MacroName;
        // FMacros counts the definitions as they were read, so a macro defined in two #if branches
        // is left alone even if one of them has gone since. Names starting with GL_ or "__" are
        // reserved in GLSL and keep their spelling.
        if (FDirectives[define].Name != "define" || FMacros.count(macro) != 1 || named.contains(macro) ||
            namedOutside(macro, define) || shortened.contains(macro) || macro.starts_with("GL_") || macro.starts_with("__") ||
            std::find(FOptions.KeptNames.begin(), FOptions.KeptNames.end(), macro) != FOptions.KeptNames.end())
            continue;
        std::string name;
        do
            name = ShortNameAt(next++);
        // The last test refuses any name made only of component letters, such as "x" or "st", and
        // not just those of four letters or fewer.
        while (used.contains(name) || IsGlslReservedName(name) ||
               name.find_first_not_of("xyzwrgbastpq") == std::string::npos);
        if (name.size() >= macro.size())
            break;
        used.insert(name);
        names[macro] = name;
    }
    // A token whose output differs from its text stands for a renamed declaration and not for the
    // macro, so it is left alone.
    for (auto& token : FCode)
        if (token.Kind == TTokenKind::Identifier && names.contains(token.Text) && OutputText(token, false) == token.Text)
            token.Text = names[token.Text];
    for (auto& directive : FDirectives) {
        if (names.contains(directive.MacroName))
            directive.MacroName = names[directive.MacroName];
        for (auto& token : directive.Tokens)
            if (token.Kind == TTokenKind::Identifier && names.contains(token.Text) &&
                OutputText(token, true) == token.Text)
                token.Text = names[token.Text];
    }
}

// Turns "#define M(uv,t) uv*t*k" into "#define M(a,b) a*b*k" when a and b are free. Each line is
// handled by itself, so other macros may use the same letters again.
void TMinifier::RenameMacroParameters()
{
    for (auto& directive : FDirectives) {
        if (directive.Name != "define" || directive.Parameters.empty())
            continue;
        auto isParameter = [&](const std::string& AName) {
            return std::find(directive.Parameters.begin(), directive.Parameters.end(), AName) !=
                   directive.Parameters.end();
        };
        std::set<std::string> used;
        // FMacros holds the macros' names as they were read, the loop after it those they have
        // now; a parameter avoids both.
        for (const auto& [macro, unused] : FMacros)
            used.insert(macro);
        for (const auto& other : FDirectives)
            used.insert(other.MacroName);
        for (const auto& token : directive.Tokens)
            if (token.Kind == TTokenKind::Identifier && !isParameter(token.Text))
                used.insert(OutputText(token, true));
        std::map<std::string, std::string> names;
        // next goes on from one parameter to the next, so no two parameters of a macro can get the
        // same name.
        for (size_t k = 0, next = 0; k < directive.Parameters.size(); ++k) {
            std::string name;
            do
                name = ShortNameAt(next++);
            while (used.contains(name) || IsGlslReservedName(name));
            names[directive.Parameters[k]] = name;
            directive.Parameters[k] = name;
        }
        // ReadDirective left the parameters' tokens not renamable, and only those are replaced. A
        // parameter after '.' is one of them, since the preprocessor puts the argument in there
        // too.
        for (auto& token : directive.Tokens)
            if (token.Kind == TTokenKind::Identifier && names.contains(token.Text) && !token.MayRename)
                token.Text = names[token.Text];
    }
}

// Struct members are only ever named after '.', so they take short names of their own:
// one per member name, whatever struct declares it. A member name that may also be a
// swizzle, an interface block member, a built-in's field, the length() method or a name
// macros mention keeps its spelling.
void TMinifier::RenameMembers()
{
    std::set<std::string> mentioned = FExcluded;
    for (const auto& directive : FDirectives) {
        for (const auto& token : directive.Tokens)
            mentioned.insert(token.Text);
        for (const auto& name : IdentifiersIn(directive.Rest))
            mentioned.insert(name);
    }
    // Up to four letters that all come from one of the three sets: "xy" and "rgb" are swizzles,
    // "xg" is none. Replacing such a name after every '.' would also change the swizzles of
    // vectors.
    auto swizzle = [](const std::string& AName) {
        return AName.size() <= 4 && (AName.find_first_not_of("xyzw") == std::string::npos ||
                                     AName.find_first_not_of("rgba") == std::string::npos ||
                                     AName.find_first_not_of("stpq") == std::string::npos);
    };
    std::map<std::string, size_t> uses;
    std::set<std::string> kept;
    for (const auto& token : FCode)
        if (token.Member) {
            // near, far and diff are the fields of the built-in gl_DepthRange, and length is also
            // the method of arrays. As members are replaced by name alone, without knowing the
            // type before the '.', these have to stay.
            const bool keep = swizzle(token.Text) || mentioned.contains(token.Text) || token.Text == "length" ||
                              token.Text.starts_with("gl_") || token.Text == "near" || token.Text == "far" ||
                              token.Text == "diff";
            if (keep)
                kept.insert(token.Text);
            else
                uses[token.Text] = 0;
        }
    // Counts uses after '.' by spelling. Members of the same name in different structs share one
    // count, just as they share one short name.
    for (size_t i = 1; i < FCode.size(); ++i)
        if (IsPunctuator(FCode[i - 1], ".") && uses.contains(FCode[i].Text))
            ++uses[FCode[i].Text];
    std::vector<std::pair<size_t, std::string>> order;
    for (const auto& [name, count] : uses)
        order.emplace_back(count, name);
    // The most used names get the shortest ones; equal counts stay in the alphabetical order of
    // the map, so the result is the same in every run.
    std::stable_sort(order.begin(), order.end(), [](const auto& A, const auto& B) { return A.first > B.first; });
    std::map<std::string, std::string> shortNames;
    size_t next = 0;
    for (const auto& [count, name] : order) {
        std::string shortName;
        // Members that keep their names are avoided, or a struct could end up with two members
        // called the same. Variables need no such care, since a member stands after a '.' or
        // inside its struct.
        do
            shortName = ShortNameAt(next++);
        while (kept.contains(shortName) || IsGlslReservedName(shortName));
        shortNames[name] = shortName;
    }
    for (size_t i = 0; i < FCode.size(); ++i)
        if ((FCode[i].Member || (i > 0 && IsPunctuator(FCode[i - 1], "."))) && shortNames.contains(FCode[i].Text))
            FCode[i].Text = shortNames[FCode[i].Text];
}

// The one place where a token's final spelling is decided. Names without a short one come out as
// they are; numbers are shortened whether or not anything was renamed.
std::string TMinifier::OutputText(const TToken& AToken, bool AInMacro) const
{
    if (AToken.Kind == TTokenKind::Identifier && AToken.MayRename) {
        // The size is checked because rewrites set Symbol on the tokens even when no names are
        // chosen afterwards, and FSymbolNames is then empty.
        if (AToken.Symbol >= 0 && static_cast<size_t>(AToken.Symbol) < FSymbolNames.size() &&
            !FSymbolNames[AToken.Symbol].empty())
            return FSymbolNames[AToken.Symbol];
        auto found = FMacroSymbolNames.find(AToken.Text);
        // Only in a macro body is a name looked up by its text; in code the same text may stand
        // for a different declaration, and there Symbol decides.
        if (AInMacro && found != FMacroSymbolNames.end())
            return found->second;
    }
    if (AToken.Kind == TTokenKind::Number)
        return IsFloatLiteral(AToken.Text) ? ShortenFloatLiteral(AToken.Text) : ShortenIntegerLiteral(AToken.Text);
    return AToken.Text;
}

std::string TMinifier::DirectiveText(const TDirective& ADirective) const
{
    std::string text = "#" + ADirective.Name;
    if (ADirective.Name == "define") {
        text += " " + ADirective.MacroName;
        if (ADirective.FunctionLike) {
            text += "(";
            for (size_t k = 0; k < ADirective.Parameters.size(); ++k)
                text += (k > 0 ? "," : "") + ADirective.Parameters[k];
            text += ")";
        }
    }
    if (ADirective.Name == "define" || ADirective.Name == "if" || ADirective.Name == "elif") {
        std::string previous;
        for (size_t k = 0; k < ADirective.Tokens.size(); ++k) {
            const TToken& token = ADirective.Tokens[k];
            // The tokens of #if and #elif are written exactly as they were read, numbers included.
            std::string piece = ADirective.Name == "define" ? OutputText(token, true) : token.Text;
            const bool other = token.Kind == TTokenKind::Other ||
                               (k > 0 && ADirective.Tokens[k - 1].Kind == TTokenKind::Other);
            // The blank before the first token is more than looks: "#define A (x)" written without
            // it would turn A into a macro with a parameter. Text of kind Other gets a blank on
            // both sides, as NeedsBlank cannot judge it.
            text += (k == 0 || other || NeedsBlank(previous, piece)) ? " " : "";
            text += piece;
            previous = piece;
        }
    } else if (!ADirective.Rest.empty()) {
        text += " " + ADirective.Rest;
    }
    return text;
}

// Each piece is a statement, the head of a block or a preprocessor line, cut where BreakAfter is
// set. Put together in order without anything between them, they are the shader.
void TMinifier::WritePieces(TGlslMinifiedShader& AResult) const
{
    TStringLines& pieces = AResult.Pieces;
    std::string current;
    std::string previous;
    auto flush = [&] {
        if (!current.empty())
            pieces.push_back(current);
        current.clear();
    };
    size_t nextDirective = 0;
    auto writeDirectivesBefore = [&](size_t ACodeIndex) {
        // Compares for equality, so FDirectives must be sorted by CodeIndex, with no index above
        // FCode.size(). A directive whose index had already passed would hold back itself and all
        // those after it.
        while (nextDirective < FDirectives.size() && FDirectives[nextDirective].CodeIndex == ACodeIndex) {
            flush();
            // A preprocessor line has to start on a line of its own, so the code before it gets a
            // line feed, unless a directive has just written one.
            if (!pieces.empty() && !pieces.back().ends_with('\n'))
                pieces.back() += '\n';
            pieces.push_back(DirectiveText(FDirectives[nextDirective]) + "\n");
            // The directive ended its line, so the next token cannot run into the one before it
            // and needs no blank.
            previous.clear();
            ++nextDirective;
        }
    };
    for (size_t i = 0; i < FCode.size(); ++i) {
        writeDirectivesBefore(i);
        std::string text = OutputText(FCode[i], false);
        if (!previous.empty() && NeedsBlank(previous, text))
            current += ' ';
        current += text;
        previous = text;
        if (FCode[i].BreakAfter)
            flush();
    }
    // Lines after the last token, such as a closing #endif, have the index FCode.size(), which the
    // loop never reaches.
    writeDirectivesBefore(FCode.size());
    flush();
}

} // namespace

bool TGlslMinifyOptions::IsEntryPoint(std::string_view AName) const
{
    // Names in KeptNames count as entry points: they keep their spelling, and one function among
    // them is enough for the text to count as a whole shader.
    return AName == "main" || AName == "mainImage" ||
           std::find(KeptNames.begin(), KeptNames.end(), AName) != KeptNames.end();
}

std::string TGlslMinifiedShader::Text() const
{
    std::string text;
    for (const auto& piece : Pieces)
        text += piece;
    return text;
}

TGlslMinifiedShader MinifyGlsl(std::string_view ASource, const TGlslMinifyOptions& AOptions)
{
    return TMinifier(AOptions).Run(ASource);
}

// Writes a hexadecimal or octal literal in decimal where that is shorter: "0x0A" becomes "10" and
// "0x10u" becomes "16u". Everything else comes back as it was.
std::string ShortenIntegerLiteral(std::string_view ALiteral)
{
    const std::string unchanged(ALiteral);
    std::string_view digits = ALiteral;
    const bool isUnsigned = digits.ends_with('u') || digits.ends_with('U');
    if (isUnsigned)
        digits.remove_suffix(1);
    int base = 10;
    // More than two characters are needed, so that a digit follows the prefix; a lone "0" stays
    // decimal, and "007" is read as octal 7.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    } else if (digits.size() > 1 && digits[0] == '0') {
        base = 8;
        digits.remove_prefix(1);
    }
    // Eleven hexadecimal digits are 44 bits, so the sum below cannot overflow its 64 bits.
    if (base == 10 || digits.empty() || digits.size() > 11)
        return unchanged;
    unsigned long long value = 0;
    for (char c : digits) {
        // 99 stands above every base, so a character that is no digit, or an 8 or 9 in an octal
        // literal, leaves the literal unchanged.
        const int digit = IsDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 99;
        if (digit >= base)
            return unchanged;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    // Beyond 2^31-1 a decimal int would not be the same bits; such values are not
    // shorter in decimal anyway.
    std::string decimal = std::to_string(value) + (isUnsigned ? std::string(1, ALiteral.back()) : "");
    // Equal length is no gain: "0x7FFFFFFF" and "2147483647" both have ten characters, so the
    // first stays.
    return value <= 0x7FFFFFFFull && decimal.size() < unchanged.size() ? decimal : unchanged;
}

// Takes the literal apart into digits and a power of ten, then writes the shorter of two forms.
// "0.50" becomes ".5", "1000.0" becomes "1e3" and "12.50" becomes "12.5". Text that does not parse
// as a float comes back unchanged.
std::string ShortenFloatLiteral(std::string_view ALiteral)
{
    const std::string unchanged(ALiteral);
    std::string_view s = ALiteral;
    size_t i = 0;
    std::string integerDigits;
    std::string fractionDigits;
    while (i < s.size() && IsDigit(s[i]))
        integerDigits += s[i++];
    bool point = false;
    if (i < s.size() && s[i] == '.') {
        point = true;
        ++i;
        while (i < s.size() && IsDigit(s[i]))
            fractionDigits += s[i++];
    }
    bool hasExponent = false;
    long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        hasExponent = true;
        ++i;
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            negative = s[i++] == '-';
        size_t start = i;
        while (i < s.size() && IsDigit(s[i])) {
            // At most six digits, which keeps the exponent far inside the range of a long, also
            // after the corrections below.
            if (i - start >= 6)
                return unchanged;
            exponent = exponent * 10 + (s[i++] - '0');
        }
        if (i == start)
            return unchanged;
        if (negative)
            exponent = -exponent;
    }
    std::string_view suffix = s.substr(i);
    // With neither point nor exponent it is no float literal by this measure, and adding a point
    // could change its type.
    if ((!point && !hasExponent) || (integerDigits.empty() && fractionDigits.empty()))
        return unchanged;
    if (!suffix.empty() && suffix != "f" && suffix != "F" && suffix != "lf" && suffix != "LF")
        return unchanged;
    // A float suffix says nothing a point or exponent does not; the double suffix stays.
    const std::string keptSuffix = (suffix == "lf" || suffix == "LF") ? std::string(suffix) : "";

    // value = digits * 10^power, digits without leading or trailing zeros
    std::string digits = integerDigits + fractionDigits;
    // Each digit after the point lowers the power by one: "12.50" is 1250 * 10^-2.
    long power = exponent - static_cast<long>(fractionDigits.size());
    size_t first = digits.find_first_not_of('0');
    // All digits are zero, so no exponent matters, and "0.000" and "0e5" both become "0.". One
    // digit has to stay, as a '.' alone is no number.
    if (first == std::string::npos)
        return "0." + keptSuffix;
    digits.erase(0, first);
    size_t last = digits.find_last_not_of('0');
    // Every zero cut from the end raises the power by one: 1250 * 10^-2 becomes 125 * 10^-1, the
    // same value.
    power += static_cast<long>(digits.size() - 1 - last);
    digits.erase(last + 1);

    const long length = static_cast<long>(digits.size());
    std::string plain;
    // Three places for the point: after the digits and added zeros, before them, or between them.
    // For 125 * 10^-1 the length is 3, so the point goes after 3-1=2 digits and gives "12.5".
    if (power >= 0) {
        // Beyond 64 the plain form stays empty, which saves building a long row of zeros that the
        // scientific form beats anyway.
        if (power <= 64)
            plain = digits + std::string(power, '0') + ".";
    } else if (-power >= length) {
        if (-power <= 64)
            plain = "." + std::string(-power - length, '0') + digits;
    } else {
        plain = digits.substr(0, length + power) + "." + digits.substr(length + power);
    }
    // With a power of 0 the plain form "5." is there and shorter than "5e0". Whenever the plain
    // form is empty the power is not 0, so at least one of the two always exists.
    std::string scientific = power == 0 ? "" : digits + "e" + std::to_string(power);
    std::string best = plain;
    // On equal length the plain form wins: "10." stays ahead of "1e1", while "100." loses to
    // "1e2".
    if (best.empty() || (!scientific.empty() && scientific.size() < best.size()))
        best = scientific;
    return best + keptSuffix;
}
