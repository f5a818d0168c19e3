/*
 * Checks splitting and joining of lines, saving files as a whole, skipping needless writes, and
 * collecting several changes to be written at one commit. Real files in a temporary folder show
 * the results, while a fault layer makes writes fail on demand and records which files were
 * attempted. The leftover test uses real process ids, since the id in a temporary file's name
 * decides whether the file may be removed.
 */
#include "Common/UExceptions.h"
#include "Common/UFileChangeSet.h"
#include "Common/UTextFiles.h"
#include "Support/FileFaults.h"
#include "Support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using testing::ElementsAre;

namespace {

TEST(SplitTextIntoLinesTest, AcceptsEveryLineBreak)
{
    // The pair \r\n counts as one break and a lone \r as another, so this text gives four lines.
    EXPECT_THAT(SplitTextIntoLines("a\r\nb\nc\rd"), ElementsAre("a", "b", "c", "d"));
    EXPECT_THAT(SplitTextIntoLines("a\n"), ElementsAre("a"));
    EXPECT_THAT(SplitTextIntoLines("a\n\n"), ElementsAre("a", ""));
    EXPECT_THAT(SplitTextIntoLines("\r\n\r\n"), ElementsAre("", ""));
    EXPECT_THAT(SplitTextIntoLines(""), testing::IsEmpty());
    // Each line gets its own \n, the last one too, so three lines give three breaks.
    EXPECT_EQ(JoinLines({"a", "", "b"}), "a\n\nb\n");
}

std::vector<std::string> FileNames(const std::string& AFolder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(AFolder))
        names.push_back(entry.path().filename().string());
    // Sorting makes the result independent of the order in which the file system lists the names.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicSaveTest, ReplacesContentsAndKeepsPermissions)
{
    TTempFolder folder;
    const std::string file = folder.Write("settings.config", "old\n");
    // The mode is set by hand to 0640, so that keeping it can be told from creating the file with
    // default permissions.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    SaveLinesToFile(file, {"A=1", "B=2"});
    EXPECT_EQ(folder.Read("settings.config"), "A=1\nB=2\n");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    SaveStringToFileAtomically(folder / "new.txt", "x");
    // Exactly these two names may remain, which shows that neither save left a temporary file.
    EXPECT_THAT(FileNames(folder.Path()), ElementsAre("new.txt", "settings.config"));
}

TEST(AtomicSaveTest, FailedWriteKeepsTheOldFileAndNamesTheFile)
{
    TTempFolder folder;
    fs::create_directories(folder / "taken/inside");
    folder.Write("taken/inside/keep", "kept");
    EXPECT_THAT(ErrorMessageOf([&] { SaveStringToFileAtomically(folder / "taken", "new"); }),
                testing::StartsWith("Cannot write file \"" + folder / "taken\": "));
    EXPECT_EQ(folder.Read("taken/inside/keep"), "kept");
    EXPECT_THAT(FileNames(folder.Path()), ElementsAre("taken"));

    // Here the parent folder is missing, and the system's own reason follows the file name in the
    // message.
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
    // Both ends of a pipe wait for each other when opened, so reading and saving in one thread
    // would block for good.
    std::thread reader([&] { received = LoadFileToString(pipe); });
    SaveStringToFileAtomically(pipe, "through the pipe");
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_THAT(FileNames(folder.Path()), ElementsAre("pipe"));
}

// A process id that no process has any more: a child that has ended and been reaped.
pid_t EndedProcessId()
{
    // The child leaves through _exit so that it neither runs the test program's exit handlers nor
    // flushes copied output buffers. Until waitpid has reaped it, the ended child would still hold
    // its process id.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

// A killed save leaves its fresh file behind; the next save of that file removes the ones
// whose writer is gone, and leaves those of live writers and of other files.
TEST(AtomicSaveTest, RemovesTheLeftoversOfKilledSavesOfTheSameFile)
{
    TTempFolder folder;
    const std::string dead = std::to_string(EndedProcessId());
    // The parent of the test process serves as a writer that is still alive.
    const std::string alive = std::to_string(getppid());
    folder.Write(".Main.config.tmp" + dead + "-123-0", "half");
    folder.Write(".Main.config.tmp" + dead + "-9-17", "half");
    folder.Write(".Main.config.tmp" + alive + "-5-1", "being written");
    folder.Write(".Other.config.tmp" + dead + "-1-1", "other file");
    // This name and the next nearly fit the pattern: one has a suffix after the numbers, the other
    // has no numbers after the process id. Both must survive.
    folder.Write(".Main.config.tmp" + dead + "-1-1.bak", "not ours");
    folder.Write(".Main.config.tmp" + dead, "not ours");
    SaveStringToFileAtomically(folder / "Main.config", "A=1\n");
    EXPECT_THAT(FileNames(folder.Path()), testing::UnorderedElementsAre(".Main.config.tmp" + dead, ".Main.config.tmp" + dead + "-1-1.bak",
                                                      ".Main.config.tmp" + alive + "-5-1",
                                                      ".Other.config.tmp" + dead + "-1-1", "Main.config"));
}

TEST(WriteIfChangedTest, WritesOnlyWhenTheTextDiffers)
{
    TTempFolder folder;
    const std::string file = folder.Write("a.config", "A=1\n");
    // No call takes the layer as an argument; constructing it is enough to affect the saves below.
    // The equal text succeeds even while writing is impossible, because no write is tried.
    TFaultyFileLayer layer(TFaultyFileLayer::fReadOnly);
    EXPECT_FALSE(SaveStringToFileIfChanged(file, "A=1\n"));
    EXPECT_THAT(ErrorMessageOf([&] { SaveStringToFileIfChanged(file, "A=2\n"); }),
                testing::HasSubstr("Read-only file system"));
    layer.SetFault(TFaultyFileLayer::fNone);
    // Texts are compared byte for byte, so a change of line break alone counts as a difference.
    EXPECT_TRUE(SaveStringToFileIfChanged(file, "A=1\r\n"));
    // A missing file is not the same as an empty one, so it is created even for empty text.
    EXPECT_TRUE(SaveStringToFileIfChanged(folder / "new.config", ""));
    // The first attempt is the one that failed; the save of equal text left no entry.
    EXPECT_THAT(layer.Attempts(), ElementsAre(file, file, folder / "new.config"));
    EXPECT_EQ(folder.Read("a.config"), "A=1\r\n");
}

TEST(FileChangeSetTest, WritesEachChangedFileOnceAtCommit)
{
    TTempFolder folder;
    const std::string a = folder.Write("a", "1");
    const std::string b = folder.Write("b", "2");
    TFaultyFileLayer layer;
    TFileChangeSet changes;
    EXPECT_EQ(changes.Text(a), "1");
    changes.SetText(a, "10");
    // This is the text b already has on disk, so the commit leaves b out.
    changes.SetText(b, "2");
    // Text returns the pending "10" and not the "1" on disk, so the new text is "100".
    changes.SetText(a, changes.Text(a) + "0");
    EXPECT_EQ(changes.Text(a), "100");
    EXPECT_EQ(folder.Read("a"), "1") << "nothing is written before Commit";
    EXPECT_THAT(changes.Commit(), ElementsAre(a));
    EXPECT_THAT(layer.Attempts(), ElementsAre(a));
    EXPECT_EQ(folder.Read("a"), "100");
    EXPECT_FALSE(changes.HasChanges());
    EXPECT_THAT(changes.Commit(), testing::IsEmpty());

    // A failing write names its file; the files before it stay written.
    changes.SetText(b, "20");
    // Since the last commit b was set before a, and b is the file that the failure names.
    changes.SetText(a, "1000");
    layer.SetFault(TFaultyFileLayer::fDiskFull);
    EXPECT_THAT(ErrorMessageOf([&] { changes.Commit(); }), testing::HasSubstr("\"" + b + "\""));
    // The disk still holds "100" in a and "2" in b, which together read "1002"; neither "1000" nor
    // "20" arrived.
    EXPECT_EQ(folder.Read("a") + folder.Read("b"), "1002");
    EXPECT_THAT(ErrorMessageOf([&] { changes.Text(folder / "missing"); }), testing::HasSubstr("missing"));
}

} // namespace
