// Task steps, switches and suspensions. A suspension parks the return stack from ESP up to the
// task's rs_base at the start of its stack block; a resumption first lowers ESP below the image's
// home, then copies it back, so nothing live ever lies below ESP. Frames hold offsets, so an image
// restored lower (a deeper entry) needs no fix-ups.
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"

        .data
        .p2align 2
vyn_resume_refused:                             // set while a refused switch resumes the running task
        .long   0
// The task parked last by the lean exec for a target that runs below its image, while nothing
// but that target (and tasks it runs, all below the image) has run since: its image lies intact
// on the machine stack and has not been copied into its stack block yet. Whatever needs the
// block or may write over that stretch of the machine stack first copies it there and clears
// this (FLUSH_PARKED: every entry, exit, general switch and other lean switch, and the readers
// of parked images through vyn_task_flush_parked, and turning on the need for the planner: trace,
// a scheduling pass).
        .globl  vyn_parked_in_place
vyn_parked_in_place:
        .long   0

        PRIMS

// void vyn_task_flush_parked(void)   cdecl: the parked image of the task parked in place is
// copied into its stack block (nothing when there is none).
PRIM vyn_task_flush_parked
        push    esi
        FLUSH_PARKED
        pop     esi
        ret

// ESI = task, EAX = the stack pointer its image is to end at. A task restored from a save has its
// return stack re-based there, its try frame with it, and is entered afresh as far as the entry
// shift is concerned.
.macro REBASE_IF_RESTORED
        test    dword ptr [esi+T_FLAGS], TASK_FLAG_REBASE
        jz      9f
        and     dword ptr [esi+T_FLAGS], ~TASK_FLAG_REBASE
        cmp     dword ptr [esi+T_EP], 0
        je      8f
        mov     ecx, eax
        sub     ecx, [esi+T_RS_BASE]
        add     [esi+T_EP], ecx
8:      mov     [esi+T_RS_BASE], eax
        mov     ecx, eax
        sub     ecx, [esi+T_RS_SAVED]
        mov     [esi+T_RS_SP], ecx
        mov     dword ptr [esi+T_ENTRY_SP], 0
        mov     dword ptr [esi+T_ENTRY_SHIFT], 0
9:
.endm

// ECX bytes from ESI to EDI; an image is whole cells, copied as such (ECX, ESI, EDI as rep movs
// leaves them).
.macro COPY_IMAGE
        cld
        test    ecx, 3
        jnz     1f
        shr     ecx, 2
        rep     movsd
        jmp     2f
1:      rep     movsb
2:
.endm

// ESI = task, EAX = the entry level it runs under. Its image must lie below that entry: when the
// entry is deeper than any before (relative to entry_sp, where the image was made), the image is
// moved down by the difference, and its parked try frame with it.
.macro ENTRY_SHIFT
        cmp     dword ptr [esi+T_ENTRY_SP], 0
        jne     1f
        mov     [esi+T_ENTRY_SP], eax
1:      sub     eax, [esi+T_ENTRY_SP]
        cmp     eax, [esi+T_ENTRY_SHIFT]
        jge     2f
        mov     ecx, eax
        sub     ecx, [esi+T_ENTRY_SHIFT]
        mov     [esi+T_ENTRY_SHIFT], eax
        add     [esi+T_RS_BASE], ecx
        add     [esi+T_RS_SP], ecx
        cmp     dword ptr [esi+T_RS_SAVED], 0
        je      2f
        cmp     dword ptr [esi+T_EP], 0
        je      2f
        add     [esi+T_EP], ecx
2:
.endm

// ESI = task, EAX = the entry level: a fresh start makes its image below this entry.
.macro ENTRY_START
        mov     [esi+T_ENTRY_SP], eax
        mov     dword ptr [esi+T_ENTRY_SHIFT], 0
        mov     [esi+T_RS_BASE], esp
.endm

// Entered by jump from vyn_machine_enter (mode ENTER_TASK) with ESP at the entry level: starts the
// current task's running routine, or resumes the task when it is busy. An image that holds native
// frames (suspended from native code) holds absolute pointers and is never moved: it resumes only
// from an entry that lies above it.
PRIM vyn_task_enter_
        mov     esi, [vyn_current_task]
        mov     eax, esp
        REBASE_IF_RESTORED
        cmp     dword ptr [esi+T_RS_SAVED], 0
        jne     1f
        ENTRY_START
        call    dword ptr [esi+T_RUNNING_ROUTINE]
        .globl  vyn_task_term_ret
