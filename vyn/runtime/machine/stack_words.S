// Constants, small arithmetic, data-stack shuffles, stack introspection and return-stack moves.
// Inline-copyable words are straight code ending in one ret (INLINE_END before it); a failing
// count check leaves through an absolute jump, so the copies stay position-independent.
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"

        PRIMS

.macro CONSTANT name, value
PRIM \name
        sub     ebx, 4
        mov     dword ptr [ebx], \value
        INLINE_END \name
        ret
.endm
.macro TOP_OP name, op, operand
PRIM \name
        \op     dword ptr [ebx], \operand
        INLINE_END \name
        ret
.endm
.macro TOP_OP1 name, op
PRIM \name
        \op     dword ptr [ebx]
        INLINE_END \name
        ret
.endm
.macro DROP_CELLS name, cells
PRIM \name
        add     ebx, 4*\cells
        INLINE_END \name
        ret
.endm
// EAX := number of cells on the data stack below the top cell
.macro CELLS_BELOW_TOP
        mov     eax, [vyn_current_task]
        mov     eax, [eax+T_DP_TOP]
        sub     eax, ebx
        sar     eax, 2
        dec     eax
.endm

// ( -- )  does nothing: "push" and "pop" leave their value where it is
PRIM _vy_NOP
        INLINE_END _vy_NOP
        ret
        CONSTANT _vy_TRUE, -1                   // ( -- -1 )
        CONSTANT _vy_0, 0                       // ( -- 0 )
        CONSTANT _vy_1, 1                       // ( -- 1 )
        CONSTANT _vy_2, 2                       // ( -- 2 )
        CONSTANT _vy_3, 3                       // ( -- 3 )
        CONSTANT _vy_4, 4                       // ( -- 4 )
        CONSTANT _vy_CELL, 4                    // ( -- 4 )
        TOP_OP _vy_TO_CELLS, shl, 2             // ( n -- n*4 )
        TOP_OP1 _vy_I_INCR, inc                 // ( n -- n+1 )
        TOP_OP1 _vy_C_INCR, inc                 // ( n -- n+1 )
        TOP_OP1 _vy_I_DECR, dec                 // ( n -- n-1 )
        TOP_OP _vy_I_SUB_2, sub, 2              // ( n -- n-2 )
        TOP_OP1 _vy_I_INV, not                  // ( n -- ~n )
        TOP_OP _vy_I_DIV_2, sar, 1              // ( n -- n>>1, arithmetic )
        TOP_OP _vy_I_MUL_2, shl, 1              // ( n -- n<<1 )

// ( -- )  a breakpoint when a debugger is attached; otherwise logged and passed
PRIM _vy_Int3
        mov     edx, offset vyn_int3_wanted_
        call    vyn_native_call0
        test    eax, eax
        jz      1f
        int3
1:      ret

        DROP_CELLS _vy_I_DROP, 1                // ( a -- )
        DROP_CELLS _vy_L_DROP, 2                // ( a b -- )
        DROP_CELLS _vy_DROP3, 3                 // ( a b c -- )
        DROP_CELLS _vy_DROP4, 4                 // ( a b c d -- )

// ( x1 ... xn n -- )  a count beyond the depth (or negative) raises "stack empty", moving nothing
PRIM _vy_DROPN
        CELLS_BELOW_TOP
        cmp     eax, [ebx]
        jb      1f
        mov     eax, [ebx]
        lea     ebx, [ebx+eax*4+4]
        jmp     2f
1:      mov     eax, offset vyn_trap_stack_empty
        jmp     eax
2:      INLINE_END _vy_DROPN
        ret

// ( a -- a a )
PRIM _vy_I_DUP
        mov     eax, [ebx]
        sub     ebx, 4
        mov     [ebx], eax
        INLINE_END _vy_I_DUP
        ret
// ( a b -- a b a )
PRIM _vy_I_OVER
        mov     eax, [ebx+4]
        sub     ebx, 4
        mov     [ebx], eax
        INLINE_END _vy_I_OVER
        ret
// ( a b -- b a )
PRIM _vy_I_SWAP
        mov     eax, [ebx]
        mov     ecx, [ebx+4]
        mov     [ebx], ecx
        mov     [ebx+4], eax
        INLINE_END _vy_I_SWAP
        ret
// ( a b -- b )
PRIM _vy_I_NIP
        mov     eax, [ebx]
        add     ebx, 4
        mov     [ebx], eax
        INLINE_END _vy_I_NIP
        ret
// ( a b c -- b c a )
PRIM _vy_Rot
        mov     eax, [ebx+8]
        mov     ecx, [ebx+4]
        mov     edx, [ebx]
        mov     [ebx+8], ecx
        mov     [ebx+4], edx
        mov     [ebx], eax
        INLINE_END _vy_Rot
        ret
