// Local-variable words: ESI holds the slot of a local of the running function, which lives at
// EBP + 4*slot (a 64-bit or double local takes slots n, low half, and n+1). Every word keeps ESI,
// so compiled code loads it once for consecutive accesses to one local. The debug forms report
// each access (event 61 with the slot) after reading or writing, with their own return address as
// the current location. The compile-time words of the "TO" and "T" forms read the local's name
// and compile the slot load and a use of the plain or the debug word.
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"
#include "vyn/runtime/machine/word_variants.h"

#define EVENT_LOCAL 61
#define LOCAL [ebp+esi*4]
#define LOCAL_HIGH [ebp+esi*4+4]

        PRIMS

// Debug report of the access; EAX and ECX survive, EDX does not. at: bytes above the word's own
// return address on the machine stack.
.macro LOCAL_REPORT at=0
        mov     edx, [esp+\at]
        mov     [vyn_current_location], edx
        push    ecx
        mov     ecx, EVENT_LOCAL
        mov     edx, esi
        call    vyn_hook_gate
        pop     ecx
.endm

// Run-time reads.
// ( -- value )
PRIM _vynRtLoc32Val
        mov     eax, LOCAL
        sub     ebx, 4
        mov     [ebx], eax
        INLINE_END _vynRtLoc32Val
        ret
// ( -- value )
PRIM _vynRtDebLoc32Val
        mov     eax, LOCAL
        LOCAL_REPORT
        sub     ebx, 4
        mov     [ebx], eax
        ret
// ( -- high low )  EAX ends holding the low half, the top cell, as the junction rules take it
PRIM _vynRtLoc64Val
        sub     ebx, 8
        mov     eax, LOCAL_HIGH
        mov     [ebx+4], eax
        mov     eax, LOCAL
        mov     [ebx], eax
        INLINE_END _vynRtLoc64Val
        ret
// ( -- high low )  the value read before the report is the one pushed
PRIM _vynRtDebLoc64Val
        push    dword ptr LOCAL_HIGH
        mov     eax, LOCAL
        LOCAL_REPORT 4
        sub     ebx, 8
        mov     [ebx], eax
        pop     dword ptr [ebx+4]
        ret
// ( -- address )
PRIM _vynRtLocP
        lea     eax, LOCAL
        sub     ebx, 4
        mov     [ebx], eax
        INLINE_END _vynRtLocP
        ret
// ( -- address )
PRIM _vynRtDebLocP
        LOCAL_REPORT
        jmp     _vynRtLocP
// ( -- )  EAX := the local
PRIM _vy_LD_AX_LOC
        mov     eax, LOCAL
        INLINE_END _vy_LD_AX_LOC
        ret
// ( -- )  flags of the local compared with EAX
PRIM _vyRtCmpLocAcc
        cmp     LOCAL, eax
        INLINE_END _vyRtCmpLocAcc
        ret
// ( x -- )  flags of the local compared with x
PRIM _vyRtCmpLoc32
        mov     eax, [ebx]
        add     ebx, 4
        cmp     LOCAL, eax
        INLINE_END _vyRtCmpLoc32
        ret
// ( high low -- )  ZF set when both halves equal those of the local (EAX and EDX lost)
PRIM _vyRtCmpLoc64
        mov     eax, [ebx]
        mov     edx, [ebx+4]
        xor     eax, LOCAL
        xor     edx, LOCAL_HIGH
        lea     ebx, [ebx+8]
        or      eax, edx
        INLINE_END _vyRtCmpLoc64
        ret

// The plain word _vyRt_<name>, its debug word _vyRtDeb_<name> and the compile-time word
// _vy_<name> that compiles a use of either for the local named next in the input. The body
// macro gets the variant (plain or deb) first.
.macro LOCAL_WORDS name, body, args:vararg
PRIM _vyRt_\name
        \body plain, \args
        INLINE_END _vyRt_\name
        ret
PRIM _vyRtDeb_\name
        \body deb, \args
        LOCAL_REPORT
        ret
PRIM _vy_\name
        mov     eax, offset _vyRt_\name
        mov     ecx, offset _vyRtDeb_\name
        mov     edx, offset vyn_local_op_compile
        jmp     vyn_native_call2
.endm

