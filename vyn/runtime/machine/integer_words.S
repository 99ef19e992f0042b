// Integer word family: two-operand stack words on 32-bit cells (8- and 16-bit values travel as
// cells too), pointer arithmetic in cells, and the register words that move the accumulator.
// The top cell T is the left operand, the cell below it S the right one; truth is -1, falsehood 0.
// Every word here is straight code ending in one RET and keeps ESI (the local slot).
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"
#include "vyn/runtime/machine/word_variants.h"

        PRIMS

// ( S T -- T op S ) for an operation whose destination may be memory
.macro BINARY op
        mov     eax, [ebx]
        add     ebx, 4
        \op     [ebx], eax
.endm
// ( S T -- T op S ) computed in EAX
.macro BINARY_ACC op
        mov     eax, [ebx]
        add     ebx, 4
        \op     eax, [ebx]
        mov     [ebx], eax
.endm
// ( S T -- flag )
.macro COMPARE cc
        mov     eax, [ebx]
        add     ebx, 4
        cmp     eax, [ebx]
        FLAG_RESULT \cc
.endm
// ( upper lower value -- flag )  lower <= value <= upper
.macro RANGE below, above
        mov     eax, [ebx]
        add     ebx, 8
        cmp     eax, [ebx-4]
        set\below cl
        cmp     eax, [ebx]
        set\above al
        or      al, cl
        movzx   eax, al
        dec     eax
        mov     [ebx], eax
.endm
// ( S T -- T shift S )  count S mod 32
.macro SHIFT op
        mov     eax, [ebx]
        add     ebx, 4
        mov     ecx, [ebx]
        \op     eax, cl
        mov     [ebx], eax
.endm

// ( S T -- T+S )
PRIM _vy_I_ADD
        BINARY  add
        INLINE_END _vy_I_ADD
        ret
// ( S T -- T-S )
PRIM _vy_I_SUB
        BINARY_ACC sub
        INLINE_END _vy_I_SUB
        ret
// ( S T -- T*S )
PRIM _vy_I_MUL
        BINARY_ACC imul
        INLINE_END _vy_I_MUL
        ret
// ( S T -- T&S )
PRIM _vy_I_BAND
        BINARY  and
        INLINE_END _vy_I_BAND
        ret
// ( S T -- T|S )
PRIM _vy_I_BOR
        BINARY  or
        INLINE_END _vy_I_BOR
        ret
// ( S T -- T^S )
PRIM _vy_I_BXOR
        BINARY  xor
        INLINE_END _vy_I_BXOR
        ret

// Division: the plain signed words give 0 for a zero divisor; the plain unsigned words leave it to
// the processor, whose fault the machine turns into "division by zero", as it does for the
// quotient -2147483648 / -1 in every form.
// ( S T -- quotient ), variant plain, chk or deb; which is eax (quotient) or edx (remainder).
// The result ends in EAX as well as on the stack: the descriptors promise it (0x200).
.macro DIVIDE variant, which, signed
        mov     eax, [ebx]
        add     ebx, 4
        DIVISOR_TEST \variant, [ebx]
// Plain signed, divisor 0: the remainder's path sets EDX and joins at its move (else it is the
// checked word's path); the quotient's divides 0 by 1. No jump lands on the final store, which a
// fused copy may leave out.
.ifc \variant,plain
.if \signed
.ifc \which,edx
        cmp     dword ptr [ebx], 0
        jne     .Lnonzero\@
        xor     edx, edx
        jmp     .Lresult\@
.Lnonzero\@:
        cdq
        idiv    dword ptr [ebx]
.Lresult\@:
        mov     eax, edx
.else
        mov     ecx, [ebx]
        test    ecx, ecx
        jnz     .Lnonzero\@
        xor     eax, eax
        inc     ecx
.Lnonzero\@:
        cdq
        idiv    ecx
.endif
        mov     [ebx], eax
        .exitm
.endif
.endif
.if \signed
        cdq
        idiv    dword ptr [ebx]
.else
        xor     edx, edx
        div     dword ptr [ebx]
.endif
.ifnc \which,eax
        mov     eax, \which
.endif
        mov     [ebx], eax
