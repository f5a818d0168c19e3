/*
 * Turns an x86-64 ELF program linked at a fixed address into a flat memory image, and writes the
 * assembler source of an unpacker for it. ReadElfProgram checks the file, lays its segments into
 * the image, notes the libraries and the debug slot, and then zeroes what only the loader would
 * read. UnpackerSource takes that result with the model set and the size and end value of the
 * packed stream, checks the memory layout, and puts defines and macros in front of UnpackerAsm.
 * LibrariesToName shortens a library list by dropping names that another listed library loads
 * anyway.
 */
#include "ElfPacker.h"

#include "ElfFile.h"
#include "UnpackerSource.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

namespace IntroPack {

namespace {

constexpr uint64_t PageSize = 4096;

uint64_t PageUp(uint64_t Value)
{
    // Works because PageSize is a power of two: 4096 stays 4096 and 4097 becomes 8192.
    return (Value + PageSize - 1) & ~(PageSize - 1);
}

// Clears Size bytes at Address in the image when they lie inside it.
void Clear(TElfProgram& Program, uint64_t Address, uint64_t Size)
{
    // A start outside the image clears nothing, while a range that begins inside and runs past the
    // end is cut to fit. Callers can therefore pass addresses and sizes straight from the file's
    // tables.
    if (Address < Program.ImageAddress || Address - Program.ImageAddress >= Program.Image.size())
        return;
    const uint64_t at = Address - Program.ImageAddress;
    const uint64_t count = std::min<uint64_t>(Size, Program.Image.size() - at);
    std::fill_n(Program.Image.begin() + static_cast<ptrdiff_t>(at), count, uint8_t{0});
    // Adds up the bytes of each call, so ranges that overlap count twice.
    Program.ClearedBytes += count;
}

// Returns null unless the whole range lies inside the image. The tests subtract instead of adding
// Address and Size, so that huge values from the file cannot wrap around. The pointer is valid
// only as long as Image is not resized.
const uint8_t* ImageAt(const TElfProgram& Program, uint64_t Address, uint64_t Size)
{
    if (Address < Program.ImageAddress || Address - Program.ImageAddress > Program.Image.size() ||
        Program.Image.size() - (Address - Program.ImageAddress) < Size)
        return nullptr;
    return Program.Image.data() + (Address - Program.ImageAddress);
}

std::string Hex(uint64_t Value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(Value));
    return text;
}

// Throws on quotes, backslashes, control characters and bytes from 127 up instead of escaping
// them, so the text between the quotes reaches the assembler unchanged.
std::string AsmString(const std::string& Text)
{
    std::string out = "\"";
    for (char c : Text) {
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) >= 127)
            throw EPackFormatError("the library name \"" + Text + "\" has characters the unpacker cannot carry");
        out += c;
    }
    return out + "\"";
}

} // namespace

// Works on the file as it lies on disk, so the string table's address has to be turned into a file
// offset through the segments. Returns an empty list for a file that is not a 64-bit ELF or is cut
// short.
std::vector<std::string> LibraryNeeded(std::span<const uint8_t> Library)
{
    std::vector<std::string> needed;
    if (!IsElf64(Library))
        return needed;
    try {
        const std::vector<Elf64_Phdr> segments = ProgramHeaders(Library);
        for (const Elf64_Phdr& s : segments) {
            if (s.p_type != PT_DYNAMIC)
                continue;
            // The entries are collected first and the names looked up afterwards, because
            // DT_STRTAB may come after the DT_NEEDED entries that depend on it.
            std::vector<Elf64_Dyn> entries;
            uint64_t strtab = 0;
            for (uint64_t at = s.p_offset; at + sizeof(Elf64_Dyn) <= s.p_offset + s.p_filesz; at += sizeof(Elf64_Dyn)) {
                const auto entry = ReadAt<Elf64_Dyn>(Library, at, "dynamic section");
                if (entry.d_tag == DT_NULL)
                    break;
                if (entry.d_tag == DT_STRTAB)
                    strtab = entry.d_un.d_ptr;
                entries.push_back(entry);
            }
            uint64_t room = 0;
            const int64_t strings = FileOffsetOf(segments, strtab, &room);
            if (strings < 0)
                return needed;
            // A name must start within the bytes the segment holds from the string table on, and
            // CString stops at the end of that room if no zero byte comes first.
            for (const Elf64_Dyn& entry : entries)
                if (entry.d_tag == DT_NEEDED && entry.d_un.d_val < room)
                    needed.push_back(CString(Library, static_cast<uint64_t>(strings) + entry.d_un.d_val,
                                             static_cast<uint64_t>(strings) + room));
        }
    } catch (const EReportError&) {
        needed.clear(); // a damaged library: as if it needed nothing
    }
    return needed;
}