// Stores ("TO" forms).
// ( x -- ), stored zero-extended from width w (byte, word, dword)
.macro STORE variant, w
        mov     eax, [ebx]
        add     ebx, 4
.ifc \w,byte
        movzx   eax, al
.endif
.ifc \w,word
        movzx   eax, ax
.endif
        mov     LOCAL, eax
.endm
// ( high low -- )
.macro STORE64 variant
        mov     eax, [ebx]
        mov     LOCAL, eax
        mov     eax, [ebx+4]
        mov     LOCAL_HIGH, eax
        add     ebx, 8
.endm
// ( x -- )  low 8 bits
        LOCAL_WORDS C_TO, STORE, byte
// ( x -- )  low 16 bits
        LOCAL_WORDS H_TO, STORE, word
// ( x -- )
        LOCAL_WORDS I_TO, STORE, dword
// ( high low -- )
        LOCAL_WORDS L_TO, STORE64

// Updates ("T" forms): the local is the left operand, the operand S is popped.
// v := v op S for add, sub, and, or, xor
.macro UPDATE variant, op
        mov     eax, [ebx]
        add     ebx, 4
        \op     LOCAL, eax
.endm
// v := (v op S) cut to width w (byte or word)
.macro UPDATE_CUT variant, op, w
        mov     eax, LOCAL
        \op     eax, [ebx]
        add     ebx, 4
.ifc \w,byte
        movzx   eax, al
.else
        movzx   eax, ax
.endif
        mov     LOCAL, eax
.endm
// v := v * S, not cut
.macro MULTIPLY variant
        mov     eax, [ebx]
        add     ebx, 4
        imul    eax, LOCAL
        mov     LOCAL, eax
.endm
// v := v shifted by S mod 32
.macro SHIFT variant, op
        mov     ecx, [ebx]
        add     ebx, 4
        \op     dword ptr LOCAL, cl
.endm
// v := v / S or v % S; a zero S raises "division by zero" before the local changes (the debug
// word locates it at its call site); -2147483648 / -1 faults in the processor, to the same error.
.macro DIVIDE variant, signed, result
.ifc \variant,plain
        DIVISOR_TEST chk, [ebx]
.else
        DIVISOR_TEST deb, [ebx]
.endif
        mov     eax, LOCAL
.if \signed
        cdq
        idiv    dword ptr [ebx]
.else
        xor     edx, edx
        div     dword ptr [ebx]
.endif
        add     ebx, 4
        mov     LOCAL, \result
.endm
// 64-bit v := v op S across the halves
.macro UPDATE64 variant, op_lo, op_hi
        mov     eax, [ebx]
        mov     edx, [ebx+4]
        add     ebx, 8
        \op_lo  LOCAL, eax
        \op_hi  LOCAL_HIGH, edx
.endm
// 64-bit v := word(v, S) through the 64-bit stack word. The debug division words test the divisor
// themselves, so that the error names their call site.
.macro THROUGH variant, word, divides=0
.ifc \variant,deb
.if \divides
        mov     eax, [ebx]
        or      eax, [ebx+4]
        jnz     .Ldivisor_ok\@
        call    vyn_trap_zero_divide_here
.Ldivisor_ok\@:
.endif
.endif
        push    esi
        lea     esi, LOCAL
        THROUGH_STACK_WORD \word
        pop     esi
.endm
// float (w dword, S one cell) or double (w qword, S two cells) v := v op S
.macro FUPDATE variant, op, w, n
        fld     \w ptr LOCAL
        \op     \w ptr [ebx]
        fstp    \w ptr LOCAL
        add     ebx, 4*\n
.endm
// pointer v := v op 4*S
.macro POINTER_I variant, op
        mov     eax, [ebx]
        add     ebx, 4
        shl     eax, 2
        \op     LOCAL, eax
.endm
// pointer v := 4*v op S (add: S + 4v, sub: 4v - S)
.macro POINTER_IP variant, op
        mov     eax, LOCAL
        shl     eax, 2
        \op     eax, [ebx]
        add     ebx, 4
        mov     LOCAL, eax
.endm

// ( S -- )  v+S, v-S
        LOCAL_WORDS I_ADDT, UPDATE, add
        LOCAL_WORDS I_SUBT, UPDATE, sub
