#pragma once

// Constant folding and the shorter spellings of constructor and built-in calls.

#include "UGlslScopes.h"
#include "UGlslTokens.h"

#include <optional>
#include <string>
#include <vector>

// "2.*3.14159265" -> "6.2831853", "4-1" -> "3", "float(3)" -> "3.": an operation on two
// literals becomes its result where the operators around would group it alone and the
// result is shorter. Floats fold in 32 bits, as a GPU computes them, and only where that
// gives the same float as computing in double and rounding once (as some compilers fold),
// so that no compiler can see another value. Ints fold without overflow (division only
// when exact).
void FoldConstants(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives);

// The shortest literal spelling that reads back as AValue, both directly as a 32-bit
// float and through a double; none for values that are not finite, or subnormal.
std::optional<std::string> FloatLiteralOf(float AValue);

// "vec3(p)" -> "p" for a vec3 p, "vec2(float(i),float(j))" -> "vec2(i,j)",
// "vec4(a,a,a,a)" -> "vec4(a)"; with ASwizzles also "vec3(v.x,v.y,v.z)" -> "v.xyz" (and
// "v" for a vec3 v). Only where the declared types of the names show that the result is
// the same. ACode's names must be resolved (AScopes).
void SimplifyConstructors(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives,
                          const TScopes& AScopes, bool ASwizzles);

// "0.+sin(t)+x" -> "sin(t)+x": a float zero added first, to a term that is surely of a
// float type. ACode's names must be resolved (AScopes).
void DropLeadingZeroTerms(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives,
                          const TScopes& AScopes);

// "pow(x,1.)" -> "x" and "distance(a,b)" -> "length(a-b)", where the arguments are plain
// enough to keep their grouping.
void SimplifyBuiltInCalls(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives);
