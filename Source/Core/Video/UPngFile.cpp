/*
 * Builds a PNG in memory from RGBA pixels: the rows are repacked as RGB behind a filter byte,
 * compressed by zlib in one go, and stored as the IDAT chunk between IHDR and IEND. A bad size or
 * a failed compression throws, so no partial PNG is returned.
 */
#include "Video/UPngFile.h"

#include "Common/UExceptions.h"

#include <zlib.h>

#include <vector>

namespace {

// PNG stores its numbers most significant byte first: 640 is written as 00 00 02 80.
void AppendBigEndian(std::string& AOut, uint32_t AValue)
{
    AOut += static_cast<char>(AValue >> 24);
    AOut += static_cast<char>(AValue >> 16);
    AOut += static_cast<char>(AValue >> 8);
    AOut += static_cast<char>(AValue);
}

// The length counts the data alone, while the CRC covers type and data, hence typeStart and the 4
// added to the size. IEND has length 0 and still carries a CRC over its type.
void AppendChunk(std::string& AOut, const char* AType, const std::string& AData)
{
    AppendBigEndian(AOut, static_cast<uint32_t>(AData.size()));
    const size_t typeStart = AOut.size();
    AOut.append(AType, 4);
    AOut += AData;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(AOut.data() + typeStart), static_cast<uInt>(AData.size() + 4));
    AppendBigEndian(AOut, static_cast<uint32_t>(crc));
}

} // namespace

std::string EncodePngRGB(const uint8_t* ARGBA, int32_t AWidth, int32_t AHeight)
{
    if (AWidth <= 0 || AHeight <= 0)
        throw Exception("A PNG needs a size of at least 1 x 1.");
    // Every row starts with its filter type (0: none).
    const size_t rowBytes = size_t(AWidth) * 3 + 1;
    std::vector<uint8_t> raw(rowBytes * size_t(AHeight));
    for (int32_t y = 0; y < AHeight; ++y) {
        uint8_t* row = &raw[size_t(y) * rowBytes];
        row[0] = 0;
        const uint8_t* source = ARGBA + size_t(y) * size_t(AWidth) * 4;
        for (int32_t x = 0; x < AWidth; ++x) {
            row[1 + x * 3] = source[x * 4];
            row[2 + x * 3] = source[x * 4 + 1];
            row[3 + x * 3] = source[x * 4 + 2];
        }
    }
    // packedSize goes in as the room available and comes back as the bytes used, so the string is
    // cut to it afterwards.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    // Level 3: frames are written as fast as they are rendered; size matters less.
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 3) !=
        Z_OK)
        throw Exception("The frame could not be compressed for its PNG file.");
    packed.resize(packedSize);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    AppendBigEndian(header, static_cast<uint32_t>(AWidth));
    AppendBigEndian(header, static_cast<uint32_t>(AHeight));
    header += '\x08'; // bits per channel
    header += '\x02'; // RGB
    // Appended as a single character, because a string literal holding a zero byte would end there
    // and add nothing. The header comes to 13 bytes: 4 + 4 + 5.
    header += '\x00'; // deflate
    header += '\x00'; // adaptive filtering
    header += '\x00'; // not interlaced
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", packed);
    AppendChunk(png, "IEND", std::string());
    return png;
}
