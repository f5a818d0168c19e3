/*
 * Compresses bytes by predicting each bit and passing the prediction to an arithmetic coder, and
 * reverses that. TPredictor holds the adaptive state; EncodeBits and DecodeBits each build a fresh
 * one and call Predict, then Update, for each bit, so both sides go through the same states. Pack
 * puts the parameters and a checksum in front of the stream; Unpack checks the parameters before
 * decoding and the checksum after it. SearchModelSet encodes the data repeatedly with varied
 * parameters and keeps the smallest result. Changed arithmetic in the predictor or the interval
 * split breaks existing streams.
 */
#include "ContextMixing.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>

namespace IntroPack {

namespace {

// Log2 of X (1..4095) in 1/256 units, the fraction linear between powers of two.
int Log2Fixed(uint32_t X)
{
    // X must not be 0, for which __builtin_clz is undefined. For X = 3, b is 1 and (3 << 8) >> 1
    // is 384, whose low 8 bits are 128, so the result is 256 + 128 = 384, or 1.5.
    const int b = 31 - __builtin_clz(X);
    return (b << 8) + static_cast<int>(((X << 8) >> b) & 255);
}

// The log-odds of P (1..4095 of 4096) in 1/256 of a bit: -3071..3071.
int Stretch(uint32_t P)
{
    // Both arguments have to be at least 1, which rules out P = 0 and P = 4096. P = 3072 gives
    // 2944 - 2560 = 384; P = 2048 gives 0.
    return Log2Fixed(P) - Log2Fixed(4096 - P);
}

// The inverse of Stretch: 4096 / (1 + 2^(-D / 256)), with 2^x linear between powers of two.
int Squash(int D)
{
    // The clamp also keeps the shift below legal: x >> 8 runs from -16 to 15, so the shift count
    // stays within 0..31 and t fits 64 bits.
    const int x = -std::clamp(D, -4095, 4095);
    const uint64_t t = uint64_t{256u + static_cast<uint32_t>(x & 255)} << ((x >> 8) + 16);
    // D = 0 makes t 2^24 and the result 2048; D = 256 makes t 2^23 and the result 2730. D = -4095
    // divides down to 0, which the clamp lifts to 1, so that neither bit value gets probability
    // zero.
    return std::clamp(static_cast<int>((uint64_t{1} << 36) / ((uint64_t{1} << 24) + t)), 1, 4095);
}

struct TTables {
    std::array<uint32_t, 4096> Cost{};

    TTables()
    {
        // Reporting only: the coding never reads this table.
        for (int p = 1; p < 4096; ++p)
            Cost[p] = static_cast<uint32_t>(std::lround(-std::log2(p / 4096.0) * 65536.0));
        // A probability of 0 has no finite cost, so it borrows that of 1: 12 bits, or 786432.
        // BitCost can reach this entry because it clamps to 0.
        Cost[0] = Cost[1];
    }
};

const TTables& Tables()
{
    // Built at the first call; C++ guards the initialisation of a local static against concurrent
    // callers.
    static const TTables tables;
    return tables;
}

bool IsWordByte(uint8_t B)
{
    // Explicit ASCII ranges keep the result independent of the locale. Bytes from 128 up end a
    // word.
    return (B >= 'a' && B <= 'z') || (B >= 'A' && B <= 'Z') || (B >= '0' && B <= '9') || B == '_';
}

// Returns its argument so that TPredictor can validate the set inside its initializer list, before
// any table is sized from it.
const TModelSet& CheckSet(const TModelSet& Set)
{
    if (Set.Models.empty() || Set.Models.size() > MaxModels)
        throw EPackFormatError("the model count must be 1 to " + std::to_string(MaxModels));
    for (TModel m : Set.Models)
        if (m > (WordModelFlag | 0xFF))
            throw EPackFormatError("unknown model " + std::to_string(m));
    if (Set.CountLimit < 1)
        throw EPackFormatError("the counter limit must be 1 to 255");
    if (Set.MixerContext > 2)
        throw EPackFormatError("unknown mixer context " + std::to_string(Set.MixerContext));
    // At the cap of 15 the largest product in Update, 3071 * 4095 * 15, is about 189 million and
    // fits an int.
    if (Set.MixerRate < 1 || Set.MixerRate > MaxMixerRate)
        throw EPackFormatError("the mixer rate must be 1 to " + std::to_string(MaxMixerRate));
    if (Set.TableBits < 12 || Set.TableBits > 24)
        throw EPackFormatError("the table size must be 2^12 to 2^24 slots");
    return Set;
}

// The predictor shared by encoder and decoder: Predict gives P(bit = 1) in 1..4095 for the
// next bit, Update takes the bit that was coded.
class TPredictor {
public:
    // Keeps only a reference to Set, which must outlive the predictor. FSet is declared first, so
    // CheckSet runs before the sizes are computed. The three slot arrays take 4 bytes per slot
    // together, 16 MiB at 22 table bits. There are 256 weight sets whatever the mixer context,
    // enough to index by FC0.
    explicit TPredictor(const TModelSet& Set)
        : FSet(CheckSet(Set)), FCount(static_cast<int>(Set.Models.size())),
          FProbabilities(size_t{1} << Set.TableBits, 32768), FCounts(size_t{1} << Set.TableBits, 0),
          FSeen(size_t{1} << Set.TableBits, 0),
          FWeights(256 * 2 * Set.Models.size(), 0)
    {
        // Predict needs the hashes, so they must exist before the first bit; with no history yet
        // they are made from zero bytes.
        StartByte();
    }

