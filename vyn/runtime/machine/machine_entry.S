// Entries from native code into threaded code, execution by address, native calls from
// primitives, and the abort. Registers while threaded code runs: EBX data-stack pointer, EBP frame
// pointer, EDI code-space pointer, ESP the machine (return) stack.
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"

        .section .rodata
        .p2align 1
script_cw_:
        .word   0x027F                          # x87: 53-bit precision, all exceptions masked

        PRIMS

// int vyn_machine_enter(code, mode)   native cdecl; returns the machine result
// Switches to the machine stack unless already on it (nested entries stay where they are). The
// entry record, from the entry level upwards: pre-alignment ESP; then saved entry level, abort
// continuation, execute depth, machine result, x87 control word and the native ESP. Traps leave
// through machine_exit_, which unwinds exactly this record, so entries nest; a nested entry gives
// the outer run its own result back.
PRIM vyn_machine_enter
        push    ebp
        push    esi
        push    edi
        push    ebx
        mov     eax, [esp+20]
        mov     ecx, [esp+24]
        mov     edx, esp
        cmp     dword ptr [vyn_mstack_high], 0
        je      2f
        test    dword ptr [vyn_machine_flags], MF_CALLER_STACK
        jnz     2f
        cmp     esp, [vyn_mstack_low]
        jb      1f
        cmp     esp, [vyn_mstack_high]
        jb      2f
1:      mov     esp, [vyn_mstack_high]
2:      push    edx
        sub     esp, 4
        fnstcw  [esp]
        push    dword ptr [vyn_machine_result]
        push    dword ptr [vyn_execute_depth]
        push    dword ptr [vyn_abort_cont]
        push    dword ptr [vyn_entry_level]
        mov     esi, esp
        and     esp, -16
        sub     esp, 12
        push    esi
        mov     [vyn_entry_level], esp
        mov     dword ptr [vyn_abort_cont], offset machine_exit_
        mov     dword ptr [vyn_machine_result], 0
        mov     dword ptr [vyn_execute_depth], 0
        fldcw   [script_cw_]
        cld
        push    ecx
        FLUSH_PARKED
        pop     ecx
        mov     ebx, [vyn_saved_dp]
        mov     edi, [vyn_here]
        mov     ebp, [vyn_saved_fp]
        cmp     ecx, ENTER_TOKEN
        je      3f
        cmp     ecx, ENTER_TASK
        je      vyn_task_enter_
        call    eax
        .globl  vyn_entry_call_ret
vyn_entry_call_ret:                             // the return address of the entry's routine call
        jmp     machine_exit_
3:      sub     ebx, 4
        mov     [ebx], eax
        call    _vy_EXECUTE
machine_exit_:
        FLUSH_PARKED                            // before anything may write over its image
        mov     esp, [vyn_entry_level]
        mov     eax, [vyn_current_task]         // a base a task switch took from this entry ends
        test    eax, eax                        // with it, unless the task is parked
        jz      5f
        cmp     dword ptr [eax+T_RS_SAVED], 0
        jne     5f
        cmp     [eax+T_RS_BASE], esp
        jne     5f
        mov     dword ptr [eax+T_RS_BASE], 0
5:      mov     [vyn_saved_dp], ebx
        mov     [vyn_here], edi
        mov     [vyn_saved_fp], ebp
        cld
        pop     esp
        pop     dword ptr [vyn_entry_level]
        pop     dword ptr [vyn_abort_cont]
        pop     dword ptr [vyn_execute_depth]
        mov     eax, [vyn_machine_result]
        pop     ecx
        cmp     dword ptr [vyn_entry_level], 0
        je      4f
        mov     [vyn_machine_result], ecx       // a nested entry: the outer run's result stands
4:      fldcw   [esp]
        add     esp, 4
        pop     esp
        pop     ebx
        pop     edi
        pop     esi
        pop     ebp
        ret

