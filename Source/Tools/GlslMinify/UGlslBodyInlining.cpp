/*
 * Moves the body of a function that is called exactly once into its caller, in front of the
 * calling statement, and puts the returned value where the call stood. InlineCalledOnceFunction
 * builds a TBodyInliner, which collects the definitions and the globals that moved code may
 * change, and tries one definition after another. Inline checks everything first and gives up,
 * with the tokens untouched, when a move could change the result. A success shifts the tokens, so
 * the collected indexes no longer fit and the search stops after one function.
 */
#include "UGlslBodyInlining.h"

#include "UGlslExpressions.h"
#include "UGlslInlining.h"
#include "UGlslReservedNames.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

// A function definition: its name, and the braces of its body.
struct TDefinition {
    // Indexes into the token list. Name + 1 is the "(" of the parameter list, and Open and Close
    // are the braces themselves.
    size_t Name = 0;
    size_t Open = 0;
    size_t Close = 0;
};

// A parameter "[const|in] TYPE NAME": the type's and the name's tokens.
struct TParameter {
    size_t Type = 0;
    size_t Name = 0;
};

TToken NewToken(TTokenKind AKind, const std::string& AText, int ALine)
{
    TToken token;
    token.Kind = AKind;
    token.Text = AText;
    token.Line = ALine;
    return token;
}

// Keeps references to the caller's tokens and tables worked out once from them. After Inline
// returns true these tables are stale and the object must not be used again; after false it can go
// on with another definition.
class TBodyInliner {
public:
    TBodyInliner(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives, const TScopes& AScopes,
                 const std::function<bool(const std::string&)>& AIsEntryPoint, bool AMayRename)
        : FCode(ACode), FDirectives(ADirectives), FScopes(AScopes), FMatch(MatchBrackets(ACode)),
          FTypes(DeclaredTypes(ACode, AScopes)), FInDirectives(NamesInDirectives(ADirectives)), FMayRename(AMayRename)
    {
        // A "{" has to follow the parameter list: the prototype "float f(float x);" has a ";"
        // there and is passed over.
        for (size_t i = 0; i + 1 < FCode.size(); ++i) {
            if (FCode[i].Declares != TDeclares::Function || !IsPunctuator(FCode[i + 1], "(") ||
                FMatch[i + 1] == NO_TOKEN)
                continue;
            const size_t open = FMatch[i + 1] + 1;
            if (open < FCode.size() && IsPunctuator(FCode[open], "{") && FMatch[open] != NO_TOKEN)
                FDefinitions.push_back({i, open, FMatch[open]});
        }
        // Comes after the loop, since it walks the definitions just found.
        FindWrittenGlobals(AIsEntryPoint);
    }

