/*
 * Attributes the packed size of a file to its parts and renders the result as text or HTML.
 * Symbols come from an ELF symbol table or a GNU ld map, are turned from addresses into file
 * ranges, and pass through Tidy, which leaves them sorted and disjoint. BuildReport walks those
 * ranges, names the gaps from the ELF's headers and sections, and appends rows for costs that
 * belong to no input byte. ReportSummary and ReportHtml read the finished TPackReport, and the
 * page embeds the summary's text. Costs stay integers until they are printed, so the sums are
 * exact.
 */
#include "PackReport.h"

#include "ElfFile.h"

#include <elf.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

namespace IntroPack {

namespace {

// Sorts by offset, drops empty ranges and those outside the file, and clips overlaps
// (an alias of an earlier symbol loses to it).
std::vector<TFileRange> Tidy(std::vector<TFileRange> Ranges, uint64_t FileSize)
{
    // At equal offsets the larger range comes first and so wins. The sort is stable, so of two
    // ranges with the same offset and size the one the caller listed first keeps its name.
    std::stable_sort(Ranges.begin(), Ranges.end(), [](const TFileRange& A, const TFileRange& B) {
        return A.Offset != B.Offset ? A.Offset < B.Offset : A.Size > B.Size;
    });
    std::vector<TFileRange> out;
    uint64_t covered = 0;
    for (TFileRange r : Ranges) {
        // This test has to come before the next line: it keeps FileSize - r.Offset from wrapping
        // below zero, and after the clip Offset + Size can't pass the end of the file.
        if (r.Offset >= FileSize)
            continue;
        r.Size = std::min(r.Size, FileSize - r.Offset);
        // A range that starts inside the covered part keeps its tail. With 100+50, 120+10 and
        // 140+40 (offset+size), the second vanishes and the third becomes 150+30.
        if (r.Offset < covered) {
            const uint64_t end = r.Offset + r.Size;
            if (end <= covered)
                continue;
            r.Size = end - covered;
            r.Offset = covered;
        }
        if (r.Size == 0)
            continue;
        covered = r.Offset + r.Size;
        out.push_back(std::move(r));
    }
    return out;
}

std::string Hex(uint64_t V)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIx64, V);
    return text;
}

std::string Bytes(int64_t CostBits, int Decimals = 1)
{
    // 65536 units are one bit, so 524288 units print as "1.0". Negative costs are allowed, as the
    // closing row of a report can have one.
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", Decimals, static_cast<double>(CostBits) / 65536.0 / 8.0);
    return text;
}

} // namespace

bool IsElf64(std::span<const uint8_t> Data)
{
    // The size test comes first, so the identification bytes are read only when a whole header is
    // there.
    return Data.size() >= sizeof(Elf64_Ehdr) && std::memcmp(Data.data(), ELFMAG, SELFMAG) == 0 &&
           Data[EI_CLASS] == ELFCLASS64 && Data[EI_DATA] == ELFDATA2LSB;
}

