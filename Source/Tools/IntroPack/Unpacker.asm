; The unpacker of a packed release: a 64-bit ELF program (ET_EXEC) whose one writable and
; executable PT_LOAD holds the headers, a small dynamic section that makes the dynamic
; loader load the program's libraries, this code and the packed stream, and whose memory
; size covers the unpacked program, its bss and the coder's tables.
;
; At the entry the loader has loaded the libraries and filled DT_DEBUG. The code decodes
; the program's memory image with the same predictor as ContextMixing.cpp (every step is
; the integer arithmetic documented in ContextMixing.h), checks that the coder ends where the
; encoder ended (a damaged stream decodes other bits, and the low bound follows them), hands the loader's DT_DEBUG value to the program's own DT_DEBUG entry, and
; jumps to the program's entry with the stack and rdx as the loader left them. A damaged
; stream ends the program with SIGILL (ud2) instead of running what it decoded.
;
; IntroPack writes the parameters in front of this text (%define lines) and assembles it
; with nasm -f bin:
;   BASE           where the file is loaded (page aligned, at least 65536)
;   IMAGE, IMAGE_SIZE, ENTRY   the decoded image and its entry
;   END_LOW        the coder's low bound after the last bit (the check of the decoding)
;   DEBUG_SLOT     address of the program's DT_DEBUG value (0: the program has none)
;   WORK, MEM_END  the coder's tables from WORK (page aligned, above the program's bss)
;   MODEL_COUNT, MODEL_LIST, WORD_MODEL (1: a model uses the word), COUNT_LIMIT,
;   MIXER_RATE, MIXER_CONTEXT, TABLE_BITS   the model set
;   NEEDED_ENTRIES, NEEDED_STRINGS, HEADER_HOLE, INTERP_HOLE   macros: the DT_NEEDED
;                  entries and their names
;   STREAM_FILE    the packed stream

BITS 64
ORG BASE

; The coder's memory, from WORK (the kernel hands it over as zeros). The loops count rcx
; down from the model count (or twice it) to 1; model m = rcx is the set's model m - 1.
; rbp points to STATE:
;   [rbp - 128 + 8m]  model m's context hash     [rbp - 124 + 8m]  the address of its slot
;   [rbp + 4 + 4k]    mixer input k (1..2N)      [rbp + WORDHASH]  the current word's hash
; then the mixer's weight sets (starting at 0) and the slots. A slot is 4 bytes: the 16-bit probability
; with its top bit flipped (so that the zeros the kernel hands over are 32768), the count,
; the seen flags (1: a 0, 2: a 1).
%define STATE (WORK + 128)
%define WORDHASH -128
%define WEIGHTS (WORK + 0x200)
%define WEIGHT_SETS_SIZE (256 * 2 * MODEL_COUNT * 4)
%define SLOTTAB (WEIGHTS + WEIGHT_SETS_SIZE)

%macro imul32 3 ; imul with an unsigned 32-bit constant (the low 32 bits are the same)
    imul %1, %2, (%3) - ((%3) >> 31) * 0x100000000
%endmacro

; The ELF header's last 8 bytes (e_phnum 3, e_shentsize 0, e_shnum 4, e_shstrndx 0) are the
; first program header's type and flags: nothing reads the section fields of a program
; without sections. Of the header fields nothing reads, e_shoff, e_flags and e_ehsize (14
; bytes) and the interpreter header's memory size and alignment (16 bytes) hold library
; names (HEADER_HOLE, INTERP_HOLE); the string table starts at the file's start. The
; unpacker's first instructions run in the others (the identification's version, ABI and
; padding; the physical addresses of the interpreter's and the loaded segment's headers;
; the loaded segment's alignment, which the kernel uses only for position-independent
; programs; the dynamic section header's file offset), each part ending with a jump to
; the next.
%macro hole_code 2 ; the part's start, the size of the hole
    times (%2) - ($ - %1) db 0  ; (nasm refuses a part larger than its hole)
%endmacro

file_start:
    db 0x7F, "ELF", 2, 1        ; 64-bit, little endian: the kernel reads no more of it
unpack:
    mov ebp, STATE
    xor r12d, r12d              ; x1
    jmp short unpack_part2
    hole_code unpack, 10
    dw 2                        ; ET_EXEC
    dw 62                       ; x86-64
    dd 1
    dq unpack
    dq program_headers - file_start
    HEADER_HOLE
    dw 56

