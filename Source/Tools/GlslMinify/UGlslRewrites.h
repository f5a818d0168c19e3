#pragma once

// Rewrites that make an analysed shader smaller without changing what it computes. Each
// works on code whose brackets pair up, marks the tokens it drops as removed or changes
// their text, and never touches code that a preprocessor line splits.

#include "UGlslScopes.h"
#include "UGlslTokens.h"

#include <functional>
#include <set>
#include <string>

// Removes functions that nothing calls and plain globals (no storage qualifier) that
// nothing names, until none is left. AIsEntryPoint tells the functions a host calls; when
// the shader defines none of them, it may be a part of a bigger one and nothing goes.
// AAlwaysUsed holds the names that macros and #if lines mention.
void RemoveUnusedCode(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives,
                      const std::function<bool(const std::string&)>& AIsEntryPoint,
                      const std::set<std::string>& AAlwaysUsed);

// "#define STEPS 64" followed by "i<STEPS" -> "i<64": an object-like macro that is one
// number, defined once, before all its uses and never tested by #if lines, goes into place.
void InlineNumberMacros(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives);

// "const float PI=3.14159265;" with "x*PI" -> "x*3.14159265" where that is shorter: a
// global constant that is one literal of its own type, and whose name nothing else
// declares or mentions in a preprocessor line.
void InlineConstants(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives);

// Drops #define lines of macros whose names appear nowhere else.
void RemoveUnusedMacros(const std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives);

// "const vec2 k=vec2(.3,.4);" -> "vec2 k=vec2(.3,.4);" for a local float, vector or matrix
// constant (no array) read outside for statements' headers and other constants'
// initializers, so that nothing needs it to be a constant expression. (A global one would
// become a variable that the compiled program reads.)
// ACode's names must be resolved (AScopes).
void DropConstQualifiers(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives,
                         const TScopes& AScopes);

// "f(in float x)" -> "f(float x)": parameters are "in" unless said otherwise.
void DropInQualifiers(std::vector<TToken>& ACode);

// What desktop GLSL takes by default goes: "precision highp float;" and "highp" in
// declarations from #version 130 on, where they mean nothing, and "core" in "#version 330
// core" (the profile from 150 on). Not in OpenGL ES shaders, nor without #version.
void DropDesktopDefaults(std::vector<TToken>& ACode, std::vector<TDirective>& ADirectives);

// "layout(location=0)out vec4 c;" -> "out vec4 c;" when c is a fragment shader's only
// output (the shader reads gl_FragCoord or discards): a sole output is at location 0.
void DropSoleOutputLocation(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives);

// "void main(void)" -> "void main()".
void DropVoidParameterLists(std::vector<TToken>& ACode);

// "vec3(0.,1.,-2.)" -> "vec3(0,1,-2)": float vector and matrix constructors convert
// integer arguments to the same float values. "vec3(1,1,1)" -> "vec3(1)".
void UseIntegerConstructorArguments(std::vector<TToken>& ACode);

// "if(c){x=1.;}" -> "if(c)x=1.;" for the bodies of if, else, for and while.
void RemoveNeedlessBraces(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives);

// "x=x+y*z;" -> "x+=y*z;" (also -, * and /) where the rest binds tighter than the operator.
void UseCompoundAssignments(std::vector<TToken>& ACode);

// "float a=1.;float b;" -> "float a=1.,b;" for neighbouring declarations with the same
// qualifiers and type, in a block or at global scope.
void MergeDeclarations(std::vector<TToken>& ACode, const std::vector<TDirective>& ADirectives);
