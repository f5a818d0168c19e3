// The minifier library: literals, layout of the minified text, renaming rules, errors.

#include "GlslCompiler.h"
#include "Support/TestSupport.h"
#include "UGlslMinifier.h"
#include "UGlslMinifyCommand.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <set>

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

TGlslMinifyOptions NoRenaming()
{
    TGlslMinifyOptions options;
    options.NoRenaming = true;
    return options;
}

// Every identifier of a GLSL text (numbers such as 1e3 or 0x1F are skipped whole).
std::set<std::string> IdentifiersOf(const std::string& AText)
{
    std::set<std::string> names;
    auto isWordChar = [](char AChar) { return std::isalnum(static_cast<unsigned char>(AChar)) || AChar == '_'; };
    size_t i = 0;
    while (i < AText.size()) {
        if (!isWordChar(AText[i])) {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < AText.size() && (isWordChar(AText[i]) || (std::isdigit(static_cast<unsigned char>(AText[start])) && AText[i] == '.')))
            ++i;
        if (!std::isdigit(static_cast<unsigned char>(AText[start])))
            names.insert(AText.substr(start, i - start));
    }
    return names;
}

} // namespace

TEST(GlslMinifyLiterals, FloatLiteralsGetTheirShortestExactSpelling)
{
    const std::pair<const char*, const char*> cases[] = {
        {"1.0", "1."},         {"0.50", ".5"},       {"0.0", "0."},          {".0", "0."},
        {"0.", "0."},          {"00.500", ".5"},     {"3.14159", "3.14159"}, {"10.0", "10."},
        {"1000.0", "1e3"},     {"100.", "1e2"},      {"1e3", "1e3"},         {"1.0e3", "1e3"},
        {"1.5e-3", ".0015"},   {"1.0E+2", "1e2"},   {"123.456e1", "1234.56"}, {"1.e-10", "1e-10"},
        {"2.5e-7", "25e-8"},   {"0.001", ".001"},    {"0.0001", "1e-4"},     {"1.0f", "1."},
        {"0.5F", ".5"},        {"2.50lf", "2.5lf"},  {"0.0LF", "0.LF"},      {"5.", "5."},
        // Not floats, or suffixes it does not know: left as written.
        {"1", "1"},            {"0x1F", "0x1F"},     {"3u", "3u"},           {"1.0h", "1.0h"},
    };
    for (const auto& [literal, expected] : cases)
        EXPECT_EQ(ShortenFloatLiteral(literal), expected) << literal;
}

TEST(GlslMinifyLiterals, IntegerLiteralsTakeTheirShortestSpelling)
{
    EXPECT_EQ(MinifyGlsl("int a = 1; uint b = 3u; int c = 0x1F; int d = 017; float e = float(10);", NoRenaming()).Text(),
              "int a=1;uint b=3u;int c=31,d=15;float e=10.;");
    const std::pair<const char*, const char*> cases[] = {
        {"0x1Fu", "31u"}, {"0X10000000", "268435456"}, {"00", "0"}, {"0", "0"}, {"120", "120"},
        // No shorter in decimal, or not the same bits as a decimal int.
        {"0x7FFFFFFF", "0x7FFFFFFF"}, {"0xFFFFFFFF", "0xFFFFFFFF"}, {"0xFFFFFFFFu", "0xFFFFFFFFu"},
        // Not integers it can read: left as written.
        {"08", "08"}, {"1.5", "1.5"}, {"0x", "0x"},
    };
    for (const auto& [literal, expected] : cases)
        EXPECT_EQ(ShortenIntegerLiteral(literal), expected) << literal;
}

TEST(GlslMinifyText, PrecisionStaysWhereItMeansSomething)
{
    // OpenGL ES, and text without #version (a Shadertoy-style part of a host's shader).
    for (const char* version : {"#version 300 es\n", "#version 310 es\n", ""}) {
        const std::string text = MinifyGlsl(std::string(version) + "precision mediump float;\nuniform highp vec2 r;\n"
                                                                   "out vec4 o;\nvoid main() { o = vec4(r, 0.0, 1.0); }\n",
                                            NoRenaming())
                                     .Text();
        EXPECT_THAT(text, HasSubstr("precision mediump float;uniform highp vec2 r;")) << version;
    }
    // The core profile is the default one; compatibility is not.
    EXPECT_THAT(MinifyGlsl("#version 330 core\nprecision highp float;\nfloat x;").Text(), StartsWith("#version 330\nfloat "));
    EXPECT_THAT(MinifyGlsl("#version 330 compatibility\nfloat x;").Text(), StartsWith("#version 330 compatibility\n"));
}

