// Function, block and try frames on the return stack, and the exception words. Every pointer a frame
// keeps into the return stack is an offset from the frame's first cell, so a parked return stack
// can be restored elsewhere; each frame's first cell is its size.
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"

        PRIMS

// Function frame, from ESP up: size, caller EBP (offset), caller blk_lev, fnc_word, fnc_area,
// dyn_blk_hd, argument cells (top data cell lowest; EBP points at the first), local cells,
// declared results, data level, return address.

// Every frame entry checks the data stack first: at or below dp_top less its reach it has
// overflowed. ECX survives.
.macro DATA_STACK_CHECK
        push    ecx
        mov     ecx, [vyn_current_task]
        mov     ecx, [ecx+T_DP_TOP]
        sub     ecx, [vyn_dstack_reach]
        cmp     ebx, ecx
        pop     ecx
        jbe     vyn_trap_data_overflow
.endm

// EAX = function record, ECX = declared result cells or -1
PRIM _vynRtFncEnter
        DATA_STACK_CHECK
        pop     edx
        push    ebx
        push    ecx
        mov     esi, [vyn_current_task]
        push    dword ptr [esi+T_DYN_BLK_HD]
        push    dword ptr [esi+T_FNC_AREA]
        push    dword ptr [esi+T_FNC_WORD]
        push    dword ptr [esi+T_BLK_LEV]
        mov     [esi+T_FNC_WORD], eax
        xor     ecx, ecx
        mov     [esi+T_DYN_BLK_HD], ecx
        mov     [esi+T_FNC_AREA], ecx
        mov     [esi+T_BLK_LEV], ecx
        lea     ecx, [esp-8]
        neg     ecx
        add     ecx, ebp
        push    ecx
        push    24
        lea     ebp, [esp+24]
        jmp     edx

// Builds the frame; ESI = argument cells to move from the data stack, ECX = zeroed local cells.
// EDX is kept; EDI is the continuation meanwhile (the code pointer waits in its cell).
.macro FNC_LOCS_BODY
        sub     esp, 4                          # data level, below
        push    eax                             # declared results
        lea     eax, [ebx+esi*4]
        mov     [esp+4], eax                    # (no xchg with memory: it locks the bus)
        lea     eax, [esi+ecx]
        lea     eax, [eax*4+24]                 # frame size
        jecxz   2f
1:      push    0
        loop    1b
2:      mov     ecx, esi
        jecxz   4f
3:      push    dword ptr [ebx+ecx*4-4]
        loop    3b
4:      lea     ebx, [ebx+esi*4]
        mov     esi, [vyn_current_task]
        push    dword ptr [esi+T_DYN_BLK_HD]
        push    dword ptr [esi+T_FNC_AREA]
        push    dword ptr [esi+T_FNC_WORD]
        push    dword ptr [esi+T_BLK_LEV]
        lea     ecx, [esp-8]
        neg     ecx
        add     ecx, ebp
        push    ecx
        push    eax
        lea     ebp, [esp+24]
        xor     eax, eax
        mov     [esi+T_BLK_LEV], eax
        mov     [esi+T_FNC_AREA], eax
        mov     [esi+T_DYN_BLK_HD], eax
        mov     [esi+T_FNC_WORD], edx
        push    edi
        mov     edi, [vyn_here]
        ret
.endm

// EDX = function record, EAX = declared results or -1, ESI = argument cells, ECX = local cells
PRIM _vynRtFncLocsEnter
        DATA_STACK_CHECK
        mov     [vyn_here], edi
        pop     edi
        FNC_LOCS_BODY

// As _vynRtFncLocsEnter, recording the location, raising event 25 and refusing too few arguments.
PRIM _vynRtDebFncLocsEnter
        DATA_STACK_CHECK
        mov     [vyn_here], edi
        mov     edi, [esp]
        mov     [vyn_current_location], edi
        push    ecx
        push    edx
        mov     ecx, EVENT_FNC_ENTER
        mov     edx, edi
        mov     edi, [vyn_here]
        call    vyn_hook_gate
        pop     edx
        pop     ecx
        mov     [vyn_here], edi
        lea     edi, [ebx+esi*4]
        push    eax
        mov     eax, [vyn_current_task]
        cmp     edi, [eax+T_DP_TOP]
        pop     eax
        jbe     1f
        mov     edi, [vyn_here]
        mov     eax, ERR_TOO_FEW_ARGS
        xor     edx, edx
        jmp     vyn_raise_machine_error
1:      pop     edi
        FNC_LOCS_BODY

// Reached by a JMP from a function's end with its frame innermost (block frames below it). The
// release service runs only when the call has something to release: open blocks, a function
// area, or strong locals (a function bit of its record).
PRIM _vynRtFncExit
        mov     esi, [vyn_current_task]
        cmp     dword ptr [esi+T_BLK_LEV], 0
        jg      5f
        cmp     dword ptr [esi+T_FNC_AREA], 0
        jne     5f
        mov     eax, [esi+T_FNC_WORD]
        cmp     eax, MACHINE_LOW_ADDRESS
        jbe     1f
        add     eax, [vyn_fnc_bits_offset]
        test    dword ptr [eax], FNC_STRONG_LOCALS
        jz      1f
