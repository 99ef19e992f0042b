// 64-bit integer words. A value takes two cells, its low half in the cell nearer the top, so the
// top operand T is [ebx] (low) and [ebx+4] (high), the operand below it S [ebx+8] and [ebx+12].
// Shifts take their count from the low 8 bits of the count cell. Division always tests for a zero
// divisor (there is no untested form) and raises before any result is stored.
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"
#include "vyn/runtime/machine/word_variants.h"

        PRIMS

// Two's complement negation of hi:lo in registers, or of the value at [base]
.macro NEG64 lo, hi
        neg     \lo
        adc     \hi, 0
        neg     \hi
.endm
.macro NEG64_AT base
        neg     dword ptr [\base]
        adc     dword ptr [\base+4], 0
        neg     dword ptr [\base+4]
.endm

// ( S T -- T+S )
PRIM _vy_L_ADD
        mov     eax, [ebx]
        mov     edx, [ebx+4]
        add     ebx, 8
        add     [ebx], eax
        adc     [ebx+4], edx
        INLINE_END _vy_L_ADD
        ret
// ( S T -- T-S )
PRIM _vy_L_SUB
        mov     eax, [ebx]
        mov     edx, [ebx+4]
        add     ebx, 8
        sub     eax, [ebx]
        sbb     edx, [ebx+4]
        mov     [ebx], eax
        mov     [ebx+4], edx
        INLINE_END _vy_L_SUB
        ret
// ( S T -- T*S )  low 64 bits
PRIM _vy_L_MUL
        mov     eax, [ebx+4]
        imul    eax, [ebx+8]
        mov     ecx, [ebx+12]
        imul    ecx, [ebx]
        add     ecx, eax
        mov     eax, [ebx]
        mul     dword ptr [ebx+8]
        add     edx, ecx
        add     ebx, 8
        mov     [ebx], eax
        mov     [ebx+4], edx
        INLINE_END _vy_L_MUL
        ret

// Division of T by S, the two-word method: a divisor that fits in 32 bits divides the high half,
// then the remainder with the low half; a wider one is normalised, divides the dividend's top bits
// for an estimate one above the quotient at most, and the remainder corrects the estimate.
// ECX = 1 for signed operands (their signs stripped first; the quotient negated when exactly one
// was negative, the remainder when the dividend was). Returns EDX:EAX = quotient, EDI:ESI =
// remainder; stores nothing. -2^63 / -1 gives -2^63.
PRIM vyn_divide64_
        sub     esp, 20
        mov     eax, [ebx]
        mov     edx, [ebx+4]
        mov     [esp], eax
        mov     [esp+4], edx
        mov     eax, [ebx+8]
        mov     edx, [ebx+12]
        mov     [esp+8], eax
        mov     [esp+12], edx
        mov     dword ptr [esp+16], 0
        jecxz   2f
        cmp     dword ptr [esp+4], 0
        jge     1f
        NEG64_AT esp
        xor     dword ptr [esp+16], 3
1:      cmp     dword ptr [esp+12], 0
        jge     2f
        NEG64_AT esp+8
        xor     dword ptr [esp+16], 1
2:      mov     ecx, [esp+12]
        test    ecx, ecx
        jnz     4f
        mov     ecx, [esp+8]
        test    ecx, ecx
        jnz     3f
        jmp     dword ptr [vyn_trap_divide_vector]
3:      mov     eax, [esp+4]
        xor     edx, edx
        div     ecx
        mov     edi, eax
        mov     eax, [esp]
        div     ecx
        mov     esi, edx
        mov     edx, edi
        xor     edi, edi
        jmp     7f
4:      bsr     ecx, ecx
        neg     ecx
        add     ecx, 31                         # normalising shift
        mov     esi, [esp+12]
        mov     eax, [esp+8]
        shld    esi, eax, cl                    # the divisor's top 32 bits
        mov     eax, [esp]
        mov     edx, [esp+4]
        shrd    eax, edx, 1
        shr     edx, 1
        div     esi
        neg     ecx
        add     ecx, 31
        shr     eax, cl                         # estimate, the quotient or one above it ...
        test    eax, eax
        jz      5f
        dec     eax                             # ... now the quotient or one below it