program_headers:
    dd 3, 4                     ; PT_INTERP (e_phnum, e_shentsize; e_shnum, e_shstrndx)
    dq interpreter - file_start, interpreter
unpack_part2:
    push rdx
    mov edi, IMAGE
    jmp short unpack_part3
    hole_code unpack_part2, 8
    dq interpreter_end - interpreter
    INTERP_HOLE
    dd 1, 7                     ; PT_LOAD, read, write and execute
    dq 0, BASE
unpack_part3:
    mov esi, stream
    lodsd
    jmp short unpack_part4
    hole_code unpack_part3, 8
    dq file_end - file_start, MEM_END - BASE
unpack_part4:
    bswap eax
    or r13d, -1                 ; x2
    jmp short unpack_part5
    hole_code unpack_part4, 8
    dd 2, 6                     ; PT_DYNAMIC
unpack_part5:
    mov r14d, eax               ; x
    jmp short next_byte
    hole_code unpack_part5, 8
    dq dynamic
; Of the dynamic section's header the loader reads only the address: its physical address,
; file size, memory size and alignment are the interpreter's name.
interpreter:
    db "/lib64/ld-linux-x86-64.so.2", 0
interpreter_end:


next_byte:
    push 1
    pop rbx                     ; c0
    ; each model's context hash
    push MODEL_COUNT
    pop rcx
.model:
%if WORD_MODEL
    movzx edx, word [model_list - 2 + rcx * 2]
%else
    movzx edx, byte [model_list - 1 + rcx]
%endif
    imul32 eax, ecx, 0x2F0F3A9B
    mov r8d, edi                ; the bytes decoded so far, read backwards (zeros below the image)
%if WORD_MODEL
    mov r10b, 8
%endif
.history_byte:
    dec r8d
    shr edx, 1
    jnc .skip
    movzx r9d, byte [r8]
    lea eax, [rax + r9 + 1]
    imul32 eax, eax, 0x6F4F2A35
.skip:
%if WORD_MODEL
    dec r10b
%else
    test edx, edx               ; no mask bits left
%endif
    jnz .history_byte
%if WORD_MODEL
    shr edx, 1
    jnc .hashed
    add eax, [rbp + WORDHASH]
    imul32 eax, eax, 0x2C9277B5
%endif
.hashed:
    mov [rbp - 128 + rcx * 8], eax
    loop .model

next_bit:
%if MIXER_CONTEXT == 0
    mov r8d, WEIGHTS
%elif MIXER_CONTEXT == 1
    bsr r8d, ebx                ; the bits of the byte decoded so far
    imul r8d, r8d, 2 * MODEL_COUNT * 4
    add r8d, WEIGHTS
%else
    imul r8d, ebx, 2 * MODEL_COUNT * 4
    add r8d, WEIGHTS
%endif
    push MODEL_COUNT
    pop rcx
    xor r9d, r9d                ; minus the weighted sum of the inputs (wraps modulo 2^32)
.inputs:
    imul32 eax, ebx, 0x9E3779B1
    add eax, [rbp - 128 + rcx * 8]
    shr eax, 32 - TABLE_BITS
    lea eax, [SLOTTAB + rax * 4]
    mov [rbp - 124 + rcx * 8], eax
    movzx r10d, byte [rax + 3]  ; the seen flags
    movzx eax, word [rax]
    xor ah, 0x80
    shr eax, 4
    or eax, 1
    mov edx, eax
    call log2
    xchg eax, edx
    neg eax
    add eax, 4096
    call log2
    sub edx, eax                ; stretch(p) = log2(p) - log2(4096 - p)
    mov [rbp + rcx * 8], edx
    mov eax, edx
    imul eax, [r8 - 8 + rcx * 8]
    sub r9d, eax
    test r10b, r10b             ; seen only zeros or only ones: one flag, odd parity
    jpo .one_sided
    xor edx, edx
.one_sided:
    mov [rbp + 4 + rcx * 8], edx
    imul edx, [r8 - 4 + rcx * 8]
    sub r9d, edx
    loop .inputs
    ; squash(-x) = 2^36 / (2^24 + ((256 + (x & 255)) << ((x >> 8) + 16))). In place of
    ; clamping x to -4095..4095 the shift is kept within 0..31: below, any 256..511 gives
    ; 4095 as the clamped x does; above, any of them gives less than 1 (then 1).
    sar r9d, 16
    mov ecx, r9d
    sar ecx, 8
    add ecx, 16
    cmp ecx, 31
    jbe .shift
    sar ecx, 31                 ; below 0: 0; above 31: 31
    not ecx
    and ecx, 31
