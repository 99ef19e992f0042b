// Result fragments that compiled code copies to check a call's result count and to move EAX to
// and from the data stack, and the debug words of function entry and exit, which notify the
// debugger's event handler (an answer of 1 aborts the script).
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"

        PRIMS

// ( -- )  machine stack: saved data-stack pointer, count (on top); both popped. EDX := saved -
// EBX - 4*count, flags from it: zero when the code since the save left exactly count cells. Only
// ever copied, never called.
PRIM _vynRtChkRet
        pop     ecx
        pop     edx
        sub     edx, ebx
        shl     ecx, 2
        sub     edx, ecx
        INLINE_END _vynRtChkRet
        ret
// ( x -- )  EAX := x
PRIM _vynRtPop
        mov     eax, [ebx]
        add     ebx, 4
        INLINE_END _vynRtPop
        ret
// ( -- EAX )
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

// ( -- )  function entry: the stack checked, the current location recorded, EAX sent as event 16
PRIM _vynRtDebEnter
        push    eax
        call    vyn_check_stack
        pop     eax
        mov     edx, [esp]
        mov     [vyn_current_location], edx
        mov     edx, offset vyn_debugger_notify16
        call    vyn_native_call1
        cmp     eax, 1
        je      1f
        ret
1:      jmp     vyn_machine_abort
// ( -- )  function exit: the current location recorded, EAX sent as event 17, the stack checked
PRIM _vynRtDebExit
        mov     edx, [esp]
        mov     [vyn_current_location], edx
        mov     edx, offset vyn_debugger_notify17
        call    vyn_native_call1
        cmp     eax, 1
        je      1f
        jmp     vyn_check_stack
1:      jmp     vyn_machine_abort

        PRIMS_END
