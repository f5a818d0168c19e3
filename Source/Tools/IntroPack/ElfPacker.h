#pragma once

// The packed release: what the unpacker needs to know of a (trimmed) release program, and
// the assembly source of the packed file (Unpacker.asm with its parameters), which nasm
// turns into the file.
//
// The program must be a 64-bit ELF executable at a fixed address (ET_EXEC) that imports
// no symbol through the loader: it finds the functions it calls itself, through the
// loader's list of loaded objects, which it reaches through DT_DEBUG in its dynamic
// section. The unpacker decodes the program's memory image to its own addresses, copies
// the packed file's DT_DEBUG value (which the loader filled) into the program's DT_DEBUG
// entry, and jumps to the program's entry.

#include "ContextMixing.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace IntroPack {

// A piece of the input file and where it lies in the memory image.
struct TImagePiece {
    uint64_t FileOffset = 0;
    uint64_t ImageOffset = 0;
    uint64_t Size = 0;
};

struct TElfProgram {
    uint64_t ImageAddress = 0; // the lowest loaded address (the image's first byte)
    TBytes Image;              // the loaded bytes from ImageAddress, gaps as zeros
    uint64_t MemoryEnd = 0;    // the end of the program's memory (its bss included)
    uint64_t Entry = 0;
    uint64_t DebugSlot = 0;    // address of the value of the program's DT_DEBUG entry, or 0
    std::vector<std::string> Needed;
    std::vector<TImagePiece> Pieces;
    size_t ClearedBytes = 0;   // loader data cleared in the image (see ReadElfProgram)
};

// Reads the program's loaded segments into its memory image. What only the loader reads
// (the ELF and program headers, the interpreter's name, the symbol and string tables and
// the symbol hash table the dynamic section points to, and every dynamic entry but
// DT_DEBUG) is cleared to zeros in the image: the packed file brings its own, and zeros
// cost almost nothing. Raises EPackFormatError for anything the unpacker cannot run.
TElfProgram ReadElfProgram(std::span<const uint8_t> Elf);

// The libraries of a shared library's DT_NEEDED entries (an ELF file's contents); none for
// what is not a readable 64-bit ELF file with a dynamic section.
std::vector<std::string> LibraryNeeded(std::span<const uint8_t> Library);

// The DT_NEEDED entries of an installed library, found in the system's library folders by
// its name (none when it is not found).
std::vector<std::string> InstalledLibraryNeeded(const std::string& Name);

// The libraries the packed file names: Needed without those that another of them loads
// anyway (directly or further down, as NeededOf tells), in their order. Of two that load
// each other the first stays. The loader then loads the others after the named ones; a
// program that looks its functions up in every loaded object finds them all the same.
std::vector<std::string> LibrariesToName(const std::vector<std::string>& Needed,
                                         const std::function<std::vector<std::string>(const std::string&)>& NeededOf);

// Where the packed file is loaded.
constexpr uint64_t PackedFileAddress = 0x10000;

// The unpacker's source with the parameters for the program, the set and a stream of
// StreamSize bytes in the file StreamFile; EndLow is the coder's low bound after the last
// bit (see EncodeBits), which the unpacker checks before it runs the program. Raises EPackFormatError when the program lies
// too low for the file and the decoder's reading below it.
std::string UnpackerSource(const TElfProgram& Program, const TModelSet& Set, size_t StreamSize,
                           const std::string& StreamFile, uint32_t EndLow);

} // namespace IntroPack
