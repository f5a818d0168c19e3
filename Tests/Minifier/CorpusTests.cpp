// The corpus: every shader of Corpus/ and Shaders/ minifies to text that compiles and
// computes the same (identical optimised SPIR-V), minifies again, and shrinks. The test
// prints the sizes, raw and packed as the release packs (xz --format=lzma -9e), and what
// each rewrite saves over the whole corpus.

#include "Common/UTextFiles.h"
#include "GlslCompiler.h"
#include "MinifierCorpus.h"
#include "Script/UCommandExecution.h"
#include "Support/TestSupport.h"
#include "UGlslMinifier.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

namespace {

// Size after xz --format=lzma -9e, as the release packs; 0 when xz is missing.
size_t PackedSize(const std::string& AFolder, const std::string& AName, const std::string& AText)
{
    // The search for xz runs once per process. The static keeps its result, an empty one included,
    // for every later call.
    static const std::string xz = FindFileFromSearchPath("xz");
    if (xz.empty())
        return 0;
    // AFolder and AName are joined as they stand, so AFolder must already end in a separator for
    // the file to land inside it.
    const std::string file = AFolder + AName + ".txt";
    SaveStringToFileAtomically(file, AText);
    // With -k xz leaves the .txt in place, and with -f it overwrites a .lzma from an earlier call
    // with the same name, which would otherwise make it refuse.
    TProgramRun run = RunProgram(xz, {"--format=lzma", "-9e", "-k", "-f", file});
    // A failed run counts as 0, just like a missing xz, so a packed size of 0 means "not measured"
    // and does not fail a test by itself.
    if (run.ExitCode != 0)
        return 0;
    return std::filesystem::file_size(file + ".lzma");
}

// A share in percent with one decimal, padded so that columns line up: 50 of 200 gives " 25.0%".
// The 100.0 makes the division floating point, and a whole of 0 gives 0.0 instead of dividing by
// zero, as happens for packed sizes without xz.
std::string Percent(size_t APart, size_t AWhole)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%5.1f%%", AWhole == 0 ? 0.0 : 100.0 * APart / AWhole);
    return buffer;
}

// One line of the size table, also used for the totals. The widths are minimums that match the
// printed heading: a longer name shifts its columns, and snprintf cuts the line only at the
// buffer's end.
std::string Row(const std::string& AName, size_t AOriginal, size_t AMinified, size_t AOriginalPacked,
                size_t AMinifiedPacked)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%-26s %6zu -> %5zu %s   packed %5zu -> %5zu %s", AName.c_str(), AOriginal,
                  AMinified, Percent(AMinified, AOriginal).c_str(), AOriginalPacked, AMinifiedPacked,
                  Percent(AMinifiedPacked, AOriginalPacked).c_str());
    return buffer;
}

} // namespace