// ( S -- )  16-bit v+S, v-S
        LOCAL_WORDS H_ADDT, UPDATE_CUT, add, word
        LOCAL_WORDS H_SUBT, UPDATE_CUT, sub, word
// ( S -- )  8-bit v+S, v-S
        LOCAL_WORDS C_ADDT, UPDATE_CUT, add, byte
        LOCAL_WORDS C_SUBT, UPDATE_CUT, sub, byte
// ( S -- )  v*S
        LOCAL_WORDS I_MULT, MULTIPLY
// ( S -- )  v<<S
        LOCAL_WORDS I_SHLT, SHIFT, shl
// ( S -- )  v OR S, v AND S, v XOR S
        LOCAL_WORDS I_BORT, UPDATE, or
        LOCAL_WORDS I_BANDT, UPDATE, and
        LOCAL_WORDS I_BXORT, UPDATE, xor
// ( S -- )  v/S, v%S signed
        LOCAL_WORDS ISDIVT, DIVIDE, 1, eax
        LOCAL_WORDS ISMODT, DIVIDE, 1, edx
// ( S -- )  v>>S arithmetic
        LOCAL_WORDS ISSHRT, SHIFT, sar
// ( S -- )  v/S, v%S unsigned
        LOCAL_WORDS IUDIVT, DIVIDE, 0, eax
        LOCAL_WORDS IUMODT, DIVIDE, 0, edx
// ( S -- )  v>>S logical
        LOCAL_WORDS IUSHRT, SHIFT, shr
// ( S -- )  64-bit v+S, v-S
        LOCAL_WORDS L_ADDT, UPDATE64, add, adc
        LOCAL_WORDS L_SUBT, UPDATE64, sub, sbb
// ( S -- )  64-bit v OR S, v AND S, v XOR S
        LOCAL_WORDS L_BORT, UPDATE64, or, or
        LOCAL_WORDS L_BANDT, UPDATE64, and, and
        LOCAL_WORDS L_BXORT, UPDATE64, xor, xor
// ( S -- )  64-bit v*S
        LOCAL_WORDS L_MULT, THROUGH, _vy_L_MUL
// ( count -- )  64-bit v<<count
        LOCAL_WORDS L_SHLT, THROUGH, _vy_L_SHL
// ( S -- )  64-bit v/S, v%S signed
        LOCAL_WORDS LSDIVT, THROUGH, _vy_LSDIV, 1
        LOCAL_WORDS LSMODT, THROUGH, _vy_LSMOD, 1
// ( count -- )  64-bit v>>count arithmetic
        LOCAL_WORDS LSSHRT, THROUGH, _vy_LSSHR
// ( S -- )  64-bit v/S, v%S unsigned
        LOCAL_WORDS LUDIVT, THROUGH, _vy_LUDIV, 1
        LOCAL_WORDS LUMODT, THROUGH, _vy_LUMOD, 1
// ( count -- )  64-bit v>>count logical
        LOCAL_WORDS LUSHRT, THROUGH, _vy_LUSHR
// ( S -- )  float v+S, v-S, v*S, v/S
        LOCAL_WORDS F_ADDT, FUPDATE, fadd, dword, 1
        LOCAL_WORDS F_SUBT, FUPDATE, fsub, dword, 1
        LOCAL_WORDS F_MULT, FUPDATE, fmul, dword, 1
        LOCAL_WORDS F_DIVT, FUPDATE, fdiv, dword, 1
// ( S -- )  double v+S, v-S, v*S, v/S
        LOCAL_WORDS D_ADDT, FUPDATE, fadd, qword, 2
        LOCAL_WORDS D_SUBT, FUPDATE, fsub, qword, 2
        LOCAL_WORDS D_MULT, FUPDATE, fmul, qword, 2
        LOCAL_WORDS D_DIVT, FUPDATE, fdiv, qword, 2
// ( S -- )  pointer v+4S, v-4S
        LOCAL_WORDS P_ADDIT, POINTER_I, add
        LOCAL_WORDS P_SUBIT, POINTER_I, sub
// ( S -- )  pointer S+4v, 4v-S
        LOCAL_WORDS P_ADDIPT, POINTER_IP, add
        LOCAL_WORDS P_SUBIPT, POINTER_IP, sub

        PRIMS_END