.endm
.macro DIVISION_VARIANTS name, which, signed
PRIM _vy_\name
        DIVIDE  plain, \which, \signed
        INLINE_END _vy_\name
        ret
PRIM _vyChk_\name
        DIVIDE  chk, \which, \signed
        INLINE_END _vyChk_\name
        ret
PRIM _vyDeb_\name
        DIVIDE  deb, \which, \signed
        ret
.endm
// ( S T -- T/S ) signed, truncated; plain: 0 when S is 0
        DIVISION_VARIANTS ISDIV, eax, 1
// ( S T -- T%S ) signed, sign of T; plain: 0 when S is 0
        DIVISION_VARIANTS ISMOD, edx, 1
// ( S T -- T/S ) unsigned
        DIVISION_VARIANTS IUDIV, eax, 0
// ( S T -- T%S ) unsigned
        DIVISION_VARIANTS IUMOD, edx, 0

// ( T -- -T )
PRIM _vy_I_NEG
        mov     eax, [ebx]
        neg     eax
        mov     [ebx], eax
        INLINE_END _vy_I_NEG
        ret
// ( T -- |T| )
PRIM _vy_ISABS
        mov     eax, [ebx]
        cdq
        xor     eax, edx
        sub     eax, edx
        mov     [ebx], eax
        INLINE_END _vy_ISABS
        ret
// ( T -- ~T )
PRIM _vy_I_BNOT
        mov     eax, [ebx]
        not     eax
        mov     [ebx], eax
        INLINE_END _vy_I_BNOT
        ret
// ( S T -- T<<S )
PRIM _vy_I_SHL
        SHIFT   shl
        INLINE_END _vy_I_SHL
        ret
// ( S T -- T>>S ) arithmetic
PRIM _vy_ISSHR
        SHIFT   sar
        INLINE_END _vy_ISSHR
        ret
// ( S T -- T>>S ) logical
PRIM _vy_IUSHR
        SHIFT   shr
        INLINE_END _vy_IUSHR
        ret
// ( T -- flag )  T is 0
PRIM _vy_I_LNOT
        cmp     dword ptr [ebx], 1
        sbb     eax, eax
        mov     [ebx], eax
        INLINE_END _vy_I_LNOT
        ret
// ( S T -- flag )  T AND S is not 0
PRIM _vy_I_LAND
        mov     eax, [ebx]
        add     ebx, 4
        and     eax, [ebx]
        neg     eax
        sbb     eax, eax
        mov     [ebx], eax
        INLINE_END _vy_I_LAND
        ret
// ( S T -- flag )  T OR S is not 0
PRIM _vy_I_LOR
        mov     eax, [ebx]
        add     ebx, 4
        or      eax, [ebx]
        neg     eax
        sbb     eax, eax
        mov     [ebx], eax
        INLINE_END _vy_I_LOR
        ret
// ( S T -- flag )
PRIM _vy_I_EQ
        COMPARE e
        INLINE_END _vy_I_EQ
        ret
PRIM _vy_I_NE
        COMPARE ne
        INLINE_END _vy_I_NE
        ret
PRIM _vy_ISGT
        COMPARE g
        INLINE_END _vy_ISGT
        ret
PRIM _vy_ISGE
        COMPARE ge
        INLINE_END _vy_ISGE
        ret
PRIM _vy_ISLE
        COMPARE le
        INLINE_END _vy_ISLE
        ret
PRIM _vy_ISLT
        COMPARE l
        INLINE_END _vy_ISLT
        ret
PRIM _vy_IUGT
        COMPARE a
        INLINE_END _vy_IUGT
        ret
PRIM _vy_IUGE
        COMPARE ae
        INLINE_END _vy_IUGE
        ret
PRIM _vy_IULE
        COMPARE be
        INLINE_END _vy_IULE
        ret
PRIM _vy_IULT
        COMPARE b
        INLINE_END _vy_IULT
        ret
// ( upper lower value -- flag ) signed
PRIM _vy_ISIN
        RANGE   l, g
        INLINE_END _vy_ISIN
        ret
// ( upper lower value -- flag ) unsigned
PRIM _vy_IUIN
        RANGE   b, a
        INLINE_END _vy_IUIN
        ret
