// IntroPack: packs a release program with the context-mixing coder, unpacks it again, and
// reports where the packed bytes go.
//
//   IntroPack release INPUT OUTPUT [--tries N] [--set MODELS] [--report] [--map FILE]
//   IntroPack pack INPUT OUTPUT [--tries N] [--any] [--report] [--map FILE]
//   IntroPack unpack INPUT OUTPUT
//   IntroPack report INPUT [--tries N] [--map FILE] [--html FILE]
//
// release packs a release program into a program that unpacks itself in memory and runs
// (ElfPacker.h); nasm assembles its unpacker. pack searches up to N model sets (default 20) and writes the packed stream; INPUT must be
// an ELF program unless --any is given. With --report it also writes OUTPUT.report.html.
// report packs INPUT in memory and writes INPUT.report.html (or FILE), summing the cost of
// each byte per symbol of the program's symbol table or of a GNU ld map.
// Errors print one line on standard error and end the program with status 1; an output
// file is only ever replaced whole.

#include "ContextMixing.h"
#include "ElfPacker.h"
#include "PackReport.h"

#include "Common/UTextFiles.h"
#include "Platform/PlatformFiles.h"
#include "Platform/PlatformProcesses.h"
#include "Script/UCommandExecution.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <tuple>
#include <filesystem>
#include <sstream>
#include <stdlib.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace IntroPack;

class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr const char* Usage =
    "Usage:\n"
    "  IntroPack release INPUT OUTPUT [--tries N] [--set MODELS] [--report] [--map FILE]\n"
    "      pack a release program into a program that unpacks itself in memory and runs;\n"
    "      MODELS fixes the model set instead of searching: \"models=00,01,03,100 limit=4 rate=2\n"
    "      mixer=0 table=22\" (any of the keys)\n"
    "  IntroPack pack INPUT OUTPUT [--tries N] [--any] [--report] [--map FILE]\n"
    "      pack an ELF program (any file with --any), trying up to N model sets (default 20)\n"
    "  IntroPack unpack INPUT OUTPUT\n"
    "      unpack a packed file\n"
    "  IntroPack report INPUT [--tries N] [--map FILE] [--html FILE]\n"
    "      pack an ELF program in memory and write the size report (INPUT.report.html)\n";

struct TOptions {
    std::vector<std::string> Files;
    int Tries = 20;
    bool Any = false;
    bool Report = false;
    std::string Map;
    std::string Html;
    std::string Set;
};

TOptions ParseOptions(int argc, char** argv, int First)
{
    TOptions options;
    for (int i = First; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw EUsage(a + " needs a value");
            return argv[++i];
        };
        if (a == "--tries") {
            const std::string v = value();
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != 0 || n < 0 || n > 100000)
                throw EUsage("--tries wants a number from 0 to 100000, not \"" + v + "\"");
            options.Tries = static_cast<int>(n);
        } else if (a == "--any") {
            options.Any = true;
        } else if (a == "--report") {
            options.Report = true;
        } else if (a == "--map") {
            options.Map = value();
        } else if (a == "--set") {
            options.Set = value();
        } else if (a == "--html") {
            options.Html = value();
        } else if (a.size() > 1 && a[0] == '-') {
            throw EUsage("unknown option " + a);
        } else {
            options.Files.push_back(a);
        }
    }
    return options;
}

std::vector<uint8_t> LoadInput(const std::string& FileName)
{
    const std::string text = LoadFileToString(FileName);
    if (text.empty())
        throw std::runtime_error(FileName + " is empty: there is nothing to pack.");
    return {text.begin(), text.end()};
}

void RequireElf(const std::string& FileName, const std::vector<uint8_t>& Data)
{
    if (!IsElf64(Data))
        throw std::runtime_error(FileName + " is not a 64-bit ELF program.");
}

void Save(const std::string& FileName, const std::vector<uint8_t>& Data)
{
    SaveStringToFileAtomically(FileName, std::string_view(reinterpret_cast<const char*>(Data.data()), Data.size()));
}

