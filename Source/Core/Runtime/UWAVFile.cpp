#include "UWAVFile.h"

#include "Common/UExceptions.h"

#include <cerrno>
#include <cstring>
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
    // "e": the descriptor is not inherited by programs the studio starts meanwhile.
    FFile = std::fopen(AFileName.c_str(), "wbe");
    if (!FFile)
        throw EFOpenError("Cannot create file \"" + AFileName + "\": " + SystemReason(LastError()));
}

TWAVOutputFile::~TWAVOutputFile()
{
    if (FFile)
        std::fclose(FFile);
}

void TWAVOutputFile::FailAndClose(int AError)
{
    if (FFile) {
        std::fclose(FFile);
        FFile = nullptr;
    }
    throw EWriteError("Cannot write file \"" + FFileName + "\": " + SystemReason(AError));
}

void TWAVOutputFile::Write(const void* AData, size_t ASize)
{
    if (!FFile)
        FailAndClose(EBADF);
    if (ASize == 0)
        return;
    errno = 0;
    if (std::fwrite(AData, 1, ASize, FFile) != ASize)
        FailAndClose(LastError());
}

void TWAVOutputFile::Close()
{
    if (!FFile)
        return;
    errno = 0;
    if (std::fflush(FFile) != 0)
        FailAndClose(LastError());
    std::FILE* file = FFile;
    FFile = nullptr;
    errno = 0;
    if (std::fclose(file) != 0)
        throw EWriteError("Cannot write file \"" + FFileName + "\": " + SystemReason(LastError()));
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