std::vector<TFileRange> SymbolsFromElf(std::span<const uint8_t> Elf)
{
    const std::vector<Elf64_Phdr> segments = ProgramHeaders(Elf);
    const std::vector<Elf64_Shdr> sections = SectionHeaders(Elf);
    std::vector<TFileRange> ranges;
    // sh_link holds the index of the string table with the symbols' names; it is checked here
    // because it indexes sections below. A file can hold several matching tables, and their
    // symbols all go into one list.
    for (const Elf64_Shdr& table : sections) {
        if (table.sh_type != SHT_SYMTAB || table.sh_entsize != sizeof(Elf64_Sym) || table.sh_link >= sections.size())
            continue;
        const Elf64_Shdr& names = sections[table.sh_link];
        const uint64_t count = table.sh_size / sizeof(Elf64_Sym);
        // Entry 0 of an ELF symbol table is the reserved null symbol.
        for (uint64_t i = 1; i < count; ++i) {
            const auto symbol = ReadAt<Elf64_Sym>(Elf, table.sh_offset + i * sizeof(Elf64_Sym), "symbol table");
            const int type = ELF64_ST_TYPE(symbol.st_info);
            // Untyped symbols stay in, as hand-written assembly often leaves the type unset, but
            // without a size they have no extent to report. Section and file symbols drop out by
            // type. The st_name test keeps the start of the name inside the string table.
            if ((type != STT_FUNC && type != STT_OBJECT && type != STT_NOTYPE) || symbol.st_size == 0 ||
                symbol.st_shndx == SHN_UNDEF || symbol.st_name >= names.sh_size)
                continue;
            uint64_t room = 0;
            const int64_t offset = FileOffsetOf(segments, symbol.st_value, &room);
            if (offset < 0)
                continue; // bss: takes no bytes in the file
            // The size is capped by the room FileOffsetOf reports for this address, so a symbol
            // counts no more bytes than the file holds for it there.
            ranges.push_back({CString(Elf, names.sh_offset + symbol.st_name, names.sh_offset + names.sh_size),
                              static_cast<uint64_t>(offset), std::min<uint64_t>(symbol.st_size, room)});
        }
    }
    return Tidy(std::move(ranges), Elf.size());
}

