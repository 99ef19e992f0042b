// Float (F, one cell, IEEE single) and double (D, two cells, IEEE double) words on the x87 unit.
// They load their operands, compute, and store with a popping store that rounds to the width of
// the destination, leaving the x87 stack as they found it. The top operand T is the left one.
// Comparisons read the "less" (C0) and "equal" (C3) condition bits, both set for unordered
// operands: with a NaN, EQ, LE and LT give -1, GT, GE and NE give 0.
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"
#include "vyn/runtime/machine/word_variants.h"

        PRIMS

// Load and store fragments: no RET, only ever copied into compiled code.
// ( f -- f )  ST0 := f
PRIM _vy_F_LD
        fld     dword ptr [ebx]
        INLINE_END _vy_F_LD
// ( x -- f )  pops ST0 into the top cell as a single
PRIM _vy_F_ST
        fstp    dword ptr [ebx]
        INLINE_END _vy_F_ST
// ( d -- d )  ST0 := d
PRIM _vy_D_LD
        fld     qword ptr [ebx]
        INLINE_END _vy_D_LD
// ( x x -- d )  pops ST0 into the two top cells as a double
PRIM _vy_D_ST
        fstp    qword ptr [ebx]
        INLINE_END _vy_D_ST

// ( S T -- T op S ); w: dword (F) or qword (D), n: cells of one operand
.macro FBINARY op, w, n
        fld     \w ptr [ebx]
        add     ebx, 4*\n
        \op     \w ptr [ebx]
        fstp    \w ptr [ebx]
.endm
// ( T -- f(T) )
.macro FUNARY w, ops:vararg
        fld     \w ptr [ebx]
        \ops
        fstp    \w ptr [ebx]
.endm
// Trigonometric instructions leave an argument of magnitude 2^63 or more unchanged and set C2:
// such an argument is first reduced modulo 2 pi. ST0 = the argument; insn: fsin, fcos or fptan.
.macro TRIG insn
        \insn
        fnstsw  ax
        test    ah, 4
        jz      .Ltrig_done\@
        fldpi
        fadd    st(0), st(0)
        fxch    st(1)
.Ltrig_reduce\@:
        fprem1
        fnstsw  ax
        test    ah, 4
        jnz     .Ltrig_reduce\@
        fstp    st(1)
        \insn
.Ltrig_done\@:
.endm
// tangent: the partial tangent's extra 1.0 is discarded
.macro TANGENT
        TRIG    fptan
        fstp    st(0)
.endm
// arctangent of T over 1.0
.macro ARCTANGENT
        fld1
        fpatan
.endm
// ( S T -- flag ): ST0 = T compared with S; mask of C0 (0x01) and C3 (0x40) in AH, cc z or nz
.macro FCOMPARE w, n, mask, cc
        fld     \w ptr [ebx]
        fcomp   \w ptr [ebx+4*\n]
        fnstsw  ax
        add     ebx, 8*\n-4
        test    ah, \mask
        FLAG_RESULT \cc
.endm
// ( upper lower value -- flag )  lower <= value <= upper; a NaN value is below its lower bound
.macro FRANGE w, n
        fld     \w ptr [ebx]
        xor     edx, edx
        fcom    \w ptr [ebx+4*\n]
        fnstsw  ax
        test    ah, 0x01
        jnz     .Lrange_out\@
        fcom    \w ptr [ebx+8*\n]
        fnstsw  ax
        test    ah, 0x41
        jz      .Lrange_out\@
        dec     edx
.Lrange_out\@:
        fstp    st(0)
        add     ebx, 12*\n-4
        mov     [ebx], edx
.endm

.macro FLOAT_FAMILY t, w, n
// ( S T -- T+S )
PRIM _vy_\t\()_ADD
        FBINARY fadd, \w, \n
        INLINE_END _vy_\t\()_ADD
        ret
// ( S T -- T-S )
PRIM _vy_\t\()_SUB
        FBINARY fsub, \w, \n
        INLINE_END _vy_\t\()_SUB
        ret
// ( S T -- T*S )
PRIM _vy_\t\()_MUL
        FBINARY fmul, \w, \n
        INLINE_END _vy_\t\()_MUL
        ret
// ( S T -- T/S )
PRIM _vy_\t\()_DIV
        FBINARY fdiv, \w, \n
        INLINE_END _vy_\t\()_DIV
        ret
