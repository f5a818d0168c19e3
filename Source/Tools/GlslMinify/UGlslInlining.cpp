/*
 * Shortens GLSL held as a token list by moving text to where it is read: a local into its one use,
 * a source in place of its copy, a compound assignment into the declaration before it, a one-line
 * function into its calls. Each of the four passes takes the first case whose checks hold, makes
 * that one change and returns true, or returns false with the code untouched. Old tokens are only
 * marked Removed, which nothing here skips, and AScopes goes stale. So after a true result the
 * caller has to drop them and resolve the names again before the next pass.
 */
#include "UGlslInlining.h"

#include "UGlslExpressions.h"
#include "UGlslReservedNames.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace {

// "[const] TYPE NAME = ... ;" as a statement of a block: its first token and its ';'.
bool LoneDeclaration(const std::vector<TToken>& ACode, const std::vector<size_t>& AMatch, size_t AName,
                     size_t& ABegin, size_t& AEnd)
{
    // The "=" must follow the name directly, so a declaration without an initializer and an array
    // such as "float a[2]=..." both fail here. AName - 1 is taken as the type, and one more token
    // has to stand before it.
    if (AName < 2 || AName + 1 >= ACode.size() || !IsPunctuator(ACode[AName + 1], "="))
        return false;
    size_t begin = AName - 1;
    if (begin > 0 && IsName(ACode[begin - 1], "const"))
        --begin;
    // The token before must close a statement or open or close a block. That keeps out "for(int
    // i=0;", where a "(" stands there, and declarations with a further qualifier such as "highp".
    if (begin == 0 || !(IsPunctuator(ACode[begin - 1], ";") || IsPunctuator(ACode[begin - 1], "{") ||
                        IsPunctuator(ACode[begin - 1], "}")))
        return false;
    size_t end = AName + 2;
    // Brackets are jumped over whole, so the comma in "float a=max(b,c);" does not count. A comma
    // outside them means a second declarator: "float a=1.,b=2.;" stops at it and is refused, since
    // removing the statement would take b along.
    while (end < ACode.size() && !IsPunctuator(ACode[end], ";") && !IsPunctuator(ACode[end], ",")) {
        if (AMatch[end] != NO_TOKEN &&
            (IsPunctuator(ACode[end], "(") || IsPunctuator(ACode[end], "[") || IsPunctuator(ACode[end], "{")))
            end = AMatch[end];
        ++end;
    }
    if (end >= ACode.size() || !IsPunctuator(ACode[end], ";"))
        return false;
    ABegin = begin;
    AEnd = end;
    return true;
}

void Bracket(std::vector<TToken>& ATokens)
{
    TToken open;
    open.Text = "(";
    TToken close;
    close.Text = ")";
    ATokens.insert(ATokens.begin(), open);
    ATokens.push_back(close);
}

// The tokens of ACode[ABegin, AEnd), in brackets unless they are a primary.
std::vector<TToken> Operand(const std::vector<TToken>& ACode, const std::vector<size_t>& AMatch, size_t ABegin,
                            size_t AEnd)
{
    std::vector<TToken> tokens(ACode.begin() + static_cast<long>(ABegin), ACode.begin() + static_cast<long>(AEnd));
    for (auto& token : tokens)
        token.BreakAfter = false;
    // The surroundings are not looked at, so anything looser than a primary gets brackets: "a+b"
    // moved into "2.*x" must read "2.*(a+b)". They may turn out not to be needed at the new place.
    if (ExpressionLevel(ACode, AMatch, ABegin, AEnd) < LEVEL_PRIMARY)
        Bracket(tokens);
    return tokens;
}

// All four are indices into the token list and hold only until tokens are inserted or erased. For
// a candidate that qualifies, Begin < Declarator < End < Use.
struct TCandidate {
    size_t Begin = 0;       // the declaration statement
    size_t Declarator = 0;  // its name
    size_t End = 0;         // its ';'
    size_t Use = 0;         // the one place that reads it
};

// Searches for one local that can move into the statement after it. Brackets and types are worked
// out once in the constructor and the code is kept by reference, so an object is good for one
// search over unchanged tokens; InlineSingleUseLocal uses a temporary and edits only after it is
// gone.
class TLocalInliner {
public:
    TLocalInliner(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives, const TScopes& AScopes)
        : FCode(ACode), FDirectives(ADirectives), FScopes(AScopes), FMatch(MatchBrackets(ACode)),
          FTypes(DeclaredTypes(ACode, AScopes))
    {
        // Notes the functions with an "out" or "inout" among their parameters, for Qualifies to
        // look up. A symbol may be entered several times, which does not matter to a search.
        for (size_t i = 0; i < FCode.size(); ++i) {
            const TToken& token = FCode[i];
            if (token.Declares != TDeclares::Function || token.Symbol < 0 || i + 1 >= FCode.size() ||
                FMatch[i + 1] == NO_TOKEN)
                continue;
            for (size_t k = i + 2; k < FMatch[i + 1]; ++k)
                if (IsName(FCode[k], "out") || IsName(FCode[k], "inout"))
                    FWritesArguments.push_back(token.Symbol);
        }
    }