vyn_task_term_ret:                              // the routine of a native step ended
        jmp     dword ptr [vyn_abort_cont]
1:      test    dword ptr [esi+T_FLAGS], TASK_FLAG_C_SUSPENDED
        jz      3f
        cmp     eax, [esi+T_RS_BASE]
        jae     vyn_task_resume_
        CCALL0  vyn_task_resume_refused
        mov     [vyn_machine_result], eax
        jmp     dword ptr [vyn_abort_cont]
3:      ENTRY_SHIFT
        jmp     vyn_task_resume_

// ESI = task (current, busy): copies its image back to rs_sp and returns into it.
PRIM vyn_task_resume_
        mov     eax, esp
        REBASE_IF_RESTORED
        mov     ecx, [esi+T_RS_SAVED]
        mov     edi, [esi+T_RS_SP]
        lea     esp, [edi-16]
        mov     eax, esi
        mov     esi, [eax+T_STACK_BLOCK]
        COPY_IMAGE
        mov     esi, eax
        mov     dword ptr [esi+T_RS_SAVED], 0
        mov     esp, [esi+T_RS_SP]
        mov     ebx, [vyn_saved_dp]
        mov     edi, [vyn_here]
        mov     ebp, [vyn_saved_fp]
        add     ebp, esp
        cmp     dword ptr [esp], MACHINE_LOW_ADDRESS
        jb      1f
        cmp     dword ptr [vyn_resume_refused], 0
        jne     2f
        ret
1:      jmp     dword ptr [vyn_trap_null_vector]
2:      mov     dword ptr [vyn_resume_refused], 0  // the running task is back; the switch failed
        mov     eax, ERR_SUSPEND_OVERFLOW
        xor     edx, edx
        jmp     vyn_raise_machine_error

// The image copies of the lean switch: ECX bytes, whole cells, from \from to \to (never
// overlapping), \free a register the copy may use. Images of 33 to 64 bytes go through four 16-byte
// moves that cover them exactly (the middle two may overlap the outer ones); any other size goes to
// the cell loop at \long, which returns to \back. Out: from ESP to EBP, EAX and ESI free. In: from
// ESI to ESP, EBP free.
.macro LEAN_COPY from, to, free, long
        lea     \free, [ecx-33]
        cmp     \free, 31
        ja      \long
        movdqu  xmm0, [\from]
        movdqu  xmm1, [\from+16]
        movdqu  xmm2, [\from+ecx-32]
        movdqu  xmm3, [\from+ecx-16]
        movdqu  [\to], xmm0
        movdqu  [\to+16], xmm1
        movdqu  [\to+ecx-32], xmm2
        movdqu  [\to+ecx-16], xmm3
.endm
.macro LEAN_COPY_LONG from, to, free, back
        mov     \free, edi
        mov     edi, \to
.ifnc \from,esi
        mov     esi, \from
.endif
        shr     ecx, 2
        rep     movsd
        mov     edi, \free
        jmp     \back
.endm

// The common switch, with nothing to plan: ESI = the running task (not ending), EDX = a parked task
// to resume with no entry shift, ECX = the running task's image bytes (checked), EBX = its data
// pointer without the word's operands, [ESP] = the return address into it. Parks the running
// task and resumes the target as the general path would; no data cells travel. With deferred,
// the running task's image stays where it is, not copied into its stack block (the caller made
// it the task parked in place). A target that is the task parked in place (in_place) resumes
// where its image lies, with no copy; otherwise, with flush, any task parked in place is flushed
// before the target's image is copied back.
.macro LEAN_SWITCH in_place, deferred, flush
        mov     [esi+T_RS_SP], esp
        mov     [esi+T_RS_SAVED], ecx
        mov     [esi+T_SAVED_DP], ebx
        sub     ebp, esp
        mov     [esi+T_SAVED_FP], ebp
        mov     eax, [vyn_native_sp]
        mov     [esi+T_SAVED_CP], eax
        .ifb \deferred
        mov     ebp, [esi+T_STACK_BLOCK]
        LEAN_COPY esp, ebp, eax, 93f