// ( address -- )  calls the execution address; below 1 MB traps as a NULL pointer
PRIM _vy_EXECUTE
        mov     eax, [ebx]
        add     ebx, 4
        mov     [vyn_current_location], eax
        cmp     eax, MACHINE_LOW_ADDRESS
        jb      1f
        inc     dword ptr [vyn_execute_depth]
        call    eax
        dec     dword ptr [vyn_execute_depth]
        ret
1:      jmp     dword ptr [vyn_trap_null_vector]

// Native calls: EDX = C function; EBX, EBP, EDI go through the saved cells, so the function may move
// the saved data-stack pointer. The saved native ESP chains through the machine stack. EAX of the
// function is returned intact. With less than the reserve of machine stack left, the guard-page
// error is raised before C code could run into the guard page.
.macro NATIVE_CALL clear, nargs, checked=1
        .if \checked
        NATIVE_STACK_CHECK
        .endif
        .if \clear
        mov     dword ptr [vyn_machine_result], 0
        .endif
        mov     [vyn_saved_fp], ebp
        mov     [vyn_saved_dp], ebx
        mov     [vyn_here], edi
        push    dword ptr [vyn_native_sp]
        push    ecx
        mov     [vyn_native_sp], esp
        mov     ebp, esp
        and     esp, -16
        sub     esp, 4
        push    esi
        push    ecx
        push    eax
        call    edx
        mov     esp, ebp
        pop     ecx
        pop     dword ptr [vyn_native_sp]
        mov     ebx, [vyn_saved_dp]
        mov     edi, [vyn_here]
        mov     ebp, [vyn_saved_fp]
        ret
.endm
// The guard-page error, raised with room: at the innermost try frame or the entry level.
        .globl  vyn_native_stack_short
vyn_native_stack_short:
        mov     eax, [vyn_entry_level]
        mov     ecx, [vyn_current_task]
        test    ecx, ecx
        jz      1f
        mov     ecx, [ecx+T_EP]
        test    ecx, ecx
        jz      1f
        cmp     ecx, eax
        jae     1f
        cmp     ecx, esp                        # a try frame on the live stack
        jbe     1f
        mov     eax, ecx
1:      and     eax, -16
        mov     esp, eax
        mov     edx, [vyn_mstack_low]
        sub     edx, 4096                       # the guard page
        mov     eax, ERR_ACCESS_VIOLATION
        jmp     vyn_raise_machine_error

// ( -- )  C function of no arguments
PRIM vyn_native_call0
        NATIVE_CALL 0, 0
// ( -- )  C function (EAX)
PRIM vyn_native_call1
        NATIVE_CALL 1, 1
// ( -- )  C function (EAX, ECX); ECX survives
PRIM vyn_native_call2
        NATIVE_CALL 1, 2
// The same for a caller that found the reserve of machine stack left at this depth.
PRIM vyn_native_call2_room
        NATIVE_CALL 1, 2, 0
// ( -- )  C function (EAX, ECX, ESI); ECX survives
PRIM vyn_native_call3
        NATIVE_CALL 1, 3

// ( -- )  leaves threaded code: the return stack of the current task is dropped, the machine reset
PRIM vyn_machine_abort
        mov     eax, [vyn_current_task]
        test    eax, eax
        jz      1f
        mov     ecx, [eax+T_RS_BASE]
        test    ecx, ecx
        jz      1f
        mov     esp, ecx
1:      cld                                     # before any C code runs
        mov     [vyn_saved_dp], ebx
        mov     [vyn_here], edi
        CCALL0  vyn_machine_abort_native
        mov     ebx, [vyn_saved_dp]
        mov     edi, [vyn_here]
        jmp     dword ptr [vyn_abort_cont]

// ( -- )  machine_reset from threaded code
PRIM vyn_machine_reset_word
        cld
        mov     [vyn_saved_dp], ebx
        mov     [vyn_here], edi
        CCALL0  vyn_machine_reset_native
        mov     ebx, [vyn_saved_dp]
        mov     edi, [vyn_here]
        ret

        PRIMS_END
