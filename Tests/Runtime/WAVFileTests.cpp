/*
 * Checks a writer of 16-bit stereo WAV files from two sides: the bytes it leaves on disk and what
 * happens when it cannot write them. The layout tests write into a temporary folder, read the file
 * back as a string, and compare it whole or decode number fields at fixed offsets. The failure
 * tests provoke a missing folder, a full device, an oversized request and injected faults. They
 * then look at the exception type or message and, where an older file stood at the path, at
 * whether it is intact.
 */
#include "Runtime/UWAVFile.h"

#include "Common/UExceptions.h"
#include "Support/FileFaults.h"
#include "Support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using ::testing::AllOf;
using ::testing::HasSubstr;

namespace {

// Builds the value from the highest byte down, so the bytes 44 AC 00 00 give 0x0000AC44, which is
// 44100. A file too short for the field makes at() throw instead of reading past the end.
uint32_t ReadUInt32(const std::string& ABytes, size_t AOffset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(ABytes.at(AOffset + i));
    return value;
}

// Takes int rather than char because values such as 0xFF in a braced list of signed char would be
// a narrowing error. Appending one character at a time also keeps zero bytes, which a C string
// literal would end at.
std::string Bytes(std::initializer_list<int> AValues)
{
    std::string result;
    for (int value : AValues)
        result += static_cast<char>(value);
    return result;
}

} // namespace

TEST(WAVFile, WritesTheExactHeaderFollowedByTheSampleBytes)
{
    TTempFolder folder;
    // Two frames: left/right samples 1, -1, 0x1234, -32768, little-endian as in memory.
    const std::string samples = Bytes({0x01, 0x00, 0xFF, 0xFF, 0x34, 0x12, 0x00, 0x80});

    EXPECT_EQ(Write_WAV_Stereo_16bit(folder / "out.wav", samples.data(), samples.size(), 44100), 0);

    // The RIFF size is 36 header bytes plus 8 sample bytes, 44. The fmt chunk is 16 bytes long and
    // says PCM (1) with 2 channels. The byte rate is 44100 * 4 = 176400 = 0x0002B110, and the 4 is
    // the size of one frame: two samples of 2 bytes.
    const std::string expected = std::string("RIFF") + Bytes({44, 0, 0, 0}) + "WAVE" + "fmt " +
                                 Bytes({16, 0, 0, 0, 1, 0, 2, 0}) +
                                 Bytes({0x44, 0xAC, 0x00, 0x00}) + // 44100
                                 Bytes({0x10, 0xB1, 0x02, 0x00}) + // 176400
                                 Bytes({4, 0, 16, 0}) + "data" + Bytes({8, 0, 0, 0}) + samples;
    EXPECT_EQ(folder.Read("out.wav"), expected);
}

TEST(WAVFile, SizeFieldsFollowTheDataSizeAndSampleRate)
{
    struct TCase {
        size_t DataSize;
        uint32_t SampleRate;
    };
    // No data at all, one second of sound (44100 frames of 4 bytes), and three frames at another
    // rate.
    const TCase cases[] = {{0, 44100}, {4 * 44100, 44100}, {12, 48000}};
    TTempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.DataSize << " bytes at " << c.SampleRate);
        std::vector<char> data(c.DataSize, 'x');
        Write_WAV_Stereo_16bit(folder / "out.wav", data.data(), data.size(), c.SampleRate);
        const std::string file = folder.Read("out.wav");
        // An assertion, because the reads below need the full 44 header bytes.
        ASSERT_EQ(file.size(), 44 + c.DataSize);
        // The RIFF size leaves out the 4-byte tag and the size field itself, hence the 8.
        EXPECT_EQ(ReadUInt32(file, 4), file.size() - 8);
        EXPECT_EQ(ReadUInt32(file, 24), c.SampleRate);
        EXPECT_EQ(ReadUInt32(file, 28), 4 * c.SampleRate);
        EXPECT_EQ(ReadUInt32(file, 40), c.DataSize);
    }
}

// The old file is longer than the new one, so a writer that did not drop the old tail would leave
// 1000 bytes instead of 44 + 4 = 48.
TEST(WAVFile, OverwritesALongerExistingFile)
{
    TTempFolder folder;
    folder.Write("out.wav", std::string(1000, 'z'));
    const char samples[4] = {1, 2, 3, 4};

    Write_WAV_Stereo_16bit(folder / "out.wav", samples, sizeof samples, 22050);

    const std::string file = folder.Read("out.wav");
    EXPECT_EQ(file.size(), 48u);
    EXPECT_EQ(file.substr(44), std::string(samples, 4));
}

TEST(WAVFile, HelpersWriteTheLowBytesLeastSignificantFirst)
{
    TTempFolder folder;
    TWAVOutputFile file(folder / "bytes.bin");
    // Values wider than the requested width lose their high bytes: LSB16 keeps DD CC of
    // 0xAABBCCDD. FWrite_Bytes takes an item size and a count, so 2 and 3 write all six letters.
    LSB32(0x11223344, file);
    LSB16(0xAABBCCDD, file);
    Write_LSB(0x00ABCDEF, 3, file);
    Write_LSB(0x7F, 1, file);
    FWrite_Bytes("abcdef", 2, 3, file);
    // Closed before the read below, so that nothing written is still held back in the open file.
    file.Close();

    EXPECT_EQ(folder.Read("bytes.bin"),
              Bytes({0x44, 0x33, 0x22, 0x11, 0xDD, 0xCC, 0xEF, 0xCD, 0xAB, 0x7F}) + "abcdef");
}