TEST(GlslMinifyText, ASoleFragmentOutputLosesItsLocationZero)
{
    const std::string main = "void main() { c = vec4(gl_FragCoord.xy, 0.0, 1.0); }\n";
    const std::pair<std::string, bool> cases[] = {
        {"layout(location = 0) out vec4 c;\n" + main, true},
        {"layout(location = 0) out vec4 c;\nlayout(location = 1) out vec4 d;\n" + main, false},
        {"layout(location = 0) out vec4 c;\nin vec4 v;\nuniform vec4 u;\n" + main, true},
        {"layout(location = 0) out vec4 c[2];\nvoid main() { c[0] = c[1] = gl_FragCoord; }\n", false},
        {"layout(location = 1) out vec4 c;\n" + main, false},
        // Not known to be a fragment shader: a vertex shader's outputs meet the next
        // stage's inputs by location.
        {"layout(location = 0) out vec4 c;\nvoid main() { c = vec4(1.0); }\n", false},
    };
    SKIP_WITHOUT_GLSLANG();
    TTempFolder folder;
    for (const auto& [body, dropped] : cases) {
        const std::string source = "#version 330\n" + body;
        const std::string minified = MinifyGlsl(source, NoRenaming()).Text();
        EXPECT_EQ(minified.find("layout") == std::string::npos, dropped) << minified;
        if (!dropped)
            continue;
        auto original = SpirvOfFragmentShader(folder.Path(), "original", source);
        auto result = SpirvOfFragmentShader(folder.Path(), "minified", minified);
        ASSERT_TRUE(result.Ok) << result.Log << minified;
        EXPECT_TRUE(result.Log == original.Log) << minified;
    }
}

TEST(GlslMinifyText, ConditionsTheTextAnswersKeepOnlyTheBranchTaken)
{
    struct TCase {
        const char* Source;
        std::vector<const char*> Kept;
        std::vector<const char*> Gone;
    };
    const TCase cases[] = {
        {"#define A\n#ifdef A\nfloat x=1.0;\n#else\nfloat x=2.0;\n#endif\nfloat y=x;",
         {"float x=1.,y=x;"}, {"#ifdef", "#else", "#endif", "2."}},
        {"#define A 3\n#ifndef A\nfloat x=1.0;\n#else\nfloat x=2.0;\n#endif\nfloat y=x;",
         {"float x=2.,y=x;"}, {"#ifndef", "1."}},
        // Directive names are read up to the first character that no name holds, as the
        // directive lines themselves are read.
        {"#define A\n#ifdef A\nfloat x=1.0;\n#else\nfloat x=2.0;\n#endif;\nfloat y=x;",
         {"float x=1.,y=x;"}, {"#ifdef", "#endif", "2."}},
        // A condition inside stays when the host may answer it.
        {"#define A\n#ifdef A\n#ifdef HOST\nfloat y;\n#endif\nfloat x;\n#endif\n",
         {"#ifdef HOST\nfloat y;\n#endif\nfloat x;"}, {"#ifdef A"}},
        // Not known: never defined here (the host may), defined later, undefined somewhere,
        // defined inside a conditional, or with #elif.
        {"#ifdef HOST\nfloat x;\n#endif\n", {"#ifdef HOST\n"}, {}},
        {"#ifdef A\nfloat x;\n#endif\n#define A\n", {"#ifdef A\n"}, {}},
        {"#define A\n#ifdef A\nfloat x;\n#endif\n#undef A\n", {"#ifdef A\n"}, {}},
        {"#define A\n#ifdef HOST\n#define A 2\n#endif\n#ifdef A\nfloat x;\n#endif\n", {"#ifdef A\n"}, {}},
        {"#define A\n#ifdef A\nfloat x;\n#elif B\nfloat y;\n#endif\n", {"#ifdef A\n", "#elif B\n"}, {}},
    };
    for (const auto& item : cases) {
        const std::string text = MinifyGlsl(item.Source, NoRenaming()).Text();
        for (const char* kept : item.Kept)
            EXPECT_THAT(text, HasSubstr(kept)) << item.Source;
        for (const char* gone : item.Gone)
            EXPECT_THAT(text, Not(HasSubstr(gone))) << item.Source;
    }
    // Lines keep their numbers.
    try {
        MinifyGlsl("#define A\n#ifdef A\nfloat a;\n#else\nfloat b;\n#endif\nfloat c = @;");
        ADD_FAILURE() << "no error";
    } catch (const EGlslMinifyError& error) {
        EXPECT_EQ(std::string(error.what()), "line 7: unexpected character '@'");
    }
}

