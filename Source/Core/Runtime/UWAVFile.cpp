#include "UWAVFile.h"

#include "Common/UExceptions.h"
#include "Common/UTextFiles.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <limits>
#include <stdexcept>

namespace {

// Length of the header fields that follow the "RIFF" size field, up to the data.
constexpr uint32_t HeaderBytesAfterRiffSize = 36;
constexpr uint32_t FormatBlockLength = 16;
constexpr uint16_t FormatIntegerPcm = 1;
constexpr uint32_t BytesPerFrame = NUM_CHANNELS * NUM_BYTES_PER_SAMPLE_FOR_SINGLE_CHANNEL;

std::string SystemReason(int AError)
{
    return std::strerror(AError);
}

// The errno of a failed stdio call; a stream error without one counts as an I/O error.
int LastError()
{
    return errno != 0 ? errno : EIO;
}

void WriteTag(const char (&ATag)[5], TWAVOutputFile& F)
{
    FWrite_Bytes(ATag, 1, 4, F);
}

} // namespace

TWAVOutputFile::TWAVOutputFile(const std::string& AFileName) : FFileName(AFileName)
{
    // Nothing is written before Close, but a folder that cannot take the file is reported
    // now, before any data is gathered.
    std::filesystem::path folder = std::filesystem::path(AFileName).parent_path();
    if (folder.empty())
        folder = ".";
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0)
        throw EFOpenError("Cannot create file \"" + AFileName + "\": " + SystemReason(LastError()));
    if (!S_ISDIR(info.st_mode))
        throw EFOpenError("Cannot create file \"" + AFileName + "\": " + SystemReason(ENOTDIR));
}

TWAVOutputFile::~TWAVOutputFile() = default;

void TWAVOutputFile::Write(const void* AData, size_t ASize)
{
    if (FClosed)
        throw EWriteError("Cannot write file \"" + FFileName + "\": " + SystemReason(EBADF));
    FBytes.append(static_cast<const char*>(AData), ASize);
}

void TWAVOutputFile::Close()
{
    if (FClosed)
        return;
    FClosed = true;
    std::string bytes = std::move(FBytes);
    FBytes.clear();
    SaveStringToFileAtomically(FFileName, bytes);
}

void Write_LSB(uint32_t VAL, TNumBytes NUMBYTES, TWAVOutputFile& F)
{
    if (NUMBYTES < 1 || NUMBYTES > 4)
        throw std::out_of_range("Write_LSB: byte count " + std::to_string(NUMBYTES) + " is not in 1..4");
    for (TNumBytes i = 0; i < NUMBYTES; ++i) {
        unsigned char byte = static_cast<unsigned char>((VAL >> (8 * i)) & 0xFF);
        F.Write(&byte, 1);
    }
}

void LSB32(uint32_t VAL, TWAVOutputFile& F)
{
    Write_LSB(VAL, 4, F);
}

void LSB16(uint32_t VAL, TWAVOutputFile& F)
{
    Write_LSB(VAL, 2, F);
}

void FWrite_Bytes(const void* DATA, size_t RECSIZE, size_t RECCOUNT, TWAVOutputFile& F)
{
    F.Write(DATA, RECSIZE * RECCOUNT);
}

int32_t Write_WAV_Stereo_16bit(const std::string& NAME, const void* DATA, size_t TOTAL_SIZE_BYTES, uint32_t FREQ)
{
    // The RIFF size field holds the data size plus the rest of the header in 32 bits.
    if (TOTAL_SIZE_BYTES > std::numeric_limits<uint32_t>::max() - HeaderBytesAfterRiffSize)
        throw EWriteError("Cannot write file \"" + NAME + "\": " + std::to_string(TOTAL_SIZE_BYTES) +
                          " bytes of audio are too many for a WAV file");
    const uint32_t dataSize = static_cast<uint32_t>(TOTAL_SIZE_BYTES);

    TWAVOutputFile F(NAME);
    F.Reserve(44 + TOTAL_SIZE_BYTES);
    WriteTag("RIFF", F);
    LSB32(dataSize + HeaderBytesAfterRiffSize, F);
    WriteTag("WAVE", F);
    WriteTag("fmt ", F);
    LSB32(FormatBlockLength, F);
    LSB16(FormatIntegerPcm, F);
    LSB16(NUM_CHANNELS, F);
    LSB32(FREQ, F);
    LSB32(FREQ * BytesPerFrame, F);
    LSB16(BytesPerFrame, F);
    LSB16(8 * NUM_BYTES_PER_SAMPLE_FOR_SINGLE_CHANNEL, F);
    WriteTag("data", F);
    LSB32(dataSize, F);
    FWrite_Bytes(DATA, 1, TOTAL_SIZE_BYTES, F);
    F.Close();
    return 0;
}