5:      mov     edi, eax
        mul     dword ptr [esp+8]
        mov     esi, eax
        mov     ecx, edx
        mov     eax, edi
        imul    eax, [esp+12]
        add     ecx, eax
        mov     eax, [esp]
        mov     edx, [esp+4]
        sub     eax, esi
        sbb     edx, ecx                        # remainder of the estimate
        mov     esi, eax
        mov     ecx, edx
        sub     esi, [esp+8]
        sbb     ecx, [esp+12]
        jb      6f
        inc     edi
        mov     eax, esi
        mov     edx, ecx
6:      mov     esi, eax
        mov     eax, edi
        mov     edi, edx
        xor     edx, edx
7:      test    byte ptr [esp+16], 1
        jz      8f
        NEG64   eax, edx
8:      test    byte ptr [esp+16], 2
        jz      9f
        NEG64   esi, edi
9:      add     esp, 20
        ret

// ( S T -- result ); signed 0 or 1; result: quotient (edx:eax) or remainder (edi:esi). ESI survives.
.macro DIVIDE64 signed, lo, hi
        push    esi
        push    edi
        mov     ecx, \signed
        call    vyn_divide64_
        add     ebx, 8
        mov     [ebx], \lo
        mov     [ebx+4], \hi
        pop     edi
        pop     esi
.endm
// ( S T -- T/S ) signed
PRIM _vy_LSDIV
        DIVIDE64 1, eax, edx
        INLINE_END _vy_LSDIV
        ret
// ( S T -- T%S ) signed, sign of T
PRIM _vy_LSMOD
        DIVIDE64 1, esi, edi
        INLINE_END _vy_LSMOD
        ret
// ( S T -- T/S ) unsigned
PRIM _vy_LUDIV
        DIVIDE64 0, eax, edx
        INLINE_END _vy_LUDIV
        ret
// ( S T -- T%S ) unsigned
PRIM _vy_LUMOD
        DIVIDE64 0, esi, edi
        INLINE_END _vy_LUMOD
        ret

// ( T -- -T )
PRIM _vy_L_NEG
        mov     eax, [ebx]
        mov     edx, [ebx+4]
        NEG64   eax, edx
        mov     [ebx], eax
        mov     [ebx+4], edx
        INLINE_END _vy_L_NEG
        ret
// ( T -- |T| )  negated when the high half is negative
PRIM _vy_LSABS
        mov     eax, [ebx]
        mov     edx, [ebx+4]
        test    edx, edx
        jns     1f
        NEG64   eax, edx
        mov     [ebx], eax
        mov     [ebx+4], edx
1:
        INLINE_END _vy_LSABS
        ret
// ( T -- ~T )
PRIM _vy_L_BNOT
        not     dword ptr [ebx]
        not     dword ptr [ebx+4]
        INLINE_END _vy_L_BNOT
        ret
// ( S T -- T op S ) for and, or, xor
.macro BITS64 op
        mov     eax, [ebx]
        mov     edx, [ebx+4]
        add     ebx, 8
        \op     [ebx], eax
        \op     [ebx+4], edx
.endm
// ( S T -- T&S )
PRIM _vy_L_BAND
        BITS64  and
        INLINE_END _vy_L_BAND
        ret
// ( S T -- T|S )
PRIM _vy_L_BOR
        BITS64  or
        INLINE_END _vy_L_BOR
        ret
// ( S T -- T^S )
PRIM _vy_L_BXOR
        BITS64  xor
        INLINE_END _vy_L_BXOR
        ret
// ( T -- flag )  T is 0
PRIM _vy_L_LNOT
        mov     eax, [ebx]
        or      eax, [ebx+4]
        cmp     eax, 1
        sbb     eax, eax
        add     ebx, 4
        mov     [ebx], eax
        INLINE_END _vy_L_LNOT
        ret

// ( count T -- T shifted ): counts of 64 to 255 shift every bit out, 32 to 63 move one half into
// the other, below 32 shift across the halves
.macro SHIFT64 kind
        mov     eax, [ebx]
        mov     edx, [ebx+4]
        movzx   ecx, byte ptr [ebx+8]
        cmp     ecx, 32
        jb      .Lacross\@
        cmp     ecx, 64
        jb      .Lhalves\@
