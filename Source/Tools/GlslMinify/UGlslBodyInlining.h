#pragma once

// Inlining a function that is called once, statements and all.

#include "UGlslScopes.h"
#include "UGlslTokens.h"

#include <functional>
#include <string>
#include <vector>

// "float f(vec2 p){float d=length(p);return d*d;}" with its only call in "c+=f(q+1.)*2.;"
// -> "vec2 p=q+1.;float d=length(p);c+=(d*d)*2.;": a function of the shader called once,
// in a statement of a block (not in a condition, a loop header, a declaration list's
// initializer after ?:, && or ||), whose body ends in its only return. The parameters
// become locals that the arguments initialize; an argument that is a name or a literal
// which the body does not change goes in directly. The parameters and locals keep their
// names unless the caller uses them (AMayRename: they then get new ones; otherwise the
// function stays). What the statement computes besides the call has no side effects and
// reads nothing that the moved code may change. ACode's names must be resolved (AScopes).
// Inlines one function at a time; false when none qualifies.
bool InlineCalledOnceFunction(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives,
                              const TScopes& AScopes, const std::function<bool(const std::string&)>& AIsEntryPoint,
                              bool AMayRename);
