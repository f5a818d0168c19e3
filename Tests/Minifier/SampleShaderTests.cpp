// Real demo shaders through the minifier: the header reads back (as the studio reads it)
// to text that compiles, means the same (identical SPIR-V where glslang can make it), is
// much smaller, and carries one renaming entry per renamed external. The program on the
// command line writes the same header as the library.

#include "Common/UTextFiles.h"
#include "GlslCompiler.h"
#include "ShaderText/UShaderTextProcessing.h"
#include "Support/TestSupport.h"
#include "UGlslMinifier.h"
#include "UGlslMinifyCommand.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace {

struct TSampleShader {
    const char* File;
    std::vector<std::string> Externals; // uniform, in, out and varying globals, sorted
    bool SameSpirv;                     // glslang makes SPIR-V of it (desktop GLSL 330 and later)
};

void PrintTo(const TSampleShader& ASample, std::ostream* AStream)
{
    *AStream << ASample.File;
}

const TSampleShader SAMPLES[] = {
    {"raymarch.frag", {"fragColor", "resolution", "time"}, true},
    {"plasma.frag", {"color", "frame", "resolution", "time"}, true},
    {"tunnel.frag", {"outColor", "resolution", "screenPosition", "time", "tunnelTexture"}, true},
    {"texts.frag", {"texCoord", "texts", "time"}, false},
    {"particles.frag", {"beat", "fragColor", "resolution", "time"}, true},
};

// What the studio gets from a header: the plain text and the renaming entries.
struct TReadBack {
    std::string PlainText;
    TStringLines Entries;
};

TReadBack ReadBackHeader(const std::string& AHeader)
{
    TReadBack result;
    TStringLines lines = SplitTextIntoLines(AHeader);
    ShaderMinifierHToPlainString(lines, result.PlainText, &result.Entries);
    return result;
}

// The studio's reader turns each "\n" escape into CR LF.
std::string WithCarriageReturns(const std::string& AText)
{
    std::string result;
    for (char c : AText)
        result += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return result;
}

std::string FileBaseName(const std::string& AFile)
{
    return AFile.substr(0, AFile.find('.'));
}

class SampleShaderTest : public ::testing::TestWithParam<TSampleShader> {
protected:
    TTempFolder FFolder;
};

} // namespace

TEST_P(SampleShaderTest, MinifiedShaderCompilesMeansTheSameAndReadsBack)
{
    SKIP_WITHOUT_GLSLANG();
    const TSampleShader& sample = GetParam();
    const std::string name = FileBaseName(sample.File);
    const std::string source = LoadFileToString(SampleShaderPath(sample.File));

    auto original = CompileFragmentShader(FFolder.Path(), name, source);
    ASSERT_TRUE(original.Ok) << original.Log;
    TGlslCompileResult originalSpirv;
    if (sample.SameSpirv) {
        originalSpirv = SpirvOfFragmentShader(FFolder.Path(), name, source);
        ASSERT_TRUE(originalSpirv.Ok) << originalSpirv.Log;
    }

    TGlslMinifyOptions preserve;
    preserve.PreserveExternals = true;
    TGlslMinifyOptions noRenaming;
    noRenaming.NoRenaming = true;
    const std::pair<const char*, TGlslMinifyOptions> variants[] = {
        {"renamed", {}}, {"preserved", preserve}, {"unrenamed", noRenaming}};
    for (const auto& [variant, options] : variants) {
        SCOPED_TRACE(variant);
        TGlslMinifiedShader shader = MinifyGlsl(source, options);
        TReadBack header = ReadBackHeader(FormatCVariablesHeader(shader, sample.File, "shader_code.h"));
        EXPECT_EQ(header.PlainText, WithCarriageReturns(shader.Text()));

        // One entry per renamed external, in the form the studio looks names up by.
        TStringLines expectedEntries;
        if (!options.PreserveExternals && !options.NoRenaming) {
            for (const auto& external : sample.Externals) {
                ASSERT_TRUE(shader.ExternalRenamings.contains(external)) << external;
                expectedEntries.push_back(external + "='" + shader.ExternalRenamings.at(external) + "'");
            }
            EXPECT_EQ(shader.ExternalRenamings.size(), sample.Externals.size());
        }
        EXPECT_EQ(header.Entries, expectedEntries);

        auto minified = CompileFragmentShader(FFolder.Path(), name + "-" + variant, header.PlainText);
        EXPECT_TRUE(minified.Ok) << minified.Log << "\n" << header.PlainText;
        if (sample.SameSpirv) {
            auto minifiedSpirv = SpirvOfFragmentShader(FFolder.Path(), name + "-" + variant, header.PlainText);
            ASSERT_TRUE(minifiedSpirv.Ok) << minifiedSpirv.Log;
            EXPECT_TRUE(minifiedSpirv.Log == originalSpirv.Log) << "the minified shader compiles to other code";
        }
        // Demo shaders written for reading shrink to well under two thirds when renamed.
        EXPECT_LT(shader.Text().size() * (options.NoRenaming || options.PreserveExternals ? 1 : 3),
                  source.size() * (options.NoRenaming || options.PreserveExternals ? 1 : 2))
            << shader.Text().size() << " of " << source.size();
    }
}

TEST_P(SampleShaderTest, ProgramWritesTheLibraryHeader)
{
    const TSampleShader& sample = GetParam();
    const std::string input = SampleShaderPath(sample.File);
    const std::string output = FFolder / "minified.h";
    TProgramRun run = RunProgram(ProgramPath("Tools/ShaderMinifier/shader_minifier"), {"-o", output, input});
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output, "");
    EXPECT_EQ(FFolder.Read("minified.h"),
              FormatCVariablesHeader(MinifyGlsl(LoadFileToString(input)), input, output));
}

INSTANTIATE_TEST_SUITE_P(GlslMinify, SampleShaderTest, ::testing::ValuesIn(SAMPLES),
                         [](const ::testing::TestParamInfo<TSampleShader>& AInfo) {
                             return FileBaseName(AInfo.param.File);
                         });