.ifc \kind,shl
        xor     eax, eax
        xor     edx, edx
.else
.ifc \kind,sar
        sar     edx, 31
.else
        xor     edx, edx
.endif
        mov     eax, edx
.endif
        jmp     .Lstore\@
.Lhalves\@:
.ifc \kind,shl
        mov     edx, eax
        xor     eax, eax
        shl     edx, cl
.else
        mov     eax, edx
.ifc \kind,sar
        sar     edx, 31
.else
        xor     edx, edx
.endif
        \kind   eax, cl
.endif
        jmp     .Lstore\@
.Lacross\@:
.ifc \kind,shl
        shld    edx, eax, cl
        shl     eax, cl
.else
        shrd    eax, edx, cl
        \kind   edx, cl
.endif
.Lstore\@:
        add     ebx, 4
        mov     [ebx], eax
        mov     [ebx+4], edx
.endm
// ( count T -- T<<count )
PRIM _vy_L_SHL
        SHIFT64 shl
        INLINE_END _vy_L_SHL
        ret
// ( count T -- T>>count ) arithmetic
PRIM _vy_LSSHR
        SHIFT64 sar
        INLINE_END _vy_LSSHR
        ret
// ( count T -- T>>count ) logical
PRIM _vy_LUSHR
        SHIFT64 shr
        INLINE_END _vy_LUSHR
        ret

// ( S T -- flag ); order ts computes T-S, st S-T, cc the condition on the difference's flags
.macro COMPARE64 order, cc
.ifc \order,ts
        mov     eax, [ebx]
        mov     edx, [ebx+4]
        sub     eax, [ebx+8]
        sbb     edx, [ebx+12]
.else
        mov     eax, [ebx+8]
        mov     edx, [ebx+12]
        sub     eax, [ebx]
        sbb     edx, [ebx+4]
.endif
        set\cc  al
        movzx   eax, al
        neg     eax
        add     ebx, 12
        mov     [ebx], eax
.endm
// ( S T -- flag )  T = S
PRIM _vy_L_EQ
        mov     eax, [ebx]
        mov     edx, [ebx+4]
        xor     eax, [ebx+8]
        xor     edx, [ebx+12]
        or      eax, edx
        cmp     eax, 1
        sbb     eax, eax
        add     ebx, 12
        mov     [ebx], eax
        INLINE_END _vy_L_EQ
        ret
// ( S T -- flag )  T <> S
PRIM _vy_L_NE
        mov     eax, [ebx]
        mov     edx, [ebx+4]
        xor     eax, [ebx+8]
        xor     edx, [ebx+12]
        or      eax, edx
        neg     eax
        sbb     eax, eax
        add     ebx, 12
        mov     [ebx], eax
        INLINE_END _vy_L_NE
        ret
// ( S T -- flag )  signed T > S, >=, <=, <
PRIM _vy_LSGT
        COMPARE64 st, l
        INLINE_END _vy_LSGT
        ret
PRIM _vy_LSGE
        COMPARE64 ts, ge
        INLINE_END _vy_LSGE
        ret
PRIM _vy_LSLE
        COMPARE64 st, ge
        INLINE_END _vy_LSLE
        ret
PRIM _vy_LSLT
        COMPARE64 ts, l
        INLINE_END _vy_LSLT
        ret
// ( S T -- flag )  unsigned T > S, >=, <=, <
PRIM _vy_LUGT
        COMPARE64 st, b
        INLINE_END _vy_LUGT
        ret
PRIM _vy_LUGE
        COMPARE64 ts, ae
        INLINE_END _vy_LUGE
        ret
PRIM _vy_LULE
        COMPARE64 st, ae
        INLINE_END _vy_LULE
        ret
PRIM _vy_LULT
        COMPARE64 ts, b
        INLINE_END _vy_LULT
        ret
// ( upper lower value -- flag )  lower <= value <= upper; cc ge (signed) or ae (unsigned)
.macro RANGE64 cc
        mov     eax, [ebx]
        mov     edx, [ebx+4]
        sub     eax, [ebx+8]
        sbb     edx, [ebx+12]
        set\cc  cl
        mov     eax, [ebx+16]
        mov     edx, [ebx+20]
        sub     eax, [ebx]
        sbb     edx, [ebx+4]
        set\cc  al
        and     al, cl
        movzx   eax, al
        neg     eax
        add     ebx, 20
        mov     [ebx], eax
