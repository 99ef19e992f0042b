// String words: concatenation, appending, case, comparison, hashing and formatting, through the
// compiler's string services (string_words_native.cpp). The top cell is the left operand.
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"

        PRIMS

// ( right left -- string )  a new String of left followed by right
        C_WORD _vy_S_ADD, vyn_s_add_
// ( s -- copy )  a String object becomes a new String of its text; other texts stay
        C_WORD _vy_S_COPY, vyn_s_copy_
// ( value variable -- )  appends to the String in the variable. The name met last appended to the
// String met last (vyn_last_name, vyn_last_string, under the heap stamp) with room in its buffer is
// copied here; anything else goes to the C word, which grows the buffer and reports.
PRIM _vy_S_ADD_AS
        mov     ecx, [ebx]
        cmp     ecx, MACHINE_LOW_ADDRESS
        jbe     9f
        mov     ecx, [ecx]
        cmp     ecx, [vyn_last_string]
        jne     9f
        mov     eax, [vyn_heap_stamp]
        cmp     eax, [vyn_last_string+4]
        jne     9f
        cmp     eax, [vyn_last_name+4]
        jne     9f
        mov     edx, [ecx-4]
        cmp     edx, [vyn_last_string+8]
        jne     9f
        mov     edx, [ebx+4]
        cmp     edx, [vyn_last_name]
        jne     9f
        cmp     dword ptr [ecx], 0
        je      9f
        mov     eax, [vyn_last_name+8]
        add     eax, [ecx+4]
        jc      9f
        inc     eax
        jz      9f
        cmp     eax, [ecx+8]
        ja      9f
        push    esi
        push    edi
        dec     eax
        mov     edi, [ecx+4]
        mov     [ecx+4], eax
        mov     esi, [ecx]
        mov     byte ptr [esi+eax], 0
        add     edi, esi
        mov     esi, edx
        mov     ecx, [vyn_last_name+8]
        rep     movsb
        pop     edi
        pop     esi
        add     ebx, 8
        ret
9:      mov     eax, 0
        mov     edx, offset vyn_s_add_as_
        jmp     vyn_native_call1
// ( value variable -- )  appends to the C string in the variable; the new text is interned
        C_WORD_MEMBER _vy_Z_ADD_AS, vyn_s_add_as_, 1
// ( s -- copy )  interned upper- or lower-case copy
        C_WORD_MEMBER _vy_StrToUp, vyn_str_case_, 1
        C_WORD_MEMBER _vy_StrToLow, vyn_str_case_, 0
// ( right left -- flag )  strings compared as unsigned bytes
        C_WORD_MEMBER _vy_SUGT, vyn_str_compare_, 0
        C_WORD_MEMBER _vy_SUGE, vyn_str_compare_, 1
        C_WORD_MEMBER _vy_SULE, vyn_str_compare_, 2
        C_WORD_MEMBER _vy_SULT, vyn_str_compare_, 3
        C_WORD_MEMBER _vy_S_EQ, vyn_str_compare_, 4
        C_WORD_MEMBER _vy_S_NE, vyn_str_compare_, 5
// ( right left -- flag )  aggregate values compared by the runtime library
        C_WORD_MEMBER _vy_COMP_GT, vyn_comp_compare_, 0
        C_WORD_MEMBER _vy_COMP_GE, vyn_comp_compare_, 1
        C_WORD_MEMBER _vy_COMP_LE, vyn_comp_compare_, 2
        C_WORD_MEMBER _vy_COMP_LT, vyn_comp_compare_, 3
        C_WORD_MEMBER _vy_COMP_EQ, vyn_comp_compare_, 4
        C_WORD_MEMBER _vy_COMP_NE, vyn_comp_compare_, 5
// ( size s -- hash )
        C_WORD _vy_StrHash, vyn_str_hash_
// ( s -- )  compiles and runs the string as script source
        C_WORD _vy_StrExec, vyn_str_exec_
// ( args.. count format -- string )
        C_WORD _vy_str_printf, vyn_str_printf_
// ( value format -- string )  str_printf of a format and one argument cell: the short way
// (vyn_str_printf_short, which moves no cell and keeps EBX, EDI and EBP as C code does) when it
// takes the call, else the general word's. The registers are saved for a report of the heap's.
PRIM _vy_STR_PRINTF1
        mov     eax, esp                        # NATIVE_STACK_CHECK with EAX free
        sub     eax, [vyn_mstack_low]
        cmp     eax, NATIVE_STACK_RESERVE
        jb      vyn_native_stack_short
        mov     [vyn_saved_fp], ebp
        mov     [vyn_saved_dp], ebx
        mov     [vyn_here], edi
        mov     eax, [ebx+4]
        mov     edx, [ebx]
        lea     ecx, [ebx+8]                    # the end of the argument's cell in str_printf's cells
        mov     esi, esp
        and     esp, -16
        call    vyn_str_printf_short
        mov     esp, esi
        test    eax, eax
        jz      _vyDeb_STR_PRINTF1
        add     ebx, 4
        mov     [ebx], eax
        ret
// ( value format -- string )  the general word on its cells: the count goes between them
PRIM _vyDeb_STR_PRINTF1
        mov     eax, [ebx]
        mov     dword ptr [ebx], 1
        sub     ebx, 4
        mov     [ebx], eax
        jmp     _vy_str_printf

        PRIMS_END
