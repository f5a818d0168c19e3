#pragma once

// Where the packed bytes go: the coder's cost of every input byte, summed per symbol of
// the program (from its ELF symbol table or a GNU ld map), with a row of its own for
// everything that is no symbol (ELF and program headers, padding, section data without
// symbols), the packed header and the coder's end, so that the rows add up to the packed
// size.

#include "ContextMixing.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace IntroPack {

class EReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A named range of the input file.
struct TFileRange {
    std::string Name;
    uint64_t Offset = 0;
    uint64_t Size = 0;
};

bool IsElf64(std::span<const uint8_t> Data);

// The function and data symbols of a 64-bit little-endian ELF with a symbol table, as file
// ranges (through its program headers), sorted by offset, overlaps clipped. An ELF without
// symbols gives none; anything else raises EReportError.
std::vector<TFileRange> SymbolsFromElf(std::span<const uint8_t> Elf);

// The symbols of a GNU ld map (-Map), placed in the file through the ELF's program headers.
// A symbol reaches to the next symbol or the end of its input section.
std::vector<TFileRange> SymbolsFromLinkerMap(const std::string& MapText, std::span<const uint8_t> Elf);

struct TReportRow {
    std::string Name;
    uint64_t Offset = 0;    // in the input; rows without input bytes have Size 0
    uint64_t Size = 0;      // bytes before packing
    int64_t CostBits = 0;   // after packing, in 1/65536 bits (the coder's end may be below 0)
    bool IsSymbol = false;
};

struct TPackReport {
    std::string InputName;
    std::vector<TReportRow> Rows; // input order, then the packed header and the coder's end
    std::vector<uint32_t> ByteCosts;
    std::vector<uint8_t> Input;
    uint64_t PackedSize = 0;
    std::string ModelSet;
};

// Every input byte lands in exactly one row; the rows' costs add up to PackedSize * 8 bits.
// HeaderSize bytes of the packed file are not coded (its header, or the packed program's
// headers and unpacker); GapCostBits is the cost of coded bytes that are no input bytes
// (the zeros between a program's loaded segments).
TPackReport BuildReport(const std::string& InputName, std::span<const uint8_t> Input,
                        const std::vector<TFileRange>& Symbols, const std::vector<uint32_t>& ByteCosts,
                        size_t HeaderSize, size_t PackedSize, const std::string& ModelSet,
                        const std::string& HeaderName = "(packed header)", int64_t GapCostBits = 0);

// A few lines: the total, and the most expensive rows.
std::string ReportSummary(const TPackReport& Report, size_t TopRows = 12);

// A standalone page: a sortable table of the rows and the input's bytes coloured by cost.
std::string ReportHtml(const TPackReport& Report);

std::string HtmlEscape(std::string_view Text);

} // namespace IntroPack
