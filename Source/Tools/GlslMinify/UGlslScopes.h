#pragma once

// Which declaration each name in a shader stands for, following GLSL's scopes: globals,
// functions (overloads are one), parameters and locals of each function, nested blocks
// and for statements. A name that a macro body mentions is one global symbol wherever it
// is declared: the macro may bring it into any function.

#include "UGlslTokens.h"

#include <map>
#include <set>
#include <string>
#include <vector>

struct TSymbol {
    std::string Name;
    bool Global = false;   // global variable, function, type, or a name macros mention
    bool External = false; // a uniform, in, out, varying or attribute global
    bool Type = false;     // a struct type: its name is a type name wherever it is visible
    bool Foreign = false;  // somewhere it names what the shader does not declare (a host uniform, a built-in)
    int Function = -1;     // for locals and parameters: the function they belong to
    size_t Uses = 0;       // tokens that name it, declarations included
    size_t FirstUse = 0;   // position of the first of them
    int Scope = -1;        // for locals and parameters: the scope (TScopes::ScopeRanges) that declares them
    size_t Declared = 0;   // token index of the (first) declaration
};

struct TScopes {
    std::vector<TSymbol> Symbols;
    std::map<std::string, int> MacroSymbols;    // names macro bodies mention, to their symbol
    std::vector<std::set<int>> FunctionGlobals; // per function: the global symbols it names
    // Per scope of a function (its parameters and body, a block, a for statement): the
    // token indexes where it opens and closes.
    std::vector<std::pair<size_t, size_t>> ScopeRanges;
};

// Sets TToken::Symbol on every name token of ACode (brackets must pair up). Names
// declared nowhere in the shader (built-ins, the host's uniforms) stay at -1. A name macro
// bodies mention is Foreign when one of its uses, or a use of a macro that expands to it
// (AMacroExpansions: macro name to the names its expansion mentions), sees no declaration
// of it: there it means what the host or GLSL declares.
TScopes ResolveScopes(std::vector<TToken>& ACode, const std::set<std::string>& AMacroNames,
                      const std::map<std::string, std::set<std::string>>& AMacroExpansions);
