/*
 * Shortens a tokenised shader through independent passes, each of which looks for one pattern and
 * edits the token vector in place. Code tokens are marked Removed and never erased, so indices,
 * bracket tables and the positions kept in directives stay valid during a pass; preprocessor
 * lines, in contrast, are erased outright. No pass reads the Removed mark of a token, so it still
 * sees what an earlier pass marked unless those tokens were taken out in between. The passes rely
 * on the Declares, OpensBlock and MayRename marks set on the tokens beforehand, and most leave
 * alone a stretch of code that has a directive inside it.
 */
#include "UGlslRewrites.h"

#include "UGlslExpressions.h"
#include "UGlslMinifier.h"
#include "UGlslReservedNames.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace {

// Statements at global scope: [Begin, End).
struct TRange {
    size_t Begin;
    // One past the closing ';' or '}', so End - 1 is the last token of the statement. That is the
    // index handed to DirectiveWithin.
    size_t End;
};

// Cuts the code at each ';' outside brackets and after each bracket pair that opens a block.
// "float a;void f(){a;}" gives [0, 3) and [3, 11). The ranges follow each other without gaps and
// cover every token.
std::vector<TRange> GlobalStatements(const std::vector<TToken>& ACode, const std::vector<size_t>& AMatch)
{
    std::vector<TRange> statements;
    size_t begin = 0;
    size_t i = 0;
    const size_t count = ACode.size();
    while (i < count) {
        const TToken& token = ACode[i];
        if (IsPunctuator(token, "(") || IsPunctuator(token, "[") || IsPunctuator(token, "{")) {
            const bool body = token.OpensBlock;
            // A bracket without a partner moves the scan to the end, so the rest becomes one
            // statement.
            i = AMatch[i] == NO_TOKEN ? count : AMatch[i] + 1;
            // Parentheses, indices and braces that open no block, such as those around struct
            // members, belong to a statement that still runs on to its ';'.
            if (!body)
                continue;
        } else if (IsPunctuator(token, ";")) {
            ++i;
        } else {
            ++i;
            continue;
        }
        statements.push_back({begin, i});
        begin = i;
    }
    // Tokens after the last terminator still form a statement, so nothing is lost to the callers.
    if (begin < count)
        statements.push_back({begin, count});
    return statements;
}

void RemoveRange(std::vector<TToken>& ACode, TRange ARange)
{
    for (size_t i = ARange.Begin; i < ARange.End; ++i)
        ACode[i].Removed = true;
}

// The function a global statement defines or declares, NO_TOKEN when it is no function.
size_t FunctionNameIn(const std::vector<TToken>& ACode, TRange AStatement)
{
    // Only names may come before a function's name, so the first punctuator ends the search.
    // "float a=f(1.);" stops at '=', and a function returning an array, "float[2] f()", stops at
    // '[' and is not reported.
    for (size_t i = AStatement.Begin; i < AStatement.End; ++i) {
        if (ACode[i].Declares == TDeclares::Function)
            return i;
        if (ACode[i].Kind == TTokenKind::Punctuator)
            return NO_TOKEN;
    }
    return NO_TOKEN;
}

bool IsFloatConstructor(const std::string& AName)
{
    // The constructors of float vectors and matrices turn an integer argument into a float, so
    // vec2(1,2) equals vec2(1.,2.). Scalar float() and the int, bool and double types are not in
    // the set.
    static const std::set<std::string> NAMES = {"vec2",   "vec3",   "vec4",   "mat2",   "mat3",   "mat4",
                                                "mat2x2", "mat2x3", "mat2x4", "mat3x2", "mat3x3", "mat3x4",
                                                "mat4x2", "mat4x3", "mat4x4"};
    return NAMES.contains(AName);
}

// The integer spelling of a float literal with a whole value small enough that every
// integer up to it is exact as a float; empty when there is none or it is not shorter.
std::string IntegerSpelling(const std::string& ALiteral, size_t AShortestFloatLength)
{
    // Without a dot or an exponent the literal is an integer already. Hexadecimal ones are ruled
    // out by their prefix, as their digits may include an e.
    if (ALiteral.find_first_of(".eE") == std::string::npos || ALiteral.starts_with("0x") ||
        ALiteral.starts_with("0X"))
        return "";
    std::string digits = ALiteral;
    // Only a single f is dropped. A double's "lf" leaves the l behind, which the next test
    // refuses, so doubles keep their spelling.
    if (digits.ends_with('f') || digits.ends_with('F'))
        digits.pop_back();
    if (digits.find_first_not_of("0123456789.eE+-") != std::string::npos)
        return "";
    char* end = nullptr;
    const double value = std::strtod(digits.c_str(), &end);
    // The whole text must have been read, and the value must be whole and below 2^24. "0.5" fails
    // as a fraction, "1.0" passes as 1. The bound also makes the cast to long below fit.
    if (end != digits.c_str() + digits.size() || value != std::floor(value) || value >= 16777216.0)
        return "";
    std::string integer = std::to_string(static_cast<long>(value));
    // An exponent can be shorter than the digits: 1e3 would become 1000, which is no gain over
    // three characters.
    return integer.size() < AShortestFloatLength ? integer : "";
}

} // namespace