TEST(WAVFile, AFileThatCannotBeCreatedNamesTheFileAndTheReason)
{
    TTempFolder folder;
    const std::string name = folder / "missing-folder/out.wav";
    const char samples[4] = {};
    try {
        Write_WAV_Stereo_16bit(name, samples, sizeof samples, 44100);
        FAIL() << "no error raised";
    } catch (const EFOpenError& e) {
        EXPECT_THAT(e.what(), AllOf(HasSubstr("\"" + name + "\""), HasSubstr("No such file or directory")));
    }
}

// On Linux /dev/full can be opened but each write to it fails for lack of space. That is why
// EWriteError is expected here and not EFOpenError.
TEST(WAVFile, AFailedWriteNamesTheFileAndTheReason)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "/dev/full is not available";
    // More than any stdio buffer, so the failure shows while writing as well as on close.
    for (size_t size : {size_t(8), size_t(1) << 20}) {
        SCOPED_TRACE(size);
        std::vector<char> data(size);
        try {
            Write_WAV_Stereo_16bit("/dev/full", data.data(), data.size(), 44100);
            FAIL() << "no error raised";
        } catch (const EWriteError& e) {
            EXPECT_THAT(e.what(), AllOf(HasSubstr("\"/dev/full\""), HasSubstr("No space left on device")));
        }
    }
}

TEST(WAVFile, DataTooLargeForTheSizeFieldsIsRefusedBeforeTheFileIsTouched)
{
    if (sizeof(size_t) < 8)
        GTEST_SKIP() << "sizes beyond 4 GiB cannot be expressed";
    TTempFolder folder;
    const std::string name = folder.Write("out.wav", "old contents");
    // The RIFF size is the data size plus 36 and has to fit in 32 bits. This value is 4294967260,
    // and adding 36 gives exactly 2^32, one too many. One byte less gives 0xFFFFFFFF, the largest
    // value the field can hold.
    const size_t tooLarge = size_t(0xFFFFFFFFu) - 35;
    // The data is never read: the size is refused first.
    EXPECT_THROW(Write_WAV_Stereo_16bit(name, nullptr, tooLarge, 44100), EWriteError);
    EXPECT_EQ(folder.Read("out.wav"), "old contents");
    // The largest size that fits still passes the check (and then fails on the missing folder).
    EXPECT_THROW(Write_WAV_Stereo_16bit(folder / "no/out.wav", nullptr, tooLarge - 1, 44100), EFOpenError);
}

// An export onto a full disk or into a read-only folder fails with the reason and leaves
// the WAV file that was there.
TEST(WAVFile, AFailedExportKeepsTheOldFile)
{
    TTempFolder folder;
    const std::string name = folder.Write("song.wav", "the old song");
    const std::vector<char> data(4096, 1);
    for (auto [fault, reason] : {std::pair {TFaultyFileLayer::fDiskFull, "No space left on device"},
                                 std::pair {TFaultyFileLayer::fReadOnly, "Read-only file system"}}) {
        // Lives for one pass of the loop, so one fault is gone before the next is set up. The old
        // file is read back below while the layer is still in place.
        TFaultyFileLayer layer(fault);
        EXPECT_THAT(ErrorMessageOf([&] { Write_WAV_Stereo_16bit(name, data.data(), data.size(), 44100); }),
                    AllOf(HasSubstr("\"" + name + "\""), HasSubstr(reason)));
        EXPECT_EQ(folder.Read("song.wav"), "the old song");
    }
}

// The same on a real small disk, where the test can mount one (as root).
TEST(WAVFile, AnExportOntoAFullDiskKeepsTheOldFile)
{
    TTempFolder folder;
    // Declared after folder and therefore destroyed before it, while the folder that holds the
    // mount point still exists.
    const TTestMount disk = TTestMount::SmallDisk(folder / "disk", 64);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason();
    const std::string name = folder.Write("disk/song.wav", std::string(8192, 'o'));
    // The old song has to be written before the disk is filled, as there would be no room for it
    // afterwards.
    FillFileSystem(folder / "disk");
    const std::vector<char> data(16384, 1);
    EXPECT_THAT(ErrorMessageOf([&] { Write_WAV_Stereo_16bit(name, data.data(), data.size(), 44100); }),
                AllOf(HasSubstr("\"" + name + "\""), HasSubstr("No space left on device")));
    EXPECT_EQ(folder.Read("disk/song.wav"), std::string(8192, 'o'));
    // The directory is listed as well, because an intact song.wav alone would not show a partly
    // written file left beside it. The filler file comes from FillFileSystem.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "disk"))
        names.push_back(entry.path().filename().string());
    EXPECT_THAT(names, testing::UnorderedElementsAre("song.wav", "filler")) << "no temporary file is left";
}