// "models=00,01,03,100 limit=4 rate=2 mixer=0 table=22": the default set with the
// given keys changed.
TModelSet ParseModelSet(const std::string& AText)
{
    TModelSet set = DefaultModelSet();
    std::istringstream words(AText);
    std::string word;
    while (words >> word) {
        const size_t equals = word.find('=');
        if (equals == std::string::npos)
            throw EUsage("--set wants key=value words, not \"" + word + "\"");
        const std::string key = word.substr(0, equals);
        const std::string value = word.substr(equals + 1);
        auto number = [&](const std::string& Text, int Base) {
            char* end = nullptr;
            const long n = std::strtol(Text.c_str(), &end, Base);
            if (Text.empty() || *end != 0 || n < 0 || n > 0x1FF)
                throw EUsage("--set: \"" + Text + "\" is no value for " + key);
            return static_cast<int>(n);
        };
        if (key == "models") {
            set.Models.clear();
            std::istringstream list(value);
            std::string model;
            while (std::getline(list, model, ','))
                set.Models.push_back(static_cast<TModel>(number(model, 16)));
        } else if (key == "limit") {
            set.CountLimit = static_cast<uint8_t>(number(value, 10));
        } else if (key == "rate") {
            set.MixerRate = static_cast<uint8_t>(number(value, 10));
        } else if (key == "mixer") {
            set.MixerContext = static_cast<uint8_t>(number(value, 10));
        } else if (key == "table") {
            set.TableBits = static_cast<uint8_t>(number(value, 10));
        } else {
            throw EUsage("--set: unknown key " + key);
        }
    }
    try {
        EncodeBits({}, set); // checks the set
    } catch (const EPackFormatError& e) {
        throw EUsage(std::string("--set: ") + e.what());
    }
    return set;
}

// A folder of its own under the temporary folder, removed with the object.
class TScratchFolder {
public:
    TScratchFolder()
    {
        std::string pattern = Platform::TemporaryDirectory() + "/IntroPack.XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a scratch folder under " + Platform::TemporaryDirectory());
        FPath = pattern;
    }
    ~TScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;
    std::string operator/(const std::string& Name) const { return FPath + "/" + Name; }

private:
    std::string FPath;
};

// The packed program: nasm assembles the unpacker with the stream behind it.
std::vector<uint8_t> AssembleRelease(const TElfProgram& Program, const TModelSet& Set, const std::vector<uint8_t>& Stream,
                                     uint32_t EndLow)
{
    const std::string nasm = FindProgramAlongPath("nasm");
    if (nasm.empty())
        throw std::runtime_error("nasm is not installed (apt install nasm): it assembles the unpacker.");
    TScratchFolder scratch;
    Save(scratch / "stream.bin", Stream);
    SaveStringToFileAtomically(scratch / "unpacker.asm", UnpackerSource(Program, Set, Stream.size(), scratch / "stream.bin", EndLow));
    std::string output;
    const int status = Platform::RunProcess(
        nasm, "-f bin -o \"" + scratch / "packed" + "\" \"" + scratch / "unpacker.asm" + "\"",
        [&](const char* Data, size_t Size) { output.append(Data, Size); }, 4096);
    if (status != 0)
        throw std::runtime_error("nasm could not assemble the unpacker (status " + std::to_string(status) + "): " + output);
    const std::string packed = LoadFileToString(scratch / "packed");
    return {packed.begin(), packed.end()};
}

// Searches the model set with a progress line at least every few seconds, and packs.
struct TPacked {
    TModelSet Set;
    std::vector<uint8_t> Stream;
    std::vector<uint32_t> Costs;
    uint32_t EndLow = 0; // of the bare stream (see EncodeBits)
};