94:
        .endif
        mov     eax, [edx+T_SAVED_CP]
        mov     [vyn_native_sp], eax
        mov     [vyn_current_task], edx
        lea     eax, [edx+T_TASK_AREA]
        mov     [vyn_current_areas], eax
        mov     ebx, [edx+T_SAVED_DP]
        mov     [vyn_saved_dp], ebx
        mov     eax, [edx+T_SAVED_FP]
        mov     [vyn_saved_fp], eax
        .ifnb \in_place
        mov     dword ptr [vyn_parked_in_place], 0
        mov     esp, [edx+T_RS_SP]              // its image never left: the return address
        mov     dword ptr [edx+T_RS_SAVED], 0   // it parked with stands
        lea     ebp, [eax+esp]
        ret
        .else
        .ifnb \flush
        FLUSH_PARKED
        .endif
        mov     ecx, [edx+T_RS_SAVED]
        mov     esi, [edx+T_STACK_BLOCK]
        mov     esp, [edx+T_RS_SP]              // the image goes back at and above ESP
        LEAN_COPY esi, esp, ebp, 95f
96:     mov     dword ptr [edx+T_RS_SAVED], 0
        lea     ebp, [eax+esp]
        cmp     dword ptr [esp], MACHINE_LOW_ADDRESS
        jb      92f
        ret
92:     jmp     dword ptr [vyn_trap_null_vector]
95:     LEAN_COPY_LONG esi, esp, ebp, 96b
        .endif
        .ifb \deferred
93:     LEAN_COPY_LONG esp, ebp, eax, 94b
        .endif
.endm

// ESI = the running task, EBX = its data pointer with the word's operand of operand bytes still
// on it (blank: the data stack is empty, nothing to check): checks what the lean switch takes for
// granted of the running task and its image; sets ECX to the image bytes, or goes to general.
.macro LEAN_RUNNING_CHECK general, operand
        test    dword ptr [esi+T_FLAGS], TASK_FLAG_TERMINATED|TASK_FLAG_ABORT_PENDING
        jnz     \general
        mov     ecx, [esi+T_RS_BASE]            // none (exec from a word entry): huge, general
        sub     ecx, esp
        cmp     ecx, [vyn_task_capacity]
        ja      \general
        .ifnb \operand                          // the image must not reach the data cells
        mov     eax, [esi+T_STACK_BLOCK]
        lea     eax, [eax+ecx-\operand]
        cmp     eax, ebx
        ja      \general
        .endif
.endm

// As LEAN_RUNNING_CHECK, and EDX = the target, whose image must lie below the entry.
.macro LEAN_IMAGE_CHECK general, operand
        mov     eax, [vyn_entry_level]
        sub     eax, [edx+T_ENTRY_SP]
        cmp     eax, [edx+T_ENTRY_SHIFT]
        jl      \general
        LEAN_RUNNING_CHECK \general, \operand
.endm

// EAX = request, EDX = its operand; [ESP] = the return address into the running task. Parks the
// running task, lets the planner choose, then resumes, starts or leaves.
PRIM vyn_task_switch_
        FLUSH_PARKED
        mov     esi, [vyn_current_task]
        mov     ecx, [esi+T_RS_BASE]
        test    ecx, ecx                        // exec from a word entry, no task entry: the
        jnz     6f                              // image starts at that entry (machine_exit_
        cmp     eax, OP_EXECUTE                 // forgets it); suspensions stay refused there
        je      7f
        cmp     eax, OP_START
        je      7f
        cmp     eax, OP_PASS
        jne     6f
7:      mov     ecx, [vyn_entry_level]
        mov     [esi+T_RS_BASE], ecx
6:      sub     ecx, esp
        cmp     ecx, [vyn_task_capacity]
        ja      3f
        push    ecx                             // the image must not reach the data cells
        add     ecx, [esi+T_STACK_BLOCK]
        cmp     ecx, ebx
        pop     ecx
        ja      3f
        mov     [esi+T_RS_SP], esp
        mov     [esi+T_RS_SAVED], ecx
        mov     [vyn_here], edi
        mov     [vyn_saved_dp], ebx
        mov     edi, ebp
        sub     edi, esp
        mov     [vyn_saved_fp], edi
        mov     edi, [esi+T_STACK_BLOCK]
        mov     esi, esp
        COPY_IMAGE
        CCALL2  vyn_task_switch_plan, eax, edx
task_directive_:
        cmp     eax, SWITCH_LEAVE
        je      2f
        cmp     eax, SWITCH_REFUSED
        jne     5f
        mov     dword ptr [vyn_resume_refused], 1
        mov     esi, [vyn_current_task]
        jmp     vyn_task_resume_
5:
        mov     esi, [vyn_current_task]
        cmp     eax, SWITCH_START
        jne     4f
        mov     eax, [vyn_entry_level]
        ENTRY_START
        mov     ebx, [vyn_saved_dp]
        mov     edi, [vyn_here]
        mov     ebp, [vyn_saved_fp]
        call    dword ptr [esi+T_RUNNING_ROUTINE]
        .globl  vyn_task_switch_ret
