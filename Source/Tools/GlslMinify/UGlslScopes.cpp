/*
 * Reads the tokens once, left to right, and links each renameable name to the symbol visible at
 * that point. A stack of name tables follows the brackets, with the global table at the bottom and
 * the innermost scope on top. A new variable first waits in a pending list and enters the top
 * table when its declarator ends, so the order of releasing names and opening or closing scopes
 * matters. The walk also counts uses, and while it is inside a function it notes which global
 * symbols that function names. Whether a macro-mentioned name is foreign is settled only after the
 * last token.
 */
#include "UGlslScopes.h"

#include <unordered_map>

namespace {

// Works for a single pass: Run moves the result out, so a second call would not start from a fresh
// state. It keeps references to the caller's tokens and sets, which must outlive it.
class TScopeResolver {
public:
    TScopeResolver(std::vector<TToken>& ACode, const std::set<std::string>& AMacroNames,
                   const std::map<std::string, std::set<std::string>>& AMacroExpansions)
        : FCode(ACode), FMacroNames(AMacroNames), FMacroExpansions(AMacroExpansions), FMatch(MatchBrackets(ACode))
    {
        // The global scope sits at the bottom of both stacks and has no entry in ScopeRanges,
        // hence the -1.
        FScopes.emplace_back();
        FScopeIds.push_back(-1);
    }

    TScopes Run();

private:
    int NewSymbol(const TToken& AToken, bool AGlobal);
    int Lookup(const std::string& AName) const;
    void OpenScope(size_t ABegin, size_t AEnd);
    void CloseScope();
    void MakeVisible(size_t ADepth, bool AAll);
    void Use(int ASymbol);