TEST(GlslMinifyCorpus, EveryShaderCompilesToTheSameProgramAndShrinks)
{
    // Stands first because the checks below need the compiler. The other test compiles nothing and
    // so has no such line.
    SKIP_WITHOUT_GLSLANG();
    TTempFolder folder;
    const auto corpus = LoadCorpus();
    // Without a minimum, an empty corpus would pass with no shader checked.
    ASSERT_GE(corpus.size(), 10u);
    size_t totalOriginal = 0, totalMinified = 0, totalOriginalPacked = 0, totalMinifiedPacked = 0;
    std::vector<std::string> rows;
    for (const auto& shader : corpus) {
        SCOPED_TRACE(shader.Name);
        // The part before the first dot, used to name the temporary files; a name without a dot is
        // kept whole.
        const std::string name = shader.Name.substr(0, shader.Name.find('.'));
        const std::string minified = MinifyGlsl(shader.Text).Text();

        // Whether the unminified shader yields SPIR-V decides which check follows, so a shader
        // that cannot be compared this way still gets the weaker one.
        auto original = SpirvOfFragmentShader(folder.Path(), name, shader.Compilable(shader.Text));
        if (original.Ok) {
            // The "-min" suffix keeps the minified shader's files apart from the original's in the
            // shared folder.
            auto result = SpirvOfFragmentShader(folder.Path(), name + "-min", shader.Compilable(minified));
            ASSERT_TRUE(result.Ok) << result.Log << "\n" << minified;
            // When both compilations succeed, the Log texts are what is compared. EXPECT_TRUE on
            // the equality keeps a mismatch from printing both of them in full; only the minified
            // source is shown.
            EXPECT_TRUE(result.Log == original.Log) << "the minified shader computes something else:\n" << minified;
        } else {
            // GLSL before 1.40 makes no SPIR-V: it must still compile.
            ASSERT_TRUE(CompileFragmentShader(folder.Path(), name, shader.Compilable(shader.Text)).Ok);
            auto result = CompileFragmentShader(folder.Path(), name + "-min", shader.Compilable(minified));
            EXPECT_TRUE(result.Ok) << result.Log << "\n" << minified;
        }
        // The output is itself a shader the minifier reads, and gains nothing the second time.
        const std::string again = MinifyGlsl(minified).Text();
        EXPECT_LE(again.size(), minified.size());
        // Two thirds in whole numbers, without division: for 900 bytes, 599 passes (1797 < 1800)
        // and 600 does not.
        EXPECT_LT(minified.size() * 3, shader.Text.size() * 2) << "at most two thirds expected:\n" << minified;

        // The corpus text itself is packed, not the Compilable() form given to the compiler, so
        // both sizes cover just what the minifier read and wrote.
        const size_t originalPacked = PackedSize(folder.Path(), name, shader.Text);
        const size_t minifiedPacked = PackedSize(folder.Path(), name + "-min", minified);
        rows.push_back(Row(shader.Name, shader.Text.size(), minified.size(), originalPacked, minifiedPacked));
        totalOriginal += shader.Text.size();
        totalMinified += minified.size();
        totalOriginalPacked += originalPacked;
        totalMinifiedPacked += minifiedPacked;
    }
    std::cout << "Shader                     bytes before -> after          packed before -> after\n";
    for (const auto& row : rows)
        std::cout << row << "\n";
    // The percentages come from the summed sizes, so large shaders weigh more than they would in
    // an average of the rows.
    std::cout << Row("total", totalOriginal, totalMinified, totalOriginalPacked, totalMinifiedPacked) << "\n";
}

