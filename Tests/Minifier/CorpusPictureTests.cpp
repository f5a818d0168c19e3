// The corpus by pixels: every shader that compiles here draws, minified, the picture it drew
// before, at a few times. Identical SPIR-V proves more where it applies; this covers the
// shaders it cannot (old GLSL versions) and a rewrite the optimiser would hide.
// Needs an X display with GLX (Mesa's llvmpipe under Xvfb in the tests); without one it skips.

#include "MinifierCorpus.h"
#include "ShaderPictures.h"
#include "UGlslMinifier.h"

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <set>

namespace {

constexpr int WIDTH = 64;
constexpr int HEIGHT = 36;
constexpr int TOLERANCE = 2;              // per channel, of 255
constexpr double SAME_PIXELS_NEEDED = 0.995; // share of the pixels within the tolerance
const std::vector<float> TIMES = {0.0f, 1.7f, 13.25f};

// Minified uniform names back to the names they had.
std::map<std::string, std::string> OriginalNames(const TGlslMinifiedShader& AMinified)
{
    std::map<std::string, std::string> names;
    for (const auto& [original, minified] : AMinified.ExternalRenamings)
        names[minified] = original;
    return names;
}

// "" when every picture of AOther matches its counterpart; else what differs.
std::string PictureDifferences(const TShaderRendering& AOriginal, const TShaderRendering& AOther)
{
    std::string differences;
    for (size_t k = 0; k < AOriginal.Pictures.size() && k < AOther.Pictures.size(); ++k) {
        const auto difference = ComparePictures(AOriginal.Pictures[k], AOther.Pictures[k], TOLERANCE);
        if (difference.DifferentPixels > difference.Pixels * (1.0 - SAME_PIXELS_NEEDED))
            differences += "at " + std::to_string(TIMES[k]) + " s " + std::to_string(difference.DifferentPixels) +
                           " of " + std::to_string(difference.Pixels) + " pixels differ (by up to " +
                           std::to_string(difference.LargestDifference) + "/255); ";
    }
    return differences;
}

// Every rewrite there is, also those off by default that identical SPIR-V cannot vouch for.
TGlslMinifyOptions EveryRewrite()
{
    TGlslMinifyOptions options;
    options.AggressiveInlining = true;
    options.MoveDeclarations = true;
    options.Rewrites.ConditionalExpressions = options.Rewrites.ForLoops = true;
    options.Rewrites.Swizzles = options.Rewrites.BuiltInCalls = true;
    return options;
}

// One renderer (one X connection and GL context) for all the tests.
// Distinct colours over all the pictures, to see that they show something.
size_t ColourCount(const TShaderRendering& ARendering)
{
    std::set<uint32_t> colours;
    for (const auto& picture : ARendering.Pictures)
        for (size_t i = 0; i + 3 < picture.Rgba.size(); i += 4)
            colours.insert(uint32_t(picture.Rgba[i]) << 24 | uint32_t(picture.Rgba[i + 1]) << 16 |
                           uint32_t(picture.Rgba[i + 2]) << 8 | picture.Rgba[i + 3]);
    return colours.size();
}

class GlslMinifyPictures : public testing::Test {
protected:
    static void SetUpTestSuite() { FRenderer = std::make_unique<TOffscreenShaderRenderer>(WIDTH, HEIGHT); }
    static void TearDownTestSuite() { FRenderer.reset(); }

    void SetUp() override
    {
        if (!FRenderer->Problem().empty())
            GTEST_SKIP() << "no OpenGL off screen (" << FRenderer->Problem() << "): pictures not compared";
    }

    static inline std::unique_ptr<TOffscreenShaderRenderer> FRenderer;
    TOffscreenShaderRenderer& Renderer = *FRenderer;
};

} // namespace

