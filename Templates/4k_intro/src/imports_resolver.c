/* imports_resolver.c - the end of the source that src/imports.sh makes, after the table
   ReleaseImports and the hashes of the names (not compiled on its own).

   Fills the table. The dynamic loader puts its list of loaded objects where the program's
   DT_DEBUG entry points (src/elf_trim.c has made it the dynamic section's first entry);
   each object's GNU hash table leads from a name's hash to the symbols with that hash. The first object that defines a symbol with
   the hash gives the function; an indirect function (IFUNC) is asked for its
   implementation. The loader has usually made the dynamic entries' addresses absolute; an
   address below the object's base is still relative to it. */
extern ElfW(Dyn) _DYNAMIC[];

void ReleaseResolveImports(void)
{
    const struct r_debug *debug = (const struct r_debug *)_DYNAMIC[0].d_un.d_ptr;
    void **slot = (void **)&ReleaseImports;
    for (const uint32_t *hash = Hashes; hash < Hashes + sizeof Hashes / sizeof *Hashes; ++hash, ++slot)
        /* The program itself comes first in the list and has no GNU hash table; the others
           all have one. A name that no object defines runs the walk off the end of the list:
           the program crashes at start-up, where ordinary linking would not load it. */
        for (const struct link_map *map = debug->r_map->l_next; !*slot;
             map = map->l_next) {
            const uint32_t *table = 0;
            const ElfW(Sym) *symbols = 0;
            for (const ElfW(Dyn) *entry = map->l_ld; entry->d_tag; ++entry) {
                ElfW(Addr) address = entry->d_un.d_ptr;
                if (address < map->l_addr)
                    address += map->l_addr;
                if (entry->d_tag == DT_GNU_HASH)
                    table = (const uint32_t *)address;
                if (entry->d_tag == DT_SYMTAB)
                    symbols = (const ElfW(Sym) *)address;
            }
            /* nbuckets, symoffset, bloom words (64-bit), shift; then buckets and chains. */
            const uint32_t *buckets = table + 4 + table[2] * 2;
            const uint32_t *chains = buckets + table[0] - table[1];
            for (uint32_t index = buckets[*hash % table[0]]; index; ++index) {
                const ElfW(Sym) *symbol = &symbols[index];
                /* A chain entry is the hash with its low bit marking the chain's end. */
                if (!((chains[index] ^ *hash) >> 1) && symbol->st_shndx != SHN_UNDEF) {
                    void *function = (void *)(map->l_addr + symbol->st_value);
                    /* Bit 3 of the type: of the types a function symbol has (no type,
                       STT_FUNC, STT_GNU_IFUNC), only STT_GNU_IFUNC sets it. */
                    if (symbol->st_info & 8)
                        function = ((void *(*)(void))function)();
                    *slot = function;
                    break;
                }
                if (chains[index] & 1)
                    break;
            }
        }
}