.endm
PRIM _vy_LSIN
        RANGE64 ge
        INLINE_END _vy_LSIN
        ret
PRIM _vy_LUIN
        RANGE64 ae
        INLINE_END _vy_LUIN
        ret
// ( address -- value )  the 64-bit value at the address; address 0 gives 0
PRIM _vy_L_DEREF
        mov     eax, [ebx]
        xor     edx, edx
        test    eax, eax
        jz      1f
        mov     edx, [eax+4]
        mov     eax, [eax]
1:      mov     [ebx], edx
        sub     ebx, 4
        mov     [ebx], eax              // EAX holds the new top, as the word's flags promise
        INLINE_END _vy_L_DEREF
        ret

// Assigning words ( S address -- ), S two cells (one count cell for the shifts).
// v := v op S across the halves; op_lo/op_hi: add/adc, sub/sbb, and/and ...
.macro UPDATE64 op_lo, op_hi
        mov     eax, [ebx]
        mov     ecx, [ebx+4]
        mov     edx, [ebx+8]
        add     ebx, 12
        \op_lo  [eax], ecx
        \op_hi  [eax+4], edx
.endm
// ( S address -- )  v+S
PRIM _vy_L_ADDA
        UPDATE64 add, adc
        INLINE_END _vy_L_ADDA
        ret
// ( S address -- )  v-S
PRIM _vy_L_SUBA
        UPDATE64 sub, sbb
        INLINE_END _vy_L_SUBA
        ret
// ( S address -- )  v AND S
PRIM _vy_L_BANDA
        UPDATE64 and, and
        INLINE_END _vy_L_BANDA
        ret
// ( S address -- )  v OR S
PRIM _vy_L_BORA
        UPDATE64 or, or
        INLINE_END _vy_L_BORA
        ret
// ( S address -- )  v XOR S
PRIM _vy_L_BXORA
        UPDATE64 xor, xor
        INLINE_END _vy_L_BXORA
        ret
// The words below pop the address into ESI, which they leave holding it.
.macro ASSIGN_THROUGH word
        mov     esi, [ebx]
        add     ebx, 4
        THROUGH_STACK_WORD \word
.endm
// ( S address -- )  v*S
PRIM _vy_L_MULA
        ASSIGN_THROUGH _vy_L_MUL
        INLINE_END _vy_L_MULA
        ret
// ( S address -- )  v/S signed
PRIM _vy_LSDIVA
        ASSIGN_THROUGH _vy_LSDIV
        INLINE_END _vy_LSDIVA
        ret
// ( S address -- )  v%S signed
PRIM _vy_LSMODA
        ASSIGN_THROUGH _vy_LSMOD
        INLINE_END _vy_LSMODA
        ret
// ( S address -- )  v/S unsigned
PRIM _vy_LUDIVA
        ASSIGN_THROUGH _vy_LUDIV
        INLINE_END _vy_LUDIVA
        ret
// ( S address -- )  v%S unsigned
PRIM _vy_LUMODA
        ASSIGN_THROUGH _vy_LUMOD
        INLINE_END _vy_LUMODA
        ret
// ( count address -- )  v<<count
PRIM _vy_L_SHLA
        ASSIGN_THROUGH _vy_L_SHL
        INLINE_END _vy_L_SHLA
        ret
// ( count address -- )  v>>count arithmetic
PRIM _vy_LSSHRA
        ASSIGN_THROUGH _vy_LSSHR
        INLINE_END _vy_LSSHRA
        ret
// ( count address -- )  v>>count logical
PRIM _vy_LUSHRA
        ASSIGN_THROUGH _vy_LUSHR
        INLINE_END _vy_LUSHRA
        ret

// Code cells of the stack words that the assigning words call.
        .section .rodata
        .p2align 2
.irp word, _vy_L_MUL, _vy_LSDIV, _vy_LSMOD, _vy_LUDIV, _vy_LUMOD, _vy_L_SHL, _vy_LSSHR, _vy_LUSHR
        .globl  \word\()_cell
\word\()_cell: .long \word
.endr

        PRIMS_END