std::vector<TFileRange> SymbolsFromLinkerMap(const std::string& MapText, std::span<const uint8_t> Elf)
{
    // The work runs in stages: read input sections and symbols from the map, give each symbol an
    // end, name what lies ahead of a section's first symbol, then turn addresses into file
    // offsets. The ELF is needed for the last stage, since a map knows addresses but no file
    // positions.
    const std::vector<Elf64_Phdr> segments = ProgramHeaders(Elf);
    // A half-open address range: End is the first address behind it.
    struct TPlaced {
        std::string Name;
        uint64_t Address;
        uint64_t End;
    };
    std::vector<TPlaced> symbols;
    std::vector<TPlaced> sections;
    // Input sections (" .text.name 0xADDR 0xSIZE file.o", the name possibly on a line of its
    // own) bound the symbols listed under them ("                0xADDR    name"). Functions
    // and data the compiler kept local have no symbol line: their input section names them.
    std::string pendingSection;
    // End of the input section read last. Symbol lines are accepted below it, so none is taken
    // before the first section has been seen.
    uint64_t sectionEnd = 0;
    bool inMemoryMap = false;
    // Accepts a whole word of the form 0x1f. The digits are parsed from behind the prefix, and
    // anything left over after them makes the word no number.
    auto number = [](const std::string& Text, uint64_t& Value) {
        if (Text.size() < 3 || Text[0] != '0' || (Text[1] != 'x' && Text[1] != 'X'))
            return false;
        char* end = nullptr;
        Value = std::strtoull(Text.c_str() + 2, &end, 16);
        return *end == 0;
    };
    auto addSection = [&](const std::string& Name, uint64_t Address, uint64_t Size, const std::string& File) {
        // Set for empty sections too: one at 0x1000 puts the end at 0x1000, so a label listed
        // there at 0x1000 is refused instead of being counted to the section before.
        sectionEnd = Address + Size;
        if (Size == 0)
            return;
        std::string name = Name;
        // The first match ends the loop, so ".data.rel.ro." must stand before ".data.": otherwise
        // ".data.rel.ro.table" would become "rel.ro.table" instead of "table".
        for (const char* prefix : {".text.", ".rodata.", ".data.rel.ro.", ".data.", ".bss."}) {
            if (name.rfind(prefix, 0) == 0 && name.size() > std::strlen(prefix)) {
                name = name.substr(std::strlen(prefix));
                break;
            }
        }
        // No prefix was removed, so the name is as general as ".text" and the object file tells
        // such sections apart, as in ".text (main.o)". For a path without a slash, npos + 1 wraps
        // to 0 and the whole file name is used.
        if (name == Name)
            name += " (" + File.substr(File.find_last_of('/') + 1) + ")";
        sections.push_back({name, Address, Address + Size});
    };
    std::istringstream lines(MapText);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // What a map lists ahead of this heading, such as discarded sections, is not part of the
        // program's layout and must not produce ranges.
        if (line.rfind("Linker script and memory map", 0) == 0) {
            inMemoryMap = true;
            continue;
        }
        if (!inMemoryMap || line.empty() || line[0] != ' ')
            continue; // output sections start in the first column
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty())
            continue;
        uint64_t address = 0, size = 0;
        if (w[0][0] == '.' && w.size() == 1) {
            pendingSection = w[0]; // the address and size follow on the next line
            continue;
        }
        // Second half of a wrapped entry. This has to be tried before the symbol test and while
        // pendingSection still holds the name from the line above.
        if (!pendingSection.empty() && w.size() >= 2 && number(w[0], address) && number(w[1], size)) {
            addSection(pendingSection, address, size, w.size() >= 3 ? w[2] : "");
            pendingSection.clear();
            continue;
        }
        // A name that was not followed at once by its numbers is dropped, so it can't attach
        // itself to a later line.
        pendingSection.clear();
        if (w[0][0] == '.' && w.size() >= 3 && number(w[1], address) && number(w[2], size)) {
            addSection(w[0], address, size, w.size() >= 4 ? w[3] : "");
            continue;
        }
        // Symbol lines have exactly two words. Names with '=' or '(' are left out, which keeps
        // assignments and other linker script expressions from passing as symbols.
        if (w.size() == 2 && number(w[0], address) && w[1].find('=') == std::string::npos &&
            w[1].find('(') == std::string::npos && address < sectionEnd)
            symbols.push_back({w[1], address, sectionEnd});
    }
    // Being stable, the sort keeps symbols at one address in map order. Within one input section
    // they get the same size, so Tidy keeps the first of them.
    std::stable_sort(symbols.begin(), symbols.end(),
                     [](const TPlaced& A, const TPlaced& B) { return A.Address < B.Address; });
    // A symbol reaches to the next symbol or the end of its input section.
    std::vector<TPlaced> parts;
    for (size_t i = 0; i < symbols.size(); ++i) {
        // Symbols that share an address are skipped in the search for the next one, or the first
        // alias would end up empty. With symbols at 0x10, 0x10 and 0x30 in a section ending at
        // 0x40, the sizes are 0x20, 0x20 and 0x10.
        uint64_t end = symbols[i].End;
        for (size_t j = i + 1; j < symbols.size(); ++j)
            if (symbols[j].Address > symbols[i].Address) {
                end = std::min(end, symbols[j].Address);
                break;
            }
        if (end > symbols[i].Address)
            parts.push_back({symbols[i].Name, symbols[i].Address, end});
    }
    // What of an input section no symbol covers keeps the section's name.
    for (const TPlaced& section : sections) {
        uint64_t at = section.Address;
        for (const TPlaced& s : symbols) {
            if (s.Address < section.Address || s.Address >= section.End)
                continue;
            // The head of the section: one that starts at 0x100 with its first symbol at 0x120
            // gives 0x100 to 0x120 under the section's name.
            if (s.Address > at)
                parts.push_back({section.Name, at, s.Address});
            at = std::max(at, s.Address);
            break; // the symbols run from the first one to the section's end
        }
        if (at == section.Address)
            parts.push_back({section.Name, section.Address, section.End});
    }
    std::vector<TFileRange> ranges;
    for (const TPlaced& p : parts) {
        uint64_t room = 0;
        const int64_t offset = FileOffsetOf(segments, p.Address, &room);
        // A negative offset means the address has no bytes in the file, as with .bss, so the part
        // is left out.
        if (offset >= 0)
            ranges.push_back({p.Name, static_cast<uint64_t>(offset), std::min(p.End - p.Address, room)});
    }
    return Tidy(std::move(ranges), Elf.size());
}

