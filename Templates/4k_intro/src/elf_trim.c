/*
 * elf_trim.c - cuts a linked 64-bit ELF program down to what the loader reads: the ELF
 * header, the program headers and the loaded segments. Section headers, the section name
 * table and whatever else lies after the last loaded byte are dropped, and the now
 * meaningless section fields of the header are zeroed; so is the PT_PHDR entry of a
 * program that is not position-independent.
 *
 *   elf_trim INPUT OUTPUT
 *
 * A program whose dynamic symbol table holds no symbol (it imports and exports nothing)
 * also loses its symbol hash table: nobody looks a name up in it. The table's bytes are
 * zeroed, its DT_HASH, DT_SYMENT and DT_STRSZ entries leave the dynamic section (the
 * loader reads the library names up to their terminating zeros) and DT_SYMTAB points
 * nowhere: without a hash table or relocations the loader never reads the symbol table,
 * though it wants the entry.
 *
 * Fields that neither the kernel nor the dynamic loader reads are zeroed, so that the
 * packer has fewer different bytes to carry: the header's two versions (e_ident[EI_VERSION]
 * and e_version) and e_ehsize, every program header's physical address and alignment, and
 * the flags and memory size of the headers that load nothing (PT_INTERP, PT_DYNAMIC; their
 * file size stays, which tools read).
 *
 * The DT_DEBUG entry becomes the dynamic section's first (the loader reads the entries in
 * any order): the release's import resolver finds the loader's list of objects there.
 *
 * Built and run by BuildEXE.script for the compressed release only.
 */
#include <elf.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

/* The file offset of the loaded address AAddress, 0 when no segment of the file holds ASize
   bytes from there. */
static size_t FileOffset(const unsigned char *AImage, uint64_t AAddress, uint64_t ASize)
{
    const Elf64_Ehdr *header = (const Elf64_Ehdr *)AImage;
    const Elf64_Phdr *segments = (const Elf64_Phdr *)(AImage + header->e_phoff);
    for (int i = 0; i < header->e_phnum; ++i)
        if (segments[i].p_type == PT_LOAD && AAddress >= segments[i].p_vaddr &&
            AAddress - segments[i].p_vaddr + ASize <= segments[i].p_filesz)
            return (size_t)(segments[i].p_offset + AAddress - segments[i].p_vaddr);
    return 0;
}

/* Moves the DT_DEBUG entry of the dynamic section AEntries (ACount entries) to the front. */
static void PutDebugEntryFirst(Elf64_Dyn *AEntries, size_t ACount)
{
    for (size_t j = 0; j < ACount && AEntries[j].d_tag != DT_NULL; ++j)
        if (AEntries[j].d_tag == DT_DEBUG) {
            const Elf64_Dyn debug = AEntries[j];
            memmove(&AEntries[1], &AEntries[0], j * sizeof *AEntries);
            AEntries[0] = debug;
            return;
        }
}

/* Zeroes the symbol hash table of a program whose dynamic symbol table is empty and drops
   the entries about symbols (DT_HASH, DT_SYMENT, DT_STRSZ) from the dynamic section
   AEntries (ACount entries); DT_SYMTAB stays, with the address 0, as the first entry. */
static void DropEmptyHashTable(unsigned char *AImage, size_t ASize, Elf64_Dyn *AEntries, size_t ACount)
{
    size_t table = 0;
    for (size_t j = 0; j < ACount && AEntries[j].d_tag != DT_NULL; ++j)
        if (AEntries[j].d_tag == DT_HASH)
            table = FileOffset(AImage, AEntries[j].d_un.d_ptr, 8);
    if (!table)
        return;
    uint32_t counts[2]; /* buckets, chains (= symbols) */
    memcpy(counts, AImage + table, sizeof counts);
    if (counts[1] > 1 || table + 8 + 4 * ((size_t)counts[0] + counts[1]) > ASize)
        return;
    memset(AImage + table, 0, 8 + 4 * ((size_t)counts[0] + counts[1]));
    size_t kept = 0;
    for (size_t j = 0; j < ACount; ++j)
        if (AEntries[j].d_tag != DT_HASH && AEntries[j].d_tag != DT_SYMENT && AEntries[j].d_tag != DT_STRSZ) {
            Elf64_Dyn entry = AEntries[j];
            if (entry.d_tag == DT_SYMTAB) {
                /* First, so that its zeros lie beside the DT_DEBUG entry's (which goes
                   before it): fewer bytes after packing. */
                entry.d_un.d_ptr = 0;
                memmove(&AEntries[1], &AEntries[0], kept * sizeof *AEntries);
                AEntries[0] = entry;
                ++kept;
            } else {
                AEntries[kept++] = entry;
            }
        }
    memset(&AEntries[kept], 0, (ACount - kept) * sizeof *AEntries);
}

