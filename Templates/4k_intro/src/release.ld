/* release.ld - the layout of the compressed release: one loaded segment (readable, writable
   and executable) that begins with the ELF header and the program headers, then what the
   dynamic loader reads, the constants and the data (lzma packs the code better after them
   than before them), the code and the zeroed data. Three program headers in all (the
   segment, the loader's name, the dynamic section): the fewest bytes around the program.
   Without a PT_GNU_STACK header the stack is executable, as for any program that does not
   say otherwise. */
ENTRY(_start)
PHDRS
{
    headers PT_LOAD FILEHDR PHDRS FLAGS(7);
    interp PT_INTERP;
    dynamic PT_DYNAMIC;
}
SECTIONS
{
    . = 0x400000 + SIZEOF_HEADERS;
    .interp : { *(.interp) } :headers :interp
    .dynamic : { *(.dynamic) } :headers :dynamic
    .hash : { *(.hash) } :headers
    .dynsym : { *(.dynsym) }
    .dynstr : { *(.dynstr) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .text : { *(.text .text.*) }
    .bss : { *(.bss .bss.*) *(COMMON) }
    /DISCARD/ : { *(.eh_frame*) *(.note*) *(.comment) *(.gnu.version*) }
}
