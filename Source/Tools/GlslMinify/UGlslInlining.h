#pragma once

// Inlining: a local variable used once goes into the place where it is used.

#include "UGlslScopes.h"
#include "UGlslTokens.h"

#include <functional>
#include <set>
#include <string>

// "float d=length(p);return d-r;" -> "return(length(p))-r;": a local declared alone with
// an initializer and read once, in the statement right after its declaration, where
// nothing between can change what the initializer reads and no int would silently become
// a float. Parentheses go around the moved expression unless it is a primary (a later pass
// drops those the grammar does not need). What the statement computes may come in
// another order, never another value. ACode's names must be resolved (AScopes).
// Returns false when no local qualifies; inlines one at a time.
bool InlineSingleUseLocal(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives, const TScopes& AScopes);

// "vec3 c=b;c*=2.;return c;" -> "b*=2.;return b;": a local declared alone as a copy of
// another local or parameter of the same type that nothing reads or writes afterwards, in a
// loop only when that one is declared anew in each round too. The copy's uses then name the
// source. ACode's names must be resolved (AScopes). One at a time; false when none qualifies.
bool ReplaceCopiedLocal(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives, const TScopes& AScopes);

// "vec3 c=a;c*=b;" -> "vec3 c=(a)*(b);": a local declared alone with an initializer and
// changed by +=, -=, *= or /= in the next statement, by a value that does not read it.
// AWithCalls: also a value that calls a function of the shader (the call then comes after
// the initializer is computed, no longer after it is stored, which shuffles the compiled
// code). Inlines one at a time; false when none qualifies.
bool MergeReassignment(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives, const TScopes& AScopes,
                       bool AWithCalls);

// Built-ins that write through a parameter (modf, frexp, ...).
bool IsBuiltInWithOutParameters(const std::string& AName);

// A declared type into which an int converts silently, so that an expression must be known
// to be float-typed before it may stand where such a type was declared.
bool ConvertsIntegersSilently(const std::string& AType);

// The name at AIndex calls a function of the shader (not a struct's constructor).
bool IsUserFunctionCall(const std::vector<TToken>& ACode, const TScopes& AScopes, size_t AIndex);

// The name at AIndex calls something that is no function of the shader and may do more than
// give a result: a built-in that writes memory or through a parameter, or one not known.
bool IsImpureBuiltInCall(const std::vector<TToken>& ACode, const TScopes& AScopes, size_t AIndex);

// The variable named at AIndex (with fields and indexes after it) is assigned, incremented
// or decremented there.
bool IsWrittenAt(const std::vector<TToken>& ACode, const std::vector<size_t>& AMatch, size_t AIndex);

// Where function ASymbol is called, in order; ADeclarations: how often it is declared
// (prototypes and its definition).
std::vector<size_t> FunctionCalls(const std::vector<TToken>& ACode, int ASymbol, size_t& ADeclarations);

// Every word of the preprocessor lines: macro names, what their bodies and #if lines name.
std::set<std::string> NamesInDirectives(const std::vector<TDirective>& ADirectives);

// Puts AReplacement in the place of the token at AIndex; preprocessor lines keep their
// places between the other tokens.
void ReplaceToken(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives, size_t AIndex,
                  const std::vector<TToken>& AReplacement);

// "float f(float x){return x*3.;}" with its calls "f(t+1.)" and "f(u)" -> "(t+1.)*3."
// and "u*3."... only where that computes the same: a function of the shader whose body is
// one return, with plain parameters; arguments without side effects, each either plain (a
// name, a literal) or read once by the body; no int argument a float parameter converts;
// no name of the body that the caller declares too. The function goes with its calls.
// Inlines one function at a time; false when none qualifies. ACode's names must be
// resolved (AScopes).
bool InlineFunction(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives, const TScopes& AScopes,
                    const std::function<bool(const std::string&)>& AIsEntryPoint);
