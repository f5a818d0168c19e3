/*
 * Checks how text is split into lines and joined again, and how files are saved so that a failed
 * save leaves the old contents in place. The save tests work in a temporary folder of their own
 * and compare its full listing afterwards, so that a forgotten temporary file would show up.
 */
#include "Common/UExceptions.h"
#include "Common/UTextFiles.h"
#include "Support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using testing::ElementsAre;

namespace {

TEST(SplitTextIntoLinesTest, AcceptsEveryLineBreak)
{
    EXPECT_THAT(SplitTextIntoLines("a\r\nb\nc\rd"), ElementsAre("a", "b", "c", "d"));
    // A final line break ends the last line and starts no new one, so one break gives one line and
    // two give a second, empty line.
    EXPECT_THAT(SplitTextIntoLines("a\n"), ElementsAre("a"));
    EXPECT_THAT(SplitTextIntoLines("a\n\n"), ElementsAre("a", ""));
    EXPECT_THAT(SplitTextIntoLines("\r\n\r\n"), ElementsAre("", ""));
    EXPECT_THAT(SplitTextIntoLines(""), testing::IsEmpty());
    EXPECT_EQ(JoinLines({"a", "", "b"}), "a\n\nb\n");
}

std::vector<std::string> FileNames(const std::string& AFolder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(AFolder))
        names.push_back(entry.path().filename().string());
    // A directory iterator promises no order, so the names are sorted for comparison.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicSaveTest, ReplacesContentsAndKeepsPermissions)
{
    TTempFolder folder;
    const std::string file = folder.Write("settings.config", "old\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    SaveLinesToFile(file, {"A=1", "B=2"});
    EXPECT_EQ(folder.Read("settings.config"), "A=1\nB=2\n");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    SaveStringToFileAtomically(folder / "new.txt", "x");
    EXPECT_THAT(FileNames(folder.Path()), ElementsAre("new.txt", "settings.config"));
}

TEST(AtomicSaveTest, FailedWriteKeepsTheOldFileAndNamesTheFile)
{
    TTempFolder folder;
    // A folder with contents cannot be replaced by a file, which makes the save fail.
    fs::create_directories(folder / "taken/inside");
    folder.Write("taken/inside/keep", "kept");
    // The / binds tighter than +, so the closing quote and colon are joined to the path first.
    EXPECT_THAT(ErrorMessageOf([&] { SaveStringToFileAtomically(folder / "taken", "new"); }),
                testing::StartsWith("Cannot write file \"" + folder / "taken\": "));
    EXPECT_EQ(folder.Read("taken/inside/keep"), "kept");
    EXPECT_THAT(FileNames(folder.Path()), ElementsAre("taken"));

    EXPECT_THAT(ErrorMessageOf([&] { SaveStringToFileAtomically(folder / "missing/file.txt", "new"); }),
                testing::StartsWith("Cannot write file \"" + folder / "missing/file.txt\": No such file"));
    EXPECT_THROW(LoadFileToString(folder / "missing/file.txt"), EFOpenError);
    EXPECT_THROW(LoadFileToString(folder / "taken"), EFOpenError);
}

TEST(AtomicSaveTest, PipesAndDevicesAreWrittenToNotReplaced)
{
    TTempFolder folder;
    const std::string pipe = folder / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string received;
    // Opening a pipe for reading waits for a writer, so the reader needs its own thread.
    std::thread reader([&] { received = LoadFileToString(pipe); });
    SaveStringToFileAtomically(pipe, "through the pipe");
    // The text may be looked at only after the join, as the other thread writes it.
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_THAT(FileNames(folder.Path()), ElementsAre("pipe"));
}

} // namespace
