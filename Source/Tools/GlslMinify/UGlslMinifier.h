#pragma once

// GLSL minification: comments and needless blanks go, float literals get their shortest
// exact spelling, code nothing uses goes, a few rewrites shorten the text (TGlslRewrites),
// and names declared by the shader get short names. The result means exactly what the
// source meant.
//
// Renaming follows GLSL's scopes: globals, functions (all overloads of one name together)
// and struct types get names of their own; the parameters and locals of each function
// take the shortest names that nothing the function names uses, so most of them get one
// letter and functions alike get alike names. A name a macro body mentions gets one
// name wherever it is declared, and keeps its own when a use of it or of the macro sees
// no declaration (it then means a host uniform or a built-in). A function-like macro's
// parameters take letters its body leaves free. Left alone are names GLSL owns (keywords,
// built-ins, gl_*), the entry points (main, mainImage and the names asked for), interface
// block names, macro names, whatever follows a '.' (swizzles, and struct members, which
// get short names of their own), and names that a macro may carry to such a place.
// Shaders whose names cannot be followed (token pasting, brackets that pair up only
// across #if branches) are minified without renaming or rewrites.

#include "Common/UExceptions.h"
#include "Common/UTextFiles.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

// The rewrites that make a shader smaller beyond blanks, literals and plain renaming; each
// can be switched off (to measure what it saves, or to rule it out when hunting a fault).
struct TGlslRewrites {
    bool RemoveUnused = true;      // functions never called, plain globals and macros never used
    bool InlineMacros = true;      // "#define N 64" put in place where N is used
    bool InlineConstants = true;   // "const float PI=3.14159;" put in place where that is shorter
    bool ReuseNames = true;        // locals of different functions share short names
    bool CompressibleNames = true; // letters chosen and ordered so that the text packs well
    bool DropInQualifier = true;   // "in" on parameters
    bool DropConst = true;         // "const" on float constants that no constant expression needs
    bool MergeDeclarations = true; // "float a;float b;" -> "float a,b;"
    bool RemoveBraces = true;      // braces around one statement
    bool CompoundAssignments = true; // "x=x+y;" -> "x+=y;"
    bool NoVoidParameters = true;  // "main(void)" -> "main()"
    bool DesktopDefaults = true;   // "precision highp float;", "#version 330 core": desktop GLSL's defaults
    bool SoleOutputLocation = true; // "layout(location=0)" on a fragment shader's only output
    bool KnownConditions = true;   // "#define A" ... "#ifdef A" ... "#else" ... "#endif": the branch taken stays
    bool IntegerArguments = true;  // "vec3(0.)" -> "vec3(0)"
    // "float x=a;x*=b;" -> "float x=a*b;" where b calls no function of the shader (the
    // compiled program is then the same, so is whatever a GPU fuses in it).
    bool MergeReassignments = true;
    // A function whose body is one return goes into its calls, also into several when
    // each argument is read once or is a name or a number: the copies pack well.
    bool InlineFunctions = true;
    // A function called once goes into the block that calls it, statements and all, its
    // parameters becoming locals ("T f(P p){S;return E;}"... "x=f(a);" -> "P p=a;S;x=E;").
    bool InlineFunctionBodies = true;
    bool InlineLocals = true;      // "float d=length(p);return d-r;" -> "return length(p)-r;"
    bool RemoveCopies = true;      // "vec3 c=b;c*=2.;" -> "b*=2.;" where b is not used after the copy
    bool RemoveParentheses = true; // "x=(a*b)+c;" -> "x=a*b+c;"
    bool RenameMembers = true;     // struct members get short names too
    bool RenameMacros = true;      // macros defined once and tested nowhere get short names
    bool FoldConstants = true;     // "2.*3.14159265" -> "6.2831853", "float(4-1)" -> "3."
    bool VectorConstructors = true; // "vec3(v)" -> "v", "vec2(float(i),float(j))" -> "vec2(i,j)"
    bool RemoveDeadCode = true;    // statements after return, break, continue or discard
    bool DropElse = true;          // "if(c)return a;else x=b;" -> "if(c)return a;x=b;"
    // Off by default: shorter, or as long, but they pack worse over the corpus or never
    // occur there, so that no gain shows.
    bool ConditionalExpressions = false; // "if(c)x=a;else x=b;" -> "x=c?a:b;", also for return
    bool ForLoops = false;         // "while(c)" -> "for(;c;)"
    bool Swizzles = false;         // "vec3(v.x,v.y,v.z)" -> "v.xyz"
    // "pow(x,1.)" -> "x" (pow is undefined for x<0), "distance(a,b)" -> "length(a-b)"
    bool BuiltInCalls = false;
};

struct TGlslMinifyOptions {
    bool PreserveExternals = false; // keep the names of uniform, in, out and varying globals
    bool NoRenaming = false;        // rename nothing at all
    // Reassignments merge into declarations also where the value calls a function of the
    // shader: the compiled program's order changes, so a GPU may round some results
    // differently in the last bits.
    bool AggressiveInlining = false;
    // Later declarations of a type in a function's outermost block join its first one,
    // their initializers becoming assignments ("float a=1.;...float b=a;" -> "float
    // a=1.,b;...b=a;"): a variable then exists where it did not before.
    bool MoveDeclarations = false;
    // Functions a host calls by name, kept as they are besides main and mainImage.
    std::vector<std::string> KeptNames;
    TGlslRewrites Rewrites;

    bool IsEntryPoint(std::string_view AName) const;
};

struct TGlslMinifiedShader {
    // The shader in pieces: one statement or one preprocessor line each. Preprocessor
    // lines end in "\n", and so does every piece that a preprocessor line follows.
    TStringLines Pieces;
    // Every renaming made, original name to short name.
    std::map<std::string, std::string> Renamings;
    // The renamed uniform, in, out, varying and attribute globals among them.
    std::map<std::string, std::string> ExternalRenamings;
    // Why renaming was switched off despite the options (empty when it was not).
    std::string RenamingNote;

    // The pieces joined: the minified shader text.
    std::string Text() const;
};

// A shader the minifier cannot read: the message names the line.
class EGlslMinifyError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EGlslMinifyError"; }
};

TGlslMinifiedShader MinifyGlsl(std::string_view ASource, const TGlslMinifyOptions& AOptions = {});

// The shortest spelling of a float literal with exactly the same value ("1.0" -> "1.",
// "0.50" -> ".5", "1000.0" -> "1e3"); an "f" suffix is dropped, "lf" kept. Text that is
// not a float literal comes back unchanged.
std::string ShortenFloatLiteral(std::string_view ALiteral);

// The shortest spelling of an integer literal with the same value and type: "0x1F" ->
// "31", "010u" -> "8u". Decimal and other text come back unchanged.
std::string ShortenIntegerLiteral(std::string_view ALiteral);
