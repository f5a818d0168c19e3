// The release packer's decoder and program reader on any bytes: a packed stream ends in
// its data or a format error, never out of bounds; what the coder packs unpacks to itself;
// an ELF program is read or refused with a format error.
//
// The stored size and table size of the input are capped so that each run stays short
// (the decoder's work is bounded by the stored size and the stream's length).

#include "FuzzSupport.h"

#include "ContextMixing.h"
#include "ElfPacker.h"
#include "PackReport.h"

#include <vector>

using namespace IntroPack;

namespace {

template <typename TAction>
void ExpectOnlyFormatErrors(TAction&& AAction)
{
    try {
        AAction();
    } catch (const EPackFormatError&) {
    } catch (const EReportError&) {
    } catch (const std::exception& error) {
        Finding(std::string("unexpected ") + typeid(error).name() + ": " + error.what());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    std::vector<uint8_t> packed(AData, AData + ASize);
    if (packed.size() >= 18) {
        packed[6] = 0; // the stored size below 65536 bytes
        packed[7] = 0;
        packed[14] = static_cast<uint8_t>(12 + packed[14] % 5); // tables of 2^12 to 2^16 slots
    }
    ExpectOnlyFormatErrors([&] { Unpack(packed); });
    ExpectOnlyFormatErrors([&] { ReadElfProgram(std::span<const uint8_t>(AData, ASize)); });

    TModelSet set = DefaultModelSet();
    set.TableBits = 14;
    if (ASize > 0) {
        set.MixerRate = static_cast<uint8_t>(1 + AData[0] % MaxMixerRate);
        set.MixerContext = AData[ASize - 1] % 3;
    }
    const std::span<const uint8_t> input(AData, ASize);
    if (Unpack(Pack(input, set)) != std::vector<uint8_t>(AData, AData + ASize))
        Finding("the unpacked data differs from the packed input");
    return 0;
}
