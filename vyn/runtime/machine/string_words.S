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
// ( value format -- string )  str_printf of a format and one argument cell. Its usual case is made
// here as the short way in C makes it: that way's kept answers (vyn_short_way) stand for the format
// with a reserve of 2 to 14, the value is below 10^8 in size, and the String's block is cut from
// its class's chunk (its free list empty) for its area's pool, made and in use. Any other call goes
// to the short way in C (vyn_str_printf_short, which moves no cell and keeps EBX, EDI and EBP as C
// code does; the registers are saved for a report of the heap's), else to the general word.
PRIM _vy_STR_PRINTF1
        mov     eax, [ebx]
        cmp     eax, [vyn_short_way+SW_FORMAT]
        jne     8f
        mov     eax, [vyn_heap_stamp]
        cmp     eax, [vyn_short_way+SW_STAMP]
        jne     8f
        mov     eax, [vyn_names_pool_live]
        cmp     eax, [vyn_short_way+SW_NAMES]
        jne     8f
        mov     eax, [rx_format_state]
        mov     eax, [eax+RXF_HOOKS_SET]
        cmp     eax, [vyn_short_way+SW_HOOKS]
        jne     8f
        mov     eax, [vyn_compiler_state_count]
        cmp     eax, [vyn_short_way+SW_WORD_STATE]
        jne     8f
        mov     eax, [ebx+4]
        cdq
        xor     eax, edx
        sub     eax, edx                        # the value's size u, EDX -1 when negative
        cmp     eax, 100000000
        jae     8f
        // The number's characters less one: t or t + 1 digits, t the bit width of u | 1 times
        // log10(2), and its sign.
        or      eax, 1
        bsr     ecx, eax
        inc     ecx
        imul    ecx, ecx, 1233
        shr     ecx, 12
        cmp     eax, [vyn_decimal_powers+ecx*4]
        sbb     ecx, edx
        push    edi
        push    ebp
        mov     esi, [vyn_short_way+SW_BEFORE_LENGTH]
        add     esi, [vyn_short_way+SW_AFTER_LENGTH]
        lea     esi, [esi+ecx+1]                # n, the text's length
        // The block: object words, body and capacity (n + reserve + 2) in the smallest class
        // of blocks below a page that holds them, cut from its chunk at EDI.
        mov     eax, [vyn_short_way+SW_RESERVE]
        lea     eax, [eax+esi+8+STR_BODY_SIZE+2]
        lea     ecx, [eax+15]
        shr     ecx, 3
        lea     ecx, [ecx+ecx-1]
        bsr     ecx, ecx
        cmp     dword ptr [vyn_heap_state+HS_FREE_HEADS+ecx*4], 0
        jne     7f
        mov     edi, [vyn_heap_state+HS_CUT_NEXT+ecx*4]
        cmp     edi, [vyn_heap_state+HS_CUT_END+ecx*4]
        je      7f
        lea     eax, [edi+eax+8]                # the payload's end
        // The area's pool, made: the global one, or the running task's function or task area
        // (once the global one is made).
        mov     edx, [vyn_global_area]
        test    edx, edx
        jz      7f
        mov     ebp, [vyn_short_way+SW_AREA]
        test    ebp, ebp
        jz      1f
        and     ebp, 1
        mov     edx, [vyn_current_areas]
        mov     edx, [edx+ebp*4]                # TA_FNC_AREA for the function bit, TA_TASK_AREA
        test    edx, edx
        jz      7f
1:      cmp     edx, [vyn_short_way+SW_POOL_NUMBER]
        jne     .Lprintf1_pool_new
        mov     ebp, [vyn_short_way+SW_POOL_RECORD]
.Lprintf1_pool_found:
        // Taken: the header (marker, class, pool), the pool's tracked list and count, the
        // chunk's room, the statistics.
        shl     edx, 8
        or      dl, cl
        shl     edx, 8
        or      dl, BLOCK_LIVE_MARKER
        mov     [edi+4], edx
        mov     edx, 8
        shl     edx, cl
        add     [vyn_heap_state+HS_CUT_NEXT+ecx*4], edx
        cmp     eax, [vyn_heap_state+HS_HIGH]
        jbe     3f
        mov     [vyn_heap_state+HS_HIGH], eax
3:      add     edx, [vyn_heap_state+HS_IN_USE]
        mov     [vyn_heap_state+HS_IN_USE], edx
        cmp     edx, [vyn_heap_state+HS_PEAK]
        jbe     4f
        mov     [vyn_heap_state+HS_PEAK], edx