TEST(GlslMinifyText, LayoutOfTheMinifiedText)
{
    struct TCase {
        const char* Source;
        const char* Expected;
    };
    const TCase cases[] = {
        // Comments and blanks go; one statement per piece does not show in the text.
        {"/* head */ float  x = 1.0 ;  // tail\nfloat y = x /* mid */ * 2.0;", "float x=1.,y=x*2.;"},
        // Operators that would run together stay apart.
        {"float a = b - -c; float d = e + +f; float g = h - --i; j = k++ + l; m = n / (o);",
         "float a=b- -c,d=e+ +f,g=h- --i;j=k+++l;m=n/o;"},
        {"bool p = q < -r && s > - .5 && t == 1.0 ;", "bool p=q<-r&&s>-.5&&t==1.;"},
        // #version stays first on its own line; code before a directive ends its line.
        {"#version 330\nfloat a;\n#define X 1\nfloat b;", "#version 330\nfloat a;\n#define X 1\nfloat b;"},
        // Directive blanks collapse; a function-like macro keeps '(' at its name, an
        // object-like one whose body starts with '(' keeps the blank.
        {"  #  version   330   core\n#extension GL_ARB_gpu_shader5 :  enable\n"
         "#define F( a , b )  ( (a) + (b) )\n#define G (1.0)\n#define H\n",
         "#version 330\n#extension GL_ARB_gpu_shader5 : enable\n#define F(a,b) ((a)+(b))\n#define G (1.)\n"
         "#define H\n"},
        // Lines joined with a backslash, and a comment running over lines, join.
        {"#define A 1.0 + \\\n    2.0\nfloat x = A;", "#define A 1.+2.\nfloat x=A;"},
        {"#define B 1 /* one\n two */ + 2\n", "#define B 1+2\n"},
        // Conditional code is kept, with its expressions minified.
        {"#if defined( A ) && (B > 2)\nfloat x;\n#elif 0\nfloat y;\n#else\nfloat z;\n#endif // A\n",
         "#if defined(A)&&(B>2)\nfloat x;\n#elif 0\nfloat y;\n#else\nfloat z;\n#endif\n"},
        // A byte order mark, CR LF and lone CR line ends, and the null directive.
        {"\xEF\xBB\xBF#version 330\r\n#\r\nfloat a;\rfloat b;", "#version 330\nfloat a,b;"},
    };
    for (const auto& item : cases)
        EXPECT_EQ(MinifyGlsl(item.Source, NoRenaming()).Text(), item.Expected) << item.Source;
}

TEST(GlslMinifyText, PiecesHoldOneStatementOrDirectiveLineEach)
{
    auto shader = MinifyGlsl("#version 330\nstruct S { float a; };\nfloat f(float x) { for (int i = 0; i < 2; i++) "
                             "{ x += 1.0; } return x; }\n#define Y(v) v\nvoid main() { if (f(Y(1.0)) > 0.0) {} else { } }",
                             NoRenaming());
    EXPECT_EQ(shader.Pieces, (TStringLines{"#version 330\n", "struct S{", "float a;", "};", "float f(float x){",
                                            "for(int i=0;i<2;i++)x+=1.;", "return x;", "}\n",
                                            "#define Y(v) v\n", "void main(){", "if(f(Y(1.))>0.){", "}", "else{", "}",
                                            "}"}));
}