    // Fills ACandidate with the first local that may move and returns true. After false,
    // ACandidate may still hold one that was refused, so it must not be read then.
    bool Find(TCandidate& ACandidate) const;

private:
    bool IsUserFunctionCall(size_t AIndex) const { return ::IsUserFunctionCall(FCode, FScopes, AIndex); }
    bool IsVariable(size_t AIndex) const
    {
        // A name without a symbol counts as a variable too. Where a moved call might change
        // variables, that leads to a refusal rather than to a wrong move.
        const TToken& token = FCode[AIndex];
        if (token.Kind != TTokenKind::Identifier || !token.MayRename || IsGlslKeyword(token.Text) ||
            IsGlslBuiltInType(token.Text))
            return false;
        if (AIndex + 1 < FCode.size() && IsPunctuator(FCode[AIndex + 1], "("))
            return false;
        return token.Symbol < 0 || !FScopes.Symbols[token.Symbol].Type;
    }
    // No side effects in [ABegin, AEnd), and which calls of user functions it makes.
    bool Pure(size_t ABegin, size_t AEnd, bool& ACallsFunctions) const
    {
        // A call of a shader function does not make the range impure but is reported, as its
        // effect depends on what it would be moved past, which Qualifies judges. ACallsFunctions
        // is only ever set to true, so the caller has to start it at false.
        for (size_t i = ABegin; i < AEnd; ++i) {
            const TToken& token = FCode[i];
            if (IsAssignmentOperator(token) || IsPunctuator(token, "++") || IsPunctuator(token, "--"))
                return false;
            if (token.Kind == TTokenKind::Identifier && i + 1 < AEnd && IsPunctuator(FCode[i + 1], "(")) {
                if (IsUserFunctionCall(i))
                    ACallsFunctions = true;
                else if (IsImpureBuiltInCall(FCode, FScopes, i))
                    return false;
            }
        }
        return true;
    }
    bool Qualifies(const TCandidate& ACandidate) const;

    std::vector<TToken>& FCode;
    const std::vector<TDirective>& FDirectives;
    const TScopes& FScopes;
    std::vector<size_t> FMatch;
    std::vector<std::string> FTypes;
    std::vector<int> FWritesArguments; // user functions with out or inout parameters
};

bool TLocalInliner::Find(TCandidate& ACandidate) const
{
    // Both tables are indexed by symbol and keep the last mention found. That is enough, because
    // below only symbols with exactly two mentions are taken: the declaration and one other that
    // comes after it.
    std::vector<size_t> declarators(FScopes.Symbols.size(), NO_TOKEN);
    std::vector<size_t> uses(FScopes.Symbols.size(), NO_TOKEN);
    for (size_t i = 0; i < FCode.size(); ++i) {
        const int symbol = FCode[i].Symbol;
        if (symbol < 0 || FCode[i].Kind != TTokenKind::Identifier)
            continue;
        if (FCode[i].Declares == TDeclares::Variable)
            declarators[symbol] = i;
        else
            uses[symbol] = i;
    }
    for (size_t k = 0; k < FScopes.Symbols.size(); ++k) {
        const TSymbol& symbol = FScopes.Symbols[k];
        if (symbol.Global || symbol.Function < 0 || symbol.Uses != 2 || declarators[k] == NO_TOKEN ||
            uses[k] == NO_TOKEN || uses[k] < declarators[k])
            continue;
        const size_t name = declarators[k];
        size_t begin = 0;
        size_t end = 0;
        if (!LoneDeclaration(FCode, FMatch, name, begin, end))
            continue;
        ACandidate = {begin, name, end, uses[k]};
        if (Qualifies(ACandidate))
            return true;
    }
    return false;
}