/* The dynamic section's rewrites, on the program's PT_DYNAMIC segment. */
static void RewriteDynamicSection(unsigned char *AImage, size_t ASize)
{
    const Elf64_Ehdr *header = (const Elf64_Ehdr *)AImage;
    const Elf64_Phdr *segments = (const Elf64_Phdr *)(AImage + header->e_phoff);
    for (int i = 0; i < header->e_phnum; ++i)
        if (segments[i].p_type == PT_DYNAMIC && segments[i].p_offset + segments[i].p_filesz <= ASize) {
            Elf64_Dyn *entries = (Elf64_Dyn *)(AImage + segments[i].p_offset);
            const size_t count = segments[i].p_filesz / sizeof *entries;
            DropEmptyHashTable(AImage, ASize, entries, count);
            PutDebugEntryFirst(entries, count);
        }
}

/* Zeroes what the kernel and the dynamic loader never read in the headers. */
static void ClearUnreadFields(Elf64_Ehdr *AHeader, Elf64_Phdr *ASegments)
{
    AHeader->e_ident[EI_VERSION] = 0;
    AHeader->e_version = 0;
    AHeader->e_ehsize = 0;
    for (int i = 0; i < AHeader->e_phnum; ++i) {
        ASegments[i].p_paddr = 0;
        ASegments[i].p_align = 0;
        if (ASegments[i].p_type != PT_LOAD) {
            ASegments[i].p_flags = 0;
            ASegments[i].p_memsz = 0;
        }
    }
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: elf_trim INPUT OUTPUT\n");
        return 2;
    }
    FILE *in = fopen(argv[1], "rb");
    if (!in) {
        perror(argv[1]);
        return 1;
    }
    static unsigned char image[1 << 24];
    const size_t size = fread(image, 1, sizeof image, in);
    fclose(in);
    if (size == sizeof image) {
        fprintf(stderr, "%s: larger than %zu bytes, no intro\n", argv[1], sizeof image - 1);
        return 1;
    }
    Elf64_Ehdr *header = (Elf64_Ehdr *)image;
    if (size < sizeof *header || memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_phoff + (size_t)header->e_phnum * sizeof(Elf64_Phdr) > size) {
        fprintf(stderr, "%s: not a 64-bit ELF program\n", argv[1]);
        return 1;
    }
    size_t end = header->e_phoff + (size_t)header->e_phnum * sizeof(Elf64_Phdr);
    const Elf64_Phdr *segments = (const Elf64_Phdr *)(image + header->e_phoff);
    for (int i = 0; i < header->e_phnum; ++i)
        if (segments[i].p_offset + segments[i].p_filesz > end)
            end = segments[i].p_offset + segments[i].p_filesz;
    if (end > size) {
        fprintf(stderr, "%s: a segment lies past the end of the file\n", argv[1]);
        return 1;
    }
    /* A program that is not position-independent needs no header describing the program
       headers themselves: the loader learns where they are from the kernel. */
    if (header->e_type == ET_EXEC) {
        Elf64_Phdr *headers = (Elf64_Phdr *)(image + header->e_phoff);
        int kept = 0;
        for (int i = 0; i < header->e_phnum; ++i)
            if (headers[i].p_type != PT_PHDR)
                headers[kept++] = headers[i];
        memset(&headers[kept], 0, (size_t)(header->e_phnum - kept) * sizeof *headers);
        header->e_phnum = (Elf64_Half)kept;
    }
    RewriteDynamicSection(image, end);
    ClearUnreadFields(header, (Elf64_Phdr *)(image + header->e_phoff));
    header->e_shoff = 0;
    header->e_shnum = 0;
    header->e_shstrndx = SHN_UNDEF;
    header->e_shentsize = 0;
    FILE *out = fopen(argv[2], "wb");
    if (!out || fwrite(image, 1, end, out) != end || fclose(out) != 0) {
        perror(argv[2]);
        return 1;
    }
    chmod(argv[2], 0755);
    printf("elf_trim: %zu of %zu bytes kept\n", end, size);
    return 0;
}
