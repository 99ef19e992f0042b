// Primitives the emitter names itself, and the pattern primitives whose code the junction rules
// compare with the start and the end of other primitives. Each has its descriptor
// {flags, code, length without the ret, 0, 0} under the name with "_desc" appended.
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"

.macro EPRIM name
        PRIMS
        PRIM \name
.endm
.macro EEND name, flags
\name\()_end:
        ret
        .data
        .p2align 2
        .globl  \name\()_desc
\name\()_desc:
        .long   \flags, \name, \name\()_end - \name, 0, 0
.endm

// ( x -- ) EAX = x
EPRIM _vynRtPop
        mov     eax, [ebx]
        add     ebx, 4
EEND _vynRtPop, 0
// ( -- x ) x = EAX
EPRIM _vynRtPush
        sub     ebx, 4
        mov     [ebx], eax
EEND _vynRtPush, 0
// ( x -- )
EPRIM _vynRtDrop
        add     ebx, 4
EEND _vynRtDrop, 0
// ( -- ) zero flag from EAX
EPRIM _vyRtChkAccZero
        or      eax, eax
EEND _vyRtChkAccZero, 0x8082

// Patterns ( -- ): each is the one instruction the junction rules look for.
EPRIM _vy_LD_AX
        mov     eax, [ebx]
EEND _vy_LD_AX, 2
EPRIM _vy_LD_CX
        mov     ecx, [ebx]
EEND _vy_LD_CX, 2
EPRIM _vy_LD_DX
        mov     edx, [ebx]
EEND _vy_LD_DX, 2
EPRIM _vy_LD_SI
        mov     esi, [ebx]
EEND _vy_LD_SI, 2
EPRIM _vy_ST_AX
        mov     [ebx], eax
EEND _vy_ST_AX, 2
EPRIM _vy_SUB_SP
        sub     ebx, 4
EEND _vy_SUB_SP, 2
EPRIM _vy_ADD_SP
        add     ebx, 4
EEND _vy_ADD_SP, 2
EPRIM _vy_F_LD
        fld     dword ptr [ebx]
EEND _vy_F_LD, 2
EPRIM _vy_F_ST
        fstp    dword ptr [ebx]
EEND _vy_F_ST, 2
EPRIM _vy_D_LD
        fld     qword ptr [ebx]
EEND _vy_D_LD, 2
EPRIM _vy_D_ST
        fstp    qword ptr [ebx]
EEND _vy_D_ST, 2

        .section .note.GNU-stack,"",@progbits
