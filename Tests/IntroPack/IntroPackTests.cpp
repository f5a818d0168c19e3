/*
 * Tests the packer from its coder up to a finished program that unpacks itself. Pack turns bytes
 * into a stream and Unpack turns them back, while the costs that Pack hands out for each input
 * byte go into BuildReport, whose rows must add up to the packed size. Other tests run
 * Tools/IntroPack as a child process in a temporary folder and judge it by exit status, output and
 * files written. The release tests also start the packed program and compare it with the unpacked
 * one.
 */
#include "ContextMixing.h"
#include "ElfPacker.h"
#include "PackReport.h"

#include "Common/UTextFiles.h"
#include "Support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <numeric>
#include <random>
#include <regex>

using namespace IntroPack;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Goes through a string by its iterators, not as C text, so zero bytes inside a program are kept.
TBytes FileBytes(const std::string& FileName)
{
    const std::string text = LoadFileToString(FileName);
    return {text.begin(), text.end()};
}

std::string FixturePath(const std::string& Name)
{
    return std::string(INTROFORGER_TEST_DATA_DIR) + "/IntroPack/" + Name;
}

// The standard fixes the sequence of mt19937, so a seed gives the same bytes on each platform. The
// cast keeps the low 8 bits of each 32-bit number.
TBytes RandomBytes(size_t Size, uint32_t Seed)
{
    std::mt19937 generator(Seed);
    TBytes bytes(Size);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(generator());
    return bytes;
}

struct TRoundTripCase {
    const char* Name;
    // A function rather than the bytes themselves: files are read when the test runs, not while
    // the suite is being registered.
    std::function<TBytes()> Input;
};

// googletest prints the parameter with this; without it a failure would show the raw bytes of the
// struct.
std::ostream& operator<<(std::ostream& AStream, const TRoundTripCase& ACase)
{
    return AStream << ACase.Name;
}

class RoundTrip : public ::testing::TestWithParam<TRoundTripCase> {};

} // namespace

TEST_P(RoundTrip, UnpackGivesBackTheInputAndTheCostsAddUpToTheStream)
{
    const TBytes input = GetParam().Input();
    std::vector<uint32_t> costs;
    const TModelSet set = DefaultModelSet();
    const TBytes packed = Pack(input, set, &costs);
    EXPECT_EQ(Unpack(packed), input);

    // The per-byte costs are the coder's own: their sum is the stream's size within the
    // few bytes of the coder's end.
    ASSERT_EQ(costs.size(), input.size());
    // A cost is counted in 1/65536 of a bit, so 65536 * 8 = 524288 units make one byte.
    const double costBytes = std::accumulate(costs.begin(), costs.end(), 0.0) / 65536.0 / 8.0;
    // The header is taken off because the costs cover only the coded bytes.
    const double streamBytes = static_cast<double>(packed.size() - PackHeaderSize(set));
    EXPECT_NEAR(costBytes, streamBytes, 4.0);

    // Other sets (more models, weights per bit position or per partial byte) round-trip too.
    for (uint8_t mixerContext : {1, 2}) {
        TModelSet other = set;
        other.MixerContext = mixerContext;
        other.CountLimit = 255;
        other.MixerRate = MaxMixerRate;
        other.TableBits = 12; // a small table: many collisions
        // Sixteen models, among them 0x100, which does not fit into a byte, and one with
        // WordModelFlag, so the header has to carry more than plain byte values.
        other.Models = {0x00, 0xFF, 0x3F, WordModelFlag | 0x07, 0xAA, 0x55, 0x01, 0x02,
                        0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x0F, 0x100};
        EXPECT_EQ(Unpack(Pack(input, other)), input) << DescribeModelSet(other);
    }
}