TPackReport BuildReport(const std::string& InputName, std::span<const uint8_t> Input,
                        const std::vector<TFileRange>& Symbols, const std::vector<uint32_t>& ByteCosts,
                        size_t HeaderSize, size_t PackedSize, const std::string& ModelSet,
                        const std::string& HeaderName, int64_t GapCostBits)
{
    TPackReport report;
    report.InputName = InputName;
    report.Input.assign(Input.begin(), Input.end());
    report.ByteCosts = ByteCosts;
    // costOf and ReportHtml index the costs by input position, so the vector must match the
    // input's length. Missing costs count as 0 and surplus ones are cut off.
    report.ByteCosts.resize(Input.size(), 0);
    report.PackedSize = PackedSize;
    report.ModelSet = ModelSet;

    // Names for the bytes between symbols: the ELF structures and sections that hold them.
    std::vector<TFileRange> known;
    // Input that is no 64-bit ELF leaves known empty, and its gaps all become "(padding and
    // unnamed bytes)".
    if (IsElf64(Input)) {
        const Elf64_Ehdr header = ElfHeader(Input);
        known.push_back({"(ELF header)", 0, header.e_ehsize});
        // The count is widened before the multiplication: two 16-bit fields would otherwise be
        // multiplied as int, which their largest values overflow.
        known.push_back({"(program headers)", header.e_phoff, uint64_t{header.e_phnum} * header.e_phentsize});
        if (header.e_shoff != 0)
            known.push_back({"(section headers)", header.e_shoff, uint64_t{header.e_shnum} * header.e_shentsize});
        try {
            const std::vector<Elf64_Shdr> sections = SectionHeaders(Input);
            // Without a usable name table the sections are still listed, named by their offset, as
            // in "(section 0x1040)".
            const Elf64_Shdr* names = header.e_shstrndx < sections.size() ? &sections[header.e_shstrndx] : nullptr;
            for (const Elf64_Shdr& s : sections) {
                // SHT_NOBITS sections have a size but no bytes in the file, so their range would
                // claim bytes of whatever follows.
                if (s.sh_type == SHT_NOBITS || s.sh_size == 0 || s.sh_offset == 0)
                    continue;
                const std::string name =
                    names ? CString(Input, names->sh_offset + s.sh_name, names->sh_offset + names->sh_size) : "";
                known.push_back({"(section " + (name.empty() ? Hex(s.sh_offset) : name) + ")", s.sh_offset, s.sh_size});
            }
        } catch (const EReportError&) {
            // Damaged section headers only cost the names of the gaps.
        }
    }

    // Offset + Size must not pass the end of the input. Tidy's clipping ensures this for symbols,
    // and addGap stays between its two bounds.
    auto costOf = [&](uint64_t Offset, uint64_t Size) {
        int64_t sum = 0;
        for (uint64_t i = Offset; i < Offset + Size; ++i)
            sum += report.ByteCosts[i];
        return sum;
    };
    auto addGap = [&](uint64_t From, uint64_t To) {
        while (From < To) {
            // The named structure that holds From, else padding up to the next one.
            const TFileRange* holder = nullptr;
            uint64_t nextStart = To;
            for (const TFileRange& k : known) {
                // Known structures may overlap; the smallest one around From gives the most
                // precise name.
                if (k.Offset <= From && From < k.Offset + k.Size) {
                    if (!holder || k.Size < holder->Size)
                        holder = &k;
                } else if (k.Offset > From && k.Offset < nextStart) {
                    nextStart = k.Offset;
                }
            }
            // The end lies behind From in both cases, so the loop advances. A gap from 0x30 to
            // 0x100 with one known structure at 0x40 to 0x80 gives three rows: padding to 0x40,
            // the structure, padding to 0x100.
            const uint64_t end = holder ? std::min(To, holder->Offset + holder->Size) : nextStart;
            const std::string name = holder ? holder->Name : "(padding and unnamed bytes)";
            report.Rows.push_back({name, From, end - From, costOf(From, end - From), false});
            From = end;
        }
    };

    // The walk below relies on sorted ranges without overlaps, whatever order the caller passed.
    // Each range then starts at or behind the end of the last one, and gaps plus symbols cover the
    // input once.
    const std::vector<TFileRange> symbols = Tidy(Symbols, Input.size());
    uint64_t at = 0;
    for (const TFileRange& s : symbols) {
        addGap(at, s.Offset);
        report.Rows.push_back({s.Name, s.Offset, s.Size, costOf(s.Offset, s.Size), true});
        at = s.Offset + s.Size;
    }
    // Takes the tail behind the last symbol, or the whole input when there are no symbols.
    addGap(at, Input.size());

    const int64_t coded = costOf(0, Input.size());
    report.Rows.push_back({HeaderName, 0, 0, static_cast<int64_t>(HeaderSize) * 8 * 65536, false});
    if (GapCostBits != 0)
        report.Rows.push_back({"(zeros between the loaded segments)", 0, 0, GapCostBits, false});
    // The stream differs from the sum of the costs by the coder's last byte and rounding
    // (a few bytes at most, either way). This row makes the parts add up to the packed size.
    const int64_t total = static_cast<int64_t>(PackedSize) * 8 * 65536;
    // For 1000 packed bytes, a 100-byte header and coded costs worth 898.5 bytes, the last row
    // gets 1.5 bytes. If the costs exceed the packed size it turns negative.
    const int64_t sumSoFar = coded + GapCostBits + static_cast<int64_t>(HeaderSize) * 8 * 65536;
    report.Rows.push_back({"(coder end and rounding)", 0, 0, total - sumSoFar, false});
    return report;
}

