// The small task words: tests and fields of a task, the owner, clearing, aborting the running task
// and making a task current. A task operand that is not a live task is a NULL pointer.
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"

        PRIMS

// EAX = the task operand (already popped or still on top); traps one that is not a task.
// Clobbers ECX, EDX and ESI.
.macro TASK_OPERAND
        CCALL1  vyn_task_operand, eax
        test    eax, eax
        jz      vyn_task_word_null_
.endm

// ( task -- flag )  -1 when the flag bits are set in the task's flags, else 0
.macro FLAG_TEST bits
        mov     eax, [ebx]
        TASK_OPERAND
        xor     ecx, ecx
        test    dword ptr [eax+T_FLAGS], \bits
        jz      1f
        dec     ecx
1:      mov     [ebx], ecx
        ret
.endm

// ( task -- flag )  true when the task is busy (suspended inside its routine); marks it SUSPENDED
PRIM _vy_TskSuspended
        mov     eax, [ebx]
        TASK_OPERAND
        xor     ecx, ecx
        cmp     dword ptr [eax+T_RS_SAVED], 0
        je      1f
        or      dword ptr [eax+T_FLAGS], TASK_FLAG_SUSPENDED
        dec     ecx
1:      mov     [ebx], ecx
        ret

// ( task -- flag )  true when its last run request was skipped
PRIM _vy_TskSkiped
        FLAG_TEST TASK_FLAG_SKIPED

// ( task -- flag )  true when its routine has ended or it was aborted or cleared
PRIM _vy_TskTerminated
        FLAG_TEST TASK_FLAG_TERMINATED

// ( task -- owner )
PRIM _vy_TSK_OWNER
        mov     eax, [ebx]
        TASK_OPERAND
        mov     eax, [eax+T_OWNER]
        mov     [ebx], eax
        ret

// ( owner task -- )  the owner is a task or none
PRIM _vy_TskSetOwner
        mov     eax, [ebx+4]
        test    eax, eax
        jz      1f
        TASK_OPERAND
1:      mov     eax, [ebx]
        TASK_OPERAND
        mov     ecx, [ebx+4]
        mov     [eax+T_OWNER], ecx
        add     ebx, 8
        ret

// ( -- owner )  the owner of the current task
PRIM _vy_TskCurrOwner
        mov     eax, [vyn_current_task]
        mov     eax, [eax+T_OWNER]
        sub     ebx, 4
        mov     [ebx], eax
        ret

// ( task -- )  not busy, no skipped runs, an empty data stack, terminated
PRIM _vy_TSK_CLR
        mov     eax, [ebx]
        TASK_OPERAND
        add     ebx, 4
        xor     ecx, ecx
        mov     [eax+T_RS_SAVED], ecx
        mov     [eax+T_SUSPEND_COUNT], cl
        or      dword ptr [eax+T_FLAGS], TASK_FLAG_TERMINATED
        mov     ecx, [eax+T_DP_TOP]
        cmp     eax, [vyn_current_task]
        je      1f
        mov     [eax+T_SAVED_DP], ecx
        ret
1:      mov     ebx, ecx                        // the running task: its own data stack empties
        ret

// ( -- )  ends the running task at once and leaves the threaded code
PRIM _vy_TskAbortCurr
        mov     eax, [vyn_current_task]
        mov     dword ptr [eax+T_RS_SAVED], 0
        or      dword ptr [eax+T_FLAGS], TASK_FLAG_TERMINATED
        mov     ebx, [eax+T_DP_TOP]
        jmp     vyn_machine_abort

// ( task -- )  makes the task current: the data stack and the native-call mark become its own;
// the running code keeps its frame
PRIM _vy_TskSetCurr
        mov     eax, [ebx]
        TASK_OPERAND
        add     ebx, 4
        mov     [vyn_saved_dp], ebx
        mov     [vyn_saved_fp], ebp
        mov     [vyn_here], edi
        CCALL1  vyn_task_make_current, eax
        mov     ebx, [vyn_saved_dp]
        mov     edi, [vyn_here]
        ret

vyn_task_word_null_:
        jmp     dword ptr [vyn_trap_null_vector]

        PRIMS_END