std::vector<std::string> InstalledLibraryNeeded(const std::string& Name)
{
    // Only plain names are looked up; a name with a slash is a path and gives an empty list.
    if (Name.empty() || Name.find('/') != std::string::npos)
        return {};
    // The first folder where the file opens decides, even if that file turns out to have no
    // readable list.
    for (const char* folder : {"/lib/x86_64-linux-gnu/", "/usr/lib/x86_64-linux-gnu/", "/lib64/", "/usr/lib64/", "/lib/", "/usr/lib/"}) {
        std::ifstream file(folder + Name, std::ios::binary);
        if (!file)
            continue;
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        return LibraryNeeded(bytes);
    }
    return {};
}

std::vector<std::string> LibrariesToName(const std::vector<std::string>& Needed,
                                         const std::function<std::vector<std::string>(const std::string&)>& NeededOf)
{
    // What each library loads, directly or further down.
    std::vector<std::set<std::string>> loads(Needed.size());
    // Follows the libraries with a work list. The insert fails for a name already met, so each
    // name is expanded once and libraries that need each other do not loop forever. A library is
    // kept out of its own set.
    for (size_t i = 0; i < Needed.size(); ++i) {
        std::vector<std::string> pending = NeededOf(Needed[i]);
        while (!pending.empty()) {
            const std::string name = pending.back();
            pending.pop_back();
            if (name == Needed[i] || !loads[i].insert(name).second)
                continue;
            for (std::string& more : NeededOf(name))
                pending.push_back(std::move(more));
        }
    }
    std::vector<std::string> named;
    for (size_t i = 0; i < Needed.size(); ++i) {
        bool loadedAnyway = false;
        // Drops library i when another one, j, loads it. If the two load each other, only the
        // later one is dropped, so that one of them stays. With A and B listed and A loading B,
        // only A is named; if B also loads A, the earlier of the two is. Equal names do not drop
        // each other here; the search in named below removes the repeats.
        for (size_t j = 0; j < Needed.size() && !loadedAnyway; ++j)
            loadedAnyway = j != i && Needed[j] != Needed[i] && loads[j].count(Needed[i]) &&
                           (!loads[i].count(Needed[j]) || j < i);
        if (!loadedAnyway && std::find(named.begin(), named.end(), Needed[i]) == named.end())
            named.push_back(Needed[i]);
    }
    return named;
}