std::string ReportSummary(const TPackReport& Report, size_t TopRows)
{
    std::string text = "Size report for " + Report.InputName + ": " + std::to_string(Report.Input.size()) +
                       " bytes packed into " + std::to_string(Report.PackedSize) + " bytes (" + Report.ModelSet + ")\n";
    std::vector<const TReportRow*> rows;
    for (const TReportRow& r : Report.Rows)
        rows.push_back(&r);
    // Sorting pointers leaves Report.Rows in input order, which ReportHtml depends on. Rows of
    // equal cost keep that order.
    std::stable_sort(rows.begin(), rows.end(), [](auto A, auto B) { return A->CostBits > B->CostBits; });
    char line[512];
    std::snprintf(line, sizeof line, "%10s %10s  %s\n", "packed", "unpacked", "part");
    text += line;
    for (size_t i = 0; i < rows.size() && i < TopRows; ++i) {
        // Limiting the name to 400 characters leaves room in the buffer for both numbers and the
        // line break, which snprintf would otherwise cut off after a very long symbol name.
        std::snprintf(line, sizeof line, "%10s %10" PRIu64 "  %.400s\n", Bytes(rows[i]->CostBits).c_str(), rows[i]->Size,
                      rows[i]->Name.c_str());
        text += line;
    }
    // The remaining rows are folded into one line, so the list still accounts for the whole packed
    // size, apart from rounding.
    if (rows.size() > TopRows) {
        int64_t cost = 0;
        uint64_t size = 0;
        for (size_t i = TopRows; i < rows.size(); ++i) {
            cost += rows[i]->CostBits;
            size += rows[i]->Size;
        }
        std::snprintf(line, sizeof line, "%10s %10" PRIu64 "  (%zu further parts)\n", Bytes(cost).c_str(), size,
                      rows.size() - TopRows);
        text += line;
    }
    return text;
}

std::string HtmlEscape(std::string_view Text)
{
    // Both kinds of quotes are escaped because the result is also placed inside title attributes.
    std::string out;
    out.reserve(Text.size());
    for (char c : Text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default:
            // Control characters have no place in a page's text; bytes from 0x80 on pass as
            // UTF-8.
            out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
        }
    }
    return out;
}

