#include "UGlslInlining.h"

#include "UGlslExpressions.h"
#include "UGlslReservedNames.h"

#include <algorithm>

namespace {

// Built-ins that write through a parameter.
bool HasOutParameters(const std::string& AName)
{
    return AName == "modf" || AName == "frexp" || AName == "uaddCarry" || AName == "usubBorrow" ||
           AName == "umulExtended" || AName == "imulExtended";
}

// "[const] TYPE NAME = ... ;" as a statement of a block: its first token and its ';'.
bool LoneDeclaration(const std::vector<TToken>& ACode, const std::vector<size_t>& AMatch, size_t AName,
                     size_t& ABegin, size_t& AEnd)
{
    if (AName < 2 || AName + 1 >= ACode.size() || !IsPunctuator(ACode[AName + 1], "="))
        return false;
    size_t begin = AName - 1;
    if (begin > 0 && IsName(ACode[begin - 1], "const"))
        --begin;
    if (begin == 0 || !(IsPunctuator(ACode[begin - 1], ";") || IsPunctuator(ACode[begin - 1], "{") ||
                        IsPunctuator(ACode[begin - 1], "}")))
        return false;
    size_t end = AName + 2;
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

// The tokens of ACode[ABegin, AEnd), in brackets unless they are a primary.
std::vector<TToken> Operand(const std::vector<TToken>& ACode, const std::vector<size_t>& AMatch, size_t ABegin,
                            size_t AEnd)
{
    std::vector<TToken> tokens(ACode.begin() + static_cast<long>(ABegin), ACode.begin() + static_cast<long>(AEnd));
    for (auto& token : tokens)
        token.BreakAfter = false;
    if (ExpressionLevel(ACode, AMatch, ABegin, AEnd) < LEVEL_PRIMARY) {
        TToken open;
        open.Text = "(";
        TToken close;
        close.Text = ")";
        tokens.insert(tokens.begin(), open);
        tokens.push_back(close);
    }
    return tokens;
}

// A declared type into which an int converts silently, so that the initializer must be
// known to be float-typed before it may stand elsewhere.
bool Converts(const std::string& AType)
{
    return IsFloatType(AType) || AType.starts_with("uvec") || AType == "uint" || AType.starts_with("d");
}

struct TCandidate {
    size_t Begin = 0;       // the declaration statement
    size_t Declarator = 0;  // its name
    size_t End = 0;         // its ';'
    size_t Use = 0;         // the one place that reads it
};

class TLocalInliner {
public:
    TLocalInliner(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives, const TScopes& AScopes)
        : FCode(ACode), FDirectives(ADirectives), FScopes(AScopes), FMatch(MatchBrackets(ACode)),
          FTypes(DeclaredTypes(ACode, AScopes))
    {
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

    bool Find(TCandidate& ACandidate) const;

private:
    bool IsUserFunctionCall(size_t AIndex) const
    {
        const TToken& token = FCode[AIndex];
        return token.Kind == TTokenKind::Identifier && token.Symbol >= 0 && AIndex + 1 < FCode.size() &&
               IsPunctuator(FCode[AIndex + 1], "(") && !FScopes.Symbols[token.Symbol].Type;
    }
    bool IsVariable(size_t AIndex) const
    {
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
        for (size_t i = ABegin; i < AEnd; ++i) {
            const TToken& token = FCode[i];
            if (IsAssignmentOperator(token) || IsPunctuator(token, "++") || IsPunctuator(token, "--"))
                return false;
            if (token.Kind == TTokenKind::Identifier && i + 1 < AEnd && IsPunctuator(FCode[i + 1], "(")) {
                if (IsUserFunctionCall(i))
                    ACallsFunctions = true;
                else if (!IsGlslBuiltInType(token.Text) && !IsPureBuiltInFunction(token.Text) &&
                         !(token.Symbol >= 0 && FScopes.Symbols[token.Symbol].Type))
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

bool TLocalInliner::Qualifies(const TCandidate& ACandidate) const
{
    const size_t next = ACandidate.End + 1;
    const size_t use = ACandidate.Use;
    if (next >= FCode.size() || IsPunctuator(FCode[next], "}") || use <= next)
        return false;
    const size_t nextEnd = StatementEnd(FCode, FMatch, next);
    if (use >= nextEnd)
        return false;
    // Run once: a plain statement, or the condition of an if.
    const TToken& first = FCode[next];
    if (IsName(first, "for") || IsName(first, "while") || IsName(first, "do") || IsName(first, "switch") ||
        IsName(first, "else") || IsName(first, "case") || IsName(first, "default") || IsPunctuator(first, "{"))
        return false;
    if (IsName(first, "if") && (next + 1 >= FCode.size() || FMatch[next + 1] == NO_TOKEN || use > FMatch[next + 1]))
        return false;
    if (std::any_of(FDirectives.begin(), FDirectives.end(), [&](const TDirective& A) {
            return A.CodeIndex > ACandidate.Begin && A.CodeIndex <= nextEnd;
        }))
        return false;

    // What moves: no side effects of its own, and no int that the declaration made a float.
    const size_t initBegin = ACandidate.Declarator + 2;
    bool callsFunctions = false;
    if (!Pure(initBegin, ACandidate.End, callsFunctions))
        return false;
    const std::string& type = FCode[ACandidate.Declarator - 1].Text;
    if (Converts(type) && !(IsFloatType(type) && IsFloatExpression(FCode, FMatch, initBegin, ACandidate.End, FScopes, FTypes)))
        return false;

    // What runs before the use: "NAME=" or "TYPE NAME=" to start with, then nothing that
    // writes, and no call of a function of the shader that is over before the use.
    size_t from = next;
    if (IsVariable(next) && next + 1 < use && IsPunctuator(FCode[next + 1], "="))
        from = next + 2;
    else if (FCode[next].Kind == TTokenKind::Identifier && next + 2 < use &&
             FCode[next + 1].Declares == TDeclares::Variable && IsPunctuator(FCode[next + 2], "="))
        from = next + 3;
    for (size_t i = from; i < use; ++i) {
        const TToken& token = FCode[i];
        if (IsAssignmentOperator(token) || IsPunctuator(token, "++") || IsPunctuator(token, "--"))
            return false;
        if (token.Kind == TTokenKind::Identifier && i + 1 < FCode.size() && IsPunctuator(FCode[i + 1], "(")) {
            const bool encloses = FMatch[i + 1] != NO_TOKEN && FMatch[i + 1] > use;
            if (IsUserFunctionCall(i) && !encloses)
                return false;
            if (!IsUserFunctionCall(i) && !IsGlslBuiltInType(token.Text) && !IsPureBuiltInFunction(token.Text) &&
                !(token.Symbol >= 0 && FScopes.Symbols[token.Symbol].Type))
                return false;
            if (HasOutParameters(token.Text) && encloses)
                return false;
            if (encloses && token.Symbol >= 0 &&
                std::find(FWritesArguments.begin(), FWritesArguments.end(), token.Symbol) != FWritesArguments.end())
                return false;
        }
        // A function of the shader may change what is read here.
        if (callsFunctions && IsVariable(i))
            return false;
    }
    if (callsFunctions)
        for (size_t i = next; i < nextEnd; ++i)
            if (IsPunctuator(FCode[i], "&&") || IsPunctuator(FCode[i], "||") || IsPunctuator(FCode[i], "^^") ||
                IsPunctuator(FCode[i], "?"))
                return false;
    // The use only reads.
    size_t after = use + 1;
    while (after < FCode.size() && (IsPunctuator(FCode[after], ".") || IsPunctuator(FCode[after], "["))) {
        if (IsPunctuator(FCode[after], "["))
            after = FMatch[after] == NO_TOKEN ? FCode.size() : FMatch[after] + 1;
        else
            after += 2;
    }
    if (after < FCode.size() && (IsAssignmentOperator(FCode[after]) || IsPunctuator(FCode[after], "++") ||
                                 IsPunctuator(FCode[after], "--")))
        return false;
    if (IsPunctuator(FCode[use - 1], "++") || IsPunctuator(FCode[use - 1], "--"))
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

bool InlineSingleUseLocal(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives, const TScopes& AScopes)
{
    TCandidate candidate;
    if (!TLocalInliner(ACode, ADirectives, AScopes).Find(candidate))
        return false;
    const auto match = MatchBrackets(ACode);
    const std::vector<TToken> moved = Operand(ACode, match, candidate.Declarator + 2, candidate.End);
    ReplaceToken(ACode, ADirectives, candidate.Use, moved);
    for (size_t i = candidate.Begin; i <= candidate.End; ++i)
        ACode[i].Removed = true;
    return true;
}

bool MergeReassignment(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives, const TScopes& AScopes)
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
        for (size_t i = next + 2; i < last; ++i)
            readsItself = readsItself || ACode[i].Symbol == declarator.Symbol;
        if (readsItself)
            continue;
        if (std::any_of(ADirectives.begin(), ADirectives.end(),
                        [&](const TDirective& A) { return A.CodeIndex > begin && A.CodeIndex <= last; }))
            continue;
        if (types.empty())
            types = DeclaredTypes(ACode, AScopes);
        if (Converts(ACode[name - 1].Text) &&
            !(IsFloatType(ACode[name - 1].Text) && IsFloatExpression(ACode, match, name + 2, end, AScopes, types)))
            continue;
        std::vector<TToken> merged = Operand(ACode, match, name + 2, end);
        TToken operation = ACode[next + 1];
        operation.Text.pop_back();
        merged.push_back(operation);
        const auto value = Operand(ACode, match, next + 2, last);
        merged.insert(merged.end(), value.begin(), value.end());
        for (size_t i = name + 3; i < end; ++i)
            ACode[i].Removed = true;
        for (size_t i = next; i <= last; ++i)
            ACode[i].Removed = true;
        ReplaceToken(ACode, ADirectives, name + 2, merged);
        return true;
    }
    return false;
}
