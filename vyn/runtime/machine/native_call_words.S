// Native-call words: entered by a jump from a native routine's stub with EDX = the routine cell.
// Each word sets ECX to the number of cells to copy and enters the shared body of its result
// group, which copies the cells to the machine stack (the top cell becomes the first argument),
// parks EBX, EBP and EDI, calls [EDX] with ESP 16-byte aligned, pushes the result by kind and
// reloads the registers from their save cells; ESP comes back from the saved native stack pointer,
// whose previous value the body keeps on the machine stack (the chain of nested native calls).
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"

        PRIMS

// The shared body of a result group; \push pushes the routine's result onto the data stack.
.macro CALL_BODY group
call_body_\group\()_:
        NATIVE_STACK_CHECK
        push    dword ptr [vyn_native_sp]
        mov     [vyn_native_sp], esp
        lea     eax, [ecx*4]
        sub     esp, eax                        # room for the cells, then align the call
        and     esp, -16
        add     esp, eax
        test    ecx, ecx
        jz      2f
1:      push    dword ptr [ebx+ecx*4-4]         # deepest cell first
        dec     ecx
        jnz     1b
        add     ebx, eax
2:      mov     [vyn_saved_fp], ebp
        mov     [vyn_here], edi
        mov     [vyn_saved_dp], ebx
        cld
        call    dword ptr [edx]
        mov     ebx, [vyn_saved_dp]
        RESULT_\group
        mov     edi, [vyn_here]
        mov     ebp, [vyn_saved_fp]
        mov     esp, [vyn_native_sp]
        pop     dword ptr [vyn_native_sp]
        ret
.endm

.macro RESULT_C
.endm
.macro RESULT_CC
        movzx   eax, al
        sub     ebx, 4
        mov     [ebx], eax
.endm
.macro RESULT_HC
        movzx   eax, ax
        sub     ebx, 4
        mov     [ebx], eax
.endm
.macro RESULT_UC
        sub     ebx, 4
        mov     [ebx], eax
.endm
.macro RESULT_LC
        sub     ebx, 8
        mov     [ebx+4], edx
        mov     [ebx], eax
.endm
.macro RESULT_FC
        sub     ebx, 4
        fstp    dword ptr [ebx]
.endm
.macro RESULT_DC
        sub     ebx, 8
        fstp    qword ptr [ebx]
.endm
// A native truth value (a C++ bool: AL, the rest of EAX undefined) as the script's: all bits set.
.macro RESULT_BC
        test    al, al
        setnz   al
        movzx   eax, al
        neg     eax
        sub     ebx, 4
        mov     [ebx], eax
.endm

// The words of a group: Fnc0 to Fnc5, FncN, Meth1 to Meth5, MethN; factor: cells per argument.
.macro CALL_WORD name, group, cells
PRIM \name
        mov     ecx, \cells
        jmp     call_body_\group\()_
.endm
.macro CALL_GROUP group, factor
        CALL_BODY \group
// ( -- result )
        CALL_WORD _vynRtCall\group\()Fnc0, \group, 0
// ( a1 -- result ) ... ( a5 .. a1 -- result ): a1 on top is the first argument
        CALL_WORD _vynRtCall\group\()Fnc1, \group, 1*\factor
        CALL_WORD _vynRtCall\group\()Fnc2, \group, 2*\factor
        CALL_WORD _vynRtCall\group\()Fnc3, \group, 3*\factor
        CALL_WORD _vynRtCall\group\()Fnc4, \group, 4*\factor
        CALL_WORD _vynRtCall\group\()Fnc5, \group, 5*\factor
// ( cells.. count -- result )
PRIM _vynRtCall\group\()FncN
        mov     ecx, [ebx]
        add     ebx, 4
        jmp     call_body_\group\()_
// ( object -- result ) ... ( a5 .. object -- result ): the object is the first argument
        CALL_WORD _vynRtCall\group\()Meth1, \group, 1*\factor
        CALL_WORD _vynRtCall\group\()Meth2, \group, 2*\factor
        CALL_WORD _vynRtCall\group\()Meth3, \group, 3*\factor
        CALL_WORD _vynRtCall\group\()Meth4, \group, 4*\factor
        CALL_WORD _vynRtCall\group\()Meth5, \group, 5*\factor
// ( cells.. count object -- result ): the count includes the object, which takes the count's cell
PRIM _vynRtCall\group\()MethN
        mov     eax, [ebx]
        add     ebx, 4
        mov     ecx, [ebx]
        mov     [ebx], eax
        jmp     call_body_\group\()_
.endm

        CALL_GROUP C, 1
        CALL_GROUP CC, 1
        CALL_GROUP HC, 1
        CALL_GROUP UC, 1
        CALL_GROUP LC, 2
        CALL_GROUP FC, 1
        CALL_GROUP DC, 2
        CALL_GROUP BC, 1
// ( object -- )  a constructor
        CALL_WORD _vynRtCallCCtor1, C, 1

        PRIMS_END
