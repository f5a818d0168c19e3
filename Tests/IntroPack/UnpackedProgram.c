/* A program for the unpacker's round trip: it calls no library function through the
   loader (like a release), writes the bytes between UnpackedFirst and UnpackedLast (the
   template's shader text, a run of zeros and a pseudo-random table), then the names of
   the loaded objects it finds through its DT_DEBUG entry, and ends with status 42. */
#include <elf.h>
#include <link.h>
#include <stddef.h>

extern ElfW(Dyn) _DYNAMIC[];

extern const char UnpackedFirst[], UnpackedLast[];
__asm__(".section .rodata\nUnpackedFirst:\n.ascii \"first\"\n.incbin \"" UNPACKED_SHADER "\"\n.zero 3000\n"
        "x = 12345\n.rept 512\nx = (x * 1103515245 + 12345) & 0x7fffffff\n.long x\n.endr\n"
        ".ascii \"last\"\nUnpackedLast:\n.previous");

static long Write(const void *Data, size_t Size)
{
    long result;
    __asm__ volatile("syscall" : "=a"(result) : "0"(1L), "D"(1L), "S"(Data), "d"(Size) : "rcx", "r11", "memory");
    return result;
}

static size_t Length(const char *Text)
{
    size_t n = 0;
    while (Text[n])
        ++n;
    return n;
}

__attribute__((noreturn)) void UnpackedMain(void)
{
    Write(UnpackedFirst, (size_t)(UnpackedLast - UnpackedFirst));
    const ElfW(Dyn) *debug = _DYNAMIC;
    while (debug->d_tag != DT_DEBUG)
        ++debug;
    const struct r_debug *loader = (const struct r_debug *)debug->d_un.d_ptr;
    for (const struct link_map *map = loader ? loader->r_map : 0; map; map = map->l_next) {
        Write("\n", 1);
        Write(map->l_name, Length(map->l_name));
    }
    __asm__ volatile("syscall" : : "a"(231L), "D"(42L));
    __builtin_unreachable();
}

__asm__(".text\n.global _start\n_start:\n  and $-16, %rsp\n  call UnpackedMain\n");