    bool Inline(const TDefinition& AFunction);
    const std::vector<TDefinition>& Definitions() const { return FDefinitions; }

private:
    bool IsUserCall(size_t AIndex) const { return IsUserFunctionCall(FCode, FScopes, AIndex); }
    bool IsImpureCall(size_t AIndex) const { return IsImpureBuiltInCall(FCode, FScopes, AIndex); }
    bool IsWritten(size_t AIndex) const { return IsWrittenAt(FCode, FMatch, AIndex); }
    // A negative symbol has no entry in Symbols, so it is tested before the lookup. Global type
    // names are not variables.
    bool IsGlobalVariable(int ASymbol) const
    {
        return ASymbol >= 0 && FScopes.Symbols[ASymbol].Global && !FScopes.Symbols[ASymbol].Type;
    }
    // Globals that some function other than the entry points assigns, or hands to a call
    // that may write its arguments: what moved code may change.
    void FindWrittenGlobals(const std::function<bool(const std::string&)>& AIsEntryPoint)
    {
        // Collected for all definitions first, because the loop below meets calls to any of them.
        // One out or inout parameter marks the whole function: the other arguments of its calls
        // then count as written too.
        std::set<int> writesArguments;
        for (const auto& definition : FDefinitions)
            for (size_t k = definition.Name + 2; k < FMatch[definition.Name + 1]; ++k)
                if (IsName(FCode[k], "out") || IsName(FCode[k], "inout"))
                    writesArguments.insert(FCode[definition.Name].Symbol);
        // Entry points are skipped because they are not moved themselves. A global listed here
        // without need costs at most a missed inlining or an extra local.
        for (const auto& definition : FDefinitions)
            for (size_t i = definition.Open; i < definition.Close && !AIsEntryPoint(FCode[definition.Name].Text); ++i) {
                const TToken& token = FCode[i];
                if (IsGlobalVariable(token.Symbol) && !IsUserCall(i) && IsWritten(i))
                    FWrittenGlobals.insert(token.Symbol);
                const bool writingCall = token.Kind == TTokenKind::Identifier && i + 1 < FCode.size() &&
                                         IsPunctuator(FCode[i + 1], "(") && FMatch[i + 1] != NO_TOKEN &&
                                         (IsBuiltInWithOutParameters(token.Text) || IsImpureCall(i) ||
                                          writesArguments.contains(token.Symbol));
                if (writingCall)
                    for (size_t k = i + 2; k < FMatch[i + 1]; ++k)
                        if (IsGlobalVariable(FCode[k].Symbol))
                            FWrittenGlobals.insert(FCode[k].Symbol);
            }
    }
    // Gives null for a call outside all bodies, as in a global's initializer. GLSL functions do
    // not nest, so at most one definition fits.
    const TDefinition* Enclosing(size_t AIndex) const
    {
        for (const auto& definition : FDefinitions)
            if (definition.Open < AIndex && AIndex < definition.Close)
                return &definition;
        return nullptr;
    }
    // The statement of a block that holds the call at ACall: [ABegin, AEnd] up to its ';'.
    bool EnclosingStatement(size_t ACall, size_t& ABegin, size_t& AEnd) const;
    std::string FreshName(const std::string& AName, const std::set<std::string>& ATaken) const;

    std::vector<TToken>& FCode;
    std::vector<TDirective>& FDirectives;
    const TScopes& FScopes;
    std::vector<size_t> FMatch;
    std::vector<std::string> FTypes;
    // Names used in preprocessor directives. Their text lies outside the token list, so renaming
    // or moving such a name here would leave the directive behind.
    std::set<std::string> FInDirectives;
    // When false, a name clash makes Inline give up instead of choosing a new name.
    bool FMayRename;
    std::vector<TDefinition> FDefinitions;
    std::set<int> FWrittenGlobals;
};

// Walks back to the token after the previous ";" or block brace, then forward to the closing ";".
// For "{ a = g(b) * f(c); }" with the call at f, it goes back over "*", jumps from ")" to its "(",
// and stops at a. ABegin and AEnd are set only on success.
bool TBodyInliner::EnclosingStatement(size_t ACall, size_t& ABegin, size_t& AEnd) const
{
    size_t begin = ACall;
    while (begin > 0) {
        const size_t k = begin - 1;
        const TToken& before = FCode[k];
        if (IsPunctuator(before, ";") || (IsPunctuator(before, "{") && before.OpensBlock) ||
            (IsPunctuator(before, "}") && FMatch[k] != NO_TOKEN && FCode[FMatch[k]].OpensBlock))
            break;
        if (IsPunctuator(before, ")") || IsPunctuator(before, "]")) {
            if (FMatch[k] == NO_TOKEN)
                return false;
            begin = FMatch[k];
            continue;
        }
        // In an initializer list, or after a label. (A call in a condition or a loop header
        // leads back to its keyword.)
        if (IsPunctuator(before, "{") || IsPunctuator(before, "}") || IsPunctuator(before, ":"))
            return false;
        begin = k;
    }
    // "if (a) b = f(c);" leads back to the if. Code put in front of it would run whatever a is, so
    // such statements are refused.
    const TToken& first = FCode[begin];
    if (IsName(first, "if") || IsName(first, "for") || IsName(first, "while") || IsName(first, "do") ||
        IsName(first, "switch") || IsName(first, "else") || IsName(first, "case") || IsName(first, "default"))
        return false;
    size_t end = ACall;
    while (end < FCode.size() && !IsPunctuator(FCode[end], ";")) {
        if (IsPunctuator(FCode[end], "{") || IsPunctuator(FCode[end], "}"))
            return false;
        // Jumps over bracket groups, the call's own arguments among them.
        if (FMatch[end] != NO_TOKEN && (IsPunctuator(FCode[end], "(") || IsPunctuator(FCode[end], "[")))
            end = FMatch[end];
        ++end;
    }
    if (end >= FCode.size())
        return false;
    ABegin = begin;
    AEnd = end;
    return true;
}