TEST(GlslMinifyCorpus, WhatEachRewriteSaves)
{
    // Each rewrite switched off alone: the growth of the whole corpus, raw and each shader
    // packed on its own. A rewrite that grows the corpus would show as a negative saving.
    TTempFolder folder;
    const auto corpus = LoadCorpus();
    // Minifies the whole corpus with the given options and returns the raw total first, the packed
    // total second. ATag starts the temporary file names; a tag may be used again, since each call
    // overwrites the files.
    auto measure = [&](const TGlslMinifyOptions& AOptions, const std::string& ATag) {
        std::pair<size_t, size_t> sizes{0, 0};
        for (const auto& shader : corpus) {
            const std::string text = MinifyGlsl(shader.Text, AOptions).Text();
            sizes.first += text.size();
            sizes.second += PackedSize(folder.Path(), ATag + shader.Name, text);
        }
        return sizes;
    };
    // The baseline for every comparison below: default options, so rewrites that are off by
    // default are not in it.
    const auto all = measure({}, "all-");
    std::cout << "All rewrites: " << all.first << " bytes, " << all.second << " packed\n";
    TGlslMinifyOptions aggressive;
    aggressive.AggressiveInlining = true;
    const auto more = measure(aggressive, "aggressive-");
    std::cout << "  --aggressive-inlining: saves " << static_cast<long>(all.first - more.first) << " bytes, "
              << static_cast<long>(all.second - more.second) << " packed more\n";
    TGlslMinifyOptions moved;
    moved.MoveDeclarations = true;
    const auto grouped = measure(moved, "moved-");
    // Both sizes become signed before the subtraction, so an option that enlarges the corpus
    // prints a negative saving.
    std::cout << "  --move-declarations: saves " << static_cast<long>(all.first) - static_cast<long>(grouped.first)
              << " bytes, " << static_cast<long>(all.second) - static_cast<long>(grouped.second) << " packed more\n";
    // Pointers to members let one loop flip any switch by its entry here; a rewrite without an
    // entry is not measured.
    const std::pair<const char*, bool TGlslRewrites::*> rewrites[] = {
        {"remove unused functions/globals/macros", &TGlslRewrites::RemoveUnused},
        {"inline number macros", &TGlslRewrites::InlineMacros},
        {"inline constants", &TGlslRewrites::InlineConstants},
        {"reuse names across functions", &TGlslRewrites::ReuseNames},
        {"compressible name choice", &TGlslRewrites::CompressibleNames},
        {"drop 'in' on parameters", &TGlslRewrites::DropInQualifier},
        {"drop const on local float constants", &TGlslRewrites::DropConst},
        {"merge declarations", &TGlslRewrites::MergeDeclarations},
        {"remove braces", &TGlslRewrites::RemoveBraces},
        {"compound assignments", &TGlslRewrites::CompoundAssignments},
        {"main() for main(void)", &TGlslRewrites::NoVoidParameters},
        {"no precision, no core profile in desktop GLSL", &TGlslRewrites::DesktopDefaults},
        {"no location on a sole fragment output", &TGlslRewrites::SoleOutputLocation},
        {"#ifdef the text answers", &TGlslRewrites::KnownConditions},
        {"integer constructor arguments", &TGlslRewrites::IntegerArguments},
        {"inline locals used once", &TGlslRewrites::InlineLocals},
        {"copies of locals not used afterwards", &TGlslRewrites::RemoveCopies},
        {"inline one-return functions", &TGlslRewrites::InlineFunctions},
        {"inline functions called once, whole bodies", &TGlslRewrites::InlineFunctionBodies},
        {"remove needless parentheses", &TGlslRewrites::RemoveParentheses},
        {"short struct member names", &TGlslRewrites::RenameMembers},
        {"short macro names", &TGlslRewrites::RenameMacros},
        {"fold constants", &TGlslRewrites::FoldConstants},
        {"vector constructors", &TGlslRewrites::VectorConstructors},
        {"remove dead code", &TGlslRewrites::RemoveDeadCode},
        {"drop else after return/break", &TGlslRewrites::DropElse},
        {"if/else to ?: (off by default)", &TGlslRewrites::ConditionalExpressions},
        {"while to for (off by default)", &TGlslRewrites::ForLoops},
        {"components to swizzles (off by default)", &TGlslRewrites::Swizzles},
        {"pow(x,1.), distance (off by default)", &TGlslRewrites::BuiltInCalls},
    };
    // On-by-default rewrites are switched off, the others on: a negative saving of one
    // that is off means it would grow the output.
    for (const auto& [description, flag] : rewrites) {
        TGlslMinifyOptions options;
        // The default is read from fresh options, so the table need not record it, and a changed
        // default is followed by both the sign and the check below.
        const bool byDefault = options.Rewrites.*flag;
        options.Rewrites.*flag = !byDefault;
        const auto other = measure(options, "other-");
        // Growth against the baseline. With a baseline of 1000, switching a default rewrite off
        // and getting 1040 gives 40, a saving of 40; switching an optional one on and getting 990
        // gives -10, which is negated to a saving of 10.
        const long bytes = static_cast<long>(other.first) - static_cast<long>(all.first);
        const long packed = static_cast<long>(other.second) - static_cast<long>(all.second);
        std::cout << "  " << description << ": saves " << (byDefault ? bytes : -bytes) << " bytes, "
                  << (byDefault ? packed : -packed) << " packed\n";
        // Only default rewrites must not enlarge the raw total; equality passes, as for one that
        // finds nothing to do in the corpus. Packed sizes and optional rewrites are only printed.
        if (byDefault) {
            EXPECT_GE(other.first, all.first) << description;
        }
    }
}