TEST(GlslMinifyRenaming, RenamesDeclaredNamesButNothingGlslOwns)
{
    const char* source = R"(#version 330
layout(location = 1) out vec4 fragColor;
uniform float time;
uniform vec2 resolution;
#define SCALE(v) ((v) * 2.0)
struct Ray { vec3 origin; vec3 direction; };
float shape(vec3 position) { return length(position.xyz) - 0.5; }
float shape(vec2 position) { return length(position) - 0.25; }
void main()
{
    Ray ray = Ray(vec3(0.0), normalize(vec3(gl_FragCoord.xy / resolution, 1.0)));
    float origin = shape(ray.origin + ray.direction) + shape(ray.direction.xy);
    fragColor = vec4(SCALE(origin), time, 0.0, 1.0);
}
)";
    auto shader = MinifyGlsl(source);
    const std::string text = shader.Text();
    // Externals are renamed and listed; functions, struct types and locals are renamed.
    EXPECT_EQ(shader.ExternalRenamings.size(), 3u);
    for (const char* name : {"fragColor", "time", "resolution"})
        EXPECT_TRUE(shader.ExternalRenamings.contains(name)) << name;
    for (const char* name : {"shape", "Ray", "ray", "position"})
        EXPECT_TRUE(shader.Renamings.contains(name)) << name;
    for (const char* name : {"fragColor", "time", "resolution", "shape", "Ray", "ray", "position"})
        EXPECT_FALSE(IdentifiersOf(text).contains(name)) << name << " in " << text;
    // Both overloads of shape share one short name.
    const std::string shapeName = shader.Renamings.at("shape");
    EXPECT_THAT(text, HasSubstr("float " + shapeName + "(vec3 "));
    EXPECT_THAT(text, HasSubstr("float " + shapeName + "(vec2 "));
    // Members get short names of their own (declared and after '.', the most used first);
    // swizzles, built-ins, main and layout qualifiers keep their names (a macro and its
    // parameters take short ones); a local sharing a member's name is renamed apart.
    EXPECT_THAT(text, HasSubstr("vec3 b;vec3 a;"));
    EXPECT_THAT(text, HasSubstr(".b+"));
    EXPECT_THAT(text, HasSubstr(".a.xy)"));
    EXPECT_THAT(text, HasSubstr("gl_FragCoord.xy/"));
    EXPECT_THAT(text, HasSubstr("length("));
    EXPECT_THAT(text, HasSubstr("void main(){"));
    EXPECT_THAT(text, HasSubstr("layout(location=1)out vec4 "));
    EXPECT_FALSE(IdentifiersOf(text).contains("SCALE")) << text;
    EXPECT_THAT(text, HasSubstr("(a) ((a)*2.)\n"));
    EXPECT_TRUE(shader.Renamings.contains("origin"));
    EXPECT_THAT(text, HasSubstr("(" + shader.Renamings.at("origin") + ")"));
}

TEST(GlslMinifyRenaming, MacrosDefinedOnceAndTestedNowhereGetShortNames)
{
    // Renamed: ROTATE, WAVE (also in BOTH's body), BOTH. Kept: a macro that is #undef'd,
    // one defined twice, one that the text names before its #define (a built-in there)
    // and one that names itself (the uniform in its body).
    const char* source = R"(#version 330
out vec4 color;
uniform float t;
#define ROTATE(a) mat2(cos(a), -sin(a), sin(a), cos(a))
#define WAVE sin(t)
#define BOTH (ROTATE(t) * vec2(WAVE))
#define GONE(x) (x)
#define TWICE vec2(t)
#define TWICE vec2(t)
float early() { return radians(gl_FragCoord.x); }
#define radians(x) (x * 2.0)
#define t (t * 0.5)
void main() { color = vec4(BOTH * TWICE, GONE(WAVE), early() + radians(t)); }
#undef GONE
)";
    TTempFolder folder;
    const std::string text = MinifyGlsl(source).Text();
    for (const char* renamed : {"ROTATE", "WAVE", "BOTH"})
        EXPECT_FALSE(IdentifiersOf(text).contains(renamed)) << renamed << " in " << text;
    for (const char* kept : {"#define GONE(", "#define TWICE", "#define radians(", "#define t (t*.5)", "#undef GONE"})
        EXPECT_THAT(text, HasSubstr(kept));
    auto original = SpirvOfFragmentShader(folder.Path(), "macros", source);
    auto minified = SpirvOfFragmentShader(folder.Path(), "macros-min", text);
    ASSERT_TRUE(original.Ok) << original.Log;
    EXPECT_TRUE(minified.Ok) << minified.Log << "\n" << text;
    EXPECT_EQ(minified.Log, original.Log) << text;
}