// With WithHeader the stream is Pack's (with its header), else the coder's bare stream.
// Overhead adds what comes with a set besides the stream (see SearchModelSet).
TPacked PackWithSearch(const std::vector<uint8_t>& Data, int Tries, bool WithHeader = true,
                       const std::function<size_t(const TModelSet&)>& Overhead = {})
{
    const auto start = std::chrono::steady_clock::now();
    std::printf("Packing %zu bytes, trying up to %d model sets\n", Data.size(), Tries);
    std::fflush(stdout);
    TPacked packed;
    packed.Set = SearchModelSet(Data, Tries, [](const TSearchProgress& P) {
        std::printf("  tried %d of %d model sets, best %zu bytes\n", P.Try, P.Tries, P.BestSize);
        std::fflush(stdout);
    }, Overhead);
    packed.Stream = WithHeader ? Pack(Data, packed.Set, &packed.Costs)
                               : EncodeBits(Data, packed.Set, &packed.Costs, &packed.EndLow);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("Packed into %zu bytes (%.1f%%) in %.1f s: %s\n", packed.Stream.size(),
                100.0 * static_cast<double>(packed.Stream.size()) / static_cast<double>(Data.size()), seconds,
                DescribeModelSet(packed.Set).c_str());
    return packed;
}

// The report of a packed file: Costs per input byte; Header bytes of the file are not coded.
void WriteReport(const std::string& InputName, const std::vector<uint8_t>& Data, const std::vector<uint32_t>& Costs,
                 const TModelSet& Set, size_t Header, size_t PackedSize, const std::string& HeaderName,
                 int64_t GapCostBits, const std::string& MapFile, const std::string& HtmlFile)
{
    const std::vector<TFileRange> symbols =
        MapFile.empty() ? SymbolsFromElf(Data) : SymbolsFromLinkerMap(LoadFileToString(MapFile), Data);
    if (symbols.empty())
        std::printf("%s has no symbols: the report shows its structures only (link with -Map for a map).\n",
                    (MapFile.empty() ? InputName : MapFile).c_str());
    const TPackReport report = BuildReport(InputName, Data, symbols, Costs, Header, PackedSize,
                                           DescribeModelSet(Set), HeaderName, GapCostBits);
    std::fputs(ReportSummary(report).c_str(), stdout);
    SaveStringToFileAtomically(HtmlFile, ReportHtml(report));
    std::printf("Wrote the size report %s\n", HtmlFile.c_str());
}

void WriteReport(const std::string& InputName, const std::vector<uint8_t>& Data, const TPacked& Packed,
                 const std::string& MapFile, const std::string& HtmlFile)
{
    WriteReport(InputName, Data, Packed.Costs, Packed.Set, PackHeaderSize(Packed.Set), Packed.Stream.size(),
                "(packed header)", 0, MapFile, HtmlFile);
}

// The report of a packed release: the image's costs go back to the bytes of the file they
// came from; what the image has between the segments is a row of its own.
void WriteReleaseReport(const std::string& InputName, const std::vector<uint8_t>& Data, const TElfProgram& Program,
                        const TPacked& Packed, size_t FileSize, const std::string& MapFile, const std::string& HtmlFile)
{
    std::vector<uint32_t> costs(Data.size(), 0);
    std::vector<bool> fromFile(Packed.Costs.size(), false);
    for (const TImagePiece& piece : Program.Pieces)
        for (uint64_t i = 0; i < piece.Size; ++i) {
            costs[piece.FileOffset + i] = Packed.Costs[piece.ImageOffset + i];
            fromFile[piece.ImageOffset + i] = true;
        }
    int64_t gap = 0;
    for (size_t i = 0; i < Packed.Costs.size(); ++i)
        if (!fromFile[i])
            gap += Packed.Costs[i];
    WriteReport(InputName, Data, costs, Packed.Set, FileSize - Packed.Stream.size(), FileSize,
                "(ELF header, dynamic section and unpacker)", gap, MapFile, HtmlFile);
}