// Collects the global statements that could go, then repeatedly drops those whose names nothing
// left in the code uses. Names are compared by their text alone, so one call to f keeps all
// overloads and prototypes of f, and a local variable or field of the same name keeps a global
// alive.
void RemoveUnusedCode(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives,
                      const std::function<bool(const std::string&)>& AIsEntryPoint,
                      const std::set<std::string>& AAlwaysUsed)
{
    const auto match = MatchBrackets(ACode);
    const auto statements = GlobalStatements(ACode, match);
    bool hasEntryPoint = false;
    for (const auto& statement : statements) {
        size_t name = FunctionNameIn(ACode, statement);
        if (name != NO_TOKEN && AIsEntryPoint(ACode[name].Text))
            hasEntryPoint = true;
    }
    // Entry points are what everything else is reachable from. Without one, functions that are
    // meant to be called from elsewhere would all look unused, so the code stays as it is.
    if (!hasEntryPoint)
        return;

    // What each statement could take away: a function, or plain global variables.
    struct TCandidate {
        TRange Statement;
        // A statement goes as a whole or not at all, so one used name among these keeps the
        // others.
        std::vector<std::string> Names;
        bool Removed = false;
    };
    std::vector<TCandidate> candidates;
    for (const auto& statement : statements) {
        // Taking out a statement with a preprocessor line in the middle would leave that line
        // behind without the code it belongs to.
        if (DirectiveWithin(ADirectives, statement.Begin, statement.End - 1))
            continue;
        size_t name = FunctionNameIn(ACode, statement);
        if (name != NO_TOKEN) {
            // An entry point never becomes a candidate, so the names in its body count as used in
            // every round.
            if (!AIsEntryPoint(ACode[name].Text))
                candidates.push_back({statement, {ACode[name].Text}});
            continue;
        }
        TCandidate variables{statement, {}};
        bool plain = true;
        int depth = 0;
        for (size_t i = statement.Begin; i < statement.End && plain; ++i) {
            const TToken& token = ACode[i];
            // A declaration that also brings in a type, or that is part of the shader's interface,
            // stays even if none of its variables is used here.
            if (IsName(token, "struct") || token.Interface || token.Declares == TDeclares::Type)
                plain = false;
            // Only names outside brackets are variables of this statement; anything declared
            // inside parentheses or braces belongs to an inner construct.
            if (IsPunctuator(token, "(") || IsPunctuator(token, "[") || IsPunctuator(token, "{"))
                ++depth;
            else if (IsPunctuator(token, ")") || IsPunctuator(token, "]") || IsPunctuator(token, "}"))
                --depth;
            else if (depth == 0 && token.Declares == TDeclares::Variable)
                variables.Names.push_back(token.Text);
        }
        if (plain && !variables.Names.empty())
            candidates.push_back(variables);
    }

    // Names used by everything that stays; removing one thing may leave another unused.
    bool changed = true;
    // If main calls neither f nor g but f calls g, round one drops f, round two finds g unused and
    // drops it, and round three changes nothing and ends the loop. Each further round needs at
    // least one removal, so it always terminates.
    while (changed) {
        changed = false;
        std::map<std::string, size_t> uses;
        std::vector<bool> removed(ACode.size(), false);
        for (const auto& candidate : candidates)
            if (candidate.Removed)
                for (size_t i = candidate.Statement.Begin; i < candidate.Statement.End; ++i)
                    removed[i] = true;
        // A declaring token is no use of its name. Only the code is counted: a name that is needed
        // elsewhere, for instance in a macro body, has to come in through AAlwaysUsed.
        for (size_t i = 0; i < ACode.size(); ++i)
            if (!removed[i] && ACode[i].Kind == TTokenKind::Identifier && ACode[i].Declares == TDeclares::Nothing)
                ++uses[ACode[i].Text];
        for (auto& candidate : candidates) {
            if (candidate.Removed)
                continue;
            bool used = std::any_of(candidate.Names.begin(), candidate.Names.end(), [&](const std::string& AName) {
                return uses.contains(AName) || AAlwaysUsed.contains(AName);
            });
            if (!used) {
                candidate.Removed = true;
                changed = true;
            }
        }
    }
    for (const auto& candidate : candidates)
        if (candidate.Removed)
            RemoveRange(ACode, candidate.Statement);
}