TEST(GlslMinifyRenaming, ShortNamesCollideWithNothingInTheShader)
{
    // Short names that are already in use: globals a and b that cannot be renamed
    // (macro and macro parameter), names in layout(), keywords.
    const char* source = R"(#version 330
#define a 1.0
#define M(b, c) (b + c * longName)
layout(location = 0) out vec4 color;
uniform float longName;
float d(float e) { return e * a; }
void main() { float x = M(d(longName), 2.0); color = vec4(x); }
)";
    TGlslMinifyOptions options; // d stays a function
    options.Rewrites.InlineFunctions = false;
    auto shader = MinifyGlsl(source, options);
    for (const auto& [name, shortName] : shader.Renamings)
        for (const char* taken : {"a", "b", "c", "M", "location", "main"})
            EXPECT_NE(shortName, taken) << name;
    // Globals have names of their own (a parameter may share one with a global its
    // function does not use).
    std::set<std::string> globals;
    for (const char* name : {"color", "longName", "d"})
        EXPECT_TRUE(globals.insert(shader.Renamings.at(name)).second) << name;
    // The macro body refers to longName: it is renamed there too, its parameters are not.
    EXPECT_THAT(shader.Text(), HasSubstr("#define M(b,c) (b+c*" + shader.ExternalRenamings.at("longName") + ")\n"));
}

TEST(GlslMinifyRenaming, MacroParametersTakeLettersTheBodyLeavesFree)
{
    // The body names a local (which becomes x) and the components x and a, and the macro
    // itself becomes c: the preprocessor would replace those too, so the parameters take
    // other letters.
    const std::string source = "#version 330\nout vec4 color;\nuniform vec4 pos;\n"
                               "#define MIX(amount, v) (v.x * amount + a.a)\n"
                               "void main() { vec4 a = pos * 2.0; color = vec4(MIX(0.5, a), MIX(2.0, pos), 0.0, 1.0); }\n";
    const std::string minified = MinifyGlsl(source).Text();
    EXPECT_THAT(minified, HasSubstr("#define c(b,d) (d.x*b+x.a)\n"));

    SKIP_WITHOUT_GLSLANG();
    TTempFolder folder;
    auto original = SpirvOfFragmentShader(folder.Path(), "original", source);
    auto result = SpirvOfFragmentShader(folder.Path(), "minified", minified);
    ASSERT_TRUE(result.Ok) << result.Log << minified;
    EXPECT_TRUE(result.Log == original.Log) << minified;
}

TEST(GlslMinifyRenaming, LocalsOfDifferentFunctionsShareShortNames)
{
    // Globals take letters from the end of the alphabet, each function's parameters and
    // locals the first letters that nothing it names uses, so wave and ramp look alike.
    // (The locals would otherwise go into their uses, and the functions into main.)
    TGlslMinifyOptions options;
    options.Rewrites.InlineLocals = false;
    options.Rewrites.InlineFunctionBodies = false;
    auto shader = MinifyGlsl("#version 330\nuniform float time;\nout vec4 o;\n"
                             "float wave(float x, float speed) { return sin(x * speed + time); }\n"
                             "float ramp(float x, float slope) { float y = x * slope; return clamp(y, 0.0, 1.0); }\n"
                             "void main() { float v = wave(gl_FragCoord.x, 2.0); o = vec4(v, ramp(gl_FragCoord.y, 0.1), 0.0, 1.0); }",
                             options);
    EXPECT_EQ(shader.Text(), "#version 330\nuniform float z;out vec4 y;float x(float a,float b){return sin(a*b+z);}"
                             "float w(float a,float b){float c=a*b;return clamp(c,0.,1.);}"
                             "void main(){float a=x(gl_FragCoord.x,2.);y=vec4(a,w(gl_FragCoord.y,.1),0,1);}");
    EXPECT_EQ(shader.ExternalRenamings, (std::map<std::string, std::string>{{"o", "y"}, {"time", "z"}}));
}