vyn_task_switch_ret:                            // the routine of a switched-to task ended
        FLUSH_PARKED
        mov     [vyn_saved_dp], ebx
        mov     [vyn_here], edi
        mov     [vyn_saved_fp], ebp
        CCALL0  vyn_task_end_plan
        jmp     task_directive_
2:      mov     ebx, [vyn_saved_dp]
        mov     edi, [vyn_here]
        mov     ebp, [vyn_saved_fp]
        jmp     dword ptr [vyn_abort_cont]
4:      test    dword ptr [esi+T_FLAGS], TASK_FLAG_C_SUSPENDED
        jnz     vyn_task_resume_                // the planner checked that it lies below the entry
        mov     eax, esp
        REBASE_IF_RESTORED
        mov     eax, [vyn_entry_level]
        ENTRY_SHIFT
        jmp     vyn_task_resume_
3:      mov     eax, ERR_SUSPEND_OVERFLOW
        xor     edx, edx
        jmp     vyn_raise_machine_error

// ( -- )  suspends towards the owner (or the next due task of a pass), or out to the host. An
// owner that waits parked, with no data cells to hand it, is resumed by the lean switch (not
// under the debugger, which may change parked images). An owner parked in place by its lean exec
// needs no checks of its own: whatever could change its image, flags, entry or the need for the
// planner flushes it first.
PRIM _vy_SUSP
        test    dword ptr [vyn_machine_flags], MF_NATIVE_CALL|MF_DEBUG
        jnz     2f
        mov     esi, [vyn_current_task]
        mov     edx, [esi+T_OWNER]
        test    edx, edx
        jz      1f
        cmp     ebx, [esi+T_DP_TOP]
        jne     1f
        cmp     dword ptr [edx+T_RS_SAVED], 0   // (a host call may have reset it meanwhile)
        je      1f
        cmp     edx, [vyn_parked_in_place]
        jne     3f
        LEAN_RUNNING_CHECK 1f
        LEAN_SWITCH in_place
3:      cmp     dword ptr [vyn_task_general], 0
        jne     1f
        test    dword ptr [edx+T_FLAGS], TASK_FLAG_C_SUSPENDED|TASK_FLAG_REBASE
        jnz     1f
        LEAN_IMAGE_CHECK 1f
        LEAN_SWITCH , , flush
2:      test    dword ptr [vyn_machine_flags], MF_NATIVE_CALL
        jnz     vyn_suspend_forbidden_
1:      mov     eax, OP_SUSPEND
        jmp     vyn_task_switch_
// ( count -- )  skips the next count run requests, then as _vy_SUSP
PRIM _vy_SUSPN
        mov     eax, [ebx]
        add     ebx, 4
        test    dword ptr [vyn_machine_flags], MF_NATIVE_CALL
        jnz     vyn_suspend_forbidden_
        call    vyn_set_suspend_count_
        mov     eax, OP_SUSPEND
        jmp     vyn_task_switch_
// ( -- )  suspends out to the host
PRIM _vy_SUSPG
        test    dword ptr [vyn_machine_flags], MF_NATIVE_CALL
        jnz     vyn_suspend_forbidden_
        mov     eax, OP_SUSPEND_HOST
        jmp     vyn_task_switch_
// ( count -- )  sets the count, then as _vy_SUSPG
PRIM _vy_SUSPNG
        mov     eax, [ebx]
        add     ebx, 4
        test    dword ptr [vyn_machine_flags], MF_NATIVE_CALL
        jnz     vyn_suspend_forbidden_
        call    vyn_set_suspend_count_
        mov     eax, OP_SUSPEND_HOST
        jmp     vyn_task_switch_
// EAX = count (at most 255) for the current task
vyn_set_suspend_count_:
        cmp     eax, 255
        jbe     1f
        mov     eax, 255
1:      mov     ecx, [vyn_current_task]
        mov     [ecx+T_SUSPEND_COUNT], al
        ret
vyn_suspend_forbidden_:
        mov     [vyn_saved_dp], ebx
        mov     [vyn_here], edi
        CCALL0  vyn_task_suspend_refused
        mov     ebx, [vyn_saved_dp]
        mov     edi, [vyn_here]
        ret