// ( a b c -- c a b )
PRIM _vy_RevRot
        mov     eax, [ebx+8]
        mov     ecx, [ebx+4]
        mov     edx, [ebx]
        mov     [ebx+8], edx
        mov     [ebx+4], eax
        mov     [ebx], ecx
        INLINE_END _vy_RevRot
        ret
// ( xn ... x1 x0 n -- xn-1 ... x0 xn )  n <= 0 only drops n; n beyond the depth raises
// "stack empty", moving nothing
PRIM _vy_Roll
        mov     ecx, [ebx]
        test    ecx, ecx
        jle     3f
        CELLS_BELOW_TOP
        cmp     ecx, eax
        jae     4f
        add     ebx, 4
        lea     edx, [ebx+ecx*4]
        mov     eax, [edx]                      # xn
1:      mov     ecx, [edx-4]
        mov     [edx], ecx
        sub     edx, 4
        cmp     edx, ebx
        ja      1b
        mov     [ebx], eax
        jmp     5f
3:      add     ebx, 4
        jmp     5f
4:      mov     eax, offset vyn_trap_stack_empty
        jmp     eax
5:      INLINE_END _vy_Roll
        ret
// ( d -- d d )
PRIM _vy_L_DUP
        mov     eax, [ebx]
        mov     ecx, [ebx+4]
        sub     ebx, 8
        mov     [ebx], eax
        mov     [ebx+4], ecx
        INLINE_END _vy_L_DUP
        ret
// ( d1 d2 -- d1 d2 d1 )
PRIM _vy_L_OVER
        mov     eax, [ebx+8]
        mov     ecx, [ebx+12]
        sub     ebx, 8
        mov     [ebx], eax
        mov     [ebx+4], ecx
        INLINE_END _vy_L_OVER
        ret
// ( d1 d2 -- d2 d1 )
PRIM _vy_L_SWAP
        mov     eax, [ebx]
        mov     ecx, [ebx+4]
        mov     edx, [ebx+8]
        mov     [ebx], edx
        mov     edx, [ebx+12]
        mov     [ebx+4], edx
        mov     [ebx+8], eax
        mov     [ebx+12], ecx
        INLINE_END _vy_L_SWAP
        ret

// ( -- n )  cells on the data stack before the push
PRIM _vy_DEPTH
        mov     eax, [vyn_current_task]
        mov     eax, [eax+T_DP_TOP]
        sub     eax, ebx
        sar     eax, 2
        sub     ebx, 4
        mov     [ebx], eax
        INLINE_END _vy_DEPTH
        ret
// ( -- address )  the address of the old top cell
PRIM _vy_D_TOP
        mov     eax, ebx
        sub     ebx, 4
        mov     [ebx], eax
        INLINE_END _vy_D_TOP
        ret
// ( address -- n )  cells between the address and the cell that holds it
PRIM _vy_SP_DIFF
        mov     eax, [ebx]
        sub     eax, ebx
        sub     eax, 4
        shr     eax, 2
        mov     [ebx], eax
        INLINE_END _vy_SP_DIFF
        ret
// ( address -- )  the data-stack pointer becomes the address
PRIM _vy_SP_store
        mov     ebx, [ebx]
        INLINE_END _vy_SP_store
        ret

// ( -- )  the data-stack pointer onto the return stack; always inline (it is a bare push there)
PRIM _vy_DP_TO_RSTK
        push    ebx
        INLINE_END _vy_DP_TO_RSTK
        ret
// ( -- )  the data-stack pointer from the return stack; always inline
PRIM _vy_DP_FROM_RSTK
        pop     ebx
        INLINE_END _vy_DP_FROM_RSTK
        ret

// Return-stack moves pop their own return address and leave by a jump to it: never inline.
// ( a -- )  a onto the return stack
PRIM _vy_TO_RSTK
        pop     ecx
        push    dword ptr [ebx]
        add     ebx, 4
        jmp     ecx
// ( -- a )  a from the return stack
PRIM _vy_FROM_RSTK
        pop     ecx
        sub     ebx, 4
        pop     dword ptr [ebx]
        jmp     ecx
// ( -- address )  of the return-stack top
PRIM _vy_RSTK_TOP
        pop     ecx
        sub     ebx, 4
        mov     [ebx], esp
        jmp     ecx

// Raises -253 "stack empty" (entered by an absolute jump from the count checks).
PRIM vyn_trap_stack_empty
        mov     eax, ERR_STACK_EMPTY
        xor     edx, edx
        jmp     vyn_raise_machine_error

        PRIMS_END