// For the empty input the costs sum to 0, so its stream may be at most 4 bytes long. The last
// argument makes Name part of the test's name, where googletest accepts no blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RoundTrip,
    ::testing::Values(
        TRoundTripCase{"Empty", [] { return TBytes{}; }},
        TRoundTripCase{"OneByte", [] { return TBytes{0xA5}; }},
        TRoundTripCase{"OneZeroByte", [] { return TBytes{0}; }},
        TRoundTripCase{"ZeroRun", [] { return TBytes(20000, 0); }},
        TRoundTripCase{"OnesRun", [] { return TBytes(3000, 0xFF); }},
        TRoundTripCase{"RandomBytes", [] { return RandomBytes(4000, 24); }},
        TRoundTripCase{"TemplateRelease", [] { return FileBytes(FixturePath("template_release.trimmed")); }},
        TRoundTripCase{"TemplateShader", [] { return FileBytes(INTROFORGER_TEMPLATE_SHADER); }},
        TRoundTripCase{"SampleProgram", [] { return FileBytes(INTROPACK_SAMPLE_PROGRAM); }}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(IntroPackCoder, RandomBytesGrowOnlyByALittle)
{
    const TBytes input = RandomBytes(4000, 7);
    const TBytes packed = Pack(input, DefaultModelSet());
    // The header counts as well: for 4000 bytes the bound is 4000 + 80 + 64 = 4144.
    EXPECT_LT(packed.size(), input.size() + input.size() / 50 + 64);
}

TEST(IntroPackCoder, TheFrozenTemplateReleasePacksToAtMost91PercentOfTheBestLzma)
{
    // The trimmed program and pack.sh's smallest .lzma of it (75 settings), frozen so that
    // changes to the framework's code do not move this baseline.
    const TBytes program = FileBytes(FixturePath("template_release.trimmed"));
    const size_t lzma = FileBytes(FixturePath("template_release.lzma")).size();
    const TBytes packed = Pack(program, DefaultModelSet());
    // The header is part of packed.size(), so the whole stream has to meet the limit: an .lzma of
    // 1000 bytes would allow 910.
    EXPECT_LE(static_cast<double>(packed.size()), 0.91 * static_cast<double>(lzma))
        << packed.size() << " bytes against lzma's " << lzma;
}

TEST(IntroPackCoder, TheSearchIsBoundedReportsProgressAndNeverLosesToItsStart)
{
    const TBytes shader = FileBytes(INTROFORGER_TEMPLATE_SHADER);
    TModelSet start = DefaultModelSet();
    start.TableBits = 16;
    // EncodeBits gives the coded bits without a header, so start and result are compared by their
    // coding alone.
    const size_t startSize = EncodeBits(shader, start).size();
    std::vector<TSearchProgress> reports;
    const TModelSet found = SearchModelSet(shader, 6, [&](const TSearchProgress& P) { reports.push_back(P); });
    ASSERT_FALSE(reports.empty());
    // The 6 given to SearchModelSet caps Try in each report and is the Tries of the last one.
    for (const TSearchProgress& r : reports)
        EXPECT_LE(r.Try, 6);
    EXPECT_EQ(reports.back().Tries, 6);
    // Equal sizes pass, because a search may find nothing better than its start.
    EXPECT_LE(EncodeBits(shader, found).size(), startSize);
    // Unpack gets no model set, so this also shows that the header carries the found one
    // completely.
    EXPECT_EQ(Unpack(Pack(shader, found)), shader);
}

TEST(IntroPackCoder, DamagedOrCutStreamsAreErrors)
{
    const TBytes program = FileBytes(FixturePath("template_release.trimmed"));
    const TBytes packed = Pack(program, DefaultModelSet());
    const size_t header = PackHeaderSize(DefaultModelSet());

    struct TDamage {
        const char* Name;
        // Takes the stream by value: each case damages its own copy, and packed stays whole for
        // the next one.
        std::function<TBytes(TBytes)> Apply;
    };
    // The indices follow the header as these cases use it: size in bytes 4 to 7 with the lowest
    // first, checksum from 8, mixer rate at 13, table bits at 14, mixer context at 15, number of
    // models at 16. Adding 1 to byte 6 therefore enlarges the size by 65536. If the layout
    // changes, the indices must move too, or a case could damage another field and still pass.
    const std::vector<TDamage> damages = {
        {"not ours", [](TBytes B) { B[0] = 'X'; return B; }},
        {"header cut", [](TBytes B) { B.resize(10); return B; }},
        {"models cut", [header](TBytes B) { B.resize(header - 1); return B; }},
        {"stream cut in half", [](TBytes B) { B.resize(B.size() / 2); return B; }},
        {"last bytes cut", [](TBytes B) { B.resize(B.size() - 8); return B; }},
        {"a bit flipped early", [header](TBytes B) { B[header + 10] ^= 0x10; return B; }},
        {"a bit flipped late", [](TBytes B) { B[B.size() - 20] ^= 0x01; return B; }},
        {"size enlarged", [](TBytes B) { B[6] += 1; return B; }},
        {"size made huge", [](TBytes B) { B[4] = B[5] = B[6] = 0xFF; B[7] = 0x3F; return B; }},
        {"size beyond the limit", [](TBytes B) { B[7] = 0xFF; return B; }},
        {"no models", [](TBytes B) { B[16] = 0; return B; }},
        {"too many models", [](TBytes B) { B[16] = MaxModels + 1; return B; }},
        {"mixer rate too high", [](TBytes B) { B[13] = MaxMixerRate + 1; return B; }},
        {"unknown model", [header](TBytes B) { B[header - 1] = 0x80; return B; }},
        {"table too large", [](TBytes B) { B[14] = 40; return B; }},
        {"unknown mixer context", [](TBytes B) { B[15] = 9; return B; }},
        {"checksum wrong", [](TBytes B) { B[8] ^= 1; return B; }},
    };
    for (const TDamage& d : damages)
        EXPECT_THROW(Unpack(d.Apply(packed)), EPackFormatError) << d.Name;

    // The coder itself refuses such parameters before it claims any memory.
    TModelSet huge = DefaultModelSet();
    huge.TableBits = 60;
    EXPECT_THROW(EncodeBits(program, huge), EPackFormatError);
    EXPECT_THROW(DecodeBits(packed, 100, huge), EPackFormatError);
}

TEST(IntroPackReport, SymbolsFromTheSymbolTableAndTheLinkerMapAgree)
{
    const TBytes program = FileBytes(INTROPACK_SAMPLE_PROGRAM);
    const std::vector<TFileRange> fromElf = SymbolsFromElf(program);
    const std::vector<TFileRange> fromMap = SymbolsFromLinkerMap(LoadFileToString(INTROPACK_SAMPLE_MAP), program);
    for (const char* name : {"main", "SampleSum", "SampleTable", "SampleGreeting"}) {
        // A name that is not found gives an empty range, so the comparisons of Name below fail
        // with a message instead of reading past the list.
        auto find = [&](const std::vector<TFileRange>& Ranges) {
            for (const TFileRange& r : Ranges)
                if (r.Name == name)
                    return r;
            return TFileRange{};
        };
        const TFileRange elf = find(fromElf);
        const TFileRange map = find(fromMap);
        EXPECT_EQ(elf.Name, name);
        EXPECT_EQ(map.Name, name);
        EXPECT_EQ(elf.Offset, map.Offset) << name;
        EXPECT_GT(elf.Size, 0u) << name;
        // A map knows no sizes: a symbol reaches to the next one (alignment padding included).
        EXPECT_GE(map.Size, elf.Size) << name;
        if (std::string(name) == "SampleTable") {
            // Checked only for the ELF symbol table, which stores exact sizes: 64 * 4 = 256 bytes
            // with a 4-byte int.
            EXPECT_EQ(elf.Size, 64 * sizeof(int));
        }
    }
}

TEST(IntroPackReport, ThePartsAddUpToThePackedSizeAndEveryByteIsInOnePart)
{
    for (const bool useMap : {false, true}) {
        const TBytes program = FileBytes(INTROPACK_SAMPLE_PROGRAM);
        const TModelSet set = DefaultModelSet();
        std::vector<uint32_t> costs;
        const TBytes packed = Pack(program, set, &costs);
        const std::vector<TFileRange> symbols =
            useMap ? SymbolsFromLinkerMap(LoadFileToString(INTROPACK_SAMPLE_MAP), program) : SymbolsFromElf(program);
        const TPackReport report =
            BuildReport("sample", program, symbols, costs, PackHeaderSize(set), packed.size(), DescribeModelSet(set));

        int64_t cost = 0;
        uint64_t nextOffset = 0;
        bool sawHeader = false, sawMain = false;
        for (const TReportRow& r : report.Rows) {
            cost += r.CostBits;
            // Rows without bytes can still have a cost, so they count in the sum but not in the
            // chain of offsets. For the others each row must start where the previous one ended:
            // after offset 0 with size 64 the next is 64, and a gap or an overlap breaks the
            // chain.
            if (r.Size > 0) {
                EXPECT_EQ(r.Offset, nextOffset) << r.Name;
                nextOffset = r.Offset + r.Size;
            }
            sawHeader |= r.Name == "(ELF header)";
            sawMain |= r.Name == "main" && r.IsSymbol;
        }
        EXPECT_EQ(nextOffset, program.size());
        // Header and coder end are included here, so the sum is exact, unlike the sum of the bare
        // costs: 1000 packed bytes must give 1000 * 8 * 65536 = 524288000 units.
        EXPECT_EQ(cost, static_cast<int64_t>(packed.size()) * 8 * 65536);
        EXPECT_TRUE(sawHeader);
        EXPECT_TRUE(sawMain);
        EXPECT_THAT(ReportSummary(report), HasSubstr(std::to_string(packed.size()) + " bytes"));
    }
}

TEST(IntroPackReport, TheFrozenReleaseWithItsMapNamesItsFunctionsAndData)
{
    // The map of the link that made the frozen release: functions the compiler kept local
    // have no symbol line, only their input section (".text.WalkLine").
    const TBytes program = FileBytes(FixturePath("template_release.trimmed"));
    const std::vector<TFileRange> symbols =
        SymbolsFromLinkerMap(LoadFileToString(FixturePath("template_release.map")), program);
    std::vector<uint32_t> costs;
    const TBytes packed = Pack(program, DefaultModelSet(), &costs);
    const TPackReport report = BuildReport("release", program, symbols, costs, PackHeaderSize(DefaultModelSet()),
                                           packed.size(), DescribeModelSet(DefaultModelSet()));
    std::map<std::string, TReportRow> rows;
    int64_t cost = 0;
    uint64_t unnamed = 0;
    for (const TReportRow& r : report.Rows) {
        // Rows that share a name overwrite each other in the map, which is why cost and unnamed
        // are summed in this loop and not from the map afterwards.
        rows[r.Name] = r;
        cost += r.CostBits;
        if (r.Name == "(padding and unnamed bytes)")
            unnamed += r.Size;
    }
    EXPECT_EQ(cost, static_cast<int64_t>(packed.size()) * 8 * 65536);
    for (const char* name : {"IntroMain", "WalkLine", "_start", "SongInstruments", "visuals_timed_texts"}) {
        // Has to stop the test: rows[name] below would add an empty row for a missing name.
        ASSERT_TRUE(rows.count(name)) << name;
        EXPECT_GT(rows[name].Size, 0u) << name;
        EXPECT_GT(rows[name].CostBits, 0) << name;
    }
    EXPECT_EQ(rows["SongInstruments"].Size, 0x180u);
    // Only alignment padding (76 bytes before the relocated data, the largest) and the
    // program header slot that trimming cleared (56 bytes) are left without a name.
    EXPECT_LT(unnamed, 256u);
}

TEST(IntroPackReport, TheHtmlEscapesNamesAndBytes)
{
    const TBytes input = {'<', 's', '>', '&', '"', 0x00, 0xFF, 'a'};
    // Three bits for each of the 8 bytes make 24 bits, or 3 bytes. With the header of 10 that
    // gives the packed size of 13 passed below.
    const std::vector<uint32_t> costs(input.size(), 3 * 65536);
    // The one symbol covers offsets 0 to 2, the bytes that spell <s>, so its name and its content
    // both need escaping.
    const TPackReport report = BuildReport("in<put>&", input, {{"<script>alert(1)</script>", 0, 3}}, costs, 10,
                                           13, "models <x>");
    const std::string html = ReportHtml(report);
    EXPECT_THAT(html, HasSubstr("&lt;script&gt;alert(1)&lt;/script&gt;"));
    EXPECT_THAT(html, HasSubstr("in&lt;put&gt;&amp;"));
    EXPECT_THAT(html, HasSubstr("models &lt;x&gt;"));
    EXPECT_THAT(html, Not(HasSubstr("<script>alert")));
    EXPECT_THAT(html, Not(HasSubstr("<s>")));
    // The input holds a zero byte, which must be shown in some other form and not reach the page
    // as it is.
    EXPECT_EQ(std::count(html.begin(), html.end(), '\0'), 0);
    // The ampersands of the replacements must not be escaped again: < becomes &lt; and not
    // &amp;lt;.
    EXPECT_EQ(HtmlEscape("a<b>&'\""), "a&lt;b&gt;&amp;&#39;&quot;");
}

TEST(IntroPackReport, SomethingThatIsNotAnElfIsAnError)
{
    const TBytes text = FileBytes(INTROFORGER_TEMPLATE_SHADER);
    EXPECT_THROW(SymbolsFromElf(text), EReportError);
    // The program is checked even when the map is empty, so a wrong file is not mistaken for one
    // without symbols.
    EXPECT_THROW(SymbolsFromLinkerMap("", text), EReportError);
    TBytes cut = FileBytes(INTROPACK_SAMPLE_PROGRAM);
    cut.resize(200); // the header promises program headers and sections past the end
    EXPECT_THROW(SymbolsFromElf(cut), EReportError);
}

TEST(IntroPackProgram, PacksUnpacksAndWritesTheReport)
{
    TTempFolder folder;
    const std::string packer = ProgramPath("Tools/IntroPack");
    const std::string packed = folder / "program.ipk";
    const TProgramRun pack =
        RunProgram(packer, {"pack", INTROPACK_SAMPLE_PROGRAM, packed, "--tries", "2", "--report", "--map", INTROPACK_SAMPLE_MAP});
    ASSERT_EQ(pack.ExitCode, 0) << pack.Output;
    EXPECT_THAT(pack.Output, HasSubstr("Packed into"));
    EXPECT_THAT(pack.Output, HasSubstr("Size report for"));
    // No name was given with --report, so the report stands beside the output, under its name with
    // .report.html added.
    const std::string html = folder.Read("program.ipk.report.html");
    // With the angle brackets the name must be the whole text of an element; a longer name that
    // contains it does not count.
    EXPECT_THAT(html, HasSubstr(">SampleSum<"));
    EXPECT_THAT(html, HasSubstr(">SampleTable<"));
    EXPECT_THAT(html, HasSubstr("<table"));

    const TProgramRun unpack = RunProgram(packer, {"unpack", packed, folder / "program"});
    ASSERT_EQ(unpack.ExitCode, 0) << unpack.Output;
    EXPECT_EQ(folder.Read("program"), LoadFileToString(INTROPACK_SAMPLE_PROGRAM));

    const TProgramRun report = RunProgram(packer, {"report", INTROPACK_SAMPLE_PROGRAM, "--tries", "0", "--html", folder / "r.html"});
    ASSERT_EQ(report.ExitCode, 0) << report.Output;
    EXPECT_THAT(folder.Read("r.html"), HasSubstr("main"));
}

TEST(IntroPackProgram, BadInputsAreClearErrors)
{
    TTempFolder folder;
    const std::string packer = ProgramPath("Tools/IntroPack");
    const std::string empty = folder.Write("empty", "");
    const std::string text = folder.Write("text.glsl", "void main(){}\n");
    TBytes damagedStream = Pack(FileBytes(INTROFORGER_TEMPLATE_SHADER), DefaultModelSet());
    // Flips a bit in the middle and leaves the header as it was, so the input still looks like a
    // stream and the error has to come from its content.
    damagedStream[damagedStream.size() / 2] ^= 0x40;
    const std::string damaged = folder.Write("damaged.ipk", std::string(damagedStream.begin(), damagedStream.end()));
    const std::string missing = folder / "missing";

    struct TCase {
        std::vector<std::string> Arguments;
        std::string Message;
    };
    // Where the message is just missing or damaged.ipk, the program has to name the file at fault.
    const std::vector<TCase> cases = {
        {{"pack", missing, folder / "out"}, "missing"},
        {{"pack", empty, folder / "out"}, "is empty"},
        {{"pack", text, folder / "out"}, "is not a 64-bit ELF program"},
        {{"report", missing}, "missing"},
        {{"report", empty}, "is empty"},
        {{"report", text}, "is not a 64-bit ELF program"},
        {{"unpack", missing, folder / "out"}, "missing"},
        {{"unpack", text, folder / "out"}, "not an IntroPack stream"},
        {{"unpack", damaged, folder / "out"}, "damaged.ipk"},
        {{"pack", text}, "pack wants INPUT and OUTPUT"},
        {{"pack", text, folder / "out", "--tries", "many"}, "--tries wants a number"},
        {{"squeeze", text}, "unknown command"},
    };
    for (const TCase& c : cases) {
        const TProgramRun run = RunProgram(packer, c.Arguments);
        EXPECT_NE(run.ExitCode, 0) << c.Arguments[0] << " " << c.Message;
        EXPECT_THAT(run.Output, HasSubstr(c.Message));
    }
    // The cases that name an output share this one path, so a single check at the end covers them
    // all.
    EXPECT_FALSE(folder.Exists("out"));

    // With --any a text packs and round-trips through the program.
    ASSERT_EQ(RunProgram(packer, {"pack", text, folder / "text.ipk", "--any", "--tries", "1"}).ExitCode, 0);
    ASSERT_EQ(RunProgram(packer, {"unpack", folder / "text.ipk", folder / "text.out"}).ExitCode, 0);
    EXPECT_EQ(folder.Read("text.out"), "void main(){}\n");
}

// The packed program unpacks itself through the assembly unpacker: what it writes (its own
// bytes and the libraries the loader loaded for it) and its status are those of the
// program run unpacked, for model sets that take each of the unpacker's paths.
TEST(IntroPackRelease, ThePackedProgramRunsAsTheProgramForEveryKindOfModelSet)
{
    TTempFolder folder;
    const std::string packer = ProgramPath("Tools/IntroPack");
    // The yardstick for the runs below. Status 42 cannot be confused with success or with the
    // packer's own 1 and 2.
    const TProgramRun plain = RunProgram(INTROPACK_UNPACKED_PROGRAM, {});
    ASSERT_EQ(plain.ExitCode, 42) << plain.Output;
    ASSERT_THAT(plain.Output, HasSubstr("libm.so.6"));
    ASSERT_THAT(plain.Output, HasSubstr("last"));

    // The three written-out sets take mixer 0, 1 and 2 in turn, with one, four and sixteen models,
    // and tables from 12 to 18.
    const std::vector<std::string> sets = {
        "",                                                    // the default set
        "models=00 limit=1 rate=1 mixer=0 table=12",     // one model, a tiny table
        "models=01,03,100,1FF limit=255 rate=15 mixer=1 table=16",
        "models=00,01,02,04,08,10,20,40,80,100,101,0C,18,30,60,C0 limit=30 rate=8 mixer=2 table=18",
    };
    for (const std::string& set : sets) {
        std::vector<std::string> arguments = {"release", INTROPACK_UNPACKED_PROGRAM, folder / "packed"};
        if (set.empty())
            arguments.insert(arguments.end(), {"--tries", "0"});
        else
            arguments.insert(arguments.end(), {"--set", set});
        const TProgramRun pack = RunProgram(packer, arguments);
        ASSERT_EQ(pack.ExitCode, 0) << set << "\n" << pack.Output;
        const TProgramRun run = RunProgram(folder / "packed", {});
        EXPECT_EQ(run.ExitCode, 42) << set;
        // Compared inside EXPECT_TRUE, so a failure prints the short message and not both outputs
        // in full.
        EXPECT_TRUE(run.Output == plain.Output) << set << ": the unpacked program wrote something else";
    }
}

// The report of a packed program: every part of the file, the unpacker included, adds up to
// the file's size, and the coder's end and rounding stay within 8 bytes.
TEST(IntroPackRelease, TheReportsPartsAddUpToTheFileSize)
{
    TTempFolder folder;
    const TProgramRun pack = RunProgram(ProgramPath("Tools/IntroPack"), {"release", INTROPACK_UNPACKED_PROGRAM,
                                                                         folder / "packed", "--tries", "1", "--report"});
    ASSERT_EQ(pack.ExitCode, 0) << pack.Output;
    // The size comes from the file on disk, so the size in the printed message is held against
    // what was really written.
    const size_t size = folder.Read("packed").size();
    EXPECT_THAT(pack.Output, HasSubstr("packed into " + std::to_string(size) + " bytes"));
    EXPECT_THAT(pack.Output, HasSubstr("(ELF header, dynamic section and unpacker)"));
    const std::string html = folder.Read("packed.report.html");
    EXPECT_THAT(html, HasSubstr(">UnpackedMain<"));
    std::smatch end;
    // Matches the row by its cells: the name, an empty cell, size 0, then the cost in bytes as the
    // captured group. The sign is optional because this row evens out the sum and may be negative.
    const std::string endRow = "\\(coder end and rounding\\)</td><td[^>]*></td><td>0</td><td>(-?[0-9.]+)</td>";
    ASSERT_TRUE(std::regex_search(html, end, std::regex(endRow))) << "no row for the coder's end";
    EXPECT_LE(std::abs(std::stod(end[1].str())), 8.0);
}

// A damaged stream does not run what it decoded: the unpacker's check ends the program
// with SIGILL (status 128 + 4), within the bound of its stored size (the timeout reports a
// hang).
TEST(IntroPackRelease, ADamagedPackedProgramEndsWithSigill)
{
    TTempFolder folder;
    const TProgramRun pack = RunProgram(ProgramPath("Tools/IntroPack"),
                                        {"release", INTROPACK_UNPACKED_PROGRAM, folder / "packed", "--tries", "0"});
    ASSERT_EQ(pack.ExitCode, 0) << pack.Output;
    const std::string packed = folder.Read("packed");
    // Bytes of the stream: the file ends with the dynamic section (what the loader reads).
    for (const size_t at : {packed.size() - 120, packed.size() - 200, packed.size() / 2 + 300}) {
        std::string damaged = packed;
        // XOR with a value other than zero changes the byte whatever it was, so no round tests an
        // undamaged file.
        damaged[at] = static_cast<char>(damaged[at] ^ 0x21);
        const std::string file = folder.Write("damaged", damaged);
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
        // timeout exits with 124 when the 20 seconds are over, which keeps a hang apart from the
        // expected 128 + 4 = 132.
        const TProgramRun run = RunProgram("/usr/bin/timeout", {"20", file});
        EXPECT_NE(run.ExitCode, 124) << "byte " << at << ": still running after 20 s";
        EXPECT_EQ(run.ExitCode, 128 + SIGILL) << "byte " << at << "\n" << run.Output;
    }
}

// The packed file names only the libraries that no other of them loads: read from the
// libraries' own DT_NEEDED entries, through chains and loops of them.
TEST(IntroPackRelease, LibrariesThatAnotherOneLoadsAreNotNamed)
{
    const std::map<std::string, std::vector<std::string>> graph = {
        {"libGL", {"libGLX", "libc"}}, {"libGLX", {"libX11", "libc"}}, {"libX11", {"libxcb", "libc"}},
        {"libasound", {"libm", "libc"}}, {"libm", {"libc"}}, {"libA", {"libB"}}, {"libB", {"libA"}}};
    // A library that is not a key of the graph, such as libfreetype or libxcb, counts as needing
    // nothing.
    auto neededOf = [&](const std::string& Name) {
        const auto found = graph.find(Name);
        return found == graph.end() ? std::vector<std::string>{} : found->second;
    };
    struct TCase {
        std::vector<std::string> Needed, Named;
    };
    // In the first case libGL loads libGLX, which loads libX11, and libasound loads libm, so
    // libX11 and libm are dropped; nothing loads libfreetype, so it stays. The pair libA and libB
    // also shows that the walk ends on a loop, and libm given twice is named once.
    const std::vector<TCase> cases = {
        {{"libGL", "libX11", "libasound", "libfreetype", "libm"}, {"libGL", "libasound", "libfreetype"}},
        {{"libm", "libasound"}, {"libasound"}},              // the order of the rest stays
        {{"libxcb", "libGL"}, {"libGL"}},                    // three levels down
        {{"libB", "libA", "libm"}, {"libB", "libm"}},        // of two that load each other the first
        {{"libm", "libm", "libunknown"}, {"libm", "libunknown"}},
        {{}, {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(LibrariesToName(c.Needed, neededOf), c.Named) << ::testing::PrintToString(c.Needed);

    // A real program and a real library: the test program needs libm, which needs libc.
    EXPECT_EQ(LibraryNeeded(FileBytes(INTROPACK_UNPACKED_PROGRAM)), std::vector<std::string>{"libm.so.6"});
    EXPECT_THAT(InstalledLibraryNeeded("libm.so.6"), ::testing::Contains("libc.so.6"));
    // A library that is not installed and a file that is not ELF give an empty list, not an
    // exception. In LibrariesToName such a library makes no other one superfluous.
    EXPECT_TRUE(InstalledLibraryNeeded("libnothing-such.so.1").empty());
    EXPECT_TRUE(LibraryNeeded(FileBytes(FixturePath("template_release.lzma"))).empty());
}

// The release's dynamic section has no DT_STRSZ (the loader does without it): the library
// names are read to their zeros and only they are cleared; a name that runs to the end of
// the program is an error.
TEST(IntroPackRelease, WithoutDtStrszTheLibraryNamesEndAtTheirZeros)
{
    const TBytes sizedFile = FileBytes(FixturePath("template_release.trimmed"));
    // The result for the untouched file is what the changed copy is measured against.
    const TElfProgram sized = ReadElfProgram(sizedFile);
    TBytes file = sizedFile;
    Elf64_Ehdr header;
    std::memcpy(&header, file.data(), sizeof header);
    uint64_t dynamic = 0, strtab = 0, firstNeeded = 0, namesEnd = 0;
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        // Copied out with memcpy because the byte buffer does not promise the alignment that the
        // ELF structs need.
        std::memcpy(&segment, file.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_type == PT_DYNAMIC)
            dynamic = segment.p_offset;
    }
    ASSERT_NE(dynamic, 0u);
    // The table has no count here; the loop relies on the DT_NULL entry that ends it. Each entry
    // before that is written back, but only DT_STRSZ comes out changed.
    for (uint64_t at = dynamic;; at += sizeof(Elf64_Dyn)) {
        Elf64_Dyn entry;
        std::memcpy(&entry, file.data() + at, sizeof entry);
        if (entry.d_tag == DT_NULL)
            break;
        // The tag is replaced in place, so the entries after it keep their positions and
        // firstNeeded stays valid for the second half of the test.
        if (entry.d_tag == DT_STRSZ)
            entry.d_tag = DT_FLAGS; // a tag the packer passes over
        if (entry.d_tag == DT_STRTAB)
            strtab = entry.d_un.d_ptr;
        if (entry.d_tag == DT_NEEDED && !firstNeeded)
            firstNeeded = at;
        // At this point namesEnd is still the start of the last name, the largest offset into the
        // string table. The length of that name and its zero are added after the loop.
        if (entry.d_tag == DT_NEEDED)
            namesEnd = std::max<uint64_t>(namesEnd, entry.d_un.d_val);
        std::memcpy(file.data() + at, &entry, sizeof entry);
    }
    const TElfProgram program = ReadElfProgram(file);
    EXPECT_EQ(program.Needed, sized.Needed);
    // With the size known the whole table can be cleared; without it only the stretch of names is,
    // which must be less.
    EXPECT_LT(program.ClearedBytes, sized.ClearedBytes);
    // DT_STRTAB holds an address; less the image's own address it becomes an offset, so 0x400200
    // in an image at 0x400000 gives 0x200.
    const size_t strings = strtab - program.ImageAddress;
    // The last name's end (the first segment, holding the names, starts the file as the image).
    namesEnd += std::strlen(reinterpret_cast<const char*>(file.data()) + strings + namesEnd) + 1;
    EXPECT_TRUE(std::all_of(program.Image.begin() + static_cast<ptrdiff_t>(strings),
                            program.Image.begin() + static_cast<ptrdiff_t>(strings + namesEnd),
                            [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(program.Image[strings + namesEnd], file[strings + namesEnd]) << "the byte after the names is kept";

    // The first library name moved to the image's last byte, made not a zero.
    file.back() = 'x';
    Elf64_Dyn needed;
    std::memcpy(&needed, file.data() + firstNeeded, sizeof needed);
    // The value counts from the string table, not from the image: with 1000 bytes of image and the
    // table at 200 it is 799. The name then starts on the x, with no zero left before the end.
    needed.d_un.d_val = sized.Image.size() - 1 - strings;
    std::memcpy(file.data() + firstNeeded, &needed, sizeof needed);
    // Caught by hand because the message is checked too. An exception of another type leaves the
    // test and fails it.
    try {
        ReadElfProgram(file);
        ADD_FAILURE() << "a name without its zero was read";
    } catch (const EPackFormatError& e) {
        EXPECT_THAT(e.what(), HasSubstr("runs to the end of the program"));
    }
}

TEST(IntroPackRelease, ProgramsTheUnpackerCannotRunAreClearErrors)
{
    TTempFolder folder;
    const std::string packer = ProgramPath("Tools/IntroPack");
    const std::string text = folder.Write("text.glsl", "void main(){}\n");
    const std::string empty = folder.Write("empty", "");
    struct TCase {
        std::string Input;
        std::string Message;
    };
    // The last two inputs are real ELF programs, so they pass the first checks and must be refused
    // for how they are linked.
    const std::vector<TCase> cases = {
        {folder / "missing", "missing"},
        {empty, "is empty"},
        {text, "is not a 64-bit ELF program"},
        {"/bin/true", "not a program at a fixed address"},            // position-independent
        {INTROPACK_SAMPLE_PROGRAM, "the loader's relocations"},       // imports through the loader
    };
    for (const TCase& c : cases) {
        const TProgramRun run = RunProgram(packer, {"release", c.Input, folder / "out"});
        EXPECT_EQ(run.ExitCode, 1) << c.Input;
        EXPECT_THAT(run.Output, HasSubstr(c.Message)) << c.Input;
    }
    const TProgramRun badSet =
        RunProgram(packer, {"release", INTROPACK_UNPACKED_PROGRAM, folder / "out", "--set", "mixer=7"});
    // A bad argument gives status 2, while an input that cannot be used gives 1.
    EXPECT_EQ(badSet.ExitCode, 2);
    EXPECT_THAT(badSet.Output, HasSubstr("unknown mixer context"));
    // Comes after the run with the bad set, so it covers that one as well: no refused call may
    // leave an output behind.
    EXPECT_FALSE(folder.Exists("out"));
}