// Takes const off float declarations inside function bodies. There it only forbids writing, unless
// the value is needed as a constant expression, so each use of each declared name is checked
// first. Without const the declaration can also share a statement with plain ones of the same type
// in MergeDeclarations.
void DropConstQualifiers(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives,
                         const TScopes& AScopes)
{
    const auto match = MatchBrackets(ACode);
    // The tokens in functions' bodies, outside for statements' headers.
    std::vector<bool> inBody(ACode.size(), false);
    // A '{' right after ')' opens a body. Jumping to its partner covers nested blocks in one go.
    for (size_t i = 1; i < ACode.size(); ++i) {
        if (!IsPunctuator(ACode[i], "{") || !IsPunctuator(ACode[i - 1], ")") || match[i] == NO_TOKEN)
            continue;
        std::fill(inBody.begin() + static_cast<long>(i), inBody.begin() + static_cast<long>(match[i]), true);
        i = match[i];
    }
    // Loop headers are taken out again, because GLSL ES 1.00 wants constant expressions there. A
    // const declared in a header, or used in one, therefore keeps its qualifier.
    for (size_t i = 0; i + 1 < ACode.size(); ++i)
        if (IsName(ACode[i], "for") && IsPunctuator(ACode[i + 1], "(") && match[i + 1] != NO_TOKEN)
            std::fill(inBody.begin() + static_cast<long>(i), inBody.begin() + static_cast<long>(match[i + 1]), false);
    auto startsStatement = [&](size_t AIndex) {
        return AIndex == 0 || IsPunctuator(ACode[AIndex - 1], ";") || IsPunctuator(ACode[AIndex - 1], "{") ||
               IsPunctuator(ACode[AIndex - 1], "}");
    };
    // Walks back to the first token of the statement; index 0 counts as a start, so the walk
    // cannot run off the front. It looks at the token itself and not at its Removed mark, so of
    // "const float a=1.;const float b=a;" only b can lose its const in this run.
    auto inConstant = [&](size_t AIndex) {
        size_t k = AIndex;
        while (!startsStatement(k))
            --k;
        return IsName(ACode[k], "const");
    };
    for (size_t i = 0; i + 2 < ACode.size(); ++i) {
        // The type must follow const directly, so "const highp float" is passed over, and a '['
        // after the type means an array, which keeps its qualifier.
        if (!IsName(ACode[i], "const") || !inBody[i] || !startsStatement(i) || !IsGlslBuiltInType(ACode[i + 1].Text) ||
            !IsFloatType(ACode[i + 1].Text) || IsPunctuator(ACode[i + 2], "["))
            continue;
        size_t end = i + 2;
        bool plain = true;
        // Visits every declarator up to the ';', since one const governs them all and a single
        // name that needs it keeps it for the rest.
        while (end < ACode.size() && !IsPunctuator(ACode[end], ";")) {
            const TToken& token = ACode[end];
            if (token.Declares == TDeclares::Variable) {
                const TSymbol* symbol = token.Symbol >= 0 ? &AScopes.Symbols[token.Symbol] : nullptr;
                plain = plain && symbol && !symbol->Foreign && !AScopes.MacroSymbols.contains(symbol->Name) &&
                        end + 1 < ACode.size() && !IsPunctuator(ACode[end + 1], "[");
                // Each other token bound to the same symbol must lie in a body and outside any
                // statement that starts with const. This goes by symbol and not by text, so a
                // different variable of the same name does not interfere.
                for (size_t u = 0; plain && u < ACode.size(); ++u)
                    if (u != end && ACode[u].Symbol == token.Symbol && ACode[u].Kind == TTokenKind::Identifier)
                        plain = inBody[u] && !inConstant(u);
            }
            // Steps over a bracketed part of an initialiser in one move. The table leads from a
            // closing bracket back to its opening one, so following it from ')' would go
            // backwards.
            end = match[end] != NO_TOKEN && !IsPunctuator(token, ")") ? match[end] + 1 : end + 1;
        }
        if (plain && end < ACode.size() && !DirectiveWithin(ADirectives, i, end))
            ACode[i].Removed = true;
    }
}

// Function parameters are in by default, so "float f(in float x)" means the same without the word.
// Only the parameter lists of functions are searched, which leaves the in of a global shader input
// alone, and inout is a token of its own.
void DropInQualifiers(std::vector<TToken>& ACode)
{
    const auto match = MatchBrackets(ACode);
    for (size_t i = 0; i + 1 < ACode.size(); ++i) {
        if (ACode[i].Declares != TDeclares::Function || !IsPunctuator(ACode[i + 1], "(") ||
            match[i + 1] == NO_TOKEN)
            continue;
        int depth = 0;
        for (size_t j = i + 2; j < match[i + 1]; ++j) {
            if (IsPunctuator(ACode[j], "(") || IsPunctuator(ACode[j], "["))
                ++depth;
            else if (IsPunctuator(ACode[j], ")") || IsPunctuator(ACode[j], "]"))
                --depth;
            else if (depth == 0 && IsName(ACode[j], "in"))
                ACode[j].Removed = true;
        }
    }
}