// The initializer must give the same value at the use as at the declaration. So the use has to be
// in the very next statement, and nothing that runs before it there may change what the
// initializer reads. "float a=b*c;d=a+1.;" passes: behind "d=" the scan finds nothing before a,
// and a is only read.
bool TLocalInliner::Qualifies(const TCandidate& ACandidate) const
{
    const size_t next = ACandidate.End + 1;
    const size_t use = ACandidate.Use;
    // A use that is the first token of the statement, as in "a*=2.;" or "a.x=1.;", is refused as
    // well.
    if (next >= FCode.size() || IsPunctuator(FCode[next], "}") || use <= next)
        return false;
    const size_t nextEnd = StatementEnd(FCode, FMatch, next);
    if (use >= nextEnd)
        return false;
    // Run once: a plain statement, or the condition of an if.
    const TToken& first = FCode[next];
    // In a loop the moved text would be computed in each round, perhaps after its inputs have
    // changed, instead of once before it.
    if (IsName(first, "for") || IsName(first, "while") || IsName(first, "do") || IsName(first, "switch") ||
        IsName(first, "else") || IsName(first, "case") || IsName(first, "default") || IsPunctuator(first, "{"))
        return false;
    // The condition starts at next + 1, so a use beyond the partner of that bracket lies in a
    // branch.
    if (IsName(first, "if") && (next + 1 >= FCode.size() || FMatch[next + 1] == NO_TOKEN || use > FMatch[next + 1]))
        return false;
    // A directive at Begin itself stands before the declaration and does not matter. One further
    // on could make only the declaration or only the use conditional, and the two are about to
    // become one.
    if (std::any_of(FDirectives.begin(), FDirectives.end(), [&](const TDirective& A) {
            return A.CodeIndex > ACandidate.Begin && A.CodeIndex <= nextEnd;
        }))
        return false;

    // What moves: no side effects of its own, and no int that the declaration made a float.
    const size_t initBegin = ACandidate.Declarator + 2;
    // The declaration may have turned an int into a float: with "float x=1;" the use "x/2" gives
    // 0.5, but the moved text "1/2" gives 0. For float types the initializer must be known to be a
    // float by itself; the other types that convert are refused.
    bool callsFunctions = false;
    if (!Pure(initBegin, ACandidate.End, callsFunctions))
        return false;
    const std::string& type = FCode[ACandidate.Declarator - 1].Text;
    if (ConvertsIntegersSilently(type) && !(IsFloatType(type) && IsFloatExpression(FCode, FMatch, initBegin, ACandidate.End, FScopes, FTypes)))
        return false;

    // What runs before the use: "NAME=", "NAME+=" (and the like) or "TYPE NAME=" to start
    // with, then nothing that writes, and no call of a function of the shader that is over
    // before the use.
    size_t from = next;
    // The target of an assignment is written only after the right side is computed, so these
    // leading tokens are exempt from the scan below. Only a bare name is: in "v.x=a" the scan
    // starts at v, meets the "=" and refuses.
    if (IsVariable(next) && next + 1 < use && IsAssignmentOperator(FCode[next + 1]))
        from = next + 2;
    else if (FCode[next].Kind == TTokenKind::Identifier && next + 2 < use &&
             FCode[next + 1].Declares == TDeclares::Variable && IsPunctuator(FCode[next + 2], "="))
        from = next + 3;
    for (size_t i = from; i < use; ++i) {
        const TToken& token = FCode[i];
        if (IsAssignmentOperator(token) || IsPunctuator(token, "++") || IsPunctuator(token, "--"))
            return false;
        if (token.Kind == TTokenKind::Identifier && i + 1 < FCode.size() && IsPunctuator(FCode[i + 1], "(")) {
            // A call whose closing bracket lies behind the use has the use among its arguments and
            // runs after them: "f(a)" is fine. In "g()+a" g is over before a is read, and may have
            // changed a global that the initializer reads.
            const bool encloses = FMatch[i + 1] != NO_TOKEN && FMatch[i + 1] > use;
            if (IsUserFunctionCall(i) && !encloses)
                return false;
            if (IsImpureBuiltInCall(FCode, FScopes, i))
                return false;
            // Here the local itself could be the argument that gets written, and an expression
            // cannot stand in for a variable there. The same holds for the shader's own functions
            // just below.
            if (IsBuiltInWithOutParameters(token.Text) && encloses)
                return false;
            if (encloses && token.Symbol >= 0 &&
                std::find(FWritesArguments.begin(), FWritesArguments.end(), token.Symbol) != FWritesArguments.end())
                return false;
        }
        // A function of the shader may change what is read here.
        if (callsFunctions && IsVariable(i))
            return false;
    }
    // Behind "&&", "||" or "?" a moved call might not run at all, and what it does to globals
    // would be lost. The whole statement is searched, not just the part before the use, so a "?"
    // after it refuses too.
    if (callsFunctions)
        for (size_t i = next; i < nextEnd; ++i)
            if (IsPunctuator(FCode[i], "&&") || IsPunctuator(FCode[i], "||") || IsPunctuator(FCode[i], "^^") ||
                IsPunctuator(FCode[i], "?"))
                return false;
    // The use only reads.
    if (IsWrittenAt(FCode, FMatch, use))
        return false;
    // A macro in the moved text may bring names that mean something else where it goes.
    for (size_t j = initBegin; j < ACandidate.End; ++j)
        if (std::any_of(FDirectives.begin(), FDirectives.end(),
                        [&](const TDirective& A) { return A.Name == "define" && A.MacroName == FCode[j].Text; }))
            return false;
    // Names that the moved text reads must still mean the same there: the statement may
    // declare new ones before the use.
    for (size_t i = next; i < use; ++i)
        if (FCode[i].Declares != TDeclares::Nothing)
            for (size_t j = initBegin; j < ACandidate.End; ++j)
                if (FCode[j].Kind == TTokenKind::Identifier && FCode[j].Text == FCode[i].Text)
                    return false;
    return true;
}

} // namespace