TEST(GlslMinifyRenaming, LocalsOfOneFunctionShareNamesWhereNeitherSeesTheOther)
{
    // The two loops' counters and locals take the same names; a loop body's local never
    // takes its counter's name (one scope); the block of the if hides sum, which it does
    // not name, but not last, which it does.
    const std::string source = "#version 330\nuniform float time;\nout vec4 o;\nvoid main() {\n"
                               "  float sum = time;\n"
                               "  for (int i = 0; i < 2; i++) { float x = float(i) + time; sum += x * x; }\n"
                               "  for (int j = 0; j < 3; j++) { float y = float(j) * time; sum -= y * y; }\n"
                               "  float last = sum * sum;\n"
                               "  if (time > 1.0) { float z = time * 3.0; last += z * z; }\n"
                               "  o = vec4(last);\n}\n";
    const std::string minified = MinifyGlsl(source).Text();
    EXPECT_EQ(minified, "#version 330\nuniform float z;out vec4 y;void main(){float a=z;"
                        "for(int b=0;b<2;b++){float c=float(b)+z;a+=c*c;}for(int b=0;b<3;b++){float c=float(b)*z;a-=c*c;}"
                        "float b=a*a;if(z>1.){float a=z*3.;b+=a*a;}y=vec4(b);}");

    SKIP_WITHOUT_GLSLANG();
    TTempFolder folder;
    auto original = SpirvOfFragmentShader(folder.Path(), "original", source);
    auto result = SpirvOfFragmentShader(folder.Path(), "minified", minified);
    ASSERT_TRUE(original.Ok && result.Ok) << original.Log << result.Log;
    EXPECT_TRUE(result.Log == original.Log) << minified;
}

TEST(GlslMinifyRenaming, InterfaceBlockMembersAndNamesKeepTheirSpelling)
{
    auto shader = MinifyGlsl("#version 330\nlayout(std140) uniform Globals { float time; vec2 size; };\n"
                             "uniform Extra { float gain; } extra;\nout vec4 o;\n"
                             "void main() { o = vec4(time, size, extra.gain); }");
    EXPECT_EQ(shader.ExternalRenamings, (std::map<std::string, std::string>{{"o", shader.Renamings.at("o")}}));
    EXPECT_THAT(shader.Text(), HasSubstr("uniform Globals{float time;vec2 size;};"));
    EXPECT_THAT(shader.Text(), HasSubstr("uniform Extra{float gain;}extra;"));
}

TEST(GlslMinifyRenaming, OptionsLimitTheRenaming)
{
    const char* source = "uniform float time; in vec2 uv; varying float v; out vec4 c; float helper(float t) { return t; }"
                         "void main() { c = vec4(helper(time), uv, v); }";
    // (helper would otherwise go into its one call.)
    TGlslMinifyOptions preserve;
    preserve.PreserveExternals = true;
    preserve.Rewrites.InlineFunctions = false;
    auto preserved = MinifyGlsl(source, preserve);
    EXPECT_TRUE(preserved.ExternalRenamings.empty());
    EXPECT_THAT(preserved.Text(), HasSubstr("uniform float time;in vec2 uv;varying float v;out vec4 c;"));
    EXPECT_TRUE(preserved.Renamings.contains("helper"));
    EXPECT_TRUE(preserved.Renamings.contains("t"));

    TGlslMinifyOptions keepAll = NoRenaming();
    keepAll.Rewrites.InlineFunctions = false;
    auto untouched = MinifyGlsl(source, keepAll);
    EXPECT_TRUE(untouched.Renamings.empty());
    EXPECT_EQ(untouched.Text(), "uniform float time;in vec2 uv;varying float v;out vec4 c;float helper(float t){"
                                "return t;}void main(){c=vec4(helper(time),uv,v);}");
}

