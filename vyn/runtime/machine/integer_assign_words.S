// Integer assigning words: ( S address -- ) update the 8-, 16- or 32-bit variable at the address
// with the operand S, at the variable's own width (only its own bytes change). Each comes plain,
// checked (address above 1 MB, and for division a non-zero operand cell, through the trap vectors)
// and debug (the same tests, the error located at the call site). A zero divisor or the quotient
// -2147483648 / -1 reaching a plain word faults in the processor, which the machine turns into
// "division by zero"; 8- and 16-bit quotients are cut to the width. All keep ESI.
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"
#include "vyn/runtime/machine/word_variants.h"

        PRIMS

// The variable's value at width w into the register, extended (movzx or movsx).
.macro LOAD_VAR reg, w, ext=movzx
.ifc \w,dword
        mov     \reg, [eax]
.else
        \ext    \reg, \w ptr [eax]
.endif
.endm

// v := v op S, for add, sub, and, or, xor (r: the operand register of the width)
.macro UPDATE op, w, r
        mov     eax, [ebx]
        mov     ecx, [ebx+4]
        add     ebx, 8
        \op     \w ptr [eax], \r
.endm
// v := v * S (low bits)
.macro MULTIPLY w, r
        mov     eax, [ebx]
        mov     ecx, [ebx+4]
        add     ebx, 8
        LOAD_VAR edx, \w
        imul    ecx, edx
        mov     [eax], \r
.endm
// v := v shifted by S mod 32
.macro SHIFT_UPDATE op, w
        mov     eax, [ebx]
        mov     ecx, [ebx+4]
        add     ebx, 8
        \op     \w ptr [eax], cl
.endm
// v := v / S or v % S. The operand cell is first replaced by its value at the width, extended
// like the variable; result is al, ax or eax (quotient) or dl, dx or edx (remainder).
.macro DIVIDE_UPDATE w, signed, result
.if \signed
.ifnc \w,dword
        movsx   eax, \w ptr [ebx+4]
        mov     [ebx+4], eax
.endif
        mov     ecx, [ebx]
        mov     eax, ecx
        LOAD_VAR eax, \w, movsx
        cdq
        idiv    dword ptr [ebx+4]
.else
.ifnc \w,dword
        movzx   eax, \w ptr [ebx+4]
        mov     [ebx+4], eax
.endif
        mov     ecx, [ebx]
        mov     eax, ecx
        LOAD_VAR eax, \w, movzx
        xor     edx, edx
        div     dword ptr [ebx+4]
.endif
        mov     [ecx], \result
        add     ebx, 8
.endm

// One assigning operation at the three widths: C (8-bit), H (16-bit), I (32-bit).
.macro WIDTHS_UPDATE name, op
        ASSIGNING_VARIANTS C_\name, addr, UPDATE, \op, byte, cl
        ASSIGNING_VARIANTS H_\name, addr, UPDATE, \op, word, cx
        ASSIGNING_VARIANTS I_\name, addr, UPDATE, \op, dword, ecx
.endm
.macro WIDTHS_SHIFT name, op
        ASSIGNING_VARIANTS C\name, addr, SHIFT_UPDATE, \op, byte
        ASSIGNING_VARIANTS H\name, addr, SHIFT_UPDATE, \op, word
        ASSIGNING_VARIANTS I\name, addr, SHIFT_UPDATE, \op, dword
.endm
.macro WIDTHS_DIVIDE name, signed, q8, q16, q32
        ASSIGNING_VARIANTS C\name, div, DIVIDE_UPDATE, byte, \signed, \q8
        ASSIGNING_VARIANTS H\name, div, DIVIDE_UPDATE, word, \signed, \q16
        ASSIGNING_VARIANTS I\name, div, DIVIDE_UPDATE, dword, \signed, \q32
.endm

// ( S address -- )  v+S
        WIDTHS_UPDATE ADDA, add
// ( S address -- )  v-S
        WIDTHS_UPDATE SUBA, sub
// ( S address -- )  v AND S
        WIDTHS_UPDATE BANDA, and
// ( S address -- )  v OR S
        WIDTHS_UPDATE BORA, or
// ( S address -- )  v XOR S
        WIDTHS_UPDATE BXORA, xor
// ( S address -- )  v*S
        ASSIGNING_VARIANTS C_MULA, addr, MULTIPLY, byte, cl
        ASSIGNING_VARIANTS H_MULA, addr, MULTIPLY, word, cx
        ASSIGNING_VARIANTS I_MULA, addr, MULTIPLY, dword, ecx
// ( S address -- )  v<<S
        WIDTHS_SHIFT _SHLA, shl
// ( S address -- )  v>>S arithmetic
        WIDTHS_SHIFT SSHRA, sar
// ( S address -- )  v>>S logical
        WIDTHS_SHIFT USHRA, shr
// ( S address -- )  v/S signed
        WIDTHS_DIVIDE SDIVA, 1, al, ax, eax
// ( S address -- )  v%S signed
        WIDTHS_DIVIDE SMODA, 1, dl, dx, edx
// ( S address -- )  v/S unsigned
        WIDTHS_DIVIDE UDIVA, 0, al, ax, eax
// ( S address -- )  v%S unsigned
        WIDTHS_DIVIDE UMODA, 0, dl, dx, edx

        PRIMS_END