4:      mov     eax, edi
        shr     eax, 6
        and     eax, 7
        lea     eax, [ebp+eax*4+PR_TRACKED]
        mov     edx, [eax]
        mov     [edi], edx
        mov     [eax], edi
        inc     dword ptr [ebp+PR_TRACKED_COUNT]
        // The object's words, the String's buffer and length (below the reach of the blocks
        // written next), the formatter's state.
        mov     eax, [vyn_short_way+SW_OBJECT_FLAGS]
        mov     [edi+8], eax
        mov     eax, [vyn_short_way+SW_STRING_TYPE]
        or      eax, [vyn_short_way+SW_AREA]
        mov     [edi+12], eax
        lea     eax, [edi+16+STR_BODY_SIZE]     # the buffer
        mov     [edi+16+STR_BUFFER], eax
        mov     [edi+16+STR_LENGTH], esi
        mov     edx, [rx_format_state]
        mov     dword ptr [edx+RXF_DESTINATION], -1
        mov     [edx+RXF_RESULT], esi
        lea     ecx, [ebx+8]
        mov     [edx+RXF_ARGS], ecx
        // The text by blocks of 8 bytes written backwards, as the short way writes it: the part
        // after the number ending where the text ends, then zeros to the capacity's end.
        lea     ebp, [eax+esi]
        mov     eax, [vyn_short_way+SW_AFTER]
        mov     [ebp-8], eax
        mov     eax, [vyn_short_way+SW_AFTER+4]
        mov     [ebp-4], eax
        mov     ecx, [vyn_short_way+SW_RESERVE]
        mov     dword ptr [ebp], 0
        mov     dword ptr [ebp+ecx-2], 0
        cmp     ecx, 6
        jbe     5f
        mov     dword ptr [ebp+4], 0
        mov     dword ptr [ebp+ecx-6], 0
5:      lea     ecx, [ecx+esi+2]
        push    ecx                             # the capacity
        // The digits, a block of eight (leading zeros included) ending where the number ends.
        sub     ebp, [vyn_short_way+SW_AFTER_LENGTH]
        mov     eax, [ebx+4]
        cdq
        xor     eax, edx
        sub     eax, edx
        mov     ecx, eax
        mov     edx, 0xD1B71759
        mul     edx
        shr     edx, 13                         # u / 10000
        imul    eax, edx, 10000
        sub     ecx, eax
        mov     eax, [vyn_digit_quads+ecx*4]
        mov     [ebp-4], eax
        mov     eax, [vyn_digit_quads+edx*4]
        mov     [ebp-8], eax
        // The part before the number ending where the number starts, then its sign.
        mov     ecx, [vyn_short_way+SW_BEFORE_LENGTH]
        lea     ecx, [edi+ecx+16+STR_BODY_SIZE]
        mov     eax, [vyn_short_way+SW_BEFORE]
        mov     [ecx-8], eax
        mov     eax, [vyn_short_way+SW_BEFORE+4]
        mov     [ecx-4], eax
        cmp     dword ptr [ebx+4], 0
        jge     2f
        mov     byte ptr [ecx], '-'
        // The body's capacity and flags, which those blocks may reach; the String made last.
2:      pop     ecx
        mov     [edi+16+STR_CAPACITY], ecx
        mov     dword ptr [edi+16+STR_FLAGS], 0
        lea     eax, [edi+16]
        mov     edx, [vyn_table_made_string]
        mov     [edx], eax
        mov     ecx, [vyn_heap_stamp]
        mov     [edx+MADE_STAMP], ecx
        pop     ebp
        pop     edi
        add     ebx, 4
        mov     [ebx], eax
        ret
        // A pool other than the one found last under this heap stamp: in use, and kept with its
        // record while the stamp stands (a pool forgotten or the records moved move it on).
.Lprintf1_pool_new:
        cmp     edx, [vyn_heap_state+HS_POOL_COUNT]
        jae     7f
        imul    ebp, edx, PR_SIZE
        add     ebp, [vyn_heap_state+HS_POOLS]
        cmp     dword ptr [ebp+PR_KIND], PR_KIND_FREE
        je      7f
        mov     [vyn_short_way+SW_POOL_NUMBER], edx
        mov     [vyn_short_way+SW_POOL_RECORD], ebp
        jmp     .Lprintf1_pool_found
7:      pop     ebp
        pop     edi
8:      mov     eax, esp                        # NATIVE_STACK_CHECK with EAX free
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
