// Traps, the machine-error route, stack checks, debug hook gates and the actions of data words.
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"

        PRIMS

// Traps: entered by a jump (the vectors) or, for the _here forms, by a CALL from a debug variant
// whose own return address (into compiled code) becomes the current location. Never return.
PRIM vyn_trap_null
        mov     eax, ERR_NULL_POINTER
        xor     edx, edx
        jmp     vyn_raise_machine_error
PRIM vyn_trap_null_here
        mov     eax, [esp+4]
        mov     [vyn_current_location], eax
        jmp     vyn_trap_null
PRIM vyn_trap_zero_divide
        mov     eax, ERR_DIVISION_BY_ZERO
        xor     edx, edx
        jmp     vyn_raise_machine_error
PRIM vyn_trap_zero_divide_here
        mov     eax, [esp+4]
        mov     [vyn_current_location], eax
        jmp     vyn_trap_zero_divide
// EDX = the name of the word
PRIM vyn_trap_unresolved
        mov     eax, ERR_UNRESOLVED
        jmp     vyn_raise_machine_error
PRIM vyn_trap_dictionary_full
        mov     eax, ERR_DICTIONARY_FULL
        xor     edx, edx
        jmp     vyn_raise_machine_error
// A frame entered with the data stack at or below its reach (EBX <= dp_top - vyn_dstack_reach).
PRIM vyn_trap_data_overflow
        mov     eax, ERR_DATA_OVERFLOW
        xor     edx, edx
        jmp     vyn_raise_machine_error
// EDX = data level - EBX - 4 x declared results, in bytes
PRIM vyn_trap_stack_mismatch
        mov     eax, ERR_STACK_MISMATCH
        jmp     vyn_raise_machine_error
// ECX = class record, top cell = interned name record
PRIM vyn_trap_unknown_member
        mov     eax, 1
        jmp     1f
// ECX = object, top cell = interned name record
PRIM vyn_trap_unknown_word
        mov     eax, 2
1:      cmp     dword ptr [ebx], 0
        je      vyn_trap_null
        CCALL2  vyn_unknown_member_context, eax, ecx   # the class the report names
        mov     edx, [ebx]
        add     edx, 4                          # the characters follow the record's first cell
        mov     eax, ERR_UNKNOWN_WORD
        jmp     raise_in_context_

// EAX = error code, EDX = message argument. The innermost try frame catches it; without one the
// error is reported and threaded code is left through the abort continuation.
PRIM vyn_raise_machine_error
        mov     dword ptr [vyn_machine_error_class], 0
raise_in_context_:
        cld                                     # a fault may have stopped a backward move
        mov     [vyn_machine_result], eax
        mov     [vyn_exception_code], eax
        mov     [vyn_exception_argument], edx
        mov     eax, [vyn_error_type]
        mov     [vyn_exception_type], eax
        xor     eax, eax
        call    vyn_throw_current_
        jmp     dword ptr [vyn_abort_cont]

// Throws the current exception (EAX bit 0: it carries an object) to the innermost try frame of the
// current task. Without one, reports it and returns. A try frame that lies above the innermost
// entry belongs to an outer entry: the entry records in between are unwound first, so that the
// outer entry's abort continuation is in force again.
PRIM vyn_throw_current_
        mov     ecx, [vyn_current_task]
        test    ecx, ecx
        jz      5f
        mov     esi, [ecx+T_EP]
        test    esi, esi
        jnz     1f
5:      mov     [vyn_saved_fp], ebp             # where the report's trace of functions starts
        CCALL3  vyn_report_uncaught, [vyn_exception_type], [vyn_exception_code], [vyn_exception_argument]
        ret
1:      mov     edx, [vyn_entry_level]
        test    edx, edx
        jz      3f
        cmp     esi, edx
        jb      3f
        mov     edx, [edx]                      # the entry record above its alignment
        push    dword ptr [edx]
        pop     dword ptr [vyn_entry_level]
        push    dword ptr [edx+4]
        pop     dword ptr [vyn_abort_cont]
        push    dword ptr [edx+8]
        pop     dword ptr [vyn_execute_depth]
        jmp     1b
3:      push    eax                             # the strong locals of the blocks left (blk)
        push    esi
        mov     edx, [vyn_unwind_release_service]
        test    edx, edx
        jz      6f
        mov     [vyn_saved_dp], ebx
        mov     [vyn_saved_fp], ebp
        mov     [vyn_here], edi
        mov     eax, edx
        mov     edx, [esp]
        CCALL1  eax, edx
        mov     ebx, [vyn_saved_dp]
        mov     edi, [vyn_here]
        mov     ebp, [vyn_saved_fp]
