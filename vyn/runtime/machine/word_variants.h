/* Assembler macros of the word families: the tests of the checked and debug variants, and the
   generators of the three variants of a word. Checked variants trap through the vectors (their
   bodies stay position-independent and may be copied inline); debug variants call the _here traps,
   which take the debug word's own return address as the current location. */
#ifndef VYN_WORD_VARIANTS_H
#define VYN_WORD_VARIANTS_H
#ifdef __ASSEMBLER__

/* The address in the cell must lie strictly above 1 MB (the assigning words' rule). variant is
   plain (no test), chk or deb. */
.macro ADDRESS_TEST variant, cell=[ebx]
.ifnc \variant,plain
        cmp     dword ptr \cell, MACHINE_LOW_ADDRESS
        ja      .Laddress_ok\@
.ifc \variant,chk
        jmp     dword ptr [vyn_trap_null_vector]
.else
        call    vyn_trap_null_here
.endif
.Laddress_ok\@:
.endif
.endm

/* The divisor in the cell (the whole cell) must not be 0. */
.macro DIVISOR_TEST variant, cell=[ebx+4]
.ifnc \variant,plain
        cmp     dword ptr \cell, 0
        jne     .Ldivisor_ok\@
.ifc \variant,chk
        jmp     dword ptr [vyn_trap_divide_vector]
.else
        call    vyn_trap_zero_divide_here
.endif
.Ldivisor_ok\@:
.endif
.endm

/* Plain, checked and debug variants of an assigning word (address on top): _vy_<rest>,
   _vyChk_<rest>, _vyDeb_<rest>. test is addr (address test) or div (address, then divisor). */
.macro ASSIGNING_VARIANTS rest, test, body, args:vararg
PRIM _vy_\rest
        \body \args
        INLINE_END _vy_\rest
        ret
PRIM _vyChk_\rest
        ADDRESS_TEST chk
.ifc \test,div
        DIVISOR_TEST chk
.endif
        \body \args
        INLINE_END _vyChk_\rest
        ret
PRIM _vyDeb_\rest
        ADDRESS_TEST deb
.ifc \test,div
        DIVISOR_TEST deb
.endif
        \body \args
        ret
.endm

/* Result of a flag-setting compare: the cell at [ebx] becomes -1 when the condition holds, else 0. */
.macro FLAG_RESULT cc
        set\cc  al
        movzx   eax, al
        neg     eax
        mov     [ebx], eax
.endm

/* ( S -- ) with ESI = the address of a 64-bit variable: its value is pushed as the left operand of
   the stack word, whose two result cells go back into the variable. The word is called through
   its code cell <word>_cell (wide_words.S), so that the caller's body stays position-independent. */
.macro THROUGH_STACK_WORD word
        sub     ebx, 8
        mov     eax, [esi]
        mov     [ebx], eax
        mov     eax, [esi+4]
        mov     [ebx+4], eax
        call    dword ptr [\word\()_cell]
        mov     eax, [ebx]
        mov     [esi], eax
        mov     eax, [ebx+4]
        mov     [esi+4], eax
        add     ebx, 8
.endm

#endif
#endif