    std::vector<TToken>& FCode;
    const std::set<std::string>& FMacroNames;
    const std::map<std::string, std::set<std::string>>& FMacroExpansions;
    std::set<std::string> FForeign; // macro-mentioned names used where no declaration is visible
    // Partner index of each bracket, or NO_TOKEN. It is built once, so tokens must not be added or
    // removed during the walk.
    std::vector<size_t> FMatch;
    TScopes FResult;
    std::vector<std::unordered_map<std::string, int>> FScopes;
    std::vector<int> FScopeIds; // beside FScopes: the index into TScopes::ScopeRanges
    struct TPending {
        std::string Name;
        int Symbol;
        // The value of Run's bracket depth at the declaration; it tells which ',' or ';' ends the
        // declarator.
        size_t Depth;
    };
    // Declared variables become visible after their declarator (GLSL: "float x = x;"
    // reads the outer x), that is at the next ',' or ';' or the ')' ending a parameter.
    std::vector<TPending> FPending;
    // Index into FunctionGlobals of the function being read, or -1 outside functions.
    int FFunction = -1;
    size_t FPosition = 0;
    size_t FIndex = 0; // the token being read
};

void TScopeResolver::OpenScope(size_t ABegin, size_t AEnd)
{
    FScopes.emplace_back();
    FScopeIds.push_back(static_cast<int>(FResult.ScopeRanges.size()));
    FResult.ScopeRanges.emplace_back(ABegin, AEnd);
}

// Both stacks shrink together; the entry in ScopeRanges stays, because symbols refer to it by
// index.
void TScopeResolver::CloseScope()
{
    FScopes.pop_back();
    FScopeIds.pop_back();
}

// Uses stays 0 here, since the caller counts the declaration itself through Use. FPosition has
// already been advanced for this token, so FirstUse starts at 1.
int TScopeResolver::NewSymbol(const TToken& AToken, bool AGlobal)
{
    TSymbol symbol;
    symbol.Name = AToken.Text;
    symbol.Global = AGlobal;
    symbol.External = AToken.External;
    symbol.Type = AToken.Declares == TDeclares::Type;
    symbol.Function = AGlobal ? -1 : FFunction;
    symbol.FirstUse = FPosition;
    symbol.Scope = AGlobal ? -1 : FScopeIds.back();
    symbol.Declared = FIndex;
    FResult.Symbols.push_back(symbol);
    return static_cast<int>(FResult.Symbols.size() - 1);
}

int TScopeResolver::Lookup(const std::string& AName) const
{
    // Innermost scope first, so that a local hides a global of the same name. k runs one ahead of
    // the index because an unsigned counter can't go below 0.
    for (size_t k = FScopes.size(); k > 0; --k) {
        auto found = FScopes[k - 1].find(AName);
        if (found != FScopes[k - 1].end())
            return found->second;
    }
    return -1;
}

// Moves pending names declared at ADepth or deeper, or all of them with AAll, into the innermost
// scope. It must therefore run before that scope is closed or a new one is opened, or the names
// would land in the wrong table.
void TScopeResolver::MakeVisible(size_t ADepth, bool AAll)
{
    while (!FPending.empty() && (AAll || FPending.back().Depth >= ADepth)) {
        FScopes.back()[FPending.back().Name] = FPending.back().Symbol;
        FPending.pop_back();
    }
}

void TScopeResolver::Use(int ASymbol)
{
    TSymbol& symbol = FResult.Symbols[ASymbol];
    ++symbol.Uses;
    // A global named outside functions, as in another global's initializer, is counted but belongs
    // to no function's set.
    if (symbol.Global && FFunction >= 0)
        FResult.FunctionGlobals[FFunction].insert(ASymbol);
}

TScopes TScopeResolver::Run()
{
    const size_t count = FCode.size();
    size_t depth = 0;                     // open ( and [ and initializer braces
    size_t parametersEnd = NO_TOKEN;      // ')' of the function being declared
    size_t bodyOpen = NO_TOKEN;           // '{' of its body
    size_t bodyClose = NO_TOKEN;          // '}' of its body
    std::vector<size_t> forEnds;          // where the scopes of for statements end
    for (size_t i = 0; i < count; ++i) {
        // Nested for statements can end at the same token, as in "for(...)for(...)x;", so several
        // scopes may close here, the inner one first. This comes before the token is read, because
        // that token is already outside them.
        while (!forEnds.empty() && forEnds.back() == i) {
            MakeVisible(0, true);
            CloseScope();
            forEnds.pop_back();
        }
        FIndex = i;
        TToken& token = FCode[i];
        if (token.Kind == TTokenKind::Punctuator) {
            const std::string& text = token.Text;
            if (text == "(" || text == "[" || (text == "{" && !token.OpensBlock)) {
                ++depth;
            } else if (text == ")" || text == "]" || (text == "}" && FMatch[i] != NO_TOKEN && !FCode[FMatch[i]].OpensBlock)) {
                if (depth > 0)
                    --depth;
                // Releases what was declared inside the bracket just closed. In "f(float a,float
                // b)" both names wait at depth 1: the ',' releases a, and the ')' brings depth to
                // 0 and releases b with 0 + 1.
                MakeVisible(depth + 1, false);
                if (i == parametersEnd) {
                    parametersEnd = NO_TOKEN;
                    if (i + 1 < count && IsPunctuator(FCode[i + 1], "{") && FMatch[i + 1] != NO_TOKEN) {
                        bodyOpen = i + 1;
                        bodyClose = FMatch[i + 1];
                        // The range ended at the ')' until now; with a body it reaches to the
                        // closing brace, as parameters live that long.
                        FResult.ScopeRanges[FScopeIds.back()].second = bodyClose;
                    } else { // a prototype: its parameters are gone at once
                        CloseScope();
                        FFunction = -1;
                    }
                }
            } else if (text == "{") {
                // The body of a for statement declares into the statement's own scope:
                // "for(int i=0;;){int i;}" declares i twice.
                const bool forBody = i > 0 && IsPunctuator(FCode[i - 1], ")") && FMatch[i - 1] != NO_TOKEN &&
                                     FMatch[i - 1] > 0 && IsName(FCode[FMatch[i - 1] - 1], "for");
                if (forBody) {
                    // A second table under the same scope id: the '}' has its own table to pop,
                    // and an inner i gets a symbol of its own whose Scope equals that of the
                    // header's i.
                    FScopes.emplace_back();
                    FScopeIds.push_back(FScopeIds.back());
                } else if (i != bodyOpen) {
                    // A function's body is left out above because its scope has been open since
                    // the '(' of the parameters; its '}' closes that one.
                    OpenScope(i, FMatch[i] == NO_TOKEN ? count : FMatch[i]);
                }
            } else if (text == "}") {
                MakeVisible(0, true);
                // The global scope must stay, as later code reads the front and back of the stack.
                if (FScopes.size() > 1)
                    CloseScope();
                if (i == bodyClose) {
                    bodyOpen = bodyClose = NO_TOKEN;
                    FFunction = -1;
                }
            } else if (text == "," || text == ";") {
                // In "float x=f(a,b),y;" x waits at depth 0. The ',' inside the call is at depth 1
                // and leaves it pending; the next one, at depth 0, releases it.
                MakeVisible(depth, false);
            }
            continue;
        }
        if (token.Kind != TTokenKind::Identifier)
            continue;
        if (IsName(token, "for") && i + 1 < count && IsPunctuator(FCode[i + 1], "(")) {
            forEnds.push_back(StatementEnd(FCode, FMatch, i));
            OpenScope(i, forEnds.back());
            continue;
        }
        // A macro's use stands for the names in its expansion, so they are looked up from here.
        // This precedes the MayRename test, so it also happens for macro names that are not
        // renameable themselves.
        if (auto expansion = FMacroExpansions.find(token.Text); expansion != FMacroExpansions.end())
            for (const auto& name : expansion->second)
                if (Lookup(name) < 0)
                    FForeign.insert(name);
        if (!token.MayRename)
            continue;
        ++FPosition;
        int symbol = -1;
        const bool inGlobalScope = FScopes.size() == 1;
        if (FMacroNames.contains(token.Text)) {
            // One symbol wherever it is declared; the declarations still enter their
            // scopes, so that a use where none is visible shows.
            auto [found, added] = FResult.MacroSymbols.try_emplace(token.Text, -1);
            // Created as global even when the first token seen is a local declaration, so its
            // Function and Scope are -1.
            if (added)
                found->second = NewSymbol(token, true);
            symbol = found->second;
            if (token.External)
                FResult.Symbols[symbol].External = true;
            if (token.Declares == TDeclares::Function)
                FScopes.front()[token.Text] = symbol;
            else if (token.Declares == TDeclares::Type)
                FScopes.back()[token.Text] = symbol;
            else if (token.Declares == TDeclares::Variable)
                FPending.push_back({token.Text, symbol, depth});
            else if (Lookup(token.Text) < 0)
                FForeign.insert(token.Text);
        } else if (token.Declares == TDeclares::Function) {
            auto found = FScopes.front().find(token.Text);
            // Overloads, and a prototype with its definition, share the symbol found in the global
            // scope.
            symbol = found != FScopes.front().end() ? found->second : NewSymbol(token, true);
            FScopes.front()[token.Text] = symbol;
        } else if (token.Declares == TDeclares::Variable || token.Declares == TDeclares::Type) {
            // Declaring a name twice in one scope (#if branches) declares one thing.
            auto found = FScopes.back().find(token.Text);
            if (found != FScopes.back().end()) {
                symbol = found->second;
            } else {
                // The earlier declaration may still be waiting for its ',' or ';', so the scope's
                // table alone would miss it and a second symbol would be made.
                for (const auto& pending : FPending)
                    if (pending.Name == token.Text)
                        symbol = pending.Symbol;
                if (symbol < 0)
                    symbol = NewSymbol(token, inGlobalScope);
            }
            if (token.Declares == TDeclares::Type)
                FScopes.back()[token.Text] = symbol;
            else
                FPending.push_back({token.Text, symbol, depth});
        } else {
            symbol = Lookup(token.Text);
        }
        if (symbol >= 0) {
            token.Symbol = symbol;
            Use(symbol);
        }
        // Each header, prototypes and overloads included, gets its own entry in FunctionGlobals,
        // even where the symbol is shared.
        if (token.Declares == TDeclares::Function && inGlobalScope && i + 1 < count &&
            IsPunctuator(FCode[i + 1], "(") && FMatch[i + 1] != NO_TOKEN) {
            // The parameters and the body share one scope.
            MakeVisible(0, true);
            FFunction = static_cast<int>(FResult.FunctionGlobals.size());
            FResult.FunctionGlobals.emplace_back();
            // Use ran while FFunction was still -1, so the function's own name has to be added by
            // hand.
            if (symbol >= 0)
                FResult.FunctionGlobals.back().insert(symbol); // its header names it
            OpenScope(i + 1, FMatch[i + 1]);
            parametersEnd = FMatch[i + 1];
        }
    }
    // Left to the end because a name can be found foreign before it has a symbol. Names that never
    // got one are passed over.
    for (const auto& name : FForeign)
        if (auto found = FResult.MacroSymbols.find(name); found != FResult.MacroSymbols.end())
            FResult.Symbols[found->second].Foreign = true;
    // FResult is a member, so without the move it would be copied.
    return std::move(FResult);
}

} // namespace

TScopes ResolveScopes(std::vector<TToken>& ACode, const std::set<std::string>& AMacroNames,
                      const std::map<std::string, std::set<std::string>>& AMacroExpansions)
{
    return TScopeResolver(ACode, AMacroNames, AMacroExpansions).Run();
}