// Puts the tokens of AReplacement in place of the one at AIndex and moves the directives behind it
// along: with 5 tokens put in at 10, a directive at 12 goes to 16, while one at 10 stays in front
// of the new text. Every index, bracket table and reference for tokens behind AIndex is stale
// afterwards, and AReplacement must not be part of ACode.
void ReplaceToken(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives, size_t AIndex,
                  const std::vector<TToken>& AReplacement)
{
    const long shift = static_cast<long>(AReplacement.size()) - 1;
    for (auto& directive : ADirectives)
        if (directive.CodeIndex > AIndex)
            directive.CodeIndex = static_cast<size_t>(static_cast<long>(directive.CodeIndex) + shift);
    ACode.erase(ACode.begin() + static_cast<long>(AIndex));
    ACode.insert(ACode.begin() + static_cast<long>(AIndex), AReplacement.begin(), AReplacement.end());
}

// Built-ins that write through a parameter.
bool IsBuiltInWithOutParameters(const std::string& AName)
{
    return AName == "modf" || AName == "frexp" || AName == "uaddCarry" || AName == "usubBorrow" ||
           AName == "umulExtended" || AName == "imulExtended";
}

// A declared type into which an int converts silently, so that the initializer must be
// known to be float-typed before it may stand elsewhere.
bool ConvertsIntegersSilently(const std::string& AType)
{
    // Nothing converts silently into an int in GLSL, so int types are not listed and their
    // initializers move without a type check. The "d" stands for double, dvec and dmat.
    return IsFloatType(AType) || AType.starts_with("uvec") || AType == "uint" || AType.starts_with("d");
}

// Constructors of the shader's structs are left out through Type. Declares is not looked at, so
// the name in a function's definition passes as well; it is meant for tokens inside statements.
bool IsUserFunctionCall(const std::vector<TToken>& ACode, const TScopes& AScopes, size_t AIndex)
{
    const TToken& token = ACode[AIndex];
    return token.Kind == TTokenKind::Identifier && token.Symbol >= 0 && AIndex + 1 < ACode.size() &&
           IsPunctuator(ACode[AIndex + 1], "(") && !AScopes.Symbols[token.Symbol].Type;
}

// Any called name that is not known to be harmless counts, not only built-ins: a function-like
// macro or a name that could not be resolved is impure as well. Keywords are exempt because "if("
// and "return(" look like calls.
bool IsImpureBuiltInCall(const std::vector<TToken>& ACode, const TScopes& AScopes, size_t AIndex)
{
    const TToken& token = ACode[AIndex];
    return token.Kind == TTokenKind::Identifier && AIndex + 1 < ACode.size() && IsPunctuator(ACode[AIndex + 1], "(") &&
           !IsGlslKeyword(token.Text) && !IsUserFunctionCall(ACode, AScopes, AIndex) &&
           !IsGlslBuiltInType(token.Text) && !IsPureBuiltInFunction(token.Text) &&
           !(token.Symbol >= 0 && AScopes.Symbols[token.Symbol].Type);
}

// Walks over the members and indices behind the name before looking for an operator, so in
// "v.xy[0]+=1." v counts as written. Writing through an out parameter is not seen here; Qualifies
// tests for that on its own. A "[" without a partner ends the walk with false.
bool IsWrittenAt(const std::vector<TToken>& ACode, const std::vector<size_t>& AMatch, size_t AIndex)
{
    if (AIndex > 0 && (IsPunctuator(ACode[AIndex - 1], "++") || IsPunctuator(ACode[AIndex - 1], "--")))
        return true;
    size_t after = AIndex + 1;
    while (after < ACode.size() && (IsPunctuator(ACode[after], ".") || IsPunctuator(ACode[after], "["))) {
        if (IsPunctuator(ACode[after], "["))
            after = AMatch[after] == NO_TOKEN ? ACode.size() : AMatch[after] + 1;
        else
            after += 2;
    }
    return after < ACode.size() && (IsAssignmentOperator(ACode[after]) || IsPunctuator(ACode[after], "++") ||
                                     IsPunctuator(ACode[after], "--"));
}

// The calls come out in ascending order. ADeclarations counts prototypes together with the
// definition, so 1 means that no separate prototype exists.
std::vector<size_t> FunctionCalls(const std::vector<TToken>& ACode, int ASymbol, size_t& ADeclarations)
{
    std::vector<size_t> calls;
    ADeclarations = 0;
    for (size_t i = 0; i < ACode.size(); ++i) {
        if (ACode[i].Symbol != ASymbol || ACode[i].Kind != TTokenKind::Identifier)
            continue;
        if (ACode[i].Declares == TDeclares::Function)
            ++ADeclarations;
        else
            calls.push_back(i);
    }
    return calls;
}