// int vyn_task_suspend_native(int to_host)   cdecl, from a native function that threaded code
// called: suspends the current task with the native frames as part of its image (towards the
// owner, or out to the host for non-zero to_host); returns the machine result once resumed, or 0
// at once when suspending is forbidden.
PRIM vyn_task_suspend_native
        push    ebp
        push    ebx
        push    esi
        push    edi
        test    dword ptr [vyn_machine_flags], MF_NATIVE_CALL
        jnz     1f
        mov     eax, [esp+20]
        mov     ecx, [vyn_current_task]
        or      dword ptr [ecx+T_FLAGS], TASK_FLAG_C_SUSPENDED
        mov     ebx, [vyn_saved_dp]
        mov     edi, [vyn_here]
        mov     ebp, [vyn_saved_fp]
        test    eax, eax
        mov     eax, OP_SUSPEND
        jz      2f
        mov     eax, OP_SUSPEND_HOST
2:      call    vyn_task_switch_
        mov     [vyn_saved_dp], ebx
        mov     [vyn_here], edi
        mov     [vyn_saved_fp], ebp
        mov     ecx, [vyn_current_task]
        and     dword ptr [ecx+T_FLAGS], ~TASK_FLAG_C_SUSPENDED
        mov     eax, [vyn_machine_result]
        jmp     3f
1:      CCALL0  vyn_task_suspend_refused
        xor     eax, eax
3:      pop     edi
        pop     esi
        pop     ebx
        pop     ebp
        ret

// ( task -- )  runs the task now unless its suspend count is non-zero; none runs nothing. A
// parked task of the running one, with nothing to plan, is resumed by the lean switch.
PRIM _vy_EXEC_TSK
        mov     edx, [ebx]
        add     ebx, 4
        jmp     vyn_exec_task_
// ( -- )  as _vy_EXEC_TSK with the task in EAX instead of on the data stack (the compiler calls
// it in place of a push of EAX and _vy_EXEC_TSK).
PRIM _vy_EXEC_TSK_EAX
        mov     edx, eax
vyn_exec_task_:                                 // EDX = the task, off the data stack
        cmp     edx, [vyn_task_last_operand]
        jne     2f
        mov     esi, [vyn_current_task]
        cmp     [edx+T_OWNER], esi             // (never while the planner is needed: the
        jne     2f                              // last operand is then a record of no task)
        test    dword ptr [edx+T_FLAGS], TASK_FLAG_C_SUSPENDED|TASK_FLAG_REBASE|TASK_FLAG_SKIPED
        jnz     2f
        cmp     byte ptr [edx+T_SUSPEND_COUNT], 0
        jne     2f
        cmp     dword ptr [edx+T_RS_SAVED], 0
        je      2f
        LEAN_IMAGE_CHECK 2f, 0
        cmp     dword ptr [vyn_parked_in_place], 0
        jne     3f
4:      cmp     [edx+T_RS_BASE], esp            // the running task's image stays intact at its
        ja      5f                              // home while the target runs below it
        mov     [vyn_parked_in_place], esi
        LEAN_SWITCH , deferred
5:      LEAN_SWITCH
3:      FLUSH_PARKED                            // (it lies above this task's image)
        mov     esi, [vyn_current_task]
        mov     ecx, [esi+T_RS_BASE]
        sub     ecx, esp
        jmp     4b
2:      sub     ebx, 4                          // the general path takes it on the data stack
        mov     [ebx], edx
        test    edx, edx
        jz      1f
        CCALL1  vyn_task_operand, edx
        test    eax, eax
        jz      task_operand_null_
        mov     edx, eax
1:      add     ebx, 4
        mov     eax, OP_EXECUTE
        jmp     vyn_task_switch_
// ( args routine task -- )  starts the routine in the task at once (task 0: a new temporary
// task), the argument array's words its arguments
PRIM _vy_TSK_START
        mov     [vyn_saved_dp], ebx
        mov     [vyn_here], edi
        mov     eax, [ebx]
        mov     ecx, [ebx+4]
        mov     edx, [ebx+8]
        CCALL3  vyn_task_start_prepare, eax, ecx, edx
        mov     ebx, [vyn_saved_dp]
        mov     edi, [vyn_here]
        test    eax, eax
        jz      task_operand_null_
        add     ebx, 12
        mov     edx, eax
        mov     eax, OP_START
        jmp     vyn_task_switch_
// ( level -- )  runs a scheduling pass at the level
PRIM _vy_EXEC_TSK_ALL
        mov     edx, [ebx]
        add     ebx, 4
        mov     eax, OP_PASS
        jmp     vyn_task_switch_
task_operand_null_:                             // a task operand that is not a task
        jmp     dword ptr [vyn_trap_null_vector]

        PRIMS_END