    // Leaves the slots, the inputs and the result in FSlots, FInputs and FP. Update learns from
    // these, so it must follow the Predict call for the same bit.
    int Predict()
    {
        const uint32_t shift = 32 - FSet.TableBits;
        uint32_t dot = 0;
        const int32_t* weights = &FWeights[MixerSelector() * 2 * FCount];
        for (int i = 0; i < FCount; ++i) {
            const uint32_t slot = (FHashes[i] + FC0 * 0x9E3779B1u) >> shift;
            FSlots[i] = slot;
            // The | 1 keeps the argument within 1..4095 even when the 16-bit probability is below
            // 16. A fresh slot has 32768 >> 4 = 2048, so it passes 2049, whose stretch is 1.
            const int32_t s = Stretch((FProbabilities[slot] >> 4) | 1u);
            FInputs[2 * i] = s;
            const uint8_t seen = FSeen[slot];
            FInputs[2 * i + 1] = (seen == 1 || seen == 2) ? s : 0;
        }
        // Summed as unsigned values because signed overflow is undefined, while wrapping modulo
        // 2^32 is part of the format.
        for (int i = 0; i < 2 * FCount; ++i)
            dot += static_cast<uint32_t>(weights[i]) * static_cast<uint32_t>(FInputs[i]);
        // Negating before and after the shift rounds up instead of down: dot = 1 becomes -1 >> 16
        // = -1, then D = 1. A dot of 384 * 65536 gives Squash(384) = 2978.
        FP = Squash(-std::clamp(static_cast<int32_t>(0u - dot) >> 16, -4095, 4095));
        return FP;
    }

    void Update(int Y)
    {
        // With Y = 1, FP = 2048 and rate 2, err is 4096, and an input of 384 raises its weight by
        // 384 * 4096 >> 16 = 24.
        const int err = ((Y << 12) - FP) * FSet.MixerRate;
        // Must be picked before FC0 and FBit move on below, so that the correction reaches the
        // weights Predict used.
        int32_t* weights = &FWeights[MixerSelector() * 2 * FCount];
        for (int i = 0; i < 2 * FCount; ++i)
            weights[i] = static_cast<int32_t>(static_cast<uint32_t>(weights[i]) + static_cast<uint32_t>((FInputs[i] * err) >> 16));
        for (int i = 0; i < FCount; ++i) {
            // When two models land in one slot it is updated twice, the second time from the first
            // result, so the loop order affects later predictions.
            const uint32_t slot = FSlots[i];
            FSeen[slot] |= static_cast<uint8_t>(1 << Y);
            const int32_t p = FProbabilities[slot];
            const uint8_t n = FCounts[slot];
            // The step shrinks from 2/3 of the distance at n = 0 to 2 / (2 * CountLimit + 3). From
            // 32768 a 1 adds 21845, giving 54613; a second 1 adds 10923 * 2 / 5 = 4369, giving
            // 58982.
            FProbabilities[slot] = static_cast<uint16_t>(p + ((Y << 16) - p) * 2 / (2 * n + 3));
            if (n < FSet.CountLimit)
                FCounts[slot] = static_cast<uint8_t>(n + 1);
        }
        FC0 = (FC0 << 1) | static_cast<uint32_t>(Y);
        ++FBit;
        // The leading 1 of FC0 has reached bit 8, so the byte is complete and the cast drops that
        // marker. StartByte has to come last because it hashes the new FHistory and FWord.
        if (FC0 >= 256) {
            FBit = 0;
            const auto byte = static_cast<uint8_t>(FC0);
            // The newest byte sits in the low 8 bits, matching bit 0 of a model's mask.
            FHistory = (FHistory << 8) | byte;
            FWord = IsWordByte(byte) ? (FWord + (byte | 0x20u) + 1) * 0x01000193u : 0;
            // Digits and '_' keep their value under | 0x20; letters fold to lower case.
            FC0 = 1;
            StartByte();
        }
    }

private:
    uint32_t MixerSelector() const
    {
        switch (FSet.MixerContext) {
        case 0: return 0;
        case 1: return FBit;
        default: return FC0;
        }
    }