.shift:
    movzx eax, r9b
    inc ah
    shl rax, cl
    add rax, 1 << 24
    xchg rax, rcx
    xor eax, eax
    bts rax, 36
    cdq                         ; rdx = 0 (eax is 0)
    div rcx
    cmp eax, 1
    adc eax, 0
    mov r10d, eax               ; the mixer's probability
    ; the arithmetic decoder: y = x <= xmid
    mov edx, r13d
    sub edx, r12d
    shr edx, 12
    imul edx, eax
    add edx, r12d
    xor eax, eax
    cmp r14d, edx
    jbe .one
    lea r12d, [rdx + 1]
    jmp .update
.one:
    mov r13d, edx
    inc eax
.update:
    mov edx, eax
    shl edx, 12
    sub edx, r10d
    imul edx, edx, MIXER_RATE
    push 2 * MODEL_COUNT
    pop rcx
    push rsi                    ; the stream's place: free until the coder reads again
.weight:
    mov esi, [rbp + 4 + rcx * 4]
    imul esi, edx
    sar esi, 16
    add [r8 - 4 + rcx * 4], esi
    loop .weight
    push MODEL_COUNT
    pop rcx
.slot:
    mov esi, [rbp - 124 + rcx * 8]
    lea edx, [rax + 1]
    or [rsi + 3], dl
    push rax
    shl eax, 16
    movzx edx, word [rsi]
    xor dh, 0x80
    sub eax, edx
    add eax, eax
    movzx r8d, byte [rsi + 2]
    lea r8d, [r8 + r8 + 3]
    cdq
    idiv r8d                    ; ((y << 16) - P) * 2 / (2n + 3)
    add [rsi], ax
    pop rax
    cmp byte [rsi + 2], COUNT_LIMIT
    jae .counted
    inc byte [rsi + 2]
.counted:
    loop .slot
    pop rsi
    add ebx, ebx
    or ebx, eax
.normalize:
    mov eax, r12d
    xor eax, r13d
    shr eax, 24
    jnz .normalized
    shl r12d, 8
    shl r13d, 8
    mov r13b, 255
    shl r14d, 8
    lodsb
    mov r14b, al
    jmp .normalize
.normalized:
    test bh, bh
    jz next_bit
    ; a whole byte
%if WORD_MODEL
    movzx eax, bl
%else
    xchg eax, ebx               ; (rbx starts again at the next byte)
%endif
    stosb
%if WORD_MODEL
    mov edx, eax
    or dl, 0x20
    sub dl, 'a'
    cmp dl, 26
    jb .word_byte
    lea edx, [rax - '0']
    cmp edx, 10
    jb .word_byte
    cmp al, '_'
    je .word_byte
    xor eax, eax
    jmp .word_done
.word_byte:
    or eax, 0x20
    inc eax
    add eax, [rbp + WORDHASH]
    imul32 eax, eax, 0x01000193
.word_done:
    mov [rbp + WORDHASH], eax
%endif
    cmp edi, IMAGE + IMAGE_SIZE
    jb next_byte

    cmp r12d, END_LOW
    jne .damaged
%if DEBUG_SLOT
    mov esi, debug_value
    mov edi, DEBUG_SLOT
    movsq
%endif
    pop rdx
    jmp ENTRY
.damaged:
    ud2

; log2(eax), eax in 1..4095, in 1/256 units -> eax
log2:
    push rcx
    bsr ecx, eax
    shl eax, 8
    shr eax, cl                 ; 256..511: the leading one lands on bit 8
    mov ah, cl
    pop rcx
    ret

    NEEDED_STRINGS

model_list:                     ; words only when a model has the word bit
%if WORD_MODEL
    dw MODEL_LIST
%else
    db MODEL_LIST
%endif

stream:
    incbin STREAM_FILE

; The dynamic section comes last: DT_DEBUG's value and DT_NULL lie past the file's end, in
; the segment's zeros (where the decoder also reads past the stream). x86-64 reads it as
; well unaligned.
dynamic:
    NEEDED_ENTRIES
    dq 5, file_start            ; DT_STRTAB
    dq 6, file_start            ; DT_SYMTAB (no symbols are looked up in this file)
    dq 21                       ; DT_DEBUG: the loader writes its r_debug here
file_end:
debug_value equ file_end
dynamic_end equ file_end + 24