TEST_F(GlslMinifyPictures, EveryCorpusShaderDrawsTheSamePictureMinified)
{
    std::cout << "Renderer: " << Renderer.RendererName() << "\n";
    size_t compared = 0;
    for (const auto& shader : LoadCorpus()) {
        SCOPED_TRACE(shader.Name);
        const auto original = Renderer.Render(shader.Compilable(shader.Text), TIMES);
        if (!original.Compiled || original.ReadsInputs) {
            std::cout << "  " << shader.Name << ": not compared, "
                      << (original.Compiled ? "reads a vertex shader's outputs" : "does not compile here") << "\n";
            continue;
        }
        // The default output, and with every rewrite.
        for (const auto& options : {TGlslMinifyOptions{}, EveryRewrite()}) {
            const TGlslMinifiedShader minified = MinifyGlsl(shader.Text, options);
            const auto result = Renderer.Render(shader.Compilable(minified.Text()), TIMES, OriginalNames(minified));
            ASSERT_TRUE(result.Compiled) << result.Log << "\n" << minified.Text();
            EXPECT_EQ(PictureDifferences(original, result), "") << minified.Text();
        }
        std::cout << "  " << shader.Name << ": " << ColourCount(original) << " colours\n";
        ++compared;
    }
    std::cout << "  " << compared << " shaders compared at " << TIMES.size() << " times\n";
    EXPECT_GE(compared, 10u) << "too few corpus shaders could be drawn here";
}

TEST_F(GlslMinifyPictures, ARewriteThatStillCompilesButChangesThePictureShows)
{
    // What a faulty rewrite could make: a sign, a swizzle, an operand order, a constant
    // in its last digits, two uniforms swapped.
    const std::string shader = "#version 330\nuniform float time;\nuniform float beat;\nuniform vec2 resolution;\n"
                               "out vec4 colour;\nvoid main() {\n"
                               "    vec2 uv = gl_FragCoord.xy / resolution;\n"
                               "    colour = vec4(uv.x, 0.5 + 0.5 * sin(uv.y * 9.0 - time), beat, 1.0);\n}\n";
    const std::pair<const char*, const char*> changes[] = {
        {"- time", "+ time"},
        {"uv.x,", "uv.y,"},
        {"uv.y * 9.0 - time", "time - uv.y * 9.0"},
        {"9.0", "9.1"},
        {"beat, 1.0", "time, 1.0"},
    };
    const auto original = Renderer.Render(shader, TIMES);
    ASSERT_TRUE(original.Compiled) << original.Log;
    EXPECT_EQ(PictureDifferences(original, Renderer.Render(shader, TIMES)), "") << "drawing twice gives one picture";
    for (const auto& [from, to] : changes) {
        std::string changed = shader;
        changed.replace(changed.find(from), std::string(from).size(), to);
        const auto result = Renderer.Render(changed, TIMES);
        ASSERT_TRUE(result.Compiled) << result.Log;
        EXPECT_NE(PictureDifferences(original, result), "") << from << " -> " << to;
    }
}

TEST_F(GlslMinifyPictures, RewritesThatChangeTheCodeKeepThePicture)
{
    // What the rewrites outside the SPIR-V check change: if/else into ?:, while into for,
    // components into a swizzle, distance into length, pow(x,1.) into x.
    const std::string shader =
        "#version 330\nuniform float time;\nuniform vec2 resolution;\nout vec4 colour;\n"
        "float band(float x) { if (x > 0.5) return x * 2.0; return 1.0 - x; }\n"
        "void main() {\n"
        "    vec2 uv = gl_FragCoord.xy / resolution;\n"
        "    float d = distance(uv, vec2(0.5 + 0.2 * sin(time), 0.5));\n"
        "    float s = 0.0;\n"
        "    if (uv.x > uv.y) s = band(uv.x); else s = band(uv.y) * 0.5;\n"
        "    float k = 0.0;\n"
        "    while (k < d * 8.0) k += 1.0;\n"
        "    vec3 c = vec3(uv.x, uv.y, pow(s, 1.0));\n"
        "    colour = vec4(vec3(c.z, c.y, c.x) * fract(k * 0.37), 1.0);\n}\n";
    const TGlslMinifiedShader minified = MinifyGlsl(shader, EveryRewrite());
    for (const char* rewritten : {"?", "for(;", "length(", ".zyx"})
        EXPECT_NE(minified.Text().find(rewritten), std::string::npos) << rewritten << " missing:\n" << minified.Text();
    EXPECT_EQ(minified.Text().find("pow"), std::string::npos) << minified.Text();
    const auto original = Renderer.Render(shader, TIMES);
    ASSERT_TRUE(original.Compiled) << original.Log;
    const auto result = Renderer.Render(minified.Text(), TIMES, OriginalNames(minified));
    ASSERT_TRUE(result.Compiled) << result.Log << "\n" << minified.Text();
    EXPECT_EQ(PictureDifferences(original, result), "") << minified.Text();
    EXPECT_GT(ColourCount(original), 100u);
}