namespace {

// Bytes are coloured in 17 steps of half a bit: green (nearly free) through yellow
// (4 bits) to red (8 bits and more). Class cN is step N.
int CostStep(uint32_t Cost)
{
    // Adding 16384, a quarter bit, rounds to the nearest half-bit step: 0.75 bits (49152) gives
    // step 2, while 0.2 bits (13107) gives step 0.
    return static_cast<int>(std::min<uint32_t>(16, (Cost + 16384) / 32768));
}

std::string CostStyles()
{
    std::string css;
    // The bound matches the cap in CostStep, so each step has a style. The hue falls from 120 at
    // step 0 through 60 at step 8 to 0 at step 16.
    for (int step = 0; step <= 16; ++step)
        css += ".c" + std::to_string(step) + "{background:hsl(" + std::to_string(120 - step * 120 / 16) + ",85%,78%)}\n";
    return css;
}

// Each byte shown takes two spans, one in the hex column and one in the text column, so the page
// grows to many times the input's size. The limit holds the dump to 16384 lines.
constexpr size_t MaxBytesShown = 256 * 1024;

} // namespace

std::string ReportHtml(const TPackReport& Report)
{
    std::ostringstream html;
    const std::string title = "Size report: " + Report.InputName;
    html << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>" << HtmlEscape(title)
         << "</title>\n<style>\n"
            "body{font-family:sans-serif;margin:1.5em;color:#222}\n"
            "table{border-collapse:collapse}\n"
            "th,td{padding:2px 10px;border-bottom:1px solid #ddd;text-align:right}\n"
            "th{cursor:pointer;background:#eee;position:sticky;top:0}\n"
            "td.name{text-align:left;font-family:monospace}\n"
            "tr.other td.name{color:#666;font-style:italic}\n"
            ".bytes{font-family:monospace;font-size:12px;line-height:1.35;white-space:pre}\n"
            ".bytes span{padding:0 1px}\n"
            ".legend span{display:inline-block;width:5.5em;text-align:center;font-family:monospace}\n"
         << CostStyles() << "</style></head><body>\n";
    html << "<h1>" << HtmlEscape(title) << "</h1>\n<p>" << Report.Input.size() << " bytes packed into <b>"
         << Report.PackedSize << "</b> bytes (" << HtmlEscape(Report.ModelSet)
         << "). The parts below add up to the packed size. Click a column heading to sort.</p>\n";
    html << "<pre id=\"summary\">";
    const std::string summary = ReportSummary(Report);
    // Escaped line by line because HtmlEscape turns control characters, the line break among them,
    // into '?'.
    for (size_t from = 0; from < summary.size();) {
        const size_t end = std::min(summary.find('\n', from), summary.size());
        html << HtmlEscape(std::string_view(summary).substr(from, end - from)) << "\n";
        from = end + 1;
    }
    html << "</pre>\n";
    html << "<table id=\"parts\"><thead><tr><th data-type=\"text\">Part</th><th>Offset</th><th>Size before "
            "packing</th><th>Cost after packing (bytes)</th><th>Bits per byte</th></tr></thead><tbody>\n";
    for (const TReportRow& r : Report.Rows) {
        char perByte[32] = "";
        // Rows without input bytes leave the cell empty, which also avoids a division by zero.
        if (r.Size > 0)
            std::snprintf(perByte, sizeof perByte, "%.2f", static_cast<double>(r.CostBits) / 65536.0 / static_cast<double>(r.Size));
        // data-v carries the offset in decimal for the sort script: the cell shows hexadecimal,
        // and parseFloat would read "0x40" as 0.
        html << "<tr" << (r.IsSymbol ? "" : " class=\"other\"") << "><td class=\"name\">" << HtmlEscape(r.Name)
             << "</td><td data-v=\"" << r.Offset << "\">" << (r.Size > 0 ? Hex(r.Offset) : "") << "</td><td>" << r.Size
             << "</td><td>" << Bytes(r.CostBits, 2) << "</td><td>" << perByte << "</td></tr>\n";
    }
    html << "</tbody><tfoot><tr><th data-type=\"none\">Total</th><th></th><th>" << Report.Input.size() << "</th><th>"
         << Report.PackedSize << "</th><th></th></tr></tfoot></table>\n";

    html << "<h2>The bytes by cost</h2>\n<p class=\"legend\">";
    for (int bits = 0; bits <= 8; bits += 2)
        html << "<span class=\"c" << CostStep(static_cast<uint32_t>(bits) * 65536) << "\">" << bits << " bits</span>";
    html << "</p>\n<div class=\"bytes\">";
    const size_t shown = std::min(Report.Input.size(), MaxBytesShown);
    size_t row = 0;
    // Rows of the table in input order, to title each byte with its part.
    std::vector<const TReportRow*> parts;
    // Rows without input bytes have offset 0 and would break the forward walk below, which needs
    // parts in ascending order.
    for (const TReportRow& r : Report.Rows)
        if (r.Size > 0)
            parts.push_back(&r);
    for (size_t line = 0; line < shown; line += 16) {
        char offset[24];
        std::snprintf(offset, sizeof offset, "%08zx  ", line);
        html << offset;
        std::string text;
        for (size_t i = line; i < line + 16; ++i) {
            if (i >= shown) {
                // Three blanks take the place of two digits and a space, so the text column of a
                // short last line stays aligned.
                html << "   ";
                continue;
            }
            // The row index moves forward along with i, so the dump needs one pass over the parts.
            // The first condition keeps it on the last part at the end.
            while (row + 1 < parts.size() && i >= parts[row]->Offset + parts[row]->Size)
                ++row;
            const uint32_t cost = Report.ByteCosts[i];
            char bits[16];
            std::snprintf(bits, sizeof bits, "%.2f", cost / 65536.0);
            // Left without its closing bracket so that the hex cell can add a title while the text
            // cell reuses the same colour class.
            const std::string span = "<span class=\"c" + std::to_string(CostStep(cost)) + "\"";
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x", Report.Input[i]);
            html << span << " title=\"" << (parts.empty() ? std::string() : HtmlEscape(parts[row]->Name)) << ": " << bits
                 << " bits\">" << hex << "</span> ";
            const char c = static_cast<char>(Report.Input[i]);
            // Where char is signed, bytes from 0x80 on are negative and fail the first comparison;
            // where it is unsigned they fail the second. Both ways they show as a dot.
            text += span + ">" + (c >= 0x20 && c < 0x7F ? HtmlEscape(std::string_view(&c, 1)) : ".") + "</span>";
        }
        html << " " << text << "\n";
    }
    html << "</div>\n";
    if (shown < Report.Input.size())
        html << "<p>The first " << shown << " of " << Report.Input.size() << " bytes are shown.</p>\n";
    // The first click on a heading sorts descending, the next one ascending. Empty cells count as
    // 0, and appendChild moves the existing rows instead of copying them. The total sits in tfoot,
    // outside the sorted body.
    html << "<script>\n"
            "document.querySelectorAll('#parts thead th').forEach(function(th, column) {\n"
            "  th.addEventListener('click', function() {\n"
            "    var body = th.closest('table').tBodies[0];\n"
            "    var rows = Array.from(body.rows);\n"
            "    var descending = th.dataset.order !== 'desc';\n"
            "    th.dataset.order = descending ? 'desc' : 'asc';\n"
            "    var text = th.dataset.type === 'text';\n"
            "    rows.sort(function(a, b) {\n"
            "      var x = a.cells[column], y = b.cells[column];\n"
            "      var r = text ? x.textContent.localeCompare(y.textContent)\n"
            "        : (parseFloat(x.dataset.v || x.textContent) || 0) - (parseFloat(y.dataset.v || y.textContent) || 0);\n"
            "      return descending ? -r : r;\n"
            "    });\n"
            "    rows.forEach(function(row) { body.appendChild(row); });\n"
            "  });\n"
            "});\n"
            "</script>\n</body></html>\n";
    return html.str();
}

} // namespace IntroPack