// ( T -- -T )
PRIM _vy_\t\()_NEG
        FUNARY  \w, fchs
        INLINE_END _vy_\t\()_NEG
        ret
// ( T -- |T| )  the sign bit cleared
PRIM _vy_\t\()_ABS
        and     dword ptr [ebx+4*\n-4], 0x7FFFFFFF
        INLINE_END _vy_\t\()_ABS
        ret
// ( T -- sin T )
PRIM _vy_\t\()_SIN
        FUNARY  \w, TRIG fsin
        INLINE_END _vy_\t\()_SIN
        ret
// ( T -- cos T )
PRIM _vy_\t\()_COS
        FUNARY  \w, TRIG fcos
        INLINE_END _vy_\t\()_COS
        ret
// ( T -- tan T )
PRIM _vy_\t\()_TAN
        FUNARY  \w, TANGENT
        INLINE_END _vy_\t\()_TAN
        ret
// ( T -- sqrt T )
PRIM _vy_\t\()_SQRT
        FUNARY  \w, fsqrt
        INLINE_END _vy_\t\()_SQRT
        ret
// ( T -- atan T )
PRIM _vy_\t\()_ATAN
        FUNARY  \w, ARCTANGENT
        INLINE_END _vy_\t\()_ATAN
        ret
// ( S T -- flag )  T > S
PRIM _vy_\t\()_GT
        FCOMPARE \w, \n, 0x41, z
        INLINE_END _vy_\t\()_GT
        ret
// ( S T -- flag )  T >= S
PRIM _vy_\t\()_GE
        FCOMPARE \w, \n, 0x01, z
        INLINE_END _vy_\t\()_GE
        ret
// ( S T -- flag )  T = S
PRIM _vy_\t\()_EQ
        FCOMPARE \w, \n, 0x40, nz
        INLINE_END _vy_\t\()_EQ
        ret
// ( S T -- flag )  T <> S
PRIM _vy_\t\()_NE
        FCOMPARE \w, \n, 0x40, z
        INLINE_END _vy_\t\()_NE
        ret
// ( S T -- flag )  T <= S
PRIM _vy_\t\()_LE
        FCOMPARE \w, \n, 0x41, nz
        INLINE_END _vy_\t\()_LE
        ret
// ( S T -- flag )  T < S
PRIM _vy_\t\()_LT
        FCOMPARE \w, \n, 0x01, nz
        INLINE_END _vy_\t\()_LT
        ret
// ( upper lower value -- flag )
PRIM _vy_\t\()_IN
        FRANGE  \w, \n
        INLINE_END _vy_\t\()_IN
        ret
.endm

        FLOAT_FAMILY F, dword, 1
        FLOAT_FAMILY D, qword, 2

// ( -- pi )
PRIM _vy_SFPI
        sub     ebx, 4
        fldpi
        fstp    dword ptr [ebx]
        INLINE_END _vy_SFPI
        ret
// ( -- pi )
PRIM _vy_SDPI
        sub     ebx, 8
        fldpi
        fstp    qword ptr [ebx]
        INLINE_END _vy_SDPI
        ret

// ( S address -- )  v := v op S; w: dword (F) or qword (D), n: cells of S
.macro FUPDATE op, w, n
        mov     eax, [ebx]
        fld     \w ptr [eax]
        \op     \w ptr [ebx+4]
        fstp    \w ptr [eax]
        add     ebx, 4+4*\n
.endm
.macro FLOAT_ASSIGNING t, w, n
// ( S address -- )  v+S
        ASSIGNING_VARIANTS \t\()_ADDA, addr, FUPDATE, fadd, \w, \n
// ( S address -- )  v-S
        ASSIGNING_VARIANTS \t\()_SUBA, addr, FUPDATE, fsub, \w, \n
// ( S address -- )  v*S
        ASSIGNING_VARIANTS \t\()_MULA, addr, FUPDATE, fmul, \w, \n
// ( S address -- )  v/S
        ASSIGNING_VARIANTS \t\()_DIVA, addr, FUPDATE, fdiv, \w, \n
.endm
        FLOAT_ASSIGNING F, dword, 1
        FLOAT_ASSIGNING D, qword, 2

        PRIMS_END
