/*
 * Checks the preview window's caption and size and the path of a file whose folder is renamed.
 * Each test calls one function with plain values and compares the result, so no window is opened.
 */
#include "Model/UMovedFilePath.h"
#include "Model/UPreviewWindowText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace {

TEST(PreviewWindowTextTest, CaptionShowsTheFrameRateOrSaysItIsNotAvailable)
{
    // Frame times are in milliseconds: 1000 / 16.7 is 59.88, shown as 59.9. A time of 0.1 or less,
    // or NaN, has no rate.
    const struct {
        float FrameTime;
        const char* Caption;
    } cases[] = {
        {16.7f, "Avg 59.9 fps"},       {1.0f, "Avg 1000.0 fps"},
        {0.11f, "Avg 9090.9 fps"},     {2000.0f, "Avg 0.5 fps"},
        {0.1f, "Avg fps not available."}, {0.0f, "Avg fps not available."},
        {-1.0f, "Avg fps not available."}, {std::nanf(""), "Avg fps not available."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AverageFrameRateCaption(c.FrameTime), c.Caption) << c.FrameTime;
}

TEST(PreviewWindowTextTest, CaptionUsesAPointWhateverTheLocale)
{
    // German writes a decimal comma, so formatting that follows the locale would show here.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && std::setlocale(LC_ALL, "C.UTF-8") == nullptr)
        GTEST_SKIP() << "no other locale installed";
    EXPECT_EQ(AverageFrameRateCaption(16.7f), "Avg 59.9 fps");
    // The locale belongs to the whole process, so later tests need it back.
    std::setlocale(LC_ALL, "C");
}

TEST(PreviewWindowTextTest, ClientSizeFollowsTheResolutionWith640x480ForNonIntegers)
{
    // Each side falls back on its own, for zero and negative numbers too.
    EXPECT_EQ(PreviewClientSize("1280", "720"), (TPreviewClientSize{1280, 720}));
    EXPECT_EQ(PreviewClientSize("1280.5", "x"), (TPreviewClientSize{640, 480}));
    EXPECT_EQ(PreviewClientSize("", "200"), (TPreviewClientSize{640, 200}));
    EXPECT_EQ(PreviewClientSize("0", "-5"), (TPreviewClientSize{640, 480}));
}

TEST(MovedFilePathTest, OnlyAFileDirectlyInTheOldFolderMoves)
{
    EXPECT_EQ(FilePathAfterDirectoryMoved("/old/info.nfo", "/old", "/new"), "/new/info.nfo");
    // On Linux a backslash is part of a folder name, so this is another folder.
    EXPECT_EQ(FilePathAfterDirectoryMoved("/old/info.nfo", "\\old\\", "/new/"), "/old/info.nfo");
    EXPECT_EQ(FilePathAfterDirectoryMoved("/old/sub/info.nfo", "/old/", "/new/"), "/old/sub/info.nfo");
    EXPECT_EQ(FilePathAfterDirectoryMoved("/other/info.nfo", "/old/", "/new/"), "/other/info.nfo");
    EXPECT_EQ(FilePathAfterDirectoryMoved("", "/old/", "/new/"), "");
}

} // namespace