TEST(GlslMinifyRenaming, ShadersItCannotFollowKeepAllNames)
{
    // Token pasting can build any name; braces that pair up only across #if branches
    // hide the scopes. Both still minify, without renaming, and say why.
    const char* pasting = "#define V(n) value##n\nuniform float value1;\nout vec4 o;\nvoid main() { o = vec4(V(1)); }";
    const char* branches = "uniform float t;\n#ifdef A\nvoid main() {\n#else\nvoid main() { t;\n#endif\n}";
    for (const char* source : {pasting, branches}) {
        auto shader = MinifyGlsl(source);
        EXPECT_TRUE(shader.Renamings.empty()) << source;
        EXPECT_FALSE(shader.RenamingNote.empty()) << source;
    }
}

TEST(GlslMinifySemantics, TrickyShadersKeepTheirMeaning)
{
    // Each compiles to the same SPIR-V (names stripped) before and after minifying.
    SKIP_WITHOUT_GLSLANG();
    const char* const shaders[] = {
        // A macro that puts its parameter after '.': its arguments are field names.
        "layout(location = 0) out vec4 o;\nstruct S { float origin; float size; };\n#define GET(s, m) s.m\n"
        "void main() { S s = S(1.0, 2.0); float origin = 3.0; o = vec4(GET(s, origin), GET(s, size), origin, 0.0); }",
        // Members declared by a macro, and a macro used after '.'.
        "layout(location = 0) out vec4 o;\n#define MEMBERS float origin; float size;\n#define FIELD size\n"
        "struct S { MEMBERS };\n"
        "void main() { S s = S(1.0, 2.0); float size = 4.0, origin = 3.0; o = vec4(s.origin, s.FIELD, size, origin); }",
        // Members whose type is a macro.
        "layout(location = 0) out vec4 o;\n#define T vec2\nstruct S { T origin; T direction; };\n"
        "void main() { vec2 origin = vec2(1.0), direction = -origin; S s = S(origin, direction);"
        " o = vec4(s.origin, s.direction); }",
        // A layout qualifier inside a macro, and a variable named like the qualifier.
        "#define OUT layout(location = 0) out\nOUT vec4 o;\nvoid main() { float location = 0.5; o = vec4(location); }",
        // Shadowing in nested scopes and overloads.
        "layout(location = 0) out vec4 o;\nuniform float t;\nfloat f(float t) { return t * 2.0; }\n"
        "vec2 f(vec2 t) { return t.yx; }\nvoid main() { float x = f(t); { float t = x + 1.0; x += f(t); }"
        " for (int i = 0; i < 2; i++) { float x = float(i); o.x += x; } o = vec4(f(vec2(x, t)), x, 1.0); }",
        // Macros naming a uniform declared after them, inside conditional code.
        "layout(location = 0) out vec4 o;\n#define SCALE (gain * 2.0)\n#define TWICE(v) ((v) + (v))\n"
        "uniform float gain;\nvoid main() {\n#if 1\nfloat value = TWICE(SCALE);\n#else\nfloat value = 0.0;\n#endif\n"
        "o = vec4(value); }",
        // An initializer reads the name it shadows; a for variable hides a parameter only
        // inside the loop, also when the body has no braces.
        "layout(location = 0) out vec4 o;\nuniform float t;\n"
        "float f(int i, float k) { float s = 0.0; for (int i = 0; i < 3; i++) if (k > 0.0) s += float(i); else s -= k;"
        " return s + float(i); }\n"
        "void main() { float x = t; { float x = x * 2.0; o.x = x; } o.y = x + f(2, t); }",
        // A struct type's name is no variable name anywhere; a macro naming a variable
        // names whichever is visible where it is used.
        "layout(location = 0) out vec4 o;\nuniform float t;\nstruct Hit { float d; };\n#define P (pos * 2.0)\n"
        "Hit near(vec2 pos) { return Hit(length(P)); }\n"
        "float far(vec2 q) { vec2 pos = q + 1.0; float a = 1.0, b = 2.0, c = 3.0; return P.x + a + b + c; }\n"
        "void main() { o = vec4(near(vec2(t)).d, far(vec2(t)), 0.0, 1.0); }",
        // Members of a block without instance name are globals.
        "layout(std140, binding = 0) uniform Globals { float time; vec2 size; };\n"
        "layout(location = 0) out vec4 o;\nvoid main() { float time2 = time; o = vec4(size, time2, time); }",
    };
    TTempFolder folder;
    int index = 0;
    for (const char* body : shaders) {
        const std::string source = std::string("#version 450\n") + body + "\n";
        const std::string name = "tricky" + std::to_string(++index);
        auto original = SpirvOfFragmentShader(folder.Path(), name, source);
        ASSERT_TRUE(original.Ok) << original.Log << source;
        const std::string minified = MinifyGlsl(source).Text();
        auto result = SpirvOfFragmentShader(folder.Path(), name + "-min", minified);
        ASSERT_TRUE(result.Ok) << result.Log << minified;
        EXPECT_TRUE(result.Log == original.Log) << "other code from\n" << minified;
    }
}