    void StartByte()
    {
        for (int i = 0; i < FCount; ++i) {
            const TModel model = FSet.Models[i];
            // Starting from i + 1 gives equal descriptors at different positions different hashes,
            // so the order of the models matters. Mask 0x05 mixes in the bytes at distances 1 and
            // 3; mask 0 mixes in none.
            uint32_t h = static_cast<uint32_t>(i + 1) * 0x2F0F3A9Bu;
            for (int j = 0; j < 8; ++j)
                if (model & (1u << j))
                    h = (h + static_cast<uint32_t>((FHistory >> (8 * j)) & 0xFF) + 1) * 0x6F4F2A35u;
            if (model & WordModelFlag)
                h = (h + FWord) * 0x2C9277B5u;
            FHashes[i] = h;
        }
    }

    const TModelSet& FSet;
    int FCount;
    std::vector<uint16_t> FProbabilities;
    std::vector<uint8_t> FCounts;
    std::vector<uint8_t> FSeen;
    std::vector<int32_t> FWeights;
    std::array<uint32_t, MaxModels> FHashes{};
    std::array<uint32_t, MaxModels> FSlots{};
    std::array<int32_t, 2 * MaxModels> FInputs{};
    uint32_t FBit = 0;
    uint64_t FHistory = 0;
    uint32_t FWord = 0;
    uint32_t FC0 = 1;
    int FP = 2048;
};

void PutU32(TBytes& Out, uint32_t V)
{
    for (int i = 0; i < 4; ++i)
        Out.push_back(static_cast<uint8_t>(V >> (8 * i)));
}

// Reads without a bounds check; the caller must know that 4 bytes exist at At.
uint32_t GetU32(std::span<const uint8_t> In, size_t At)
{
    return uint32_t{In[At]} | uint32_t{In[At + 1]} << 8 | uint32_t{In[At + 2]} << 16 | uint32_t{In[At + 3]} << 24;
}

constexpr uint32_t MaxUnpackedSize = 1u << 30;

} // namespace

uint32_t BitCost(int P12)
{
    return Tables().Cost[static_cast<size_t>(std::clamp(P12, 0, 4095))];
}

TBytes EncodeBits(std::span<const uint8_t> Data, const TModelSet& Set, std::vector<uint32_t>* BitCosts,
                  uint32_t* EndLow)
{
    TPredictor predictor(Set);
    const TTables& tables = Tables();
    TBytes out;
    out.reserve(Data.size() / 2 + 16);
    if (BitCosts)
        BitCosts->assign(Data.size(), 0);
    uint32_t x1 = 0, x2 = 0xFFFFFFFFu;
    for (size_t at = 0; at < Data.size(); ++at) {
        const uint8_t byte = Data[at];
        uint32_t cost = 0;
        for (int bit = 7; bit >= 0; --bit) {
            const int y = (byte >> bit) & 1;
            const int p = predictor.Predict();
            // p is at most 4095 and x1 < x2 holds here, so xmid stays below x2 and both halves
            // keep at least one value, even when the range is under 4096 and the product is 0.
            // DecodeBits must split identically.
            const uint32_t xmid = x1 + ((x2 - x1) >> 12) * static_cast<uint32_t>(p);
            if (y)
                x2 = xmid;
            else
                x1 = xmid + 1;
            // A 0 bit had the probability 4096 - p. At p = 2048 either value adds 65536, one whole
            // bit.
            cost += tables.Cost[y ? p : 4096 - p];
            predictor.Update(y);
            // Once the top bytes agree, no later split can change them, so that byte is final. If
            // x1 equals x2, all four bytes go out and the full range opens again.
            while (((x1 ^ x2) & 0xFF000000u) == 0) {
                out.push_back(static_cast<uint8_t>(x2 >> 24));
                x1 <<= 8;
                x2 = (x2 << 8) | 255;
            }
        }
        if (BitCosts)
            (*BitCosts)[at] = cost;
    }
    if (EndLow)
        *EndLow = x1;
    // The fewest bytes whose every continuation lies within [x1, x2].
    for (int k = 1; k <= 4 && !Data.empty(); ++k) {
        const int shift = 32 - 8 * k;
        const uint64_t unit = uint64_t{1} << shift;
        // Rounds x1 up to a multiple of unit, in 64 bits so that it cannot wrap. For x1 =
        // 0x12345678 and x2 = 0x14000000 the single byte 0x13 is enough, since
        // 0x13000000..0x13FFFFFF lies inside. k = 4 fits any range, so the loop finds an ending
        // for all non-empty data.
        const uint64_t prefix = (uint64_t{x1} + unit - 1) >> shift;
        if ((prefix << shift) + unit - 1 <= x2) {
            for (int i = k - 1; i >= 0; --i)
                out.push_back(static_cast<uint8_t>(prefix >> (8 * i)));
            break;
        }
    }
    return out;
}

TBytes DecodeBits(std::span<const uint8_t> Stream, uint32_t Size, const TModelSet& Set)
{
    if (Size > MaxUnpackedSize)
        throw EPackFormatError("the stored size " + std::to_string(Size) + " is too large");
    TPredictor predictor(Set);
    size_t readAt = 0;
    // The decoder reads 4 bytes ahead of the encoder's shifts and the encoder ends with at least
    // one byte, so a complete stream needs at most 3 zeros from here. The fifth read past the end
    // throws.
    auto next = [&]() -> uint32_t {
        const size_t at = readAt++;
        if (at < Stream.size())
            return Stream[at];
        if (at >= Stream.size() + 4)
            throw EPackFormatError("the packed data ends too early");
        return 0;
    };
    TBytes out;
    out.reserve(std::min<uint32_t>(Size, 1u << 24)); // a damaged size must not claim memory up front
    uint32_t x1 = 0, x2 = 0xFFFFFFFFu, x = 0;
    if (Size > 0)
        for (int i = 0; i < 4; ++i)
            x = (x << 8) | next();
    for (uint32_t at = 0; at < Size; ++at) {
        uint32_t c = 0;
        for (int bit = 0; bit < 8; ++bit) {
            const int p = predictor.Predict();
            const uint32_t xmid = x1 + ((x2 - x1) >> 12) * static_cast<uint32_t>(p);
            // The encoder's final value lies in the half it chose at each step, so comparing x
            // with xmid recovers the bit.
            const int y = x <= xmid ? 1 : 0;
            if (y)
                x2 = xmid;
            else
                x1 = xmid + 1;
            predictor.Update(y);
            c = (c << 1) | static_cast<uint32_t>(y);
            // Drops the same bytes the encoder had written at this point and takes in one new byte
            // for each.
            while (((x1 ^ x2) & 0xFF000000u) == 0) {
                x1 <<= 8;
                x2 = (x2 << 8) | 255;
                x = (x << 8) | next();
            }
        }
        out.push_back(static_cast<uint8_t>(c));
    }
    return out;
}

uint32_t Crc32(std::span<const uint8_t> Data)
{
    // The bit-reflected table, built at the first call. With the inversions before and after the
    // loop this is the CRC-32 of zlib and PNG; empty data gives 0.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : Data)
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

namespace {
constexpr char Magic[4] = {'I', 'P', 'K', '1'};
constexpr size_t FixedHeaderSize = 4 + 4 + 4 + 5;
} // namespace

size_t PackHeaderSize(const TModelSet& Set)
{
    // The default set has 13 models, so its header takes 17 + 26 = 43 bytes.
    return FixedHeaderSize + 2 * Set.Models.size();
}

TBytes Pack(std::span<const uint8_t> Data, const TModelSet& Set, std::vector<uint32_t>* BitCosts)
{
    // Done before any header byte is written, so that the model count fits its single byte; the
    // size test below does the same for the 32-bit size field.
    CheckSet(Set);
    if (Data.size() > MaxUnpackedSize)
        throw EPackFormatError("the input is larger than 1 GiB");
    TBytes out(Magic, Magic + 4);
    PutU32(out, static_cast<uint32_t>(Data.size()));
    PutU32(out, Crc32(Data));
    out.push_back(Set.CountLimit);
    out.push_back(Set.MixerRate);
    out.push_back(Set.TableBits);
    out.push_back(Set.MixerContext);
    out.push_back(static_cast<uint8_t>(Set.Models.size()));
    for (TModel m : Set.Models) {
        out.push_back(static_cast<uint8_t>(m));
        out.push_back(static_cast<uint8_t>(m >> 8));
    }
    const TBytes stream = EncodeBits(Data, Set, BitCosts);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

TBytes Unpack(std::span<const uint8_t> Packed)
{
    // The length test must come first: it covers the 4 bytes memcmp reads and the fixed fields up
    // to offset 16.
    if (Packed.size() < FixedHeaderSize || std::memcmp(Packed.data(), Magic, 4) != 0)
        throw EPackFormatError("not an IntroPack stream (no IPK1 header)");
    const uint32_t size = GetU32(Packed, 4);
    const uint32_t crc = GetU32(Packed, 8);
    TModelSet set;
    set.CountLimit = Packed[12];
    set.MixerRate = Packed[13];
    set.TableBits = Packed[14];
    set.MixerContext = Packed[15];
    const size_t count = Packed[16];
    // The count comes from the stream itself, so the room for the model list is tested before the
    // list is read.
    if (Packed.size() < FixedHeaderSize + 2 * count)
        throw EPackFormatError("the header ends too early");
    for (size_t i = 0; i < count; ++i)
        set.Models.push_back(static_cast<TModel>(Packed[FixedHeaderSize + 2 * i] | Packed[FixedHeaderSize + 2 * i + 1] << 8));
    CheckSet(set);
    TBytes data = DecodeBits(Packed.subspan(FixedHeaderSize + 2 * count), size, set);
    // The arithmetic decoder turns damaged bytes into some output without noticing, so the
    // checksum has to reveal it.
    if (Crc32(data) != crc)
        throw EPackFormatError("the unpacked data does not match its checksum (damaged stream)");
    return data;
}

TModelSet DefaultModelSet()
{
    TModelSet set;
    // Found by the search on a trimmed 4k intro program (x86-64 code, shader text, tables).
    set.Models = {0x00, 0x01, 0x03, 0x02, 0x04, 0x05, 0x0C, 0x11, 0x18, 0x81, WordModelFlag, 0x101, 0x103};
    set.CountLimit = 4;
    set.MixerRate = 2;
    set.MixerContext = 0;
    set.TableBits = 22;
    return set;
}

TModelSet SearchModelSet(std::span<const uint8_t> Data, int Tries,
                         const std::function<void(const TSearchProgress&)>& Progress,
                         const std::function<size_t(const TModelSet&)>& Overhead)
{
    // Each call encodes all of Data with a new predictor, so a try costs a full compression.
    auto sizeOf = [&](const TModelSet& Set) { return EncodeBits(Data, Set).size() + (Overhead ? Overhead(Set) : 0); };
    TModelSet best = DefaultModelSet();
    // A table about 4 slots per coded bit and model is plenty; smaller tables clear faster.
    int bits = 12;
    // Picks the smallest power of two with 512 slots per input byte, within 2^12..2^22: 4096 bytes
    // get 2^21 slots.
    while (bits < 22 && (size_t{1} << bits) < Data.size() * 8 * 64)
        ++bits;
    best.TableBits = static_cast<uint8_t>(bits);
    size_t bestSize = sizeOf(best);

    static constexpr TModel candidates[] = {
        0x1F, 0xFF, 0x04, 0x05, 0x0A, 0x0C, 0x0E, 0x0D, 0x0B, 0x09, 0x11, 0x21, 0x41, 0x81, 0x30, 0xF0,
        0x33, 0x55, 0xAA, 0x08, 0x10, 0x18, 0x7F, 0x101, 0x103, 0x00, 0x01, 0x03, 0x07, 0x0F, 0x02, 0x06, 0x3F,
        WordModelFlag};
    static constexpr uint8_t limits[] = {3, 6, 10, 2, 5, 4, 20, 8};
    static constexpr uint8_t rates[] = {1, 3, 4, 6, 2};

    using TClock = std::chrono::steady_clock;
    auto lastReport = TClock::now();
    auto report = [&](int Try, bool Force) {
        if (!Progress)
            return;
        const auto now = TClock::now();
        if (Force || now - lastReport >= std::chrono::seconds(2)) {
            Progress({Try, Tries, bestSize});
            lastReport = now;
        }
    };
    // Only a strictly smaller size replaces the best set, so a round without a gain shows as an
    // unchanged bestSize.
    auto attempt = [&](const TModelSet& Candidate) {
        const size_t size = sizeOf(Candidate);
        if (size < bestSize) {
            bestSize = size;
            best = Candidate;
        }
    };

    int t = 0;
    size_t step = 0;
    static constexpr uint8_t mixerContexts[] = {0, 2, 1};
    // The last step of a round drops every word model at once: the unpacker's word code goes
    // only with the last of them.
    const size_t stepsPerRound = std::size(candidates) + std::size(limits) + std::size(rates) + std::size(mixerContexts) + 1;
    size_t sizeAtRoundStart = bestSize;
    while (t < Tries && !Data.empty()) {
        // The step number picks the change: 0..33 toggle a model, 34..41 set a counter limit,
        // 42..46 a mixer rate, 47..49 a mixer context, and 50 drops the word models. Each change
        // starts from the best set so far, so gains add up.
        const size_t k = step % stepsPerRound;
        TModelSet candidate = best;
        if (k < std::size(candidates)) {
            const TModel model = candidates[k];
            auto found = std::find(candidate.Models.begin(), candidate.Models.end(), model);
            if (found != candidate.Models.end()) {
                // At least one model has to stay, as CheckSet demands. Dropping one moves the
                // later models down an index and so changes their hashes; a model added again goes
                // to the end.
                if (candidate.Models.size() > 1)
                    candidate.Models.erase(found);
            } else if (candidate.Models.size() < MaxModels) {
                candidate.Models.push_back(model);
            }
        } else if (k < std::size(candidates) + std::size(limits)) {
            candidate.CountLimit = limits[k - std::size(candidates)];
        } else if (k < std::size(candidates) + std::size(limits) + std::size(rates)) {
            candidate.MixerRate = rates[k - std::size(candidates) - std::size(limits)];
        } else if (k < stepsPerRound - 1) {
            candidate.MixerContext = mixerContexts[k - std::size(candidates) - std::size(limits) - std::size(rates)];
        } else if (candidate.Models.size() > 1) {
            std::vector<TModel> kept;
            for (TModel m : candidate.Models)
                if (!(m & WordModelFlag))
                    kept.push_back(m);
            if (!kept.empty())
                candidate.Models = kept;
        }
        ++step;
        // A step that changes nothing is skipped without using up a try. TableBits is not compared
        // because no step alters it. The end-of-round test is repeated inside because the last
        // step may be such a one, and a round made up of them must still end the loop.
        if (candidate.Models == best.Models && candidate.CountLimit == best.CountLimit &&
            candidate.MixerRate == best.MixerRate && candidate.MixerContext == best.MixerContext) {
            if (step % stepsPerRound == 0) {
                if (bestSize == sizeAtRoundStart)
                    break; // a whole round without a gain: nothing left to find
                sizeAtRoundStart = bestSize;
            }
            continue;
        }
        attempt(candidate);
        ++t;
        report(t, false);
        // step has already advanced, so a remainder of 0 means the round's last step was just
        // tried.
        if (step % stepsPerRound == 0) {
            if (bestSize == sizeAtRoundStart)
                break;
            sizeAtRoundStart = bestSize;
        }
    }
    // Forced, so that the final state is reported even within 2 seconds of the last report or when
    // nothing was tried.
    report(t, true);
    return best;
}

std::string DescribeModelSet(const TModelSet& Set)
{
    std::string text;
    static const char hex[] = "0123456789ABCDEF";
    for (TModel m : Set.Models) {
        if (!text.empty())
            text += ' ';
        // The mask as two hex digits, then w for the word flag: 0x103 becomes "03w".
        text += hex[(m >> 4) & 15];
        text += hex[m & 15];
        if (m & WordModelFlag)
            text += 'w';
    }
    return "models " + text + ", counter limit " + std::to_string(Set.CountLimit) + ", mixer rate " +
           std::to_string(Set.MixerRate) + ", mixer context " + std::to_string(Set.MixerContext) + ", table 2^" + std::to_string(Set.TableBits);
}

} // namespace IntroPack