void DropDesktopDefaults(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives)
{
    const auto version = std::find_if(ADirectives.begin(), ADirectives.end(),
                                      [](const TDirective& A) { return A.Name == "version"; });
    // The number alone does not tell desktop from ES: "300 es" reads as 300, hence the search for
    // es. A shader without a version line is left alone as well.
    if (version == ADirectives.end() || std::atoi(version->Rest.c_str()) < 130 ||
        version->Rest.find("es") != std::string::npos)
        return;
    // From 1.50 on, core is the default profile, so "330 core" becomes "330": the five characters
    // cut are the space and the word.
    if (std::atoi(version->Rest.c_str()) >= 150 && version->Rest.ends_with(" core"))
        version->Rest.resize(version->Rest.size() - 5);
    auto isPrecision = [](const TToken& AToken) {
        return IsName(AToken, "highp") || IsName(AToken, "mediump") || IsName(AToken, "lowp");
    };
    for (size_t i = 0; i < ACode.size(); ++i) {
        // A whole default statement such as "precision highp float;" goes with its four tokens.
        // Desktop GLSL accepts precision qualifiers but gives them no effect.
        if (IsName(ACode[i], "precision") && i + 3 < ACode.size() && isPrecision(ACode[i + 1]) &&
            ACode[i + 2].Kind == TTokenKind::Identifier && IsPunctuator(ACode[i + 3], ";") &&
            !DirectiveWithin(ADirectives, i, i + 3)) {
            for (size_t k = i; k <= i + 3; ++k)
                ACode[k].Removed = true;
            i += 3;
        } else if (isPrecision(ACode[i])) {
            ACode[i].Removed = true;
        }
    }
}

// A fragment shader's only output gets location 0 by default, so stating it is redundant. With
// several outputs, or another location, the number decides where a colour goes and stays.
void DropSoleOutputLocation(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives)
{
    // The stage is told from the code: both names exist only in fragment shaders. In other stages
    // a location may be what links an output to the next stage, so without either name nothing is
    // changed.
    const bool fragmentShader = std::any_of(ACode.begin(), ACode.end(), [](const TToken& A) {
        return A.Kind == TTokenKind::Identifier && (A.Text == "gl_FragCoord" || A.Text == "discard");
    });
    if (!fragmentShader)
        return;
    const auto match = MatchBrackets(ACode);
    size_t outputs = 0;
    size_t layout = NO_TOKEN;
    for (const TRange& statement : GlobalStatements(ACode, match)) {
        for (size_t i = statement.Begin; i < statement.End; ++i) {
            if (!IsName(ACode[i], "out") && !IsName(ACode[i], "inout"))
                continue;
            // "layout(location=0)out TYPE NAME;" and nothing more.
            size_t names = 0;
            // One statement can declare several outputs: "out vec4 a,b;" counts as two. One
            // without a declared variable still counts as one, through the maximum below.
            for (size_t k = i; k < statement.End; ++k)
                names += ACode[k].Declares == TDeclares::Variable ? 1 : 0;
            outputs += std::max<size_t>(names, 1);
            const size_t first = statement.Begin;
            // The layout takes tokens 0 to 5 of the statement, out is at 6, and type, name and ';'
            // end it at 10, which is i + 4. A further layout entry, a qualifier or an array size
            // breaks this pattern and keeps the layout.
            if (first + 6 < statement.End && IsName(ACode[first], "layout") && IsPunctuator(ACode[first + 1], "(") &&
                IsName(ACode[first + 2], "location") && IsPunctuator(ACode[first + 3], "=") &&
                ACode[first + 4].Text == "0" && IsPunctuator(ACode[first + 5], ")") && first + 6 == i &&
                i + 4 == statement.End && names == 1)
                layout = first;
            break;
        }
    }
    // The decision waits until all statements have been counted, since a second output may come
    // after the one with the layout.
    if (outputs != 1 || layout == NO_TOKEN || DirectiveWithin(ADirectives, layout, layout + 6))
        return;
    for (size_t k = layout; k < layout + 6; ++k)
        ACode[k].Removed = true;
}

void DropVoidParameterLists(std::vector<TToken>& ACode)
{
    // Both brackets must touch the word, so just an empty list written as "(void)" matches: "void
    // main(void)" becomes "void main()".
    for (size_t i = 0; i + 3 < ACode.size(); ++i)
        if (ACode[i].Declares == TDeclares::Function && IsPunctuator(ACode[i + 1], "(") &&
            IsName(ACode[i + 2], "void") && IsPunctuator(ACode[i + 3], ")"))
            ACode[i + 2].Removed = true;
}

