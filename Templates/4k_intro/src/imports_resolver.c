/* imports_resolver.c - the end of the source that src/imports.sh makes, after the table
   ReleaseImports and the hashes of the names (not compiled on its own).

   Fills the table. The dynamic loader puts its list of loaded objects where the program's
   DT_DEBUG entry points (src/elf_trim.c has made it the dynamic section's first entry).
   Every defined symbol of every object is hashed as its name's GNU hash; the first object
   that defines a symbol with a table entry's hash gives that entry's function, and an
   indirect function (IFUNC) is asked for its implementation. A plain walk over the symbols
   is shorter code than a lookup in the objects' hash tables, and quick enough (some 20,000
   symbols in the libraries SDL2 loads). Its end is the string table's start: the GNU
   linker, which builds the system's libraries (and the kernel's vDSO), puts the string
   table right after the symbol table. The loader has usually made the dynamic entries'
   addresses absolute; an address below the object's base is still relative to it. */
extern ElfW(Dyn) _DYNAMIC[];

void ReleaseResolveImports(void)
{
    const struct r_debug *debug = (const struct r_debug *)_DYNAMIC[0].d_un.d_ptr;
    void **const slots = (void **)&ReleaseImports;
    /* The program itself comes first in the list and defines nothing. */
    for (const struct link_map *map = debug->r_map->l_next; map; map = map->l_next) {
        /* The entries up to DT_SYMTAB by their tags. */
        ElfW(Addr) entries[DT_SYMTAB + 1];
        for (const ElfW(Dyn) *entry = map->l_ld; entry->d_tag; ++entry) {
            ElfW(Addr) address = entry->d_un.d_ptr;
            if (address < map->l_addr)
                address += map->l_addr;
            if ((ElfW(Xword))entry->d_tag <= DT_SYMTAB)
                entries[entry->d_tag] = address;
        }
        const ElfW(Sym) *symbols = (const ElfW(Sym) *)entries[DT_SYMTAB];
        const char *names = (const char *)entries[DT_STRTAB];
        /* The symbol table ends where the string table begins. */
        for (const ElfW(Sym) *symbol = symbols; (const char *)symbol < names; ++symbol) {
            if (symbol->st_shndx == SHN_UNDEF)
                continue;
            uint32_t hash = 5381;
            for (const unsigned char *c = (const unsigned char *)names + symbol->st_name; *c; ++c)
                hash = hash * 33 + *c;
            for (unsigned i = 0; i < sizeof Hashes / sizeof *Hashes; ++i)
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