int Run(int argc, char** argv)
{
    if (argc < 2 || std::string(argv[1]) == "--help") {
        std::fputs(Usage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const std::string command = argv[1];
    const TOptions options = ParseOptions(argc, argv, 2);
    if (command == "release") {
        if (options.Files.size() != 2)
            throw EUsage("release wants INPUT and OUTPUT");
        const std::vector<uint8_t> data = LoadInput(options.Files[0]);
        RequireElf(options.Files[0], data);
        TElfProgram program;
        try {
            program = ReadElfProgram(data);
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(options.Files[0] + ": " + e.what());
        }
        std::printf("%s: an image of %zu bytes at 0x%llx (%zu bytes only the loader reads cleared), %zu libraries\n",
                    options.Files[0].c_str(), program.Image.size(), static_cast<unsigned long long>(program.ImageAddress),
                    program.ClearedBytes, program.Needed.size());
        std::map<std::string, std::vector<std::string>> installed;
        const std::vector<std::string> named = LibrariesToName(program.Needed, [&](const std::string& Name) {
            auto found = installed.find(Name);
            if (found == installed.end())
                found = installed.emplace(Name, InstalledLibraryNeeded(Name)).first;
            return found->second;
        });
        for (const std::string& library : program.Needed)
            if (std::find(named.begin(), named.end(), library) == named.end())
                std::printf("  %s is not named: another of the libraries loads it\n", library.c_str());
        program.Needed = named;
        TPacked packed;
        if (options.Set.empty()) {
            // The unpacker's size depends on a few of the set's options: each kind is
            // assembled once, with an empty stream (and an end check that takes the
            // instruction's long form, as nearly every one does).
            std::map<std::tuple<int, size_t, bool>, size_t> unpackerSizes;
            auto unpackerSize = [&](const TModelSet& Set) {
                const auto key = std::make_tuple(int{Set.MixerContext}, Set.Models.size(), HasWordModel(Set));
                auto found = unpackerSizes.find(key);
                if (found == unpackerSizes.end())
                    found = unpackerSizes.emplace(key, AssembleRelease(program, Set, {}, 0x80000000u).size()).first;
                return found->second;
            };
            packed = PackWithSearch(program.Image, options.Tries, false, unpackerSize);
        } else {
            packed.Set = ParseModelSet(options.Set);
            packed.Stream = EncodeBits(program.Image, packed.Set, &packed.Costs, &packed.EndLow);
        }
        const std::vector<uint8_t> file = AssembleRelease(program, packed.Set, packed.Stream, packed.EndLow);
        Save(options.Files[1], file);
        std::filesystem::permissions(options.Files[1],
                                     std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                                         std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
        std::printf("Packed release %s: %zu bytes (%zu of them the packed image, %zu the headers and the unpacker)\n",
                    options.Files[1].c_str(), file.size(), packed.Stream.size(), file.size() - packed.Stream.size());
        if (options.Report)
            WriteReleaseReport(options.Files[0], data, program, packed, file.size(), options.Map,
                               options.Files[1] + ".report.html");
        return 0;
    }
    if (command == "pack") {
        if (options.Files.size() != 2)
            throw EUsage("pack wants INPUT and OUTPUT");
        const std::vector<uint8_t> data = LoadInput(options.Files[0]);
        if (!options.Any)
            RequireElf(options.Files[0], data);
        const TPacked packed = PackWithSearch(data, options.Tries);
        Save(options.Files[1], packed.Stream);
        if (options.Report)
            WriteReport(options.Files[0], data, packed, options.Map, options.Files[1] + ".report.html");
        return 0;
    }
    if (command == "unpack") {
        if (options.Files.size() != 2)
            throw EUsage("unpack wants INPUT and OUTPUT");
        const std::string text = LoadFileToString(options.Files[0]);
        std::vector<uint8_t> data;
        try {
            data = Unpack(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        } catch (const EPackFormatError& e) {
            throw std::runtime_error(options.Files[0] + ": " + e.what());
        }
        Save(options.Files[1], data);
        std::printf("Unpacked %zu bytes into %s\n", data.size(), options.Files[1].c_str());
        return 0;
    }
    if (command == "report") {
        if (options.Files.size() != 1)
            throw EUsage("report wants one INPUT");
        const std::vector<uint8_t> data = LoadInput(options.Files[0]);
        RequireElf(options.Files[0], data);
        const TPacked packed = PackWithSearch(data, options.Tries);
        WriteReport(options.Files[0], data, packed, options.Map,
                    options.Html.empty() ? options.Files[0] + ".report.html" : options.Html);
        return 0;
    }
    throw EUsage("unknown command " + command);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const EUsage& e) {
        std::fprintf(stderr, "IntroPack: %s\n%s", e.what(), Usage);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "IntroPack: %s\n", e.what());
        return 1;
    }
}
