// Functions a host calls by name keep their names: main, mainImage and the names given
// with --no-renaming-list. Macro bodies the minifier cannot read pass through.

#include "GlslCompiler.h"
#include "Support/TestSupport.h"
#include "UGlslMinifier.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const char* const SHADERTOY_SHADER = R"(
float wave(in float x, in float speed)
{
    return 0.5 + 0.5 * sin(x * speed + iTime);
}

vec3 palette(float t)
{
    return vec3(0.5) + vec3(0.5) * cos(6.28318 * (t + vec3(0.0, 0.33, 0.67)));
}

void myEntry(out vec4 fragColor, in vec2 fragCoord)
{
    fragColor = vec4(palette(wave(fragCoord.x, 1.0)), 1.0);
}

void mainImage(out vec4 fragColor, in vec2 fragCoord)
{
    vec2 uv = fragCoord / iResolution.xy;
    fragColor = vec4(palette(wave(uv.x, 3.0) * uv.y), 1.0);
}
)";

} // namespace

TEST(GlslMinifyEntryPoints, ShadertoyShaderStillLinksWithItsHost)
{
    SKIP_WITHOUT_GLSLANG();
    TTempFolder folder;
    const std::string callBoth = "    vec4 other;\n    myEntry(other, gl_FragCoord.xy);\n    hostColor += other;\n";
    auto original = CompileFragmentShader(folder.Path(), "original", WithShadertoyHost(SHADERTOY_SHADER, callBoth));
    ASSERT_TRUE(original.Ok) << original.Log;

    // By default only mainImage stays: the host's call to myEntry has nothing to call.
    const std::string minified = MinifyGlsl(SHADERTOY_SHADER).Text();
    EXPECT_THAT(minified, HasSubstr("void mainImage("));
    EXPECT_THAT(minified, Not(HasSubstr("myEntry")));
    EXPECT_THAT(minified, HasSubstr("+iTime)")) << "iTime belongs to the host and keeps its name";
    auto shadertoy = CompileFragmentShader(folder.Path(), "minified", WithShadertoyHost(minified));
    EXPECT_TRUE(shadertoy.Ok) << shadertoy.Log << "\n" << minified;

    TGlslMinifyOptions options;
    options.KeptNames = {"myEntry", "notInTheShader"};
    const std::string kept = MinifyGlsl(SHADERTOY_SHADER, options).Text();
    EXPECT_THAT(kept, HasSubstr("void myEntry("));
    EXPECT_THAT(kept, HasSubstr("void mainImage("));
    auto both = CompileFragmentShader(folder.Path(), "kept", WithShadertoyHost(kept, callBoth));
    EXPECT_TRUE(both.Ok) << both.Log << "\n" << kept;
}

TEST(GlslMinifyEntryPoints, MacroBodiesItCannotReadPassThrough)
{
    // glslang takes any text as a macro body; only a use of the macro has to be GLSL.
    // (Without an entry point the shader may be a part of another, so unused macros stay.)
    const std::pair<const char*, const char*> cases[] = {
        {"#define a $\n", "#define a $\n"},
        {"#define MSG \"hello\"  'x'\n#define D(x) x $ x\n", "#define MSG \"hello\" 'x'\n#define D(a) a $ a\n"},
        {"#define E 1.0$2.0\n", "#define E 1. $ 2.\n"},
    };
    for (const auto& [source, expected] : cases) {
        const std::string text = MinifyGlsl(source).Text();
        EXPECT_THAT(text, HasSubstr(expected)) << source;
        // The output reads back in.
        EXPECT_EQ(MinifyGlsl(text).Text(), text);
    }
    SKIP_WITHOUT_GLSLANG();
    TTempFolder folder;
    auto compiled = CompileFragmentShader(folder.Path(), "dollar", "#version 330\n" + MinifyGlsl(cases[0].first).Text() + "void main(){}\n");
    EXPECT_TRUE(compiled.Ok) << compiled.Log;
}
