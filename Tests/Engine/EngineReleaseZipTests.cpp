/*
 * Packs a release archive through the engine, reads it back with libzip and compares names, sizes,
 * Unix modes, bytes and log lines with what the project folder holds. SetUp leaves a project with
 * an executable, an info text and a screenshot, and the tests vary that state before they call
 * MakeReleaseZip. ReadZip turns an archive into TZipEntry values, which gmock can compare whole
 * and print. The tests of refused or failed writes look at the folder instead: what stood there
 * before must still stand there afterwards.
 */
#include "EngineFixture.h"

#include "Engine/UVariableNames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

namespace fs = std::filesystem;
using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

struct TZipEntry {
    std::string Name;
    uint64_t Size = 0;
    uint32_t UnixMode = 0;
    std::string Contents;

    // Compares all four fields, so one ElementsAre also catches a wrong mode or a changed byte. A
    // field added later takes part by itself.
    bool operator==(const TZipEntry&) const = default;
};

std::ostream& operator<<(std::ostream& AStream, const TZipEntry& AEntry)
{
    // std::oct stays set on the stream, so std::dec has to follow or later numbers would print in
    // octal. Contents is left out: it can be thousands of binary bytes.
    return AStream << AEntry.Name << " (" << AEntry.Size << " bytes, mode " << std::oct << AEntry.UnixMode << std::dec
                   << ")";
}

// Every entry of an archive as libzip reads it back.
std::vector<TZipEntry> ReadZip(const std::string& AFileName)
{
    int error = 0;
    // ZIP_CHECKCONS adds consistency checks, and an archive that fails them does not open.
    zip_t* archive = zip_open(AFileName.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    EXPECT_NE(archive, nullptr) << "libzip error " << error << " opening " << AFileName;
    // EXPECT_NE records the failure but goes on, and ASSERT_NE cannot be used in a function that
    // returns a value, so the null archive needs its own way out.
    if (!archive)
        return {};
    std::vector<TZipEntry> entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, i, 0, &stat);
        TZipEntry entry;
        entry.Name = stat.name;
        entry.Size = stat.size;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive, i, 0, &system, &attributes);
        EXPECT_EQ(system, ZIP_OPSYS_UNIX) << entry.Name;
        // For a Unix entry the upper 16 bits hold the file's mode: 0x81ED0000 >> 16 is 0x81ED,
        // octal 0100755, a regular file with rwxr-xr-x.
        entry.UnixMode = attributes >> 16;
        entry.Contents.resize(stat.size);
        zip_file_t* file = zip_fopen_index(archive, i, 0);
        EXPECT_EQ(zip_fread(file, entry.Contents.data(), stat.size), static_cast<zip_int64_t>(stat.size));
        zip_fclose(file);
        entries.push_back(entry);
    }
    zip_close(archive);
    return entries;
}

