// Names a shader uses without declaring them (the host's uniforms, GLSL's built-ins) belong
// to whoever declares them, and keep their spelling: in the code and in macro bodies, also
// when the shader declares the same name somewhere else, and also when a macro is named
// like something it uses.

#include "GlslCompiler.h"
#include "Support/TestSupport.h"
#include "UGlslMinifier.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// One row serves two of the tests below: one looks for the names in the minified text, the other
// compiles the shader before and after minifying.
struct THostNameCase {
    const char* What;
    const char* Shader;     // Shadertoy-style: compiled inside the host
    // Read with >>, so any run of white space separates two names, and an empty string would check
    // nothing.
    const char* KeptNames;  // names that must appear unchanged in the output, blank-separated
};

// The hard rows give one name two meanings. In wave(T), T expands to iTime inside mainImage and
// means the uniform, while wave's parameter iTime is another variable: had the macro body followed
// a renaming of the parameter, T would name something mainImage cannot see. In #define iTime
// (iTime * 0.5) the preprocessor does not expand a macro's name again inside its own expansion, so
// sin(iTime) becomes sin((iTime * 0.5)) and the inner name reaches the uniform.
const THostNameCase HOST_NAME_CASES[] = {
    {"a host uniform used directly and through a macro",
     "#define time iTime\n"
     "float t;\n"
     "void mainImage(out vec4 c, vec2 p) { t = iTime; c = vec4(sin(time + t)); }\n",
     "iTime"},
    {"a host uniform only in a macro body",
     "#define R iResolution\n"
     "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
     "    vec2 uv = fragCoord / R.xy;\n"
     "    fragColor = vec4(uv, 0.5 + 0.5 * sin(iTime), 1.0);\n"
     "}\n",
     "iResolution iTime"},
    {"a parameter named like a host uniform, which a macro elsewhere means",
     "#define T iTime\n"
     "float wave(float iTime) { return sin(iTime * 3.0); }\n"
     "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
     "    float speed = wave(T);\n"
     "    fragColor = vec4(speed, fragCoord / iResolution.xy, 1.0);\n"
     "}\n",
     "iTime iResolution"},
    {"a local named like a host uniform in one function, the uniform through a macro in another",
     "#define M iMouse.xy\n"
     "float shade(vec2 p) { vec4 iMouse = vec4(p, 1.0, 2.0); return iMouse.x * iMouse.w; }\n"
     "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
     "    fragColor = vec4(shade(fragCoord - M) * 0.01);\n"
     "}\n",
     "iMouse"},
    {"a host uniform through a macro after #define lines that the rewrites take away",
     "#define SPEED 3.0\n"
     "#define UNUSED 1.0\n"
     "#define T (iTime * SPEED)\n"
     "float wave(float iTime) { return sin(iTime); }\n"
     "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
     "    fragColor = vec4(wave(T), fragCoord / iResolution.xy, 1.0);\n"
     "}\n",
     "iTime"},
    {"built-in functions and variables in macro bodies",
     "#define S(a, b, x) smoothstep(a, b, x)\n"
     "#define FC gl_FragCoord.xy\n"
     "#define ROT(a) mat2(cos(a), -sin(a), sin(a), cos(a))\n"
     "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
     "    vec2 uv = ROT(iTime) * (FC / iResolution.y);\n"
     "    fragColor = vec4(S(0.2, 0.8, uv.x), S(0.1, 0.9, uv.y), 0.0, 1.0);\n"
     "}\n",
     "smoothstep gl_FragCoord iResolution"},
    {"a macro named like the host uniform it reads",
     "#define iTime (iTime * 0.5)\n"
     "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
     "    fragColor = vec4(sin(iTime), fragCoord / iResolution.xy, 1.0);\n"
     "}\n",
     "iTime"},
    {"a macro named like a global of the shader that it reads",
     "float speed = 2.0;\n"
     "#define speed (speed * iTime)\n"
     "float level(float x) { return fract(x + speed); }\n"
     "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
     "    fragColor = vec4(level(fragCoord.x / iResolution.x));\n"
     "}\n",
     "speed iTime"},
    {"a host sampler through a macro, beside a global of the shader",
     "vec3 tint = vec3(0.2, 0.4, 0.8);\n"
     "#define CHANNEL iChannel0\n"
     "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
     "    fragColor = texture(CHANNEL, fragCoord / iResolution.xy) * vec4(tint, 1.0);\n"
     "}\n",
     "iChannel0 iResolution"},
};

} // namespace

TEST(GlslMinifyHostNames, NamesTheShaderDoesNotDeclareKeepTheirSpelling)
{
    for (const auto& c : HOST_NAME_CASES) {
        SCOPED_TRACE(c.What);
        // The shader goes in bare, without the host's declarations, so iTime or iResolution is a
        // name the minifier finds no declaration for.
        const std::string minified = MinifyGlsl(c.Shader).Text();
        std::istringstream names(c.KeptNames);
        for (std::string name; names >> name;)
            EXPECT_THAT(minified, HasSubstr(name)) << minified;
    }
}

// The opposite guard: keeping every name would pass the test above, so here a global and a local
// of the shader must lose their spelling inside a macro body too.
TEST(GlslMinifyHostNames, NamesTheShaderDeclaresStillGetShortNamesInMacros)
{
    // Declared where every use and every use of the macro sees them.
    const std::string minified = MinifyGlsl("vec3 tint = vec3(0.2, 0.4, 0.8);\n"
                                            "#define TINTED(x) (x * tint * brightness)\n"
                                            "void mainImage(out vec4 fragColor, in vec2 fragCoord) {\n"
                                            "    float brightness = 0.5 + 0.5 * sin(iTime);\n"
                                            "    fragColor = vec4(TINTED(fragCoord.x), 1.0);\n"
                                            "}\n")
                                     .Text();
    // The match is case-sensitive, so the macro's own name TINTED could stay without failing this.
    EXPECT_THAT(minified, Not(HasSubstr("tint"))) << minified;
    EXPECT_THAT(minified, Not(HasSubstr("brightness"))) << minified;
    EXPECT_THAT(minified, HasSubstr("iTime")) << minified;
}

TEST(GlslMinifyHostNames, ShadersUsingHostNamesStillCompileAndComputeTheSame)
{
    SKIP_WITHOUT_GLSLANG();
    TTempFolder folder;
    int index = 0;
    for (const auto& c : HOST_NAME_CASES) {
        SCOPED_TRACE(c.What);
        // All cases share one folder, so the index keeps their names apart: the first case uses
        // host0 for the original and host0-min for the minified shader.
        const std::string name = "host" + std::to_string(index++);
        auto original = SpirvOfFragmentShader(folder.Path(), name, WithShadertoyHost(c.Shader));
        // Without a compiled original there is nothing to compare with. ASSERT leaves the whole
        // test, so the cases after this one do not run either.
        ASSERT_TRUE(original.Ok) << original.Log;
        const std::string minified = MinifyGlsl(c.Shader).Text();
        auto result = SpirvOfFragmentShader(folder.Path(), name + "-min", WithShadertoyHost(minified));
        EXPECT_TRUE(result.Ok) << result.Log << "\n" << minified;
        // A failed compile passes here because the line above has already reported it; its Log is
        // an error text and would only add a second, misleading message.
        EXPECT_TRUE(!result.Ok || result.Log == original.Log) << "the minified shader computes something else:\n" << minified;
    }
}
