// Primitives the compiler's emitter names itself, and the pattern primitives whose code the
// junction rules compare with the start and the end of other primitives.
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"

        PRIMS

// ( x -- ) EAX = x
PRIM _vynRtPop
        mov     eax, [ebx]
        add     ebx, 4
INLINE_END _vynRtPop
        ret
// ( -- x ) x = EAX
PRIM _vynRtPush
        sub     ebx, 4
        mov     [ebx], eax
INLINE_END _vynRtPush
        ret
// ( x -- )
PRIM _vynRtDrop
        add     ebx, 4
INLINE_END _vynRtDrop
        ret
// ( -- ) the zero flag from EAX, for a conditional jump
PRIM _vyRtChkAccZero
        or      eax, eax
INLINE_END _vyRtChkAccZero
        ret

// The patterns ( -- ): each is the one instruction the junction rules look for.
.macro PATTERN name, instruction:vararg
PRIM \name
        \instruction
INLINE_END \name
        ret
.endm
        PATTERN _vy_LD_AX, mov eax, [ebx]
        PATTERN _vy_LD_CX, mov ecx, [ebx]
        PATTERN _vy_LD_DX, mov edx, [ebx]
        PATTERN _vy_LD_SI, mov esi, [ebx]
        PATTERN _vy_ST_AX, mov [ebx], eax
        PATTERN _vy_SUB_SP, sub ebx, 4
        PATTERN _vy_ADD_SP, add ebx, 4
        PATTERN _vy_F_LD, fld dword ptr [ebx]
        PATTERN _vy_F_ST, fstp dword ptr [ebx]
        PATTERN _vy_D_LD, fld qword ptr [ebx]
        PATTERN _vy_D_ST, fstp qword ptr [ebx]

        .section .note.GNU-stack,"",@progbits