// Works in two steps on each constructor, and their order matters: in vec2(1.0,1.) the arguments
// differ as text until both have become 1, and only then do they fold into vec2(1). Matrices get
// the first step alone, since a matrix made of a single number is a diagonal one.
void UseIntegerConstructorArguments(std::vector<TToken>& ACode)
{
    const auto match = MatchBrackets(ACode);
    for (size_t i = 0; i + 1 < ACode.size(); ++i) {
        if (ACode[i].Kind != TTokenKind::Identifier || !IsFloatConstructor(ACode[i].Text) ||
            !IsPunctuator(ACode[i + 1], "(") || match[i + 1] == NO_TOKEN)
            continue;
        // Arguments that are one float literal, with or without a minus sign.
        const size_t close = match[i + 1];
        size_t start = i + 2;
        while (start < close) {
            size_t end = start;
            // Finds the comma that ends this argument, stepping over nested brackets so that the
            // commas of an inner call do not split it.
            while (end < close && !IsPunctuator(ACode[end], ",")) {
                if (match[end] != NO_TOKEN && (IsPunctuator(ACode[end], "(") || IsPunctuator(ACode[end], "[")))
                    end = match[end];
                ++end;
            }
            size_t literal = start < end && IsPunctuator(ACode[start], "-") ? start + 1 : start;
            // The argument must be the literal and nothing else. In vec2(1.0/3.0,x) the first
            // argument is longer than one token and stays, because 1/3 would be an integer
            // division.
            if (literal + 1 == end && ACode[literal].Kind == TTokenKind::Number) {
                // The integer has to beat the shortest float spelling and not the one in the
                // source, so a literal is rewritten only where it gains a character.
                std::string integer =
                    IntegerSpelling(ACode[literal].Text, ShortenFloatLiteral(ACode[literal].Text).size());
                // -0. is a negative zero, -0 the plain one.
                if (!integer.empty() && !(literal > start && integer == "0"))
                    ACode[literal].Text = integer;
            }
            start = end + 1;
        }
        // "vec3(0,0,0)" -> "vec3(0)": a vector made of one value repeated.
        const size_t size = ACode[i].Text.starts_with("vec") ? static_cast<size_t>(ACode[i].Text[3] - '0') : 0;
        std::vector<std::string> arguments;
        std::vector<size_t> firsts;
        bool plain = true;
        for (size_t j = i + 2; j < close && plain; ++j) {
            if (j == i + 2 || IsPunctuator(ACode[j - 1], ",")) {
                firsts.push_back(j);
                arguments.emplace_back();
            }
            if (IsPunctuator(ACode[j], ","))
                continue;
            // Any token but a number, a minus sign or a comma ends the attempt. Repeated calls or
            // variables are therefore never folded, only constants.
            plain = ACode[j].Kind == TTokenKind::Number || IsPunctuator(ACode[j], "-");
            arguments.back() += ACode[j].Text;
        }
        // In "vec3(0,0,0)" the arguments start at tokens 2, 4 and 6 and the bracket closes at 7,
        // so tokens 3 to 6 go and "vec3(0)" is left. The count must match the size, which rules
        // out constructors with arguments missing.
        if (plain && size > 1 && arguments.size() == size &&
            std::all_of(arguments.begin(), arguments.end(), [&](const std::string& A) { return A == arguments[0]; }))
            for (size_t j = firsts[1] - 1; j < close; ++j)
                ACode[j].Removed = true;
    }
}

// Unwraps a block that holds exactly one statement when it is the body of a branch or loop. Each
// pair of braces is judged on the unchanged tokens, so nested pairs can go in the same pass.
void RemoveNeedlessBraces(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives)
{
    const auto match = MatchBrackets(ACode);
    for (size_t open = 1; open < ACode.size(); ++open) {
        const size_t close = match[open];
        if (!ACode[open].OpensBlock || close == NO_TOKEN)
            continue;
        // The body of if, else, for or while: not a function body, switch or do.
        const TToken& before = ACode[open - 1];
        bool body = IsName(before, "else");
        // The table leads from ')' to its '(', and the token before that tells a loop or branch
        // from a function or switch. A '(' at index 0 has no token before it, hence the last test.
        if (IsPunctuator(before, ")") && match[open - 1] != NO_TOKEN && match[open - 1] > 0) {
            const TToken& keyword = ACode[match[open - 1] - 1];
            body = IsName(keyword, "if") || IsName(keyword, "for") || IsName(keyword, "while");
        }
        // The first statement inside must end right at the closing brace. Two statements end too
        // early, and an empty block has nothing that could stand in its place.
        if (!body || open + 1 >= close || StatementEnd(ACode, match, open + 1) != close ||
            DirectiveWithin(ADirectives, open, close))
            continue;
        // A declaration as the statement itself (not one inside a nested for or block).
        const TToken& first = ACode[open + 1];
        const bool compound = IsName(first, "if") || IsName(first, "for") || IsName(first, "while") ||
                              IsName(first, "do") || IsName(first, "switch") || IsPunctuator(first, "{");
        bool declares = false;
        bool hasIf = false;
        int depth = 0;
        for (size_t i = open + 1; i < close; ++i) {
            if (IsPunctuator(ACode[i], "(") || IsPunctuator(ACode[i], "[") || IsPunctuator(ACode[i], "{"))
                ++depth;
            else if (IsPunctuator(ACode[i], ")") || IsPunctuator(ACode[i], "]") || IsPunctuator(ACode[i], "}"))
                --depth;
            // Only a declaration that is itself the statement counts. One in a nested loop header
            // or block has a scope of its own and does not need these braces.
            declares = declares || (!compound && depth == 0 && ACode[i].Declares != TDeclares::Nothing);
            hasIf = hasIf || IsName(ACode[i], "if");
        }
        // A declaration needs its block; an if inside would take over a following else.
        const bool elseFollows = close + 1 < ACode.size() && IsName(ACode[close + 1], "else");
        // "if(a){if(b)c;}else d;" shows the second case: without the braces the else would belong
        // to if(b).
        if (declares || (hasIf && elseFollows))
            continue;
        ACode[open].Removed = true;
        ACode[close].Removed = true;
    }
}