// Collects generously, since a name too many only makes the callers refuse more: the Rest "FOO
// 1.5*x" yields FOO, 1, 5 and x. The space added at the end makes the loop store the last word
// too.
std::set<std::string> NamesInDirectives(const std::vector<TDirective>& ADirectives)
{
    std::set<std::string> names;
    for (const auto& directive : ADirectives) {
        names.insert(directive.MacroName);
        for (const auto& token : directive.Tokens)
            names.insert(token.Text);
        std::string word;
        for (char c : directive.Rest + " ") {
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
                word += c;
            } else if (!word.empty()) {
                names.insert(word);
                word.clear();
            }
        }
    }
    return names;
}

bool InlineSingleUseLocal(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives, const TScopes& AScopes)
{
    TCandidate candidate;
    if (!TLocalInliner(ACode, ADirectives, AScopes).Find(candidate))
        return false;
    const auto match = MatchBrackets(ACode);
    // The copy is taken before any edit. The declaration lies before the use, so the insertion
    // does not shift Begin to End and they can still be marked afterwards.
    const std::vector<TToken> moved = Operand(ACode, match, candidate.Declarator + 2, candidate.End);
    ReplaceToken(ACode, ADirectives, candidate.Use, moved);
    for (size_t i = candidate.Begin; i <= candidate.End; ++i)
        ACode[i].Removed = true;
    return true;
}

namespace {

// The loop statement (its keyword) that AIndex lies in most closely, NO_TOKEN for none;
// ABody: where the part that runs again and again without being declared anew starts.
size_t EnclosingLoop(const std::vector<TToken>& ACode, const std::vector<size_t>& AMatch, size_t AIndex,
                     size_t& ABody)
{
    // Loops nest, so among those that reach past AIndex the one that starts last is the innermost,
    // and later hits simply overwrite earlier ones. ABody is not set when there is none.
    size_t best = NO_TOKEN;
    for (size_t k = 0; k < AIndex; ++k) {
        const bool header = (IsName(ACode[k], "for") || IsName(ACode[k], "while")) && k + 1 < ACode.size() &&
                            AMatch[k + 1] != NO_TOKEN;
        if (!header && !IsName(ACode[k], "do"))
            continue;
        if (IsName(ACode[k], "while") && k > 0 && IsPunctuator(ACode[k - 1], "}") && AMatch[k - 1] != NO_TOKEN &&
            AMatch[k - 1] > 0 && IsName(ACode[AMatch[k - 1] - 1], "do"))
            continue; // the end of a do statement
        if (StatementEnd(ACode, AMatch, k) > AIndex) {
            best = k;
            // The header of a for is left out of the body: what it declares is made once and lives
            // on through the rounds.
            ABody = header ? AMatch[k + 1] + 1 : k + 1;
        }
    }
    return best;
}

} // namespace

// Drops "TYPE NAME=SOURCE;" when the source is not read or written afterwards, and lets the copy's
// uses take over the source's variable: "float b=a;b*=2.;return b;" becomes "a*=2.;return a;".
// Tokens are only renamed or marked, so the directives keep their places.
bool ReplaceCopiedLocal(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives, const TScopes& AScopes)
{
    const auto match = MatchBrackets(ACode);
    const auto types = DeclaredTypes(ACode, AScopes);
    const std::set<std::string> inDirectives = NamesInDirectives(ADirectives);
    for (size_t name = 1; name + 3 < ACode.size(); ++name) {
        const TToken& copy = ACode[name];
        size_t begin = 0;
        size_t end = 0;
        if (copy.Declares != TDeclares::Variable || copy.Symbol < 0 || AScopes.Symbols[copy.Symbol].Global ||
            !LoneDeclaration(ACode, match, name, begin, end) || begin != name - 1)
            continue;
        // "TYPE NAME=SOURCE;", the source maybe in brackets
        size_t first = name + 2;
        size_t last = end - 1;
        while (first < last && IsPunctuator(ACode[first], "(") && match[first] == last) {
            ++first;
            --last;
        }
        const TToken& source = ACode[first];
        // The types must be equal, or an int source would take the place of a float copy and
        // change the arithmetic. Neither name may occur in a directive, as a macro's text is not
        // renamed along with the code.
        if (first != last || source.Kind != TTokenKind::Identifier || source.Symbol < 0 ||
            source.Symbol == copy.Symbol || AScopes.Symbols[source.Symbol].Global ||
            AScopes.Symbols[source.Symbol].Type ||
            ACode[begin].Text != types[source.Symbol] || inDirectives.contains(copy.Text) ||
            inDirectives.contains(source.Text) || DirectiveWithin(ADirectives, begin, end))
            continue;
        // The source is an array or named later: it must end where the copy starts.
        const size_t declared = AScopes.Symbols[source.Symbol].Declared;
        if (declared + 1 < ACode.size() && IsPunctuator(ACode[declared + 1], "["))
            continue;
        size_t lastUse = end;
        bool laterUse = false;
        for (size_t i = 0; i < ACode.size(); ++i) {
            // Any mention of the source behind the copy rules it out, since changes made through
            // the copy would show there.
            if (ACode[i].Symbol == source.Symbol && i > first)
                laterUse = true;
            if (ACode[i].Symbol == copy.Symbol)
                lastUse = std::max(lastUse, i);
        }
        if (laterUse)
            continue;
        // In a loop, the source must be declared anew in each round as the copy is.
        size_t body = 0;
        // With "float a=1.;for(...){float b=a;b*=2.;}" b is 2 in each round, but a in its place
        // would go 2, 4, 8. A source declared at or behind the start of the body gets a new value
        // each time, as b does.
        if (EnclosingLoop(ACode, match, name, body) != NO_TOKEN && declared < body)
            continue;
        // Nothing between may declare the source's name.
        bool shadowed = false;
        for (size_t i = end; i <= lastUse && !shadowed; ++i)
            shadowed = ACode[i].Declares != TDeclares::Nothing && ACode[i].Text == source.Text;
        if (shadowed)
            continue;
        // copy refers to a token that the loop below rewrites itself, so its symbol must be saved
        // first or the comparison would change halfway.
        const int symbol = copy.Symbol;
        const std::string text = source.Text;
        for (auto& token : ACode)
            if (token.Symbol == symbol && token.Kind == TTokenKind::Identifier) {
                token.Text = text;
                token.Symbol = source.Symbol;
            }
        for (size_t i = begin; i <= end; ++i)
            ACode[i].Removed = true;
        return true;
    }
    return false;
}