// The order matters: all checks and the reading of names come before the clearing, because the
// names and tables are read from the same image that is then zeroed.
TElfProgram ReadElfProgram(std::span<const uint8_t> Elf)
{
    const Elf64_Ehdr header = ElfHeader(Elf);
    if (header.e_machine != EM_X86_64)
        throw EPackFormatError("not an x86-64 program");
    if (header.e_type != ET_EXEC)
        throw EPackFormatError("not a program at a fixed address (ET_EXEC); link the release with -no-pie");
    const std::vector<Elf64_Phdr> segments = ProgramHeaders(Elf);
    TElfProgram program;
    program.Entry = header.e_entry;
    uint64_t low = UINT64_MAX, fileEnd = 0, memoryEnd = 0;
    const Elf64_Phdr* dynamic = nullptr;
    for (const Elf64_Phdr& s : segments) {
        if (s.p_type == PT_DYNAMIC)
            dynamic = &s;
        if (s.p_type != PT_LOAD || s.p_memsz == 0)
            continue;
        // Compares by subtraction, so that p_offset + p_filesz cannot wrap around. File bytes
        // beyond p_memsz are refused too, which keeps fileEnd from passing memoryEnd.
        if (s.p_offset > Elf.size() || Elf.size() - s.p_offset < s.p_filesz || s.p_filesz > s.p_memsz)
            throw EPackFormatError("a loaded segment lies past the end of the file");
        // With these limits the sums below stay under 2^32 and cannot overflow.
        if (s.p_vaddr > (uint64_t{1} << 31) || s.p_memsz > (uint64_t{1} << 30))
            throw EPackFormatError("a loaded segment lies above 2 GiB");
        low = std::min(low, s.p_vaddr);
        fileEnd = std::max(fileEnd, s.p_vaddr + s.p_filesz);
        memoryEnd = std::max(memoryEnd, s.p_vaddr + s.p_memsz);
    }
    if (low == UINT64_MAX)
        throw EPackFormatError("the program has no loaded segment");
    if (fileEnd - low > (uint64_t{1} << 26))
        throw EPackFormatError("the program's image is larger than 64 MiB");
    program.ImageAddress = low;
    program.MemoryEnd = memoryEnd;
    // The image runs from the lowest segment to the end of the last file bytes, with gaps left
    // zero; memory beyond that is recorded only in MemoryEnd. Segments at 0x400000 with 0x500 file
    // bytes and at 0x402000 with 0x100 file bytes and 0x3000 in memory give 0x2100 image bytes and
    // a MemoryEnd of 0x405000.
    program.Image.assign(fileEnd - low, 0);
    for (const Elf64_Phdr& s : segments) {
        if (s.p_type != PT_LOAD || s.p_memsz == 0 || s.p_filesz == 0)
            continue;
        std::copy_n(Elf.begin() + static_cast<ptrdiff_t>(s.p_offset), s.p_filesz,
                    program.Image.begin() + static_cast<ptrdiff_t>(s.p_vaddr - low));
        // Records file offset, image offset and length, so that a place in the image can be traced
        // back to the file.
        program.Pieces.push_back({s.p_offset, s.p_vaddr - low, s.p_filesz});
    }
    if (program.Entry < low || program.Entry >= fileEnd)
        throw EPackFormatError("the entry point lies outside the program's loaded bytes");

    // The dynamic section: the libraries, and what only the loader reads.
    if (dynamic) {
        const uint8_t* entries = ImageAt(program, dynamic->p_vaddr, dynamic->p_filesz);
        if (!entries)
            throw EPackFormatError("the dynamic section lies outside the loaded bytes");
        const size_t count = dynamic->p_filesz / sizeof(Elf64_Dyn);
        // A copy, because the last step below zeroes the entries in the image while still going by
        // their tags. It also spares any assumption about the alignment of the image bytes.
        std::vector<Elf64_Dyn> tags(count);
        std::memcpy(tags.data(), entries, count * sizeof(Elf64_Dyn));
        uint64_t strtab = 0, strsz = 0, symtab = 0, syment = sizeof(Elf64_Sym), hash = 0;
        for (const Elf64_Dyn& d : tags) {
            if (d.d_tag == DT_NULL)
                break;
            switch (d.d_tag) {
            case DT_STRTAB: strtab = d.d_un.d_ptr; break;
            case DT_STRSZ: strsz = d.d_un.d_val; break;
            case DT_SYMTAB: symtab = d.d_un.d_ptr; break;
            case DT_SYMENT: syment = d.d_un.d_val; break;
            case DT_HASH: hash = d.d_un.d_ptr; break;
            // The tag alone is enough to refuse the program, even if its table is empty.
            case DT_RELA:
            case DT_REL:
            case DT_JMPREL:
            case DT_INIT:
            case DT_INIT_ARRAY:
            case DT_PREINIT_ARRAY:
                throw EPackFormatError("the program needs the loader's relocations or initialisers, which an "
                                       "unpacked program does not get; it must find its functions itself");
            default: break;
            }
        }
        // Without DT_STRSZ (the loader does not need it) the names may reach to the image's
        // end, and the table is what they take up.
        const bool sized = strsz != 0;
        // Gives the lookups below a bound when the table has no stated size: everything from its
        // start to the end of the image.
        if (!sized && strtab >= program.ImageAddress && strtab - program.ImageAddress < program.Image.size())
            strsz = program.Image.size() - (strtab - program.ImageAddress);
        const uint8_t* strings = ImageAt(program, strtab, strsz);
        uint64_t namesEnd = 0;
        for (size_t i = 0; i < count; ++i) {
            const Elf64_Dyn& d = tags[i];
            if (d.d_tag == DT_NULL)
                break;
            if (d.d_tag == DT_NEEDED) {
                if (!strings || d.d_un.d_val >= strsz)
                    throw EPackFormatError("a library name lies outside the string table");
                const char* name = reinterpret_cast<const char*>(strings + d.d_un.d_val);
                const size_t length = strnlen(name, strsz - d.d_un.d_val);
                // Without a stated size, a name with no zero byte before the image's end has no
                // known length, so it is refused.
                if (!sized && length == strsz - d.d_un.d_val)
                    throw EPackFormatError("a library name runs to the end of the program");
                program.Needed.emplace_back(name, length);
                // The end of the furthest name with its zero byte: a 9-character name at offset 1
                // gives 11. An unsized table is cleared only up to here, since other data may
                // follow it.
                namesEnd = std::max<uint64_t>(namesEnd, d.d_un.d_val + length + 1);
            }
            // The address of the entry's value field, 8 bytes into a 16-byte entry, so p_vaddr +
            // 56 for entry 3. On a normal start the dynamic loader stores the address of its
            // r_debug structure there, from which a program can find its loaded libraries.
            if (d.d_tag == DT_DEBUG)
                program.DebugSlot = dynamic->p_vaddr + i * sizeof(Elf64_Dyn) + offsetof(Elf64_Dyn, d_un);
        }
        // Cleared only now: the names above are read from the image.
        if (hash) {
            // The dynamic section does not state the number of symbols, but the chain count in the
            // hash table equals it. With 1 bucket, 3 chains and 24-byte symbols, 72 bytes of
            // symbols and 8 + 4 * 4 = 24 bytes of hash table are cleared.
            if (const uint8_t* table = ImageAt(program, hash, 8)) {
                uint32_t buckets = 0, chains = 0;
                std::memcpy(&buckets, table, 4);
                std::memcpy(&chains, table + 4, 4);
                if (symtab)
                    Clear(program, symtab, uint64_t{chains} * syment);
                Clear(program, hash, 8 + 4 * (uint64_t{buckets} + chains));
            }
        }
        if (strings)
            Clear(program, strtab, sized ? strsz : namesEnd);
        // Goes through all entries, also those after DT_NULL, and leaves only DT_DEBUG, whose
        // value field DebugSlot refers to.
        for (size_t i = 0; i < count; ++i)
            if (tags[i].d_tag != DT_DEBUG)
                Clear(program, dynamic->p_vaddr + i * sizeof(Elf64_Dyn), sizeof(Elf64_Dyn));
    }
    for (const Elf64_Phdr& s : segments)
        if (s.p_type == PT_INTERP)
            Clear(program, s.p_vaddr, s.p_filesz);
    // The headers, when a segment loads them.
    for (const Elf64_Phdr& s : segments)
        if (s.p_type == PT_LOAD && s.p_offset == 0 && s.p_filesz >= header.e_phoff + header.e_phnum * sizeof(Elf64_Phdr)) {
            Clear(program, s.p_vaddr, header.e_phoff + header.e_phnum * sizeof(Elf64_Phdr));
            break;
        }
    return program;
}

