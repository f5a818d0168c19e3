#pragma once

// Reading a 64-bit little-endian ELF file: its header, program and section headers, and
// the file offsets of loaded addresses. A file that is cut short raises EReportError.

#include "PackReport.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace IntroPack {

template <typename T>
T ReadAt(std::span<const uint8_t> Data, uint64_t Offset, const char* What)
{
    if (Offset > Data.size() || Data.size() - Offset < sizeof(T))
        throw EReportError(std::string("the ELF file is cut short (") + What + " past its end)");
    T value;
    std::memcpy(&value, Data.data() + Offset, sizeof(T));
    return value;
}

inline Elf64_Ehdr ElfHeader(std::span<const uint8_t> Elf)
{
    if (!IsElf64(Elf))
        throw EReportError("not a 64-bit little-endian ELF file");
    return ReadAt<Elf64_Ehdr>(Elf, 0, "header");
}

inline std::vector<Elf64_Phdr> ProgramHeaders(std::span<const uint8_t> Elf)
{
    const Elf64_Ehdr header = ElfHeader(Elf);
    std::vector<Elf64_Phdr> headers;
    for (unsigned i = 0; i < header.e_phnum; ++i)
        headers.push_back(ReadAt<Elf64_Phdr>(Elf, header.e_phoff + uint64_t{i} * sizeof(Elf64_Phdr), "program headers"));
    return headers;
}

inline std::vector<Elf64_Shdr> SectionHeaders(std::span<const uint8_t> Elf)
{
    const Elf64_Ehdr header = ElfHeader(Elf);
    std::vector<Elf64_Shdr> headers;
    if (header.e_shoff == 0)
        return headers;
    for (unsigned i = 0; i < header.e_shnum; ++i)
        headers.push_back(ReadAt<Elf64_Shdr>(Elf, header.e_shoff + uint64_t{i} * sizeof(Elf64_Shdr), "section headers"));
    return headers;
}

inline std::string CString(std::span<const uint8_t> Data, uint64_t Offset, uint64_t End)
{
    End = std::min<uint64_t>(End, Data.size());
    std::string text;
    for (uint64_t at = Offset; at < End && Data[at] != 0; ++at)
        text += static_cast<char>(Data[at]);
    return text;
}

// The file offset of a loaded address, or -1 when no segment holds it in the file.
inline int64_t FileOffsetOf(const std::vector<Elf64_Phdr>& Segments, uint64_t Address, uint64_t* RoomInFile)
{
    for (const Elf64_Phdr& s : Segments) {
        if (s.p_type != PT_LOAD)
            continue;
        if (Address >= s.p_vaddr && Address - s.p_vaddr < s.p_filesz) {
            if (RoomInFile)
                *RoomInFile = s.p_filesz - (Address - s.p_vaddr);
            return static_cast<int64_t>(s.p_offset + (Address - s.p_vaddr));
        }
    }
    return -1;
}

} // namespace IntroPack