// Joins a declaration and the compound assignment right after it: "float x=a;x*=b+c;" becomes
// "float x=a*(b+c);". AWithCalls also lets VALUE call functions of the shader; calls in the
// initializer are not counted, as they come first either way.
bool MergeReassignment(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives, const TScopes& AScopes,
                       bool AWithCalls)
{
    const auto match = MatchBrackets(ACode);
    std::vector<std::string> types;
    for (size_t name = 0; name < ACode.size(); ++name) {
        const TToken& declarator = ACode[name];
        size_t begin = 0;
        size_t end = 0;
        if (declarator.Declares != TDeclares::Variable || declarator.Symbol < 0 ||
            AScopes.Symbols[declarator.Symbol].Global || !LoneDeclaration(ACode, match, name, begin, end))
            continue;
        // NAME op= VALUE ; with VALUE not reading NAME
        const size_t next = end + 1;
        if (next + 2 >= ACode.size() || ACode[next].Symbol != declarator.Symbol ||
            !(IsPunctuator(ACode[next + 1], "+=") || IsPunctuator(ACode[next + 1], "-=") ||
              IsPunctuator(ACode[next + 1], "*=") || IsPunctuator(ACode[next + 1], "/=")))
            continue;
        size_t last = next + 2;
        // A "{" stops the scan, and the test after it then refuses, since the token found is not a
        // ";".
        while (last < ACode.size() && !IsPunctuator(ACode[last], ";")) {
            if (match[last] != NO_TOKEN && (IsPunctuator(ACode[last], "(") || IsPunctuator(ACode[last], "[")))
                last = match[last];
            else if (match[last] != NO_TOKEN && IsPunctuator(ACode[last], "{"))
                break;
            ++last;
        }
        if (last >= ACode.size() || !IsPunctuator(ACode[last], ";"))
            continue;
        bool readsItself = false;
        bool calls = false;
        for (size_t i = next + 2; i < last; ++i) {
            // VALUE is about to move into the initializer of the name, where the name has no value
            // yet, so "x*=x" cannot be merged.
            readsItself = readsItself || ACode[i].Symbol == declarator.Symbol;
            calls = calls || (ACode[i].Kind == TTokenKind::Identifier && ACode[i].Symbol >= 0 &&
                              IsPunctuator(ACode[i + 1], "(") && !AScopes.Symbols[ACode[i].Symbol].Type);
        }
        if (readsItself || (calls && !AWithCalls))
            continue;
        if (std::any_of(ADirectives.begin(), ADirectives.end(),
                        [&](const TDirective& A) { return A.CodeIndex > begin && A.CodeIndex <= last; }))
            continue;
        if (types.empty())
            types = DeclaredTypes(ACode, AScopes);
        // Without this "float x=1;x/=2;" would turn from 0.5 into 1/2, which is 0.
        if (ConvertsIntegersSilently(ACode[name - 1].Text) &&
            !(IsFloatType(ACode[name - 1].Text) && IsFloatExpression(ACode, match, name + 2, end, AScopes, types)))
            continue;
        // Both sides are bracketed on their own, which matters on the right: "x=5;x-=3-1;" leaves
        // 3, and so does 5-(3-1), but 5-3-1 is 1. Cutting the last character of "-=" gives the
        // "-".
        std::vector<TToken> merged = Operand(ACode, match, name + 2, end);
        TToken operation = ACode[next + 1];
        operation.Text.pop_back();
        merged.push_back(operation);
        const auto value = Operand(ACode, match, next + 2, last);
        merged.insert(merged.end(), value.begin(), value.end());
        // Marking comes first because ReplaceToken shifts everything behind name + 2. The ";" at
        // end stays and closes the merged declaration.
        for (size_t i = name + 3; i < end; ++i)
            ACode[i].Removed = true;
        for (size_t i = next; i <= last; ++i)
            ACode[i].Removed = true;
        ReplaceToken(ACode, ADirectives, name + 2, merged);
        return true;
    }
    return false;
}