// ( S T -- smaller )  the smaller of the two, signed
PRIM _vy_SIMAX
        mov     eax, [ebx]
        add     ebx, 4
        cmp     eax, [ebx]
        jge     1f
        mov     [ebx], eax
1:
        INLINE_END _vy_SIMAX
        ret
// ( S T -- larger )  the larger of the two, signed
PRIM _vy_SIMIN
        mov     eax, [ebx]
        add     ebx, 4
        cmp     eax, [ebx]
        jle     1f
        mov     [ebx], eax
1:
        INLINE_END _vy_SIMIN
        ret

// Pointer words: an integer counts cells.
// ( int pointer -- pointer+4*int )
PRIM _vy_P_ADDPI
        mov     eax, [ebx]
        add     ebx, 4
        mov     ecx, [ebx]
        lea     eax, [eax+ecx*4]
        mov     [ebx], eax
        INLINE_END _vy_P_ADDPI
        ret
// ( int pointer -- pointer-4*int )
PRIM _vy_P_SUBPI
        mov     eax, [ebx]
        add     ebx, 4
        mov     ecx, [ebx]
        shl     ecx, 2
        sub     eax, ecx
        mov     [ebx], eax
        INLINE_END _vy_P_SUBPI
        ret
// ( pointer int -- pointer+4*int )
PRIM _vy_P_ADDIP
        mov     eax, [ebx]
        add     ebx, 4
        shl     eax, 2
        add     [ebx], eax
        INLINE_END _vy_P_ADDIP
        ret
// ( pointer int -- 4*int-pointer )
PRIM _vy_P_SUBIP
        mov     eax, [ebx]
        add     ebx, 4
        shl     eax, 2
        sub     eax, [ebx]
        mov     [ebx], eax
        INLINE_END _vy_P_SUBIP
        ret
// ( int address -- )  the pointer variable moves by 4*int
.macro POINTER_UPDATE op
        mov     eax, [ebx]
        mov     ecx, [ebx+4]
        add     ebx, 8
        shl     ecx, 2
        \op     [eax], ecx
.endm
        ASSIGNING_VARIANTS P_ADDA, addr, POINTER_UPDATE, add
        ASSIGNING_VARIANTS P_SUBA, addr, POINTER_UPDATE, sub
// ( int address -- )
PRIM _vy_P_ADDAPI
        POINTER_UPDATE add
        INLINE_END _vy_P_ADDAPI
        ret
// ( int address -- )
PRIM _vy_P_SUBAPI
        POINTER_UPDATE sub
        INLINE_END _vy_P_SUBAPI
        ret

// Register words.
// ( x -- x )  EAX := x
PRIM _vy_LD_AX
        mov     eax, [ebx]
        INLINE_END _vy_LD_AX
        ret
// ( x -- x )  ECX := x
PRIM _vy_LD_CX
        mov     ecx, [ebx]
        INLINE_END _vy_LD_CX
        ret
// ( x -- x )  EDX := x
PRIM _vy_LD_DX
        mov     edx, [ebx]
        INLINE_END _vy_LD_DX
        ret
// ( x -- x )  ESI := x
PRIM _vy_LD_SI
        mov     esi, [ebx]
        INLINE_END _vy_LD_SI
        ret
// ( x -- EAX )
PRIM _vy_ST_AX
        mov     [ebx], eax
        INLINE_END _vy_ST_AX
        ret
// ( -- x )  a cell reserved, contents unset
PRIM _vy_SUB_SP
        sub     ebx, 4
        INLINE_END _vy_SUB_SP
        ret
// ( x -- )
PRIM _vy_ADD_SP
        add     ebx, 4
        INLINE_END _vy_ADD_SP
        ret
// ( -- )  flags from EAX for the conditional jump that follows
PRIM _vyRtChkAccZero
        test    eax, eax
        INLINE_END _vyRtChkAccZero
        ret
// ( -- flag )  EAX is 0
PRIM _vy_I_LNOT_ACC
        cmp     eax, 1
        sbb     eax, eax
        sub     ebx, 4
        mov     [ebx], eax
        INLINE_END _vy_I_LNOT_ACC
        ret

        PRIMS_END