6:      pop     esi
        pop     eax
        mov     ecx, [vyn_current_task]
        mov     dword ptr [vyn_machine_result], 0   # caught: the run goes on
        mov     dword ptr [vyn_machine_error_class], 0
        push    eax
        push    ecx
        push    esi
        mov     edx, esi
        add     edx, [esi]                      # ESP of the catch code: frames below it are gone
        CCALL1  vyn_guards_trim, edx
        pop     esi
        pop     ecx
        pop     eax
        mov     edx, [esi+32]                   # catch address
        mov     esp, esi
        add     esp, [esi]
        push    edx
        mov     edx, [esi+4]
        test    edx, edx                        # 0: no enclosing try frame
        jz      7f
        add     edx, esi
7:      mov     [ecx+T_EP], edx
        mov     ebp, [esi+8]
        add     ebp, esi
        RESTORE_CALL_STATE ecx, esi, 12, edx
        mov     ebx, [esi+28]
        test    al, 1
        jz      4f
        sub     ebx, 4
        mov     edx, [vyn_exception_object]
        mov     [ebx], edx
4:      sub     ebx, 4
        mov     edx, [vyn_exception_code]
        mov     [ebx], edx
        ret                                     # to the catch address, dropping it

// Stack checks ( -- )
PRIM vyn_check_underflow
        mov     eax, [vyn_current_task]
        cmp     ebx, [eax+T_DP_TOP]
        ja      1f
        ret
1:      mov     eax, ERR_STACK_EMPTY
        xor     edx, edx
        jmp     vyn_raise_machine_error
PRIM vyn_check_stack
        mov     eax, [vyn_current_task]
        mov     ecx, [eax+T_DP_TOP]
        cmp     ebx, ecx
        ja      1b
        sub     ecx, [vyn_dstack_size]
        cmp     ebx, ecx
        jbe     2f
        ret
2:      mov     eax, ERR_DATA_OVERFLOW
        xor     edx, edx
        jmp     vyn_raise_machine_error
// As check_stack; then starts a new code segment when the current one lacks room for a statement.
PRIM vyn_check_stack_code
        call    vyn_check_stack
        mov     edx, offset vyn_code_room_check
        jmp     vyn_native_call0

// Debug hook gates: ECX = event, EDX = argument; EAX, ECX, EDX survive. A hook answer of 1 leaves
// threaded code through the abort continuation.
PRIM vyn_hook_gate
        cmp     dword ptr [vyn_debug_hook], 0
        jne     1f
        ret
1:      push    eax
        push    ecx
        push    edx
        push    esi
        mov     [vyn_saved_fp], ebp
        mov     [vyn_saved_dp], ebx
        mov     [vyn_here], edi
        mov     eax, [vyn_debug_hook]
        CCALL2  eax, ecx, edx
        mov     ebx, [vyn_saved_dp]
        mov     edi, [vyn_here]
        mov     ebp, [vyn_saved_fp]
        cmp     eax, 1
        pop     esi
        pop     edx
        pop     ecx
        pop     eax
        je      2f
        ret
2:      jmp     dword ptr [vyn_abort_cont]
PRIM vyn_hook_gate_located
        cmp     dword ptr [vyn_execute_depth], 0
        jne     vyn_hook_gate
        push    eax
        mov     eax, [esp+8]
        mov     [vyn_current_location], eax
        pop     eax
        jmp     vyn_hook_gate

// ( -- )  source line of debug-compiled code: ECX = the statement's position record, raised as
// event 89 after the return address became the current location; EDX survives
PRIM _vynRtDebLineP
        push    edx
        mov     edx, [esp+4]
        mov     [vyn_current_location], edx
        mov     edx, ecx
        mov     ecx, EVENT_LINE
        call    vyn_hook_gate
        pop     edx
        ret

// Actions of data words: EDX = the word's data address.
// ( -- type )
PRIM _vynRtXtTypeP
        mov     eax, [edx]
        and     eax, 0x7FFFFFFC
        sub     ebx, 4
        mov     [ebx], eax
        ret
// ( -- address )
PRIM _vynRtXtAddrP
        sub     ebx, 4
        mov     [ebx], edx
        ret
// ( -- address )
PRIM _vynRtDebXtAddrP
        mov     ecx, EVENT_DATA_ACCESS
        call    vyn_hook_gate_located
        sub     ebx, 4
        mov     [ebx], edx
        ret
// ( -- value )
PRIM _vynRtXtGlob32Val
        mov     eax, [edx]
        sub     ebx, 4
        mov     [ebx], eax
        ret
// ( -- value )
PRIM _vynRtDebXtGlob32Val
        mov     ecx, EVENT_DATA_ACCESS
        call    vyn_hook_gate_located
        jmp     _vynRtXtGlob32Val
// ( -- high low )
PRIM _vynRtXtGlob64Val
        sub     ebx, 8
        mov     eax, [edx+4]
        mov     [ebx+4], eax
        mov     eax, [edx]
        mov     [ebx], eax
        ret
// ( -- high low )
PRIM _vynRtDebXtGlob64Val
        mov     ecx, EVENT_DATA_ACCESS
        call    vyn_hook_gate_located
        jmp     _vynRtXtGlob64Val

        PRIMS_END