5:      mov     [vyn_saved_dp], ebx
        mov     [vyn_here], edi
        mov     [vyn_saved_fp], ebp
        mov     eax, [vyn_fnc_exit_service]
        test    eax, eax
        jz      6f
        CCALL0  eax
6:      mov     esi, [vyn_current_task]
        mov     ebx, [vyn_saved_dp]
        mov     edi, [vyn_here]
1:      mov     ecx, [esi+T_BLK_LEV]
2:      test    ecx, ecx
        jle     3f
        add     esp, [esp]
        dec     ecx
        jmp     2b
3:      RESTORE_CALL_STATE esi, esp, 8, eax
        mov     ebp, [esp+4]
        add     ebp, esp
        add     esp, [esp]
        pop     ecx                             # declared results
        pop     eax                             # data level
        cmp     ecx, -1
        je      4f
        sub     eax, ebx
        shl     ecx, 2
        sub     eax, ecx
        jz      4f
        mov     edx, eax
        jmp     vyn_trap_stack_mismatch
4:      ret

// Block frame, from ESP up: size (this cell included), argument cells (top data cell first), locals.
// EAX = block level, ESI = argument cells, ECX = local cells, EDX = block descriptor
PRIM _vynRtBlkEnter
        mov     [vyn_here], edi
        mov     edi, [vyn_current_task]
        mov     [edi+T_DYN_BLK_HD], edx
        cmp     eax, [edi+T_BLK_LEV]
        jg      1f
        mov     edi, [vyn_here]
        ret
1:      inc     dword ptr [edi+T_BLK_LEV]
        pop     edi
        lea     eax, [esi+ecx]
        lea     eax, [eax*4+4]
        jecxz   3f
2:      push    0
        loop    2b
3:      mov     ecx, esi
        jecxz   5f
4:      push    dword ptr [ebx+ecx*4-4]
        loop    4b
5:      lea     ebx, [ebx+esi*4]
        push    eax
        push    edi
        mov     edi, [vyn_here]
        ret

// Calls a release service of the runtime library (cell in EAX, argument ECX) keeping EDX.
.macro RELEASE_SERVICE cell
        mov     eax, [\cell]
        test    eax, eax
        jz      9f
        push    edx
        mov     [vyn_saved_dp], ebx
        mov     [vyn_saved_fp], ebp
        mov     [vyn_here], edi
        CCALL1  eax, ecx
        pop     edx
9:
.endm

// EAX = block level, EDX = descriptor of the enclosing block
PRIM _vynRtBlkExit
        BLOCK_LEVEL_GUARD
        mov     ecx, [ecx+T_BLK_LEV]
        RELEASE_SERVICE vyn_block_release_service
        mov     ecx, [vyn_current_task]
        mov     [ecx+T_DYN_BLK_HD], edx
        dec     dword ptr [ecx+T_BLK_LEV]
        pop     eax
        add     esp, [esp]
        jmp     eax

// EAX = the block level that stays open
PRIM _vynRtNBlksExit
        BLOCK_LEVEL_GUARD
        push    eax
        mov     ecx, eax                        # the level that stays open: deeper blocks are released
        RELEASE_SERVICE vyn_blocks_release_service
        pop     eax
        mov     ecx, [vyn_current_task]
        pop     edx
3:      cmp     dword ptr [ecx+T_BLK_LEV], eax
        jle     4f
        cmp     dword ptr [ecx+T_BLK_LEV], 0
        jle     4f
        add     esp, [esp]
        dec     dword ptr [ecx+T_BLK_LEV]
        jmp     3b
4:      jmp     edx

// Try frame, nine cells from ESP up: 36, enclosing try frame (offset, 0 none), EBP (offset), blk_lev,
// fnc_word, fnc_area, dyn_blk_hd, EBX (absolute), catch address. The task's ep holds cell 1.
// EAX = catch address or 0 (no frame)
PRIM _vynRtTryBeg
        test    eax, eax
        jnz     1f
        ret
1:      pop     edx
        mov     ecx, [vyn_current_task]
        push    eax
        push    ebx
        push    dword ptr [ecx+T_DYN_BLK_HD]
        push    dword ptr [ecx+T_FNC_AREA]
        push    dword ptr [ecx+T_FNC_WORD]
        push    dword ptr [ecx+T_BLK_LEV]
        lea     eax, [esp-12]                   # cell 1 once the frame is complete
        mov     esi, ebp
        sub     esi, eax
        push    esi
        mov     esi, [ecx+T_EP]
        test    esi, esi                        # none stays 0: an image moves with no fix-up
        jz      2f
        sub     esi, eax