// Bytes that deflate cannot shrink, as a packed executable's are.
std::string Incompressible(size_t ASize)
{
    std::string bytes(ASize, '\0');
    uint32_t state = 12345;
    for (char& byte : bytes) {
        // The arithmetic wraps at 32 bits, and the fixed start gives the same bytes in each run.
        // The top byte is taken because the low bits of such a generator repeat quickly; the
        // lowest one merely alternates.
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

class EngineReleaseZipTest : public TEngineFixture, public testing::Test {
protected:
    std::string Executable = Incompressible(4000);

    void SetUp() override
    {
        Load();
        fs::permissions(Write("intro", Executable), fs::perms(0755));
        Write("info.txt", "Greetings to everybody at the party.\n");
        // The blank after \xd8 ends the escape; a hexadecimal digit in its place would be read as
        // part of it. The text is 20 bytes long: 2 escaped and 18 plain.
        Write("shots/frame.jpeg", "\xff\xd8 not really a JPEG");
        Engine.SetProjectVariableValue(PV_PROJECT_INFO_FILE, "info.txt");
        Engine.SetProjectVariableValue(PV_PROJECT_SCREENSHOT, "shots/frame.jpeg");
        // Drops whatever the preparation logged, so that a test can compare the whole log with the
        // lines of its own call.
        Log.clear();
    }
};

TEST_F(EngineReleaseZipTest, PacksTheExecutableWithItsExecutableBitTheInfoTextAsNfoAndTheScreenshot)
{
    EXPECT_TRUE(Engine.ReleaseExecutableExists());
    EXPECT_EQ(Engine.GetReleaseZipFileName(), ProjectDir() + "intro.zip");
    const uint64_t size = Engine.MakeReleaseZip(ProjectDir() + "intro.zip");

    EXPECT_EQ(size, fs::file_size(ProjectDir() + "intro.zip"));
    // The order is fixed: executable, info text, screenshot. The info text keeps its stem and
    // takes the extension .nfo, and the screenshot loses its folder.
    EXPECT_THAT(ReadZip(ProjectDir() + "intro.zip"),
                ElementsAre(TZipEntry {"intro", 4000, 0100755, Executable},
                            TZipEntry {"info.nfo", 37, 0100644, Read("info.txt")},
                            TZipEntry {"frame.jpeg", 20, 0100644, Read("shots/frame.jpeg")}));
    EXPECT_THAT(Log, ElementsAre("ZIP archive " + ProjectDir() + "intro.zip:",
                                 "    intro (4000 bytes, executable, from " + ProjectDir() + "intro)",
                                 "    info.nfo (37 bytes, from " + ProjectDir() + "info.txt)",
                                 "    frame.jpeg (20 bytes, from " + ProjectDir() + "shots/frame.jpeg)",
                                 "ZIP archive written: 3 files, " + std::to_string(size) + " bytes."));
    EXPECT_THAT(SortedFileNames(ProjectDir()), Contains("intro.zip"));
}

TEST_F(EngineReleaseZipTest, AMissingInfoTextOrScreenshotIsLeftOutAndSaysWhy)
{
    // Sets Variable to Value, which makes one piece unusable; PresentName is the piece still
    // expected beside the executable. A % in Warning stands for the project folder, whose path is
    // known only at run time.
    struct TCase {
        const char* Variable;
        const char* Value;
        const char* PresentName;
        const char* Warning;
    };
    const TCase cases[] = {
        {PV_PROJECT_INFO_FILE, "", "frame.jpeg",
         "No info text in the archive: the project names none yet (\"Edit info text (.nfo)\" writes it)."},
        {PV_PROJECT_INFO_FILE, "gone.txt", "frame.jpeg",
         "No info text in the archive: \"%gone.txt\" does not exist (\"Edit info text (.nfo)\" writes it)."},
        {PV_PROJECT_SCREENSHOT, "", "info.nfo",
         "No screenshot in the archive: the project names none yet (\"Save screenshot...\" saves one)."},
        {PV_PROJECT_SCREENSHOT, "shots", "info.nfo",
         "No screenshot in the archive: \"%shots\" is not a file (\"Save screenshot...\" saves one)."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Variable) + "=" + c.Value);
        // Called again for each case because the previous one left its variable unusable; without
        // it a later case would lack both pieces.
        SetUp();
        Engine.SetProjectVariableValue(c.Variable, c.Value);
        Log.clear();
        Engine.MakeReleaseZip(ProjectDir() + "intro.zip");

        std::vector<std::string> names;
        for (const TZipEntry& entry : ReadZip(ProjectDir() + "intro.zip"))
            names.push_back(entry.Name);
        EXPECT_THAT(names, ElementsAre("intro", c.PresentName));
        std::string warning = c.Warning;
        if (const size_t at = warning.find('%'); at != std::string::npos)
            warning.replace(at, 1, ProjectDir());
        EXPECT_THAT(Log, Contains("    Warning: " + warning));
        EXPECT_THAT(Log.back(), HasSubstr("ZIP archive written: 2 files, "));
    }
}

TEST_F(EngineReleaseZipTest, WithoutTheExecutableNothingIsWrittenAndTheErrorSaysWhatToDo)
{
    fs::remove(ProjectDir() + "intro");
    EXPECT_FALSE(Engine.ReleaseExecutableExists());
    EXPECT_THAT(ErrorMessageOf([&] { Engine.MakeReleaseZip(ProjectDir() + "intro.zip"); }),
                AllOf(HasSubstr("\"" + ProjectDir() + "intro\" does not exist"), HasSubstr("\"Build EXE\"")));
    EXPECT_FALSE(fs::exists(ProjectDir() + "intro.zip"));

    // The executable of the active configuration counts, not just any.
    Write("Child.config", Read("Child.config") + "OUTPUT_EXE_NAME=release/intro_compressed\n");
    // The file's mode is 0700, yet the entry is expected with 0100755: the archive gets a fixed
    // mode, not a copy of the file's. The folder release/ also drops out of the entry's name and
    // the archive's.
    fs::permissions(Write("release/intro_compressed", "packed"), fs::perms(0700));
    EXPECT_TRUE(Engine.ReleaseExecutableExists());
    EXPECT_EQ(Engine.GetReleaseZipFileName(), ProjectDir() + "intro_compressed.zip");
    Engine.MakeReleaseZip(Engine.GetReleaseZipFileName());
    EXPECT_EQ(ReadZip(ProjectDir() + "intro_compressed.zip").front(),
              (TZipEntry {"intro_compressed", 6, 0100755, "packed"}));
}

TEST_F(EngineReleaseZipTest, TheArchiveIsNeverWrittenOverOneOfItsOwnPieces)
{
    // The third path spells the screenshot's file in a roundabout way, so a plain comparison of
    // strings would miss it.
    for (const char* piece : {"intro", "info.txt", "shots/../shots/frame.jpeg"}) {
        const std::string before = Read(piece);
        EXPECT_THAT(ErrorMessageOf([&] { Engine.MakeReleaseZip(ProjectDir() + piece); }),
                    HasSubstr("which goes into it. Choose another name."))
            << piece;
        EXPECT_EQ(Read(piece), before);
    }
}

// A write that fails half way (here the file size limit) keeps the previous archive and
// leaves no temporary file beside it.
TEST_F(EngineReleaseZipTest, AFailedWriteKeepsThePreviousArchiveAndLeavesNoHalfFile)
{
    Write("intro.zip", "previous archive");
    const std::vector<std::string> before = SortedFileNames(ProjectDir());
    rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit saved = limit;
    // Only the soft limit is lowered, so the saved one can be put back without privileges. The
    // 4000 bytes that do not compress cannot fit into 1024.
    limit.rlim_cur = 1024;
    // SIGXFSZ would end the test process by default; while it is ignored, the write past the limit
    // returns an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const std::string error = ErrorMessageOf([&] { Engine.MakeReleaseZip(ProjectDir() + "intro.zip"); });
    // Restored before the first expectation, since the limit holds for the whole process,
    // including the test's own output files and the tests that follow.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_THAT(error, HasSubstr("Cannot write file \"" + ProjectDir() + "intro.zip\""));
    EXPECT_EQ(Read("intro.zip"), "previous archive");
    EXPECT_EQ(SortedFileNames(ProjectDir()), before);
    EXPECT_THAT(Log, testing::IsEmpty()) << "nothing is reported as packed";
}

} // namespace