// Joins neighbouring declarations with the same type and qualifiers, so "float a;float b;" becomes
// "float a,b;". Only direct neighbours are joined, so initialisers keep their order.
void MergeDeclarations(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives)
{
    const auto match = MatchBrackets(ACode);
    // The type and qualifiers of a declaration statement, as the tokens [Begin, Prefix):
    // names only, before the first declared name.
    auto prefixEnd = [&](TRange AStatement) -> size_t {
        if (AStatement.End <= AStatement.Begin || !IsPunctuator(ACode[AStatement.End - 1], ";"))
            return NO_TOKEN;
        for (size_t i = AStatement.Begin; i < AStatement.End; ++i) {
            const TToken& token = ACode[i];
            // Returns the index of the first declared name, which must have at least one token
            // before it.
            if (token.Declares == TDeclares::Variable)
                return i > AStatement.Begin ? i : NO_TOKEN;
            // Any punctuator before the name ends the attempt. That rules out assignments, calls,
            // loops and array types such as "float[2] a", where the type is more than plain words.
            if (token.Kind != TTokenKind::Identifier || token.Declares != TDeclares::Nothing ||
                IsName(token, "struct") || IsName(token, "layout"))
                return NO_TOKEN;
        }
        return NO_TOKEN;
    };
    auto samePrefix = [&](TRange AFirst, size_t AFirstEnd, TRange ASecond, size_t ASecondEnd) {
        if (AFirstEnd - AFirst.Begin != ASecondEnd - ASecond.Begin)
            return false;
        // Qualifiers must agree in text and order: const float and float stay apart, as a merged
        // statement has one prefix for all its names.
        for (size_t k = 0; k < AFirstEnd - AFirst.Begin; ++k)
            if (ACode[AFirst.Begin + k].Text != ACode[ASecond.Begin + k].Text)
                return false;
        return true;
    };
    auto mergeRun = [&](const std::vector<TRange>& AStatements) {
        // Runs of three or more work pair by pair. After the first pair is joined, the second
        // statement's prefix is marked Removed but still readable, so the third compares with it
        // and joins the same list.
        for (size_t k = 1; k < AStatements.size(); ++k) {
            const TRange first = AStatements[k - 1];
            const TRange second = AStatements[k];
            const size_t firstPrefix = prefixEnd(first);
            const size_t secondPrefix = prefixEnd(second);
            if (firstPrefix == NO_TOKEN || secondPrefix == NO_TOKEN ||
                !samePrefix(first, firstPrefix, second, secondPrefix) ||
                DirectiveWithin(ADirectives, first.Begin, second.End - 1))
                continue;
            // The ';' of the first statement turns into the comma of the list. As it no longer
            // ends a statement, its BreakAfter goes too.
            ACode[first.End - 1].Text.assign(1, ',');
            ACode[first.End - 1].BreakAfter = false;
            for (size_t i = second.Begin; i < secondPrefix; ++i)
                ACode[i].Removed = true;
        }
    };
    // The bracket table from the start serves all runs, since merging moves no token and changes
    // no bracket.
    mergeRun(GlobalStatements(ACode, match));
    for (size_t open = 0; open < ACode.size(); ++open) {
        if (!ACode[open].OpensBlock || match[open] == NO_TOKEN)
            continue;
        std::vector<TRange> statements;
        // Cuts the inside of a block into statements. The end is forced past begin so the loop
        // always advances, and held to the closing brace so no range leaves the block.
        for (size_t begin = open + 1; begin < match[open];) {
            size_t end = std::max(StatementEnd(ACode, match, begin), begin + 1);
            statements.push_back({begin, std::min(end, match[open])});
            begin = end;
        }
        mergeRun(statements);
    }
}

namespace {

// Every name a preprocessor line mentions, macro names of #define lines aside.
std::map<std::string, size_t> NamesInDirectives(const std::vector<TDirective>& ADirectives, size_t ASkip)
{
    // Words come from both the parsed tokens and the raw rest of each line, so a name may be
    // counted twice. The callers only ask whether a name is present. ASkip leaves out one
    // directive, and NO_TOKEN leaves out none.
    std::map<std::string, size_t> names;
    for (size_t k = 0; k < ADirectives.size(); ++k) {
        if (k == ASkip)
            continue;
        for (const auto& token : ADirectives[k].Tokens)
            if (token.Kind == TTokenKind::Identifier)
                ++names[token.Text];
        std::string word;
        // The added space closes a word that ends with the line. Splitting is plain, so "N*2"
        // gives N and 2, and numbers in the map do no harm.
        for (char c : ADirectives[k].Rest + " ") {
            const bool wordChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
            if (wordChar) {
                word += c;
            } else if (!word.empty()) {
                ++names[word];
                word.clear();
            }
        }
    }
    return names;
}

} // namespace

