#pragma once

// PNG files of video frames, encoded with zlib.

#include <cstdint>
#include <string>

// A PNG of AWidth x AHeight 8-bit RGB pixels taken from ARGBA (4 bytes per pixel, red
// first, top row first; the fourth byte is left out).
std::string EncodePngRGB(const uint8_t* ARGBA, int32_t AWidth, int32_t AHeight);
