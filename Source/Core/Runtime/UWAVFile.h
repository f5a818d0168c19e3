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

// A file open for writing raw bytes. It is closed on every path: explicitly with Close,
// on a failed write before the error is raised, or when the object goes away.
class TWAVOutputFile {
public:
    // Creates the file or truncates an existing one. Raises EFOpenError naming the file
    // and the system's reason.
    explicit TWAVOutputFile(const std::string& AFileName);
    ~TWAVOutputFile();
    TWAVOutputFile(const TWAVOutputFile&) = delete;
    TWAVOutputFile& operator=(const TWAVOutputFile&) = delete;

    // Appends the bytes. A failure closes the file and raises EWriteError naming the file
    // and the system's reason.
    void Write(const void* AData, size_t ASize);
    // Writes out what is buffered and closes the file; failures as for Write.
    void Close();

    const std::string& FileName() const { return FFileName; }

private:
    [[noreturn]] void FailAndClose(int AError);

    std::string FFileName;
    std::FILE* FFile = nullptr;
};

// Writes the lowest NUMBYTES bytes of VAL, least significant first, one byte at a time.
void Write_LSB(uint32_t VAL, TNumBytes NUMBYTES, TWAVOutputFile& F);
void LSB32(uint32_t VAL, TWAVOutputFile& F);
void LSB16(uint32_t VAL, TWAVOutputFile& F);

// Writes RECSIZE x RECCOUNT bytes from DATA.
void FWrite_Bytes(const void* DATA, size_t RECSIZE, size_t RECCOUNT, TWAVOutputFile& F);

// Creates or overwrites NAME with the WAV header for TOTAL_SIZE_BYTES bytes of 16-bit
// stereo audio at FREQ frames per second, followed by those bytes from DATA; returns 0.
// The file is closed on every path. A failure raises EFOpenError or EWriteError naming
// the file and the system's reason; a partly written file is left in place. Data too
// large for the 32-bit size fields of the format raises EWriteError before the file is
// touched.
int32_t Write_WAV_Stereo_16bit(const std::string& NAME, const void* DATA, size_t TOTAL_SIZE_BYTES, uint32_t FREQ);