// Replaces macros that stand for a single number, such as "#define N 4", by the number and erases
// their definition. Chains resolve in one pass: with "#define A 2" before "#define B A", B's body
// becomes 2 once A is replaced, and B then qualifies itself.
void InlineNumberMacros(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives)
{
    // A macro defined more than once has a value that depends on the place of use, so only names
    // with one definition are taken.
    std::map<std::string, size_t> definitions;
    for (const auto& directive : ADirectives)
        if (directive.Name == "define")
            ++definitions[directive.MacroName];
    for (size_t k = 0; k < ADirectives.size();) {
        const TDirective& macro = ADirectives[k];
        if (macro.Name != "define" || macro.FunctionLike || macro.Tokens.size() != 1 ||
            macro.Tokens[0].Kind != TTokenKind::Number || definitions[macro.MacroName] != 1) {
            ++k;
            continue;
        }
        const std::string& name = macro.MacroName;
        bool inlinable = true;
        // Other preprocessor lines: only later #define bodies may use it.
        for (size_t other = 0; other < ADirectives.size() && inlinable; ++other) {
            if (other == k)
                continue;
            const TDirective& directive = ADirectives[other];
            // A mention in a conditional or #undef needs the macro to exist as such, which a
            // number in its place could not provide.
            const bool mentions = NamesInDirectives({directive}, NO_TOKEN).contains(name);
            inlinable = !mentions || (directive.Name == "define" && other > k);
        }
        // Each use in the code must be free to change and come after the definition. Before it,
        // the same word is not the macro.
        for (size_t i = 0; i < ACode.size() && inlinable; ++i)
            if (ACode[i].Kind == TTokenKind::Identifier && ACode[i].Text == name)
                inlinable = ACode[i].MayRename && i >= macro.CodeIndex;
        if (!inlinable) {
            ++k;
            continue;
        }
        const TToken number = macro.Tokens[0];
        auto replace = [&](TToken& AToken) {
            if (AToken.Kind == TTokenKind::Identifier && AToken.Text == name) {
                // Changing the kind as well as the text makes the token a real literal for passes
                // that look for numbers, such as the one for constructor arguments.
                AToken.Kind = TTokenKind::Number;
                AToken.Text = number.Text;
            }
        };
        for (auto& token : ACode)
            replace(token);
        for (auto& directive : ADirectives)
            for (auto& token : directive.Tokens)
                replace(token);
        // The next directive slides into position k, so k is not advanced. The references to this
        // macro are dead from here on.
        ADirectives.erase(ADirectives.begin() + static_cast<long>(k));
    }
}

// Erases each definition whose name appears neither in the code nor in any other directive. Lines
// are judged in order against those still present, so a macro used only by a later, unused one
// survives this run.
void RemoveUnusedMacros(const std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives)
{
    std::set<std::string> inCode;
    for (const auto& token : ACode)
        if (token.Kind == TTokenKind::Identifier)
            inCode.insert(token.Text);
    for (size_t k = 0; k < ADirectives.size();) {
        const TDirective& macro = ADirectives[k];
        if (macro.Name == "define" && !inCode.contains(macro.MacroName) &&
            !NamesInDirectives(ADirectives, k).contains(macro.MacroName))
            ADirectives.erase(ADirectives.begin() + static_cast<long>(k));
        else
            ++k;
    }
}

// Puts the literal in place of a global constant where that is not longer than keeping the
// declaration. A constant without uses costs nothing to replace, so its declaration simply goes.
void InlineConstants(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives)
{
    const auto match = MatchBrackets(ACode);
    const auto inDirectives = NamesInDirectives(ADirectives, NO_TOKEN);
    std::map<std::string, size_t> declarations;
    std::map<std::string, size_t> uses;
    // Picks one of the two maps by whether the token declares its name, then counts it there.
    for (const auto& token : ACode)
        if (token.Kind == TTokenKind::Identifier)
            ++(token.Declares != TDeclares::Nothing ? declarations : uses)[token.Text];
    for (const auto& statement : GlobalStatements(ACode, match)) {
        // const TYPE NAME = LITERAL ;
        const size_t b = statement.Begin;
        // Exactly six tokens leave no room for a second name, an expression or a minus sign.
        // "const float a=-1.;" has seven and stays, so x-a cannot turn into x--1.
        if (statement.End - b != 6 || !IsName(ACode[b], "const") || ACode[b + 2].Declares != TDeclares::Variable ||
            !IsPunctuator(ACode[b + 3], "=") || ACode[b + 4].Kind != TTokenKind::Number ||
            !IsPunctuator(ACode[b + 5], ";"))
            continue;
        const std::string& name = ACode[b + 2].Text;
        const std::string& literal = ACode[b + 4].Text;
        const bool isFloat = literal.find_first_of(".eE") != std::string::npos && !literal.starts_with("0x") &&
                             !literal.starts_with("0X") && literal.find_first_of("uUlLhH") == std::string::npos;
        const bool isInt = literal.find_first_not_of("0123456789") == std::string::npos;
        // The literal must already have the declared type: "const float a=1;" put into a/2 would
        // give an integer division. A second declaration of the name could shadow the constant,
        // and a directive that mentions it would be left without it.
        if (!((IsName(ACode[b + 1], "float") && isFloat) || (IsName(ACode[b + 1], "int") && isInt)) ||
            declarations[name] != 1 || inDirectives.contains(name))
            continue;
        // Every use must be a plain name (not a field, not followed by a swizzle).
        std::vector<size_t> places;
        bool plain = true;
        for (size_t i = 0; i < ACode.size() && plain; ++i) {
            if (ACode[i].Kind != TTokenKind::Identifier || ACode[i].Text != name || i == b + 2)
                continue;
            plain = ACode[i].MayRename && !(i + 1 < ACode.size() && IsPunctuator(ACode[i + 1], "."));
            places.push_back(i);
        }
        // A use costs the literal instead of a one-letter name; the declaration goes.
        const std::string shortest = isFloat ? ShortenFloatLiteral(literal) : literal;
        // Counts "const ", the type, a space, a one-letter name, '=', the literal and ';'. For
        // "const int n=100;" that is 16, and each use grows by 2 characters, so eight uses are
        // replaced and nine, at 18, are not.
        const size_t declarationSize = 6 + ACode[b + 1].Text.size() + 1 + 1 + 1 + shortest.size() + 1;
        if (!plain || places.size() * (shortest.size() - 1) > declarationSize || uses[name] != places.size())
            continue;
        for (size_t i : places) {
            ACode[i].Kind = TTokenKind::Number;
            // The literal goes in as written; its shortened form was only needed to weigh the
            // cost.
            ACode[i].Text = literal;
        }
        RemoveRange(ACode, statement);
    }
}