2:      push    esi
        push    36
        mov     [ecx+T_EP], esp
        jmp     edx

// EAX = address to continue at, or 0 for the next instruction
PRIM _vynRtTryEnd
        pop     edx
        test    eax, eax
        jz      1f
        mov     edx, eax
1:      mov     ecx, [vyn_current_task]
        mov     eax, [ecx+T_EP]
        test    eax, eax
        jz      2f
        mov     esi, [eax+4]
        test    esi, esi
        jz      3f
        add     esi, eax
3:      mov     [ecx+T_EP], esi
        mov     esp, eax
        add     esp, [eax]
2:      jmp     edx

// Closes the try frames, and the blocks above them, of the running function before it is left.
PRIM _vynRtChkTryEnd
        pop     edx
        mov     [vyn_saved_fp], ebp
        mov     ecx, [vyn_current_task]
1:      mov     eax, [ecx+T_EP]
        test    eax, eax
        jz      3f
        cmp     esp, eax
        jne     2f
        mov     esi, [eax+4]
        test    esi, esi
        jz      4f
        add     esi, eax
4:      mov     [ecx+T_EP], esi
        add     esp, [eax]
        jmp     1b
2:      ja      3f
        cmp     dword ptr [ecx+T_BLK_LEV], 0
        jle     3f
        push    ecx
        mov     ecx, [ecx+T_BLK_LEV]
        RELEASE_SERVICE vyn_block_release_service
        pop     ecx
        dec     dword ptr [ecx+T_BLK_LEV]
        add     esp, [esp]
        jmp     1b
3:      jmp     edx

// ( [object] code type -- )  throws; type -1 rethrows the current exception
PRIM _vy_THROW
        mov     dword ptr [vyn_machine_error_class], 0
        mov     eax, [ebx]
        mov     ecx, [ebx+4]
        add     ebx, 8
        cmp     eax, -1
        je      2f
        mov     [vyn_exception_type], eax
        mov     [vyn_exception_code], ecx
        mov     dword ptr [vyn_exception_argument], 0   # a thrown code has no message argument
        CCALL0  vyn_exception_has_object
        test    eax, eax
        jz      1f
        mov     ecx, [ebx]
        add     ebx, 4
        mov     [vyn_exception_object], ecx
1:      and     eax, 1
        jmp     3f
2:      CCALL0  vyn_exception_has_object
        and     eax, 1
3:      call    vyn_throw_current_
        CCALL0  vyn_exception_uncaught_result
        mov     [vyn_machine_result], eax
        jmp     dword ptr [vyn_abort_cont]

// ( [object] code -- )  discards a caught exception
PRIM _vy_EXCEPT
        add     ebx, 4
        CCALL0  vyn_exception_has_object
        test    eax, eax
        jz      1f
        add     ebx, 4
1:      ret

// ( -- code )
PRIM _vy_errNo
        mov     eax, [vyn_exception_code]
        sub     ebx, 4
        mov     [ebx], eax
        ret

// void vyn_throw_native(type, code)   native cdecl; never returns: without a try frame the
// exception is reported and threaded code is left through the abort continuation
PRIM vyn_throw_native
        mov     dword ptr [vyn_machine_error_class], 0
        mov     eax, [esp+4]
        mov     ecx, [esp+8]
        cmp     eax, -1
        je      1f
        mov     [vyn_exception_type], eax
        mov     [vyn_exception_code], ecx
        mov     dword ptr [vyn_exception_argument], 0
1:      mov     ecx, [vyn_current_task]
        test    ecx, ecx
        jz      2f
        cmp     dword ptr [ecx+T_EP], 0
        jne     3f
2:      CCALL0  vyn_exception_has_object       # a plain code takes the built-in error type
        CCALL3  vyn_report_uncaught, [vyn_exception_type], [vyn_exception_code], [vyn_exception_argument]
        CCALL0  vyn_exception_uncaught_result
        mov     [vyn_machine_result], eax
        mov     ebx, [vyn_saved_dp]
        mov     edi, [vyn_here]
        mov     ebp, [vyn_saved_fp]
        jmp     dword ptr [vyn_abort_cont]
3:      CCALL0  vyn_exception_has_object
        xor     eax, eax
        mov     ebx, [vyn_saved_dp]
        mov     edi, [vyn_here]
        mov     ebp, [vyn_saved_fp]
        jmp     vyn_throw_current_

// ( -- )  requests the end of the script program (exit) or re-initialisation (reinit): the
// innermost error guard takes the step result; without one, threaded code is left with it.
PRIM _vy_EXIT
        mov     eax, STEP_EXIT
        jmp     1f
PRIM _vy_REINIT
        mov     eax, STEP_REINIT
1:      mov     edx, offset vyn_request
        call    vyn_native_call1
        jmp     dword ptr [vyn_abort_cont]

        PRIMS_END