TEST(GlslMinifyErrors, ShadersItCannotReadFailNamingTheLine)
{
    const std::pair<const char*, const char*> cases[] = {
        {"float a;\n/* open\n\n", "line 2: unterminated comment"},
        {"float a;\nfloat b = @;", "line 2: unexpected character '@'"},
        {"\n\nfloat s = \"text\";", "line 3: unexpected character '\"'"},
        {"float a = 1.0;\nfloat \xC3\xA9 = 2.0;", "line 2: unexpected character byte 0xC3"},
        {"void main() {\n}\n}", "line 3: '}' without an opening bracket"},
        {"void main() {\n  float a = (1.0;\n}", "line 3: '}' does not close the bracket opened on line 2"},
        {"void main()\n{\n", "line 2: bracket never closed"},
        {"#define\n", "line 1: #define without a macro name"},
        {"\n#define F(a, 1) a\n", "line 2: malformed parameter list of macro F"},
    };
    for (const auto& [source, message] : cases) {
        try {
            MinifyGlsl(source);
            ADD_FAILURE() << "no error for " << source;
        } catch (const EGlslMinifyError& error) {
            EXPECT_EQ(std::string(error.what()), message) << source;
        }
    }
}

TEST(GlslMinifyHeader, CVariablesLayout)
{
    auto shader = MinifyGlsl("#version 330\nuniform float time;\nout vec4 color;\n// entry\nvoid main() { color = vec4(time); }\n");
    EXPECT_EQ(FormatCVariablesHeader(shader, "shaders/tiny.frag", "out/tiny-min.h"),
              "// Generated with shader_minifier (GlslMinify, the shader minifier of Introforger Studio)\n"
              "#ifndef TINY_MIN_H_\n"
              "# define TINY_MIN_H_\n"
              "# define VAR_color \"y\"\n"
              "# define VAR_time \"z\"\n"
              "\n"
              "const char *tiny_frag =\n"
              " \"#version 330\\n\"\n"
              " \"uniform float z;\"\n"
              " \"out vec4 y;\"\n"
              " \"void main(){\"\n"
              " \"y=vec4(z);\"\n"
              " \"}\";\n"
              "\n"
              "#endif // TINY_MIN_H_\n");
}

TEST(GlslMinifyHeader, QuotesAndBackslashesAreEscapedAndEmptyShadersStayValid)
{
    auto shader = MinifyGlsl("#error \"bad\\thing\"\n");
    EXPECT_THAT(FormatCVariablesHeader(shader, "1st.glsl", "shader_code.h"),
                HasSubstr("const char *_1st_glsl =\n \"#error \\\"bad\\\\thing\\\"\\n\";\n"));
    EXPECT_THAT(FormatCVariablesHeader(MinifyGlsl("// nothing\n"), "x.frag", "shader_code.h"),
                HasSubstr("const char *x_frag =\n \"\";\n"));
}
