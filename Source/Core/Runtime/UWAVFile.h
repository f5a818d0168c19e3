#pragma once

// Saving rendered audio as a WAV file. One format only: 16-bit PCM stereo, a fixed
// 44-byte RIFF/WAVE header followed by the sample bytes exactly as they lie in memory
// (interleaved signed 16-bit little-endian samples, left then right).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

inline constexpr uint16_t NUM_CHANNELS = 2;
inline constexpr uint16_t NUM_BYTES_PER_SAMPLE_FOR_SINGLE_CHANNEL = 2;

// A count of bytes from 1 to 4.
using TNumBytes = uint8_t;

// The bytes of a file to be written, gathered in memory and written by Close through a
// temporary file renamed over the target, so that a failed export (a full disk, a
// read-only folder) leaves an existing file as it was.
class TWAVOutputFile {
public:
    // Writes nothing yet; a folder that does not exist raises EFOpenError naming the file
    // and the system's reason.
    explicit TWAVOutputFile(const std::string& AFileName);
    ~TWAVOutputFile();
    TWAVOutputFile(const TWAVOutputFile&) = delete;
    TWAVOutputFile& operator=(const TWAVOutputFile&) = delete;

    void Reserve(size_t ASize) { FBytes.reserve(ASize); }
    // Appends the bytes (after Close: raises EWriteError).
    void Write(const void* AData, size_t ASize);
    // Writes the file atomically. Raises EFOpenError or EWriteError naming the file and
    // the system's reason; then the old file stays. An object that goes away without
    // Close writes nothing.
    void Close();

    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
    std::string FBytes;
    bool FClosed = false;
};

// Writes the lowest NUMBYTES bytes of VAL, least significant first, one byte at a time.
void Write_LSB(uint32_t VAL, TNumBytes NUMBYTES, TWAVOutputFile& F);
void LSB32(uint32_t VAL, TWAVOutputFile& F);
void LSB16(uint32_t VAL, TWAVOutputFile& F);

// Writes RECSIZE x RECCOUNT bytes from DATA.
void FWrite_Bytes(const void* DATA, size_t RECSIZE, size_t RECCOUNT, TWAVOutputFile& F);

// Creates or overwrites NAME with the WAV header for TOTAL_SIZE_BYTES bytes of 16-bit
// stereo audio at FREQ frames per second, followed by those bytes from DATA; returns 0.
// The file is replaced atomically. A failure raises EFOpenError or EWriteError naming
// the file and the system's reason, and an existing file stays as it was. Data too
// large for the 32-bit size fields of the format raises EWriteError before the file is
// touched.
int32_t Write_WAV_Stereo_16bit(const std::string& NAME, const void* DATA, size_t TOTAL_SIZE_BYTES, uint32_t FREQ);