// Puts the expression of a function "TYPE NAME(...){return EXPR;}" in place of all its calls and
// removes the definition. It is all or nothing: one call that does not qualify keeps the function,
// because the definition would have to stay for it.
bool InlineFunction(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives, const TScopes& AScopes,
                    const std::function<bool(const std::string&)>& AIsEntryPoint)
{
    const auto match = MatchBrackets(ACode);
    const auto types = DeclaredTypes(ACode, AScopes);
    const std::set<std::string> inDirectives = NamesInDirectives(ADirectives);
    std::set<std::string> localNames;
    for (const auto& symbol : AScopes.Symbols)
        if (!symbol.Global)
            localNames.insert(symbol.Name);
    auto isUserCall = [&](size_t AIndex) { return IsUserFunctionCall(ACode, AScopes, AIndex); };
    // Without side effects and without calls of the shader's functions.
    auto plainValue = [&](size_t ABegin, size_t AEnd) {
        for (size_t i = ABegin; i < AEnd; ++i) {
            const TToken& token = ACode[i];
            if (IsAssignmentOperator(token) || IsPunctuator(token, "++") || IsPunctuator(token, "--") ||
                isUserCall(i) || IsImpureBuiltInCall(ACode, AScopes, i))
                return false;
        }
        return true;
    };
    for (size_t name = 1; name + 1 < ACode.size(); ++name) {
        const TToken& function = ACode[name];
        // An entry point is called from outside the code, and a name used in a directive may be
        // called through a macro, so neither definition can go.
        if (function.Declares != TDeclares::Function || function.Symbol < 0 || AIsEntryPoint(function.Text) ||
            inDirectives.contains(function.Text) || !IsPunctuator(ACode[name + 1], "(") || match[name + 1] == NO_TOKEN)
            continue;
        const int symbol = function.Symbol;
        // One definition, "TYPE NAME(...){return EXPR;}", right after another statement.
        size_t definitions = 0;
        std::vector<size_t> calls = FunctionCalls(ACode, symbol, definitions);
        const size_t parameters = name + 1;
        const size_t open = match[parameters] + 1;
        if (definitions != 1 || calls.empty() || open >= ACode.size() ||
            !IsPunctuator(ACode[open], "{") || match[open] == NO_TOKEN)
            continue;
        const size_t close = match[open];
        if (!(name < 2 || IsPunctuator(ACode[name - 2], "}") || IsPunctuator(ACode[name - 2], ";")) ||
            !IsName(ACode[open + 1], "return") || !IsPunctuator(ACode[close - 1], ";") ||
            DirectiveWithin(ADirectives, name - 1, close + 1))
            continue;
        const size_t bodyBegin = open + 2;
        const size_t bodyEnd = close - 1;
        // Checks that the return is the only statement: no ";" or "{" may stand in the expression
        // outside brackets. A bare "return;" has an empty range and fails at once.
        bool single = bodyBegin < bodyEnd;
        for (size_t i = bodyBegin; i < bodyEnd && single; ++i) {
            if (match[i] != NO_TOKEN && (IsPunctuator(ACode[i], "(") || IsPunctuator(ACode[i], "[")))
                i = match[i];
            else
                single = !IsPunctuator(ACode[i], ";") && !IsPunctuator(ACode[i], "{");
        }
        bool bodyPure = single;
        for (size_t i = bodyBegin; i < bodyEnd && bodyPure; ++i) {
            const TToken& token = ACode[i];
            bodyPure = !IsAssignmentOperator(token) && !IsPunctuator(token, "++") && !IsPunctuator(token, "--") &&
                       !IsImpureBuiltInCall(ACode, AScopes, i);
        }
        if (!bodyPure)
            continue;
        const std::string& returnType = ACode[name - 1].Text;
        // The function's result has the declared type, but its bare expression may be an int, so
        // the same rule as for initializers applies.
        if (ConvertsIntegersSilently(returnType) &&
            !(IsFloatType(returnType) && IsFloatExpression(ACode, match, bodyBegin, bodyEnd, AScopes, types)))
            continue;
        // Parameters: [const] TYPE NAME each.
        std::vector<int> parameterSymbols;
        std::vector<std::string> parameterTypes;
        bool plainParameters = true;
        // One "const" or "in" is skipped, then exactly two tokens must be left. "out float x" and
        // "float a[2]" are longer and so rule the function out, and a lone "void" counts as no
        // parameter.
        for (const auto& [begin, end] : ListItems(ACode, match, parameters)) {
            size_t k = begin;
            if (IsName(ACode[k], "const") || IsName(ACode[k], "in"))
                ++k;
            if (end - begin == 1 && IsName(ACode[begin], "void"))
                continue;
            plainParameters = plainParameters && end == k + 2 && ACode[k + 1].Declares == TDeclares::Variable &&
                              ACode[k + 1].Symbol >= 0;
            if (plainParameters) {
                parameterSymbols.push_back(ACode[k + 1].Symbol);
                parameterTypes.push_back(ACode[k].Text);
            }
        }
        if (!plainParameters)
            continue;
        // Names of the body other than parameters must mean the same in the caller, and no
        // macro may bring in names of the function.
        bool clash = false;
        // If the body reads a global t and a caller has a local t, the moved text would read the
        // local. The names are compared with the locals of all functions, not just the callers',
        // which is stricter than needed but simple. Parameters are exempt as they get replaced.
        for (size_t i = bodyBegin; i < bodyEnd; ++i)
            if (ACode[i].Kind == TTokenKind::Identifier && inDirectives.contains(ACode[i].Text))
                clash = true;
            else if (ACode[i].Kind == TTokenKind::Identifier && ACode[i].MayRename &&
                std::find(parameterSymbols.begin(), parameterSymbols.end(), ACode[i].Symbol) == parameterSymbols.end() &&
                localNames.contains(ACode[i].Text))
                clash = true;
        if (clash)
            continue;
        // Every call: arguments that may stand where the body reads the parameters.
        bool callsQualify = true;
        for (size_t call : calls) {
            // In "f(f(x))" the replacement for the outer call would be built from tokens that
            // still hold the inner one, so such calls are refused.
            const bool nested = std::any_of(calls.begin(), calls.end(), [&](size_t AOther) {
                return AOther < call && match[AOther + 1] != NO_TOKEN && match[AOther + 1] > call;
            });
            if (nested || call + 1 >= ACode.size() || !IsPunctuator(ACode[call + 1], "(") ||
                match[call + 1] == NO_TOKEN || DirectiveWithin(ADirectives, call, match[call + 1] + 1)) {
                callsQualify = false;
                break;
            }
            const auto arguments = ListItems(ACode, match, call + 1);
            if (arguments.size() != parameterSymbols.size()) {
                callsQualify = false;
                break;
            }
            for (size_t k = 0; k < arguments.size() && callsQualify; ++k) {
                const auto [begin, end] = arguments[k];
                // A longer argument may be read once at most, or it would be written out and
                // computed several times: with the body "x*x", f(a) becomes "(a*a)" but f(a+b) is
                // refused. An argument that is never read simply vanishes, which is fine as it has
                // no side effects.
                size_t reads = 0;
                for (size_t i = bodyBegin; i < bodyEnd; ++i)
                    reads += ACode[i].Symbol == parameterSymbols[k] ? 1 : 0;
                const bool plain = end - begin == 1 && (ACode[begin].Kind == TTokenKind::Identifier ||
                                                        ACode[begin].Kind == TTokenKind::Number);
                callsQualify = plainValue(begin, end) && (plain || reads <= 1) &&
                               !(ConvertsIntegersSilently(parameterTypes[k]) &&
                                 !(IsFloatType(parameterTypes[k]) &&
                                   IsFloatExpression(ACode, match, begin, end, AScopes, types)));
            }
        }
        if (!callsQualify)
            continue;
        // Replace the calls from the last, so that earlier places stay where they are.
        std::sort(calls.begin(), calls.end());
        // All replacements are built before the first edit, because the body, the arguments and
        // the bracket table are found by their old indices. Entry k belongs to calls[k].
        std::vector<std::vector<TToken>> replacements;
        for (size_t call : calls) {
            const auto arguments = ListItems(ACode, match, call + 1);
            std::vector<TToken> body;
            for (size_t i = bodyBegin; i < bodyEnd; ++i) {
                const auto parameter = std::find(parameterSymbols.begin(), parameterSymbols.end(), ACode[i].Symbol);
                if (parameter == parameterSymbols.end() || ACode[i].Kind != TTokenKind::Identifier) {
                    body.push_back(ACode[i]);
                    body.back().BreakAfter = false;
                    continue;
                }
                const auto [begin, end] = arguments[static_cast<size_t>(parameter - parameterSymbols.begin())];
                const auto argument = Operand(ACode, match, begin, end);
                body.insert(body.end(), argument.begin(), argument.end());
            }
            // The result must hold together as the call did: the body "x+1." in "2.*f(a)" has to
            // become "2.*(a+1.)".
            Bracket(body);
            replacements.push_back(std::move(body));
        }
        for (size_t i = name - 1; i <= close; ++i)
            ACode[i].Removed = true;
        for (size_t k = calls.size(); k > 0; --k) {
            const size_t call = calls[k - 1];
            // The argument list is marked while its indices still hold; the insertion at the call
            // then shifts only what lies behind it, where the later calls are already done.
            for (size_t i = call + 1; i <= match[call + 1]; ++i)
                ACode[i].Removed = true;
            ReplaceToken(ACode, ADirectives, call, replacements[k - 1]);
        }
        return true;
    }
    return false;
}
