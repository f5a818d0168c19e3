#pragma once

// Binary context-mixing coder of IntroPack.
//
// Every input byte is coded as 8 bits, highest first. For each bit, every context model
// gives a probability that the bit is 1, a logistic mixer combines them, and a binary
// arithmetic coder codes the bit with the mixed probability. Everything that decides a
// prediction or a coder step is integer arithmetic with the exact widths below, so that an
// unpacker written in assembly can compute the same predictions bit for bit.
//
// Notation: ">>" is an arithmetic shift of a signed value (rounds towards minus infinity),
// "&" a bitwise and; u32 wraps modulo 2^32.
//
// Probabilities are 12-bit: P in 1..4095 means P/4096 that the bit is 1. No tables: the
// logistic functions are piecewise linear between powers of two, so that the unpacker
// computes them in a few instructions.
//
// log2(x), x in 1..4095, in 1/256 units:  b = the index of x's highest set bit;
//     log2(x) = (b << 8) + (((x << 8) >> b) & 255)
// stretch(p) = log2(p) - log2(4096 - p)        (-3071..3071)
// squash(d), d clamped to -4095..4095:  x = -d;
//     t = (256 + (x & 255)) << ((x >> 8) + 16)     (u64)
//     squash = clamp(2^36 / (2^24 + t), 1, 4095)   (u64 division)
//
// Context models. A model is a 16-bit descriptor (TModel): the low 8 bits are a mask over
// the 8 bytes before the current one (bit j = the byte at distance j + 1); bit 8 adds the
// hash of the current word (letters, digits and '_' since the last other byte, folded in
// lower case). At each byte boundary each model's context hash is
//     h = (model index + 1) * 0x2F0F3A9B
//     for j = 0..7 where the mask has bit j:  h = (h + byte[j] + 1) * 0x6F4F2A35 (u32)
//     with the word bit:                      h = (h + word) * 0x2C9277B5 (u32)
// where word is, at each byte: byte is a word byte ? (word + (byte | 0x20) + 1) * 0x01000193
// (u32) : 0.
// For each bit, with c0 = 1 followed by the bits of the byte coded so far (1..255), the
// model's slot in the shared table of 2^TableBits slots is
//     slot = (h + c0 * 0x9E3779B1) >> (32 - TableBits)   (u32)
// A slot holds a 16-bit probability P16 (initially 32768), a count n (initially 0) and two
// flags: seen a 0, seen a 1. The model gives the mixer two inputs: s = stretch((P16 >> 4) | 1),
// and s again when the slot has seen only one bit value (0 when it has seen none or both),
// so that the mixer learns how far to trust deterministic contexts. After the bit y is
// known every model's slot is updated:
//     P16 += ((y << 16) - P16) * 2 / (2n + 3)      (signed division, rounds towards zero)
//     if n < CountLimit: n += 1;  set the flag of y
// P16 stays within 1..65535.
//
// Mixer. Weights are 32-bit signed (1.0 = 65536), each starting at 0 (the first bits
// are coded at 1/2 while the mixer learns). MixerContext picks the weight set: 0 one set, 1 one per bit
// position (0..7), 2 one per c0. With the 2N inputs s_k above (model i gives inputs 2i and
// 2i + 1):
//     dot = sum_k (w_k * s_k)       (u32: the products and the sum wrap modulo 2^32)
//     p = squash(-clamp((-dot) >> 16, -4095, 4095))   (-dot read as signed)
// After the bit: err = ((y << 12) - p) * MixerRate;  w_k += (s_k * err) >> 16   (the product
// fits 32 bits since MixerRate <= 15; the sum wraps modulo 2^32).
//
// Arithmetic coder (32 bits, carry-less): the range is [x1, x2], initially [0, 0xFFFFFFFF].
//     xmid = x1 + (x2 - x1 >> 12) * p      (u32)
//     y = 1: x2 = xmid;  y = 0: x1 = xmid + 1
//     while ((x1 ^ x2) & 0xFF000000) == 0: output x2 >> 24; x1 <<= 8; x2 = (x2 << 8) | 255
// At the end the encoder outputs the fewest bytes (1 to 4) that put every continuation
// within [x1, x2], so that whatever follows the stream decodes alike (the C++ decoder
// reads zeros past its end, the unpacker the packed file's dynamic section).
// The decoder keeps x (4 bytes read, big endian) and takes y = x <= xmid.

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace IntroPack {

using TBytes = std::vector<uint8_t>;
using TModel = uint16_t;

constexpr TModel WordModelFlag = 0x100;
constexpr int MaxModels = 16;
constexpr int MaxMixerRate = 15;

// The coder's parameters, stored in the packed stream's header.
struct TModelSet {
    std::vector<TModel> Models;
    uint8_t CountLimit = 4;  // 1..255
    uint8_t MixerRate = 2;   // 1..MaxMixerRate
    uint8_t TableBits = 22;  // 12..24: 2^TableBits slots in the shared table
    uint8_t MixerContext = 0; // weight set by: 0 nothing, 1 the bit's position, 2 c0
};

inline bool HasWordModel(const TModelSet& Set)
{
    for (TModel m : Set.Models)
        if (m & WordModelFlag)
            return true;
    return false;
}

// A packed stream or unpacking parameter that cannot be right.
class EPackFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Codes Data with the set. When BitCosts is given it receives, for each input byte, the
// cost of its 8 bits in 1/65536 bits (-log2 of the probability the coder gave each bit).
// When EndLow is given it receives x1 after the last bit: the decoder ends with the same
// value exactly when it decoded the same bits (the unpacker's check of its work).
TBytes EncodeBits(std::span<const uint8_t> Data, const TModelSet& Set, std::vector<uint32_t>* BitCosts = nullptr,
                  uint32_t* EndLow = nullptr);

// Decodes exactly Size bytes. Reads past the end of Stream count as zeros; more than
// 4 bytes read beyond the end raises EPackFormatError (the stream was cut or damaged).
TBytes DecodeBits(std::span<const uint8_t> Stream, uint32_t Size, const TModelSet& Set);

// The packed file: "IPK1", the data size (u32 LE), a CRC-32 of the data (u32 LE),
// CountLimit, MixerRate, TableBits, MixerContext, the model count, each model
// (u16 LE), then the stream.
TBytes Pack(std::span<const uint8_t> Data, const TModelSet& Set, std::vector<uint32_t>* BitCosts = nullptr);
// Raises EPackFormatError for a stream that is not ours, damaged or cut; never reads or
// writes out of bounds, and the work is bounded by the stored size (at most 1 GiB).
TBytes Unpack(std::span<const uint8_t> Packed);
// Size of Pack's header for a set.
size_t PackHeaderSize(const TModelSet& Set);

uint32_t Crc32(std::span<const uint8_t> Data);

// The cost table: -log2(p / 4096) in 1/65536 bits for p in 1..4095 (reporting only; it
// takes no part in the coding).
uint32_t BitCost(int P12);

// Bounded search over model sets: starts from the default set and tries up to Tries
// changes (adding a model, dropping one, other counter limits, mixer rates and mixer
// contexts, dropping all word models), keeping each one that makes the stream smaller; stops early after a
// whole round of changes without a gain. The table gets about 64 slots per input bit (at
// most 2^22). Progress reports the try number, the tries in
// all and the best size so far; it is called at least every 2 seconds of searching.
struct TSearchProgress {
    int Try = 0;
    int Tries = 0;
    size_t BestSize = 0;
};
// Overhead, when given, adds the bytes that come with a set besides its stream (the
// unpacker's code differs by the set's options), so that the search compares whole files.
TModelSet SearchModelSet(std::span<const uint8_t> Data, int Tries,
                         const std::function<void(const TSearchProgress&)>& Progress = {},
                         const std::function<size_t(const TModelSet&)>& Overhead = {});

// The base set the search starts from (also a good default without search).
TModelSet DefaultModelSet();

std::string DescribeModelSet(const TModelSet& Set);

} // namespace IntroPack