std::string UnpackerSource(const TElfProgram& Program, const TModelSet& Set, size_t StreamSize,
                           const std::string& StreamFile, uint32_t EndLow)
{
    // The decoder reads at most 4 bytes per coded bit (past the stream's end: the zeros
    // of the segment's rest); all of it must stay below the program's image, so that the
    // 8 bytes below the image, which the models read as the bytes before the first, are
    // zeros.
    const uint64_t readEnd = PackedFileAddress + 0x2000 + StreamSize + 4 + 32 * uint64_t{Program.Image.size()};
    if (readEnd > Program.ImageAddress)
        throw EPackFormatError("the program lies at " + Hex(Program.ImageAddress) +
                               ", too low for the packed file and the decoder below it (it needs " + Hex(readEnd) + ")");
    if (Program.Image.empty())
        throw EPackFormatError("the program's image is empty");
    const uint64_t work = PageUp(Program.MemoryEnd);
    // Room for 256 weight sets of 32-bit weights, two per model, and 4 bytes for each slot, as in
    // TPredictor. With 13 models and 22 table bits this is 512 + 26624 + 16777216 bytes. It starts
    // on the page after the program's own memory, so unpacking does not touch the tables.
    const uint64_t tablesSize = 0x200 + 256 * 2 * Set.Models.size() * 4 + (uint64_t{4} << Set.TableBits);
    const uint64_t memEnd = PageUp(work + tablesSize);
    if (memEnd > (uint64_t{1} << 31))
        throw EPackFormatError("the program and the coder's tables reach above 2 GiB");

    std::string models;
    for (TModel m : Set.Models)
        models += (models.empty() ? "" : ", ") + Hex(m);
    std::string text;
    // Appends one define line to text. The defines have to stand before UnpackerAsm, as the
    // preprocessor reads from top to bottom.
    auto define = [&](const char* Name, const std::string& Value) {
        text += std::string("%define ") + Name + " " + Value + "\n";
    };
    define("BASE", Hex(PackedFileAddress));
    define("IMAGE", Hex(Program.ImageAddress));
    define("IMAGE_SIZE", std::to_string(Program.Image.size()));
    define("ENTRY", Hex(Program.Entry));
    define("END_LOW", Hex(EndLow));
    define("DEBUG_SLOT", Hex(Program.DebugSlot));
    define("WORK", Hex(work));
    define("MEM_END", Hex(memEnd));
    define("MODEL_COUNT", std::to_string(Set.Models.size()));
    define("MODEL_LIST", models);
    define("WORD_MODEL", HasWordModel(Set) ? "1" : "0");
    define("COUNT_LIMIT", std::to_string(Set.CountLimit));
    define("MIXER_RATE", std::to_string(Set.MixerRate));
    define("MIXER_CONTEXT", std::to_string(Set.MixerContext));
    define("TABLE_BITS", std::to_string(Set.TableBits));
    define("STREAM_FILE", AsmString(StreamFile));
    // Each library name goes into the longest header hole it fits (with its zero), the
    // longest names first; the rest follow the headers.
    struct THole {
        const char* Macro;
        size_t Size;
        std::string Text;
        bool Used = false;
    };
    THole holes[] = {{"INTERP_HOLE", 16, {}}, {"HEADER_HOLE", 14, {}}};
    std::vector<size_t> order(Program.Needed.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts indices, not names, so that each label keeps its number from Needed wherever its
    // string ends up. The stable sort keeps names of equal length in order, which makes the output
    // repeatable.
    std::stable_sort(order.begin(), order.end(), [&](size_t A, size_t B) {
        return Program.Needed[A].size() > Program.Needed[B].size();
    });
    std::string strings;
    for (size_t i : order) {
        const std::string line = "needed_" + std::to_string(i) + ": db " + AsmString(Program.Needed[i]) + ", 0\n";
        THole* hole = nullptr;
        // Takes the smallest free hole with room for the name and its zero byte. A 9-character
        // name needs 10 bytes and goes into HEADER_HOLE while that is free, leaving the 16-byte
        // one for a name of up to 15 characters.
        for (THole& h : holes)
            if (!h.Used && Program.Needed[i].size() + 1 <= h.Size && (!hole || h.Size < hole->Size))
                hole = &h;
        if (hole) {
            hole->Used = true;
            // The padding makes up the hole's exact size: 10 bytes in the 14-byte hole are
            // followed by 4 zeros.
            hole->Text = "    " + line + "    times " + std::to_string(hole->Size - Program.Needed[i].size() - 1) + " db 0\n";
        } else {
            strings += "    " + line;
        }
    }
    text += "%macro NEEDED_ENTRIES 0\n";
    // Written in the order of Needed, whatever the order of the strings. The 1 is DT_NEEDED, and
    // the offsets count from file_start, so a name can sit in a header hole or behind the headers.
    for (size_t i = 0; i < Program.Needed.size(); ++i)
        text += "    dq 1, needed_" + std::to_string(i) + " - file_start\n";
    text += "%endmacro\n%macro NEEDED_STRINGS 0\n" + strings + "%endmacro\n";
    // An unused hole is filled with zeros, so each macro expands to the same number of bytes with
    // or without a name and nothing behind it moves.
    for (const THole& h : holes)
        text += std::string("%macro ") + h.Macro + " 0\n" + (h.Used ? h.Text : "    times " + std::to_string(h.Size) + " db 0\n") +
                "%endmacro\n";
    return text + UnpackerAsm;
}

} // namespace IntroPack
