/*
 * Chooses between UTF-8 and Latin-1 for a file's bytes and converts them to the editor's UTF-8
 * text and back. Detection, validation and Latin-1 encoding share one sequence decoder, so they
 * agree on what valid UTF-8 is. The encoding used for decoding has to be passed again when
 * encoding, since the text itself does not record it.
 */
#include "UShaderFileEncoding.h"

#include "Common/UExceptions.h"

#include <algorithm>
#include <cstdint>

namespace {

// Length of the UTF-8 sequence that starts at AIndex, or 0 when none valid does.
size_t Utf8SequenceLength(std::string_view ABytes, size_t AIndex, uint32_t& ACodePoint)
{
    const auto byte = [&](size_t AOffset) { return static_cast<unsigned char>(ABytes[AIndex + AOffset]); };
    const unsigned char first = byte(0);
    size_t length = 0;
    uint32_t minimum = 0;
    if (first < 0x80) {
        ACodePoint = first;
        return 1;
    } else if ((first & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, ACodePoint = first & 0x1F;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, ACodePoint = first & 0x0F;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, ACodePoint = first & 0x07;
    } else {
        return 0;
    }
    // Keeps the loop below from reading past the end when the last sequence is cut short.
    if (AIndex + length > ABytes.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
        ACodePoint = (ACodePoint << 6) | (byte(i) & 0x3F);
    }
    // The minimum rejects overlong forms, such as C0 80 for code point 0; surrogates and values
    // above 0x10FFFF are not characters either.
    if (ACodePoint < minimum || ACodePoint > 0x10FFFF || (ACodePoint >= 0xD800 && ACodePoint <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

bool IsValidUtf8Text(std::string_view ABytes)
{
    uint32_t codePoint = 0;
    for (size_t i = 0; i < ABytes.size();) {
        const size_t length = Utf8SequenceLength(ABytes, i, codePoint);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

TShaderFileEncoding DetectShaderFileEncoding(std::string_view ABytes)
{
    return IsValidUtf8Text(ABytes) ? TShaderFileEncoding::sfeUtf8 : TShaderFileEncoding::sfeLatin1;
}

std::string DecodeShaderFile(std::string_view ABytes, TShaderFileEncoding AEncoding)
{
    if (AEncoding == TShaderFileEncoding::sfeUtf8)
        return std::string(ABytes);
    std::string text;
    text.reserve(ABytes.size() + ABytes.size() / 8);
    for (char c : ABytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            // A byte from 0x80 up becomes two: E9 gives C3 A9.
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

std::string EncodeShaderFile(std::string_view AUtf8Text, TShaderFileEncoding AEncoding, const std::string& AFileName)
{
    if (AEncoding == TShaderFileEncoding::sfeUtf8)
        return std::string(AUtf8Text);
    std::string bytes;
    bytes.reserve(AUtf8Text.size());
    uint32_t codePoint = 0;
    for (size_t i = 0; i < AUtf8Text.size();) {
        const size_t length = Utf8SequenceLength(AUtf8Text, i, codePoint);
        // The length is tested first because the code point means nothing when no valid sequence
        // was found.
        if (length == 0 || codePoint > 0xFF) {
            const auto line = 1 + std::count(AUtf8Text.begin(), AUtf8Text.begin() + static_cast<std::ptrdiff_t>(i), '\n');
            // An invalid byte has length 0, so at least one byte is taken to have something to
            // show in the message.
            const std::string character(AUtf8Text.substr(i, std::max<size_t>(length, 1)));
            throw Exception("Cannot save \"" + AFileName + "\": it is a Latin-1 file, and the character \"" +
                            character + "\" on line " + std::to_string(line) +
                            " has no Latin-1 form. Replace it, or convert the file to UTF-8 first.");
        }
        bytes += static_cast<char>(codePoint);
        i += length;
    }
    return bytes;
}