// Tries x_1, x_2 and so on for x; "x_" gives x_1 as well. A name is refused if it occurs anywhere
// in the code, not just in the caller, so it can neither hide another variable nor be hidden by
// one.
std::string TBodyInliner::FreshName(const std::string& AName, const std::set<std::string>& ATaken) const
{
    std::set<std::string> everywhere = FInDirectives;
    for (const auto& token : FCode)
        if (token.Kind == TTokenKind::Identifier)
            everywhere.insert(token.Text);
    // (no "__": GLSL keeps such names for itself)
    const std::string stem = AName.ends_with("_") ? AName : AName + "_";
    for (size_t k = 1;; ++k) {
        const std::string name = stem + std::to_string(k);
        if (!everywhere.contains(name) && !ATaken.contains(name))
            return name;
    }
}

// Turns "float f(float x){float y=x*x;return y+1.;}" and "a=f(b);" into "float y=b*b;a=(y+1.);",
// given a float b and a caller without a y of its own. Returns false before the first edit or true
// after the last.
bool TBodyInliner::Inline(const TDefinition& AFunction)
{
    const size_t name = AFunction.Name;
    const int symbol = FCode[name].Symbol;
    // The function must give a value, and its return type must be one token: in "highp float f("
    // the token before float is neither "}" nor ";". A name in a directive may hide further calls,
    // and a directive inside the definition would lose its place.
    if (symbol < 0 || name < 1 || FInDirectives.contains(FCode[name].Text) || IsName(FCode[name - 1], "void") ||
        !(name < 2 || IsPunctuator(FCode[name - 2], "}") || IsPunctuator(FCode[name - 2], ";")) ||
        DirectiveWithin(FDirectives, name - 1, AFunction.Close + 1))
        return false;
    size_t definitions = 0;
    // A second call would need a second copy of the body; without a call there is nowhere to move
    // it.
    const std::vector<size_t> calls = FunctionCalls(FCode, symbol, definitions);
    if (definitions != 1 || calls.size() != 1)
        return false;
    const size_t call = calls.front();

    // The body ends in its only return.
    size_t ret = NO_TOKEN;
    for (size_t i = AFunction.Open + 1; i < AFunction.Close; ++i)
        if (IsName(FCode[i], "return")) {
            if (ret != NO_TOKEN)
                return false;
            ret = i;
        }
    // In "if (a) return b;" the token before return is ")", so a conditional return is refused.
    // The last test refuses a plain "return;".
    if (ret == NO_TOKEN || StatementEnd(FCode, FMatch, ret) != AFunction.Close ||
        !(IsPunctuator(FCode[ret - 1], ";") || IsPunctuator(FCode[ret - 1], "{") || IsPunctuator(FCode[ret - 1], "}")) ||
        ret + 2 >= AFunction.Close)
        return false;
    const size_t valueBegin = ret + 1;
    const size_t valueEnd = AFunction.Close - 1;
    const std::string& returnType = FCode[name - 1].Text;
    // A return converts an int to the declared type, brackets do not. With "float f(){return 7;}",
    // "f()/2" is 3.5, but "(7)/2" would be 3.
    if (ConvertsIntegersSilently(returnType) &&
        !(IsFloatType(returnType) && IsFloatExpression(FCode, FMatch, valueBegin, valueEnd, FScopes, FTypes)))
        return false;

    // Parameters: [const|in] TYPE NAME.
    std::vector<TParameter> parameters;
    for (const auto& [begin, end] : ListItems(FCode, FMatch, name + 1)) {
        if (end - begin == 1 && IsName(FCode[begin], "void"))
            continue;
        size_t k = begin;
        if (IsName(FCode[k], "const") || IsName(FCode[k], "in"))
            ++k;
        // After an optional const or in, exactly two tokens may remain. "out float x" and "float
        // x[2]" have more and are refused, since a plain local could not stand in for them.
        if (end != k + 2 || FCode[k + 1].Declares != TDeclares::Variable || FCode[k + 1].Symbol < 0)
            return false;
        parameters.push_back({k, k + 1});
    }

    // The body's own names, and what it does besides.
    std::set<int> own;
    // Starts behind the "(", so the parameters belong to the body's own names too.
    for (size_t i = name + 2; i < AFunction.Close; ++i)
        if (FCode[i].Declares == TDeclares::Variable && FCode[i].Symbol >= 0)
            own.insert(FCode[i].Symbol);
    const TDefinition* caller = Enclosing(call);
    // The caller has to follow the definition. That rules out recursion, and code moved downwards
    // still finds the globals and functions declared before it.
    if (!caller || caller->Open < AFunction.Close)
        return false;
    std::set<std::string> callerNames; // every name the caller mentions
    std::set<std::string> callerLocals;
    // Starts at the caller's name and not at its "{", so that its parameters are included.
    for (size_t i = caller->Name; i < caller->Close; ++i)
        if (FCode[i].Kind == TTokenKind::Identifier) {
            callerNames.insert(FCode[i].Text);
            if (FCode[i].Declares == TDeclares::Variable)
                callerLocals.insert(FCode[i].Text);
        }
    bool bodyMayWrite = false; // globals, directly or through calls
    for (size_t i = AFunction.Open + 1; i < valueEnd; ++i) {
        const TToken& token = FCode[i];
        if (token.Kind != TTokenKind::Identifier)
            continue;
        if (FInDirectives.contains(token.Text) || IsImpureCall(i))
            return false;
        const bool mine = token.Symbol >= 0 && own.contains(token.Symbol);
        // If the body reads a global t and the caller has a local t, the moved code would suddenly
        // mean the local one.
        if (!mine && token.MayRename && callerLocals.contains(token.Text))
            return false;
        // A call to another function of the shader counts as writing, without a look into that
        // function.
        bodyMayWrite = bodyMayWrite || IsUserCall(i) || (IsGlobalVariable(token.Symbol) && IsWritten(i));
    }

    // The statement around the call: nothing of its own that has side effects, runs
    // conditionally, or reads what the moved code may change.
    size_t begin = 0;
    size_t end = 0;
    if (!EnclosingStatement(call, begin, end) || DirectiveWithin(FDirectives, begin, end))
        return false;
    const size_t callClose = FMatch[call + 1];
    if (callClose == NO_TOKEN)
        return false;
    bool readsWritten = false;
    size_t assignments = 0;
    size_t target = begin; // what a leading "NAME=" assigns is not read
    // In "g = f(x)" the old g is not read. In "g += f(x)" and "g = g + f(x)" it is, and the check
    // below sees it.
    if (FCode[begin].Kind == TTokenKind::Identifier && begin + 1 < call && IsPunctuator(FCode[begin + 1], "="))
        target = begin + 1;
    for (size_t i = begin; i < end; ++i) {
        const TToken& token = FCode[i];
        // In "a = b ? f(c) : d" the body would run even when b is false. The call's arguments are
        // tested for this as well.
        if (IsPunctuator(token, "?") || IsPunctuator(token, "&&") || IsPunctuator(token, "||") ||
            IsPunctuator(token, "^^"))
            return false;
        if (i >= call && i <= callClose)
            continue;
        if (IsPunctuator(token, "++") || IsPunctuator(token, "--") || IsUserCall(i) || IsImpureCall(i))
            return false;
        // Allows one assignment, in front of the call. "float a = b, c = f(d);" has two, and the
        // moved body would run before a gets its value.
        if (IsAssignmentOperator(token) && (++assignments > 1 || i > call))
            return false;
        readsWritten = readsWritten || (i >= target && token.Symbol >= 0 && FWrittenGlobals.contains(token.Symbol));
    }
    const auto arguments = ListItems(FCode, FMatch, call + 1);
    if (arguments.size() != parameters.size())
        return false;
    bool argumentsCall = false;
    for (size_t i = call + 2; i < callClose; ++i) {
        if (IsAssignmentOperator(FCode[i]) || IsPunctuator(FCode[i], "++") || IsPunctuator(FCode[i], "--") ||
            IsImpureCall(i))
            return false;
        // A function called in an argument may change globals just as the body may.
        argumentsCall = argumentsCall || IsUserCall(i);
    }
    // If the body writes g, "a = g + f(x)" reads g before the call, but would read it after the
    // moved body.
    if ((bodyMayWrite || argumentsCall) && readsWritten)
        return false;
    // A body that branches or loops would come between what the statement computes before
    // the call and the rest: the statement may compute nothing before it (the compiled
    // program then keeps its order).
    bool branches = false;
    for (size_t i = AFunction.Open + 1; i < AFunction.Close; ++i)
        branches = branches || IsName(FCode[i], "if") || IsName(FCode[i], "for") || IsName(FCode[i], "while") ||
                   IsName(FCode[i], "do") || IsName(FCode[i], "switch") || IsPunctuator(FCode[i], "?") ||
                   IsPunctuator(FCode[i], "&&") || IsPunctuator(FCode[i], "||") || IsPunctuator(FCode[i], "^^");
    size_t computed = begin; // where the statement starts to compute
    // Bracket groups closed before the call are jumped over; one that holds the call is entered.
    for (size_t i = begin; i < call; ++i)
        if (IsAssignmentOperator(FCode[i]))
            computed = i + 1;
        else if (FMatch[i] != NO_TOKEN && (IsPunctuator(FCode[i], "(") || IsPunctuator(FCode[i], "[")))
            i = FMatch[i] > call ? i : FMatch[i];
    if (IsName(FCode[begin], "return"))
        computed = begin + 1;
    // "a = sin(f(x))" passes: sin and its "(" merely wait for the call. "a = b * f(x)" is refused
    // for a branching body because b comes first.
    for (size_t i = computed; i < call && branches; ++i) {
        const bool encloses = FMatch[i] != NO_TOKEN && FMatch[i] > call;
        const bool callee = FCode[i].Kind == TTokenKind::Identifier && i + 1 < call && IsPunctuator(FCode[i + 1], "(") &&
                            FMatch[i + 1] > call;
        if (!encloses && !callee)
            return false;
    }

    // Each parameter: the argument in its place, or a local that it initializes.
    std::map<int, std::vector<TToken>> direct;
    std::vector<size_t> declared; // indexes into parameters
    for (size_t k = 0; k < parameters.size(); ++k) {
        const int parameter = FCode[parameters[k].Name].Symbol;
        const auto [argumentBegin, argumentEnd] = arguments[k];
        bool changed = false;
        // With "x *= 2." in the body, putting the argument in place of x would change the caller's
        // variable, or assign to a number.
        for (size_t i = AFunction.Open + 1; i < valueEnd; ++i)
            changed = changed || (FCode[i].Symbol == parameter && IsWritten(i));
        const TToken& argument = FCode[argumentBegin];
        // A longer argument would be computed again at each use, so it goes into a local; "-1." is
        // two tokens and does too. So does a global that the body may change, because the
        // parameter must keep the value from the time of the call.
        const bool plain = argumentEnd - argumentBegin == 1 &&
                           (argument.Kind == TTokenKind::Number ||
                            (argument.Kind == TTokenKind::Identifier && !IsGlslReservedName(argument.Text) &&
                             !(bodyMayWrite && FWrittenGlobals.contains(argument.Symbol))));
        const std::string& type = FCode[parameters[k].Type].Text;
        // For a float x given 2, "x/4" is 0.5, but "2/4" would be 0. Such an argument goes into a
        // declaration, which converts it.
        const bool sameType = !ConvertsIntegersSilently(type) ||
                              (IsFloatType(type) &&
                               IsFloatExpression(FCode, FMatch, argumentBegin, argumentEnd, FScopes, FTypes));
        if (plain && !changed && sameType) {
            direct[parameter] = {argument};
            direct[parameter].front().BreakAfter = false;
        } else {
            declared.push_back(k);
        }
    }

    // Names for what moves into the caller: their own unless the caller has them.
    std::map<int, std::string> names;
    std::set<std::string> taken = callerNames;
    taken.insert(FInDirectives.begin(), FInDirectives.end());
    // The set of taken names grows with each choice. Two loops in the body that each declare i get
    // i and i_1, or make Inline give up when it may not rename.
    for (size_t i = name + 2; i < AFunction.Close; ++i) {
        const TToken& token = FCode[i];
        if (token.Declares != TDeclares::Variable || token.Symbol < 0 || direct.contains(token.Symbol) ||
            names.contains(token.Symbol))
            continue;
        std::string newName = token.Text;
        if (taken.contains(newName)) {
            if (!FMayRename)
                return false;
            newName = FreshName(token.Text, taken);
        }
        taken.insert(newName);
        names[token.Symbol] = newName;
    }

    // The moved code: parameter declarations, the body's statements, the value in brackets.
    auto copy = [&](size_t AFrom, size_t ATo, std::vector<TToken>& AInto) {
        for (size_t i = AFrom; i < ATo; ++i) {
            const TToken& token = FCode[i];
            const auto replaced = direct.find(token.Symbol);
            if (token.Kind == TTokenKind::Identifier && replaced != direct.end()) {
                // The inserted argument is the caller's own name or a number, so it is not
                // renamed.
                AInto.insert(AInto.end(), replaced->second.begin(), replaced->second.end());
                continue;
            }
            AInto.push_back(token);
            const auto renamed = names.find(token.Symbol);
            if (token.Kind == TTokenKind::Identifier && renamed != names.end())
                AInto.back().Text = renamed->second;
        }
    };
    const int line = FCode[call].Line;
    std::vector<TToken> moved;
    // The declarations keep the order of the arguments, and so the order of calls inside them.
    // They take the type and the name alone, since "in" is not allowed on a local.
    for (size_t k : declared) {
        const auto [argumentBegin, argumentEnd] = arguments[k];
        moved.push_back(FCode[parameters[k].Type]);
        TToken declarator = FCode[parameters[k].Name];
        // The caller's names were taken before this one was chosen, so f(x*2.) with a parameter x
        // gives "float x_1=x*2.;" and not a variable initialized from itself.
        declarator.Text = names[declarator.Symbol];
        moved.push_back(declarator);
        moved.push_back(NewToken(TTokenKind::Punctuator, "=", line));
        // An int argument converts in the declaration as it did in the call.
        for (size_t i = argumentBegin; i < argumentEnd; ++i) {
            moved.push_back(FCode[i]);
            moved.back().BreakAfter = false;
        }
        moved.push_back(NewToken(TTokenKind::Punctuator, ";", line));
        moved.back().BreakAfter = true;
    }
    copy(AFunction.Open + 1, ret, moved);
    // The brackets keep the value together: "a*f(b)" with the value "y+1." has to become
    // "a*(y+1.)".
    std::vector<TToken> value{NewToken(TTokenKind::Punctuator, "(", line)};
    copy(valueBegin, valueEnd, value);
    value.push_back(NewToken(TTokenKind::Punctuator, ")", line));
    for (auto& token : value)
        token.BreakAfter = false;

    // From the back, so that the earlier places stay where they are.
    for (size_t i = call + 1; i <= callClose; ++i)
        FCode[i].Removed = true;
    // The callee's name gives way to the value; its argument list has just been marked as removed.
    ReplaceToken(FCode, FDirectives, call, value);
    // ReplaceToken puts tokens in place of one, so the statement's first token is added again at
    // the end. It is read after the call was replaced: when the statement starts with the call,
    // this is now the "(" of the value.
    moved.push_back(FCode[begin]);
    ReplaceToken(FCode, FDirectives, begin, moved);
    // Starts at the return type. The definition lies before the caller, so these indexes still
    // hold after both replacements.
    for (size_t i = name - 1; i <= AFunction.Close; ++i)
        FCode[i].Removed = true;
    return true;
}

} // namespace

// Returns true after moving one function and false when none can be moved. To move more, call
// again with scopes worked out from the changed code.
bool InlineCalledOnceFunction(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives,
                              const TScopes& AScopes, const std::function<bool(const std::string&)>& AIsEntryPoint,
                              bool AMayRename)
{
    TBodyInliner inliner(ACode, ADirectives, AScopes, AIsEntryPoint, AMayRename);
    // Has to return straight after a success, since the remaining definitions hold indexes from
    // before the edit.
    for (const auto& definition : inliner.Definitions())
        if (!AIsEntryPoint(ACode[definition.Name].Text) && inliner.Inline(definition))
            return true;
    return false;
}
