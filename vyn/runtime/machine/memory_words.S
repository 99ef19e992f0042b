// Loads and stores of 8-, 16-, 32- and 64-bit cells in their plain, checked and debug variants,
// and the address check word. Variant 0 plain (no test), 1 checked (traps through the NULL-pointer
// vector, inline-copyable), 2 debug (calls trap_null_here, so the error names the calling
// statement; never copied inline). Loads read only the bytes of their own width.
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"

        PRIMS

// Tests the address in reg against the checked-address rule.
.macro ADDR_CHECK variant, reg
        .if \variant == 1
        cmp     \reg, MACHINE_LOW_ADDRESS
        jb      9f
        .elseif \variant == 2
        cmp     \reg, MACHINE_LOW_ADDRESS
        jae     7f
        call    vyn_trap_null_here
7:
        .endif
.endm
// The end of a word: the checked variant's trap jump, the inline end, the one ret.
.macro WORD_END name, variant
        .if \variant == 1
        jmp     8f
9:      jmp     dword ptr [vyn_trap_null_vector]
8:
        .endif
        INLINE_END \name
        ret
.endm

.macro LOAD name, variant, width
PRIM \name
        mov     eax, [ebx]
        ADDR_CHECK \variant, eax
        .if \width == 32
        mov     eax, [eax]
        .elseif \width == 16
        movzx   eax, word ptr [eax]
        .else
        movzx   eax, byte ptr [eax]
        .endif
        mov     [ebx], eax
        WORD_END \name, \variant
.endm
.macro LOAD2 name, variant
PRIM \name
        mov     eax, [ebx]
        ADDR_CHECK \variant, eax
        mov     eax, [eax]
        ADDR_CHECK \variant, eax
        mov     eax, [eax]
        mov     [ebx], eax
        WORD_END \name, \variant
.endm
.macro STORE name, variant, width
PRIM \name
        mov     eax, [ebx]
        ADDR_CHECK \variant, eax
        mov     ecx, [ebx+4]
        .if \width == 32
        mov     [eax], ecx
        .elseif \width == 16
        mov     [eax], cx
        .else
        mov     [eax], cl
        .endif
        add     ebx, 8
        WORD_END \name, \variant
.endm

// ( address -- 32-bit cell )
        LOAD    _vy_I_DEREF, 0, 32
        LOAD    _vyChk_I_DEREF, 1, 32
        LOAD    _vyDeb_I_DEREF, 2, 32
// ( address -- [[address]] )  the checked forms test both addresses
        LOAD2   _vy_II_DEREF, 0
        LOAD2   _vyChk_II_DEREF, 1
        LOAD2   _vyDeb_II_DEREF, 2
// ( address -- byte, zero-extended )
        LOAD    _vy_C_DEREF, 0, 8
        LOAD    _vyChk_C_DEREF, 1, 8
        LOAD    _vyDeb_C_DEREF, 2, 8
// ( address -- 16 bits, zero-extended )
        LOAD    _vy_H_DEREF, 0, 16
        LOAD    _vyChk_H_DEREF, 1, 16
        LOAD    _vyDeb_H_DEREF, 2, 16
// ( value address -- )  32 bits
        STORE   _vy_W32_AS, 0, 32
        STORE   _vyChk_W32_AS, 1, 32
        STORE   _vyDeb_W32_AS, 2, 32
// ( value address -- )  the low byte
        STORE   _vy_W08_AS, 0, 8
        STORE   _vyChk_W08_AS, 1, 8
        STORE   _vyDeb_W08_AS, 2, 8
// ( value address -- )  the low 16 bits
        STORE   _vy_W16_AS, 0, 16
        STORE   _vyChk_W16_AS, 1, 16
        STORE   _vyDeb_W16_AS, 2, 16
// ( value address -- )  32 bits, the address always tested
        STORE   _vy_STR_AS, 1, 32

// ( high low address -- )  low at the address, high at address + 4
PRIM _vy_W64_AS
        mov     eax, [ebx]
        mov     ecx, [ebx+4]
        mov     [eax], ecx
        mov     ecx, [ebx+8]
        mov     [eax+4], ecx
        add     ebx, 12
        INLINE_END _vy_W64_AS
        ret

// ( address -- )  the plain form only drops the address
PRIM _vy_CHK_ADDR
        add     ebx, 4
        INLINE_END _vy_CHK_ADDR
        ret
// ( address -- )  an address neither readable (at least 0x10000) nor a 4-aligned heap address
// is an error
PRIM _vyDeb_CHK_ADDR
        mov     eax, [ebx]
        mov     edx, offset vyn_chk_addr_native_
        call    vyn_native_call1
        add     ebx, 4
        ret

        PRIMS_END
