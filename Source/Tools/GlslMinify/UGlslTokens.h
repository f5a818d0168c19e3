#pragma once

// The minifier's view of a shader: code tokens, and the preprocessor lines between them.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Other: text of a macro body that is no GLSL token ('$', a string); it is passed on as
// it stands, with blanks around it.
enum class TTokenKind { Identifier, Number, Punctuator, Other };

// What a name token declares, as the analysis found it.
enum class TDeclares { Nothing, Variable, Function, Type };

struct TToken {
    TTokenKind Kind = TTokenKind::Punctuator;
    std::string Text;
    int Line = 0;
    bool MayRename = true;   // false after '.' and inside layout(...)
    bool BreakAfter = false; // a statement ends here: the next piece starts
    TDeclares Declares = TDeclares::Nothing;
    bool External = false;   // declares a uniform, in, out, varying or attribute global
    bool Interface = false;  // declares a global with any storage qualifier (external, buffer, shared)
    bool OpensBlock = false; // '{' of a function body or a compound statement
    bool Removed = false;    // dropped by a rewrite
    bool Member = false;     // declares a struct member
    int Symbol = -1;         // the declared thing a name stands for, -1 for none
};

struct TDirective {
    size_t CodeIndex = 0; // number of code tokens before it
    int Line = 0;
    std::string Name;     // "define", "version", ...
    // #define
    std::string MacroName;
    bool FunctionLike = false;
    std::vector<std::string> Parameters;
    // #define body, #if / #elif expression
    std::vector<TToken> Tokens;
    // every other directive: the rest of the line with blanks collapsed
    std::string Rest;
};

inline bool IsPunctuator(const TToken& AToken, std::string_view AText)
{
    return AToken.Kind == TTokenKind::Punctuator && AToken.Text == AText;
}

inline bool IsName(const TToken& AToken, std::string_view AText)
{
    return AToken.Kind == TTokenKind::Identifier && AToken.Text == AText;
}

inline constexpr size_t NO_TOKEN = static_cast<size_t>(-1);

// For every bracket ( [ { ) ] } the index of its partner, NO_TOKEN for other tokens.
// Only for code whose brackets pair up.
std::vector<size_t> MatchBrackets(const std::vector<TToken>& ACode);

// Index just past the statement that starts at AStart (a compound statement, if/else,
// for, while, do, switch, or a simple statement up to its ';').
size_t StatementEnd(const std::vector<TToken>& ACode, const std::vector<size_t>& AMatch, size_t AStart);

// The comma-separated parts of ACode(AOpen, AMatch[AOpen]) (arguments, parameters,
// initializers), as [begin, end) ranges; brackets inside are skipped whole.
std::vector<std::pair<size_t, size_t>> ListItems(const std::vector<TToken>& ACode, const std::vector<size_t>& AMatch,
                                                 size_t AOpen);

// True when a preprocessor line stands between tokens AFirst and ALast (after AFirst, up to
// and including ALast): code around it cannot be moved or merged across it.
bool DirectiveWithin(const std::vector<TDirective>& ADirectives, size_t AFirst, size_t ALast);

// Drops the removed tokens; the directives keep their places between the others.
void CompactTokens(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives);