// Turns "a=a+b;" into "a+=b;" for the four basic operators, provided the rest of the statement can
// be evaluated on its own first without changing the result.
void UseCompoundAssignments(std::vector<TToken>& ACode)
{
    const auto match = MatchBrackets(ACode);
    const size_t count = ACode.size();
    for (size_t assign = 1; assign < count; ++assign) {
        if (!IsPunctuator(ACode[assign], "="))
            continue;
        // The target: a name with fields or swizzles, as a whole statement.
        size_t start = assign;
        // Walks back over names and dots to the start of the target. For an indexed target such as
        // a[i] it stops at ']' straight away, and the test below passes it over.
        while (start > 0 && (ACode[start - 1].Kind == TTokenKind::Identifier || IsPunctuator(ACode[start - 1], ".")))
            --start;
        if (start == assign || start == 0 || ACode[start].Kind != TTokenKind::Identifier ||
            IsGlslKeyword(ACode[start].Text) ||
            !(IsPunctuator(ACode[start - 1], ";") || IsPunctuator(ACode[start - 1], "{") ||
              IsPunctuator(ACode[start - 1], "}") || IsPunctuator(ACode[start - 1], ")") ||
              IsName(ACode[start - 1], "else")))
            continue;
        const size_t length = assign - start;
        // Makes sure that the repeated target, the operator and at least one token after it exist
        // before they are read.
        if (assign + length + 2 >= count)
            continue;
        bool same = true;
        // Compares token by token. A declaration such as "float a=a+1.;" takes its type into the
        // target and fails here.
        for (size_t k = 0; k < length && same; ++k)
            same = ACode[start + k].Text == ACode[assign + 1 + k].Text;
        const size_t op = assign + 1 + length;
        const std::string& operation = ACode[op].Text;
        if (!same || ACode[op].Kind != TTokenKind::Punctuator ||
            (operation != "+" && operation != "-" && operation != "*" && operation != "/"))
            continue;
        // The rest up to ';' must bind tighter: for + and - only *, / and % may join its
        // parts, for * and / nothing may. Signs in front of an operand are no joins.
        const bool additive = operation == "+" || operation == "-";
        bool tighter = true;
        // Tells a sign from an operator: in "a=a*-b;" the minus comes where an operand is due and
        // is let through, while after an operand it joins two parts.
        bool operandExpected = true;
        size_t end = op + 1;
        for (; end < count && tighter; ++end) {
            const TToken& token = ACode[end];
            if (IsPunctuator(token, ";"))
                break;
            // A bracketed part binds as one operand whatever is inside, so "a=a*(b+c);" passes.
            if (IsPunctuator(token, "(") || IsPunctuator(token, "[")) {
                if (match[end] == NO_TOKEN)
                    tighter = false;
                else
                    end = match[end];
                operandExpected = false;
            } else if (token.Kind == TTokenKind::Identifier || token.Kind == TTokenKind::Number) {
                operandExpected = false;
            } else if (IsPunctuator(token, ".")) {
                operandExpected = true;
            } else if (operandExpected && (IsPunctuator(token, "-") || IsPunctuator(token, "+") ||
                                           IsPunctuator(token, "!") || IsPunctuator(token, "~"))) {
                // a sign
            } else if (additive && !operandExpected &&
                       (IsPunctuator(token, "*") || IsPunctuator(token, "/") || IsPunctuator(token, "%"))) {
                operandExpected = true;
            } else {
                // Everything else ends the attempt, comparisons, '?' and commas included. So does
                // the ')' of a loop header, which leaves "i=i+1" there unchanged.
                tighter = false;
            }
        }
        // The scan must have reached a ';' with a complete operand before it.
        if (!tighter || end >= count || operandExpected || end == op + 1)
            continue;
        // In ";c.x=c.x*2.;" the '=' is token 4 and the target three tokens long, so '*' is token
        // 8. Tokens 5 to 8 go and "c.x*=2.;" is left.
        ACode[assign].Text = operation + "=";
        for (size_t k = assign + 1; k <= op; ++k)
            ACode[k].Removed = true;
    }
}
