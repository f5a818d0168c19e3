; timings_and_texts.asm - the project's timings_and_texts.inc as the table of timed texts
; that debug_visuals.so reads (visuals_texts.h): visuals_timed_texts and
; visuals_timed_texts_count, and visuals_timed_texts_end just after the last row (the
; release's end of the table). It takes the place of the library's built-in table.
;
; Build: nasm -f elf64 -I./ src/timings_and_texts.asm -o timings_and_texts.o
;        (run in the project folder, which holds timings_and_texts.inc)
;
; The include file's lines, and what they become here:
;   _string0: DEFINE_STRING 'Hello' END_STRING          a NUL-terminated UTF-8 text;
;   _string1: DEFINE_STRING 72, 105, 13, 10 END_STRING  numbers are UTF-16 code units
;                                                       (surrogate pairs allowed) with
;                                                       USE_WIDECHAR_TEXTS 1 (the default),
;                                                       single bytes of Latin-1 with 0:
;                                                       a code above 255 keeps its low byte,
;                                                       as in a narrow string
;   DEFINE_TIMING TIMING_TIME(whole,fraction,frames) TIMING_ALIAS('name') TIMING_CUSTOM(value)
;                 TIMING_STRING(keep,_string0)          one row of 16 bytes:
;       name:               a global label at the row, when the alias is not empty
;       dd frames, value    the row's start in audio frames and its custom value
;       dq _string0         its text (0 when it names none: an empty text)
; Rows commented out with ";" are comments to the assembler too. In quoted texts the two
; characters \n stand for a line break (CR LF), as the studio reads them.

bits 64
[warning -pp-macro-params-legacy] ; a row may name no text: TIMING_STRING(1,)

%ifndef USE_WIDECHAR_TEXTS
  %define USE_WIDECHAR_TEXTS 1
%endif

%define END_STRING
%define TIMING_TIME(AWhole, AFraction, AFrames) AFrames,
%define TIMING_ALIAS(AName) AName,
%define TIMING_CUSTOM(AValue) AValue,
%define TIMING_STRING(AKeepPrevious, AName) AKeepPrevious, AName

; One code point as UTF-8.
%macro UTF8_CODE_POINT 1
  %if %1 < 0x80
    db %1
  %elif %1 < 0x800
    db 0xC0 | (%1 >> 6), 0x80 | (%1 & 0x3F)
  %elif %1 < 0x10000
    db 0xE0 | (%1 >> 12), 0x80 | ((%1 >> 6) & 0x3F), 0x80 | (%1 & 0x3F)
  %else
    db 0xF0 | (%1 >> 18), 0x80 | ((%1 >> 12) & 0x3F), 0x80 | ((%1 >> 6) & 0x3F), 0x80 | (%1 & 0x3F)
  %endif
%endmacro

%macro DEFINE_STRING 0-*
  %if %0 = 1
    %ifstr %1
      %define %%quoted 1
    %endif
  %endif
  %ifdef %%quoted
    ; A quoted text: its bytes, with \n turned into CR LF.
    %strlen %%length %1
    %assign %%i 1
    %rep %%length
      %substr %%char %1 %%i
      %if %%i < %%length
        %substr %%next %1 %%i + 1
      %else
        %define %%next ''
      %endif
      %ifidn %%char, '\'
        %ifidn %%next, 'n'
          db 13, 10
          %assign %%i %%i + 1
        %else
          db %%char
        %endif
      %else
        db %%char
      %endif
      %assign %%i %%i + 1
      %if %%i > %%length
        %exitrep
      %endif
    %endrep
  %elif USE_WIDECHAR_TEXTS = 0
    ; Bytes: what a narrow string can hold of each number.
    %rep %0
      %assign %%byte (%1) & 0xFF
      UTF8_CODE_POINT %%byte
      %rotate 1
    %endrep
  %else
    ; UTF-16 code units.
    %assign %%high 0
    %rep %0
      %assign %%unit %1
      %if %%unit >= 0xD800 && %%unit < 0xDC00
        %assign %%high %%unit
      %elif %%unit >= 0xDC00 && %%unit < 0xE000 && %%high != 0
        UTF8_CODE_POINT 0x10000 + ((%%high - 0xD800) << 10) + (%%unit - 0xDC00)
        %assign %%high 0
      %else
        UTF8_CODE_POINT %%unit
        %assign %%high 0
      %endif
      %rotate 1
    %endrep
  %endif
  db 0
%endmacro

; A row; the text name may be missing (no string holds the row's text). A row with an
; alias gets a label of that name at its start, global (hidden) for the program's code:
;   extern const TVisualsTimedText drop;  ...  drop.time_frames
; The alias must be a valid symbol name (letters, digits, _, $, #, @, ~, . and ?).
%macro DEFINE_TIMING 4-5
  section .data.rel.ro
  %strlen %%aliasLength %2
  %if %%aliasLength > 0
    %deftok %%alias %2
    global %%alias:data hidden
    %%alias:
  %endif
  dd %1, %3
  %if %0 < 5
    dq 0
  %else
    %ifempty %5
      dq 0
    %else
      dq %5
    %endif
  %endif
  section .rodata
%endmacro

global visuals_timed_texts:data hidden
global visuals_timed_texts_count:data hidden
global visuals_timed_texts_end:data hidden

section .data.rel.ro align=8
visuals_timed_texts:

section .rodata
%include "timings_and_texts.inc"

section .data.rel.ro
visuals_timed_texts_end:

; In a section of its own: a program that never reads the count links without it.
section .rodata.visuals_timed_texts_count progbits alloc noexec nowrite align=4
visuals_timed_texts_count:
    dd (visuals_timed_texts_end - visuals_timed_texts) / 16

section .note.GNU-stack noalloc noexec nowrite progbits
