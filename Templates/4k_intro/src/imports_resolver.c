/* imports_resolver.c - the end of the source that src/imports.sh makes, after the table
   ReleaseImports and the hashes of the names (not compiled on its own).

   Fills the table. The dynamic loader puts its list of loaded objects where the program's
   DT_DEBUG entry points (src/elf_trim.c has made it the dynamic section's first entry).
   Every defined symbol of every object is hashed (the GNU hash's way, from
   RELEASE_HASH_START); the first object that defines a
   symbol with a table entry's hash gives that entry's function (src/imports.sh has made
   sure that no other name in the libraries has the hash of a name in the table), and an
   indirect function (IFUNC) is asked for its implementation. A plain walk over the symbols
   is shorter code than a lookup in the objects' hash tables, and quick enough (some 20,000
   symbols in the libraries SDL2 loads). Its end is the string table's start: the GNU
   linker, which builds the system's libraries (and the kernel's vDSO), puts the string
   table right after the symbol table. The object's symbol and string tables come from
   glibc's part of its list entry, which follows the public fields: l_real, l_ns,
   l_libname, then l_info, the object's dynamic entries by tag (a layout glibc has kept
   for many years; Debian 12 has glibc 2.36). The loader has made their addresses
   absolute, except in the kernel's vDSO, whose tables it cannot write: an address below
   the object's base is such a relative one, and that object (which has none of the
   functions) is passed over. */
extern ElfW(Dyn) _DYNAMIC[];

void ReleaseResolveImports(void)
{
    const struct r_debug *debug = (const struct r_debug *)_DYNAMIC[0].d_un.d_ptr;
    void **const slots = (void **)&ReleaseImports;
    /* The program itself comes first in the list and defines nothing. */
    for (const struct link_map *map = debug->r_map->l_next; map; map = map->l_next) {
        const ElfW(Dyn) *const *info = (const ElfW(Dyn) *const *)((const char *)map + 0x40);
        ElfW(Addr) symbolsAddress = info[DT_SYMTAB]->d_un.d_ptr;
        ElfW(Addr) namesAddress = info[DT_STRTAB]->d_un.d_ptr;
        if (symbolsAddress < map->l_addr)
            continue;
        const ElfW(Sym) *symbols = (const ElfW(Sym) *)symbolsAddress;
        const char *names = (const char *)namesAddress;
        /* The symbol table ends where the string table begins. */
        for (const ElfW(Sym) *symbol = symbols; (const char *)symbol < names; ++symbol) {
            if (symbol->st_shndx == SHN_UNDEF)
                continue;
            uint32_t hash = RELEASE_HASH_START;
            for (const unsigned char *c = (const unsigned char *)names + symbol->st_name; *c; ++c)
                hash = hash * 33 + *c;
            for (unsigned i = 0; i < sizeof Hashes / sizeof *Hashes; ++i) {
                if (Hashes[i] == hash && !slots[i]) {
                    void *function = (void *)(map->l_addr + symbol->st_value);
                    /* Bit 3 of the type: of the types a function symbol has (no type,
                       STT_FUNC, STT_GNU_IFUNC), only STT_GNU_IFUNC sets it. */
                    if (symbol->st_info & 8)
                        function = ((void *(*)(void))function)();
                    slots[i] = function;
                }
            }
        }
    }
}
