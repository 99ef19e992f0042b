// Element words: addressing of array elements and bits, list cells, membership, size, iteration,
// set operations and rectangles. The static addressing and the list walks are inline; the rest
// call element_words_native.cpp through the saved data-stack pointer.
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"

        PRIMS

// ( array size index -- address )  array + index * size
PRIM _vy_SARR_IND
        mov     eax, [ebx]
        imul    eax, [ebx+4]
        add     eax, [ebx+8]
        add     ebx, 8
        mov     [ebx], eax
        INLINE_END _vy_SARR_IND
        ret
// ( array size index count -- address )  a fixed-count array: a live array and an index below the
// count (unsigned) are addressed here; anything else goes to the checked word, which reports it
// (count 0xFFFFFFFF: no index check).
PRIM _vyChk_SARR_NIND
        mov     eax, [ebx+12]
        cmp     eax, 0x100000
        jb      1f
        mov     ecx, [ebx+4]
        cmp     ecx, [ebx]
        jae     1f
        imul    ecx, [ebx+8]
        add     eax, ecx
        add     ebx, 12
        mov     [ebx], eax
        ret
1:      add     ebx, 4
        jmp     _vyChk_SARR_IND
// ( -- )  ECX array, EAX index, EDX element size: a case the compiled element code refused (null
// array, index out of range) through the checked word, which reports it; ECX = the address and
// EAX = 0 after it, so that [ECX+EAX*size] is the element. A null address traps as a checked access.
PRIM _vyChk_SARR_AT
        sub     ebx, 12
        mov     [ebx+8], ecx
        mov     [ebx+4], edx
        mov     [ebx], eax
        call    _vyChk_SARR_IND
        mov     ecx, [ebx]
        add     ebx, 4
        xor     eax, eax
        cmp     ecx, MACHINE_LOW_ADDRESS
        jb      1f
        ret
1:      add     esp, 4
        jmp     dword ptr [vyn_trap_null_vector]
// ( -- )  _vyChk_SARR_AT for compiled element code in a block that leaves blk_lev and dyn_blk_hd
// to its refused ways: ECX array, EAX index, EDX the block's descriptor, the element size by the
// entry (1, 2, 4, 8). The task names the block while the checked word runs, then names what it
// named before. Part of _vyChk_SARR_AT's primitive: compiled code calls the entries by address.
.macro SARR_BLK size
        .globl  _vyChk_SARR_BLK\size
        .type   _vyChk_SARR_BLK\size, @function
_vyChk_SARR_BLK\size:
        push    \size
.endm
        SARR_BLK 1
        jmp     .Lsarr_blk
        SARR_BLK 2
        jmp     .Lsarr_blk
        SARR_BLK 4
        jmp     .Lsarr_blk
        SARR_BLK 8
.Lsarr_blk:
        push    ecx
        mov     ecx, [vyn_current_task]
        push    dword ptr [ecx+T_DYN_BLK_HD]
        mov     [ecx+T_DYN_BLK_HD], edx
        inc     dword ptr [ecx+T_BLK_LEV]
        mov     edx, [esp+8]
        mov     ecx, [esp+4]
        call    _vyChk_SARR_AT
        mov     edx, [vyn_current_task]
        dec     dword ptr [edx+T_BLK_LEV]
        pop     dword ptr [edx+T_DYN_BLK_HD]
        lea     esp, [esp+8]
        ret
// "[SI" (immediate): the element code of a fixed-count array compiled inline (the compiler's)
        C_WORD_MEMBER _vy_SARR_INL, vyn_element_inline_, 0
// "[DI" (immediate): the element address of a dynamic array compiled inline (the compiler's)
        C_WORD_MEMBER _vy_DARR_INL, vyn_element_inline_, 1
// "[TI" (immediate): the element address of a table whose keys are not texts compiled inline
        C_WORD_MEMBER _vy_TBL_INL, vyn_element_inline_, 2
// The element address by mode (element_words_native.cpp): 0 "[D", 1 "[", 2 and 3 their checked
// forms, 4 the checked "[S".
        C_WORD_MEMBER _vyChk_SARR_IND, vyn_element_address_, 4
// ( array size index -- address )  "[D" and its checked form: the dynamic array last addressed
// (vyn_last_array: the array, the heap stamp and its type word, which the C word keeps) at an
// index below its count whose bytes lie in its storage is addressed here; anything else goes to
// the C word, which grows the storage, counts and reports.
.macro DARR_IND name, mode
PRIM \name
        mov     edx, [ebx+8]
        cmp     edx, [vyn_last_array]
        jne     2f
        mov     eax, [vyn_heap_stamp]
        cmp     eax, [vyn_last_array+4]
        jne     2f
        mov     eax, [edx-4]
        cmp     eax, [vyn_last_array+8]
        jne     2f
        mov     eax, [ebx]
        cmp     eax, [edx+4]
        jae     2f
        imul    eax, [ebx+4]
        jo      2f
        cmp     eax, [edx+8]
        jae     2f
        mov     edx, [edx]
        test    edx, edx
        jz      2f
        add     eax, edx
        add     ebx, 8
        mov     [ebx], eax
        ret
2:      mov     eax, \mode
        mov     edx, offset vyn_element_address_
        jmp     vyn_native_call1
.endm
        DARR_IND _vy_DARR_IND, 0
        DARR_IND _vyChk_DARR_IND, 2
        C_WORD_MEMBER _vy_IND, vyn_element_address_, 1
        C_WORD_MEMBER _vyChk_IND, vyn_element_address_, 3
// ( x y z -- x 0 )
PRIM _vy_TYPED_IND
        add     ebx, 4
        mov     dword ptr [ebx], 0
        INLINE_END _vy_TYPED_IND
        ret
// ( array index -- flag )
        C_WORD_MEMBER _vy_B_DEREF, vyn_bit_access_, 0
// ( value array index -- )
        C_WORD_MEMBER _vy_BIT_AS, vyn_bit_access_, 1

// ( aggregate value -- flag ), ( aggregate high low -- flag )
        C_WORD_MEMBER _vy_IN32, vyn_member_of_, 0
        C_WORD_MEMBER _vy_IN64, vyn_member_of_, 1
// ( aggregate -- count ), ( aggregate -- address of its elements ), ( aggregate -- )
        C_WORD_MEMBER _vy_N_ELS, vyn_aggregate_service_, 0
        C_WORD_MEMBER _vy_ELS_P, vyn_aggregate_service_, 1
        C_WORD_MEMBER _vy_CLEAR, vyn_aggregate_service_, 2
// ( source destination -- )
        C_WORD _vy_COMP_CPY, vyn_aggregate_copy_
// array concatenation: always an error
        C_WORD _vy_A_ADD, vyn_array_concat_
        C_WORD _vy_A_ADD_AS, vyn_array_concat_
// ( b a -- set )
        C_WORD_MEMBER _vy_SET_OR, vyn_set_operation_, 0
        C_WORD_MEMBER _vy_SET_AND, vyn_set_operation_, 1
        C_WORD_MEMBER _vy_SET_DIFF, vyn_set_operation_, 2
        C_WORD_MEMBER _vy_SET_DEL, vyn_set_operation_, 3
// ( region2 region1 result -- flag ), ( region2 region1 -- flag )
        C_WORD_MEMBER _vy_RegOverlap, vyn_region_overlap_, 1
        C_WORD_MEMBER _vy_RegInReg, vyn_region_overlap_, 0

// Iteration ( aggregate cursor -- ) and ( aggregate cursor -- flag ): arrays
        C_WORD_MEMBER _vy_ARR_FIRST, vyn_array_iterate_, 0
        C_WORD_MEMBER _vy_ARR_NEXT, vyn_array_iterate_, 1
        C_WORD_MEMBER _vy_ARR_CONT, vyn_array_iterate_, 2
// lists: the cursor holds a cell; its link is 8 bytes in. The first cell is checked (a value
// that is no list has none); the cells after it are linked by the list itself.
        C_WORD _vy_LST_FIRST, vyn_list_first_
PRIM _vy_LST_NEXT
        mov     eax, [ebx]
        mov     ecx, [eax]
        test    ecx, ecx
        jz      1f
        mov     ecx, [ecx+8]
        mov     [eax], ecx
1:      add     ebx, 8
        INLINE_END _vy_LST_NEXT
        ret
PRIM _vy_LST_CONT
        mov     eax, [ebx]
        add     ebx, 4
        xor     ecx, ecx
        cmp     dword ptr [eax], 0
        je      1f
        dec     ecx
1:      mov     [ebx], ecx
        INLINE_END _vy_LST_CONT
        ret

// Tables: ( table key -- address ), ( table key -- flag ), iteration as for arrays
// ( table key -- address )  a table whose tail allows it (TBL_MACHINE_FIND: keys are not texts) has
// the key found here, by the index of the tail's cells (the bucket index of table_objects.cpp), and
// added when missing (_vy_TBL_WALK). A text key of a live table (TBL_MACHINE_TEXT once it has
// buckets) is found here when it is the String made last (5:), and added here when missing in the
// usual case (30:); else by the C word that interns and adds it; a table without buckets and
// anything else go to the C word that reports.
PRIM _vy_TBL_IND
        mov     edx, [ebx+4]
        cmp     edx, MACHINE_LOW_ADDRESS
        jbe     9f
        cmp     dword ptr [edx-4], OBJ_TYPE_DELETED
        je      9f
        mov     ecx, [edx+4]
        mov     edx, [edx]
        cmp     edx, MACHINE_LOW_ADDRESS
        jbe     1f
        lea     ecx, [edx+ecx*4]                # the tail
        test    byte ptr [ecx+TBL_TAIL_MACHINE], TBL_MACHINE_TEXT
        jnz     5f
        test    byte ptr [ecx+TBL_TAIL_MACHINE], TBL_MACHINE_FIND
        jz      1f
        mov     eax, [ebx]
        shr     eax, 3
        imul    eax, [ecx+TBL_TAIL_MULTIPLIER]
        mov     ecx, [ecx+TBL_TAIL_SHIFT]
        shr     eax, cl
        lea     edx, [edx+eax*4]                # the bucket
        mov     eax, [ebx]
        lea     ecx, [edx-TBL_EL_NEXT]          # the bucket, as the link before its first element
        call    _vy_TBL_WALK
        add     ecx, TBL_EL_VALUE
        add     ebx, 4
        mov     [ebx], ecx
        ret
// not for the machine code: text keys, no buckets
1:      mov     eax, [ebx+4]
        mov     eax, [eax-4]
        and     eax, OBJ_TYPE_ADDRESS
        cmp     eax, MACHINE_LOW_ADDRESS
        jbe     9f
        mov     eax, [eax+TYPE_KEY_TYPE]
        cmp     eax, MACHINE_LOW_ADDRESS
        jbe     9f
        movzx   eax, byte ptr [eax]
        cmp     eax, KIND_TEXT_CSTRING
        je      7f
        cmp     eax, KIND_TEXT_STRING
        je      7f
        cmp     eax, KIND_TEXT_KEY
        jne     9f
7:      mov     edx, offset vyn_table_text_
8:      mov     eax, [ebx+4]
        mov     ecx, [ebx]
        add     ebx, 4
        call    vyn_native_call2
        mov     [ebx], eax
        ret
// A text key of a live table with buckets (TBL_MACHINE_TEXT): the String made last, of the built-in
// String type, with a text of 1 to 20 characters, is found here by the interned name of its text
// (as name_intern_text finds it) and that name's element (as the table's find). What is learnt of a
// key found missing and not added here goes to the C word in vyn_table_text_miss; anything else, a
// list longer than 64 and a short machine stack (the native call raises the error) go to the C word
// as they are. The machine result is cleared as by a native call; ESI, EDI and EBP are kept.
5:      lea     eax, [esp-NATIVE_STACK_RESERVE-4]   # as vyn_native_call2 would find it
        cmp     eax, [vyn_mstack_low]
        jb      7b
        mov     eax, [ebx]                      # the key
        cmp     eax, MACHINE_LOW_ADDRESS + 8
        jbe     7b
        mov     edx, [vyn_table_made_string]
        cmp     eax, [edx]
        jne     7b
        push    ebp
        push    esi
        push    edi
        mov     ecx, [vyn_heap_stamp]
        cmp     ecx, [edx+MADE_STAMP]
        jne     80f
        mov     ecx, [eax-4]
        cmp     ecx, OBJ_TYPE_DELETED
        je      80f
        and     ecx, OBJ_TYPE_ADDRESS
        cmp     ecx, [vyn_table_string_type]    # a type record's address once equal
        jne     80f
        cmp     byte ptr [ecx], KIND_TEXT_STRING
        jne     80f
        mov     esi, [eax+STR_BUFFER]           # ESI the text
        test    esi, esi
        jz      80f
        mov     ebp, [eax+STR_LENGTH]           # EBP its length
        lea     ecx, [ebp-1]
        cmp     ecx, 19
        ja      80f
        lea     eax, [esi+ebp]
        mov     edx, ebp                        # EDX the name hash: h = (h << 1) ^ word[c], from h = n
        jmp     dword ptr [.Ltext_hash_steps+ecx*4]
        .irp    k, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1
.Ltext_hash_\k:
        movzx   ecx, byte ptr [eax-\k]
        add     edx, edx
        xor     edx, [vyn_name_hash_table+ecx*4]
        .endr
        mov     eax, [vyn_name_buckets+NAMES_HEADS]
        test    eax, eax
        jz      80f
        mov     ecx, [vyn_name_buckets+NAMES_COUNT]
        dec     ecx
        and     ecx, edx
        mov     eax, [eax+ecx*4]
        lea     edi, [ebp+4]                    # EDI where a record keeps its hash, past the NUL
        and     edi, -4
        jmp     22f
21:     mov     eax, [eax]                      # the next record
22:     test    eax, eax
        jz      30f
        cmp     [eax+edi+NAME_CHARS], edx
        jne     21b
        cmp     [eax+NAME_LENGTH], ebp
        jne     21b
        cmp     ebp, 4
        jb      25f
        mov     ecx, [esi+ebp-4]                # four or more characters: the last four, the first
        cmp     ecx, [eax+ebp+NAME_CHARS-4]     # four, then those between by fours
        jne     21b
        mov     ecx, [esi]
        cmp     ecx, [eax+NAME_CHARS]
        jne     21b
        cmp     ebp, 8
        jbe     26f
        push    edi
        mov     edi, 4
23:     mov     ecx, [esi+edi]
        cmp     ecx, [eax+edi+NAME_CHARS]
        jne     24f
        add     edi, 4
        cmp     edi, ebp
        jb      23b
        pop     edi
        jmp     26f
24:     pop     edi
        jmp     21b
25:     mov     cl, [esi]                       # one to three characters
        cmp     [eax+NAME_CHARS], cl
        jne     21b
        cmp     ebp, 1
        je      26f
        mov     cl, [esi+1]
        cmp     [eax+NAME_CHARS+1], cl
        jne     21b
        cmp     ebp, 2
        je      26f
        mov     cl, [esi+2]
        cmp     [eax+NAME_CHARS+2], cl
        jne     21b
26:     add     eax, NAME_CHARS                 # EAX the name: its element
        mov     ecx, [ebx+4]
        mov     edx, [ecx+4]
        mov     edi, [ecx]                      # EDI the bucket array
        lea     ecx, [edi+edx*4]                # the tail
        mov     edx, eax
        shr     edx, 3
        imul    edx, [ecx+TBL_TAIL_MULTIPLIER]
        mov     ecx, [ecx+TBL_TAIL_SHIFT]
        shr     edx, cl
        mov     ecx, [edi+edx*4]
        test    ecx, ecx
        jz      31f
        cmp     [ecx+TBL_EL_KEY], eax
        je      28f
        mov     edx, 64                         # those after the first
27:     mov     ecx, [ecx+TBL_EL_NEXT]
        test    ecx, ecx
        jz      31f
        cmp     [ecx+TBL_EL_KEY], eax
        je      28f
        dec     edx
        jnz     27b
        jmp     80f
28:     lea     eax, [ecx+TBL_EL_VALUE]
        pop     edi
        pop     esi
        pop     ebp
        mov     dword ptr [vyn_machine_result], 0
        add     ebx, 4
        mov     [ebx], eax
        ret
30:     mov     [vyn_table_text_miss+TTM_HASH], edx   # the text is no interned name
31:     mov     [vyn_table_text_miss+TTM_NAME], eax
        mov     [vyn_table_text_miss+TTM_CHARS], esi
        mov     [vyn_table_text_miss+TTM_LENGTH], ebp
        // The key added here as table_text_slot_missed adds it, when the table's values need no
        // object, its slab has room and the element does not make it grow, and (a text not
        // interned) the name's block is cut from its class's chunk for the names pool, made and in
        // use, the names not growing. Growth, a new slab and anything else are the C word's.
        mov     ecx, [ebx+4]
        mov     edx, [ecx+4]
        mov     ecx, [ecx]
        lea     ecx, [ecx+edx*4]                # the tail
        test    byte ptr [ecx+TBL_TAIL_MACHINE], TBL_MACHINE_PLAIN
        jz      39f
        mov     edi, [ecx+TBL_TAIL_END]
        sub     edi, [ecx+TBL_TAIL_FREE]
        cmp     edi, TBL_EL_SIZE
        jb      39f
        mov     edi, [ecx+TBL_TAIL_ELEMENTS]
        inc     edi
        add     edx, edx
        cmp     edi, edx
        ja      39f
        test    eax, eax
        jnz     35f
        mov     edx, [vyn_name_records+NR_COUNT]
        inc     edx
        mov     ecx, [vyn_name_buckets+NAMES_COUNT]
        add     ecx, ecx
        cmp     edx, ecx
        ja      39f
        mov     edx, [vyn_name_records+NR_POOL]
        test    edx, edx
        jle     39f
        cmp     edx, [vyn_heap_state+HS_POOL_COUNT]
        jge     39f
        imul    edi, edx, PR_SIZE
        add     edi, [vyn_heap_state+HS_POOLS]  # EDI the pool's record
        cmp     dword ptr [edi+PR_KIND], PR_KIND_FREE
        je      39f
        lea     ecx, [ebp+4]                    # the record's size 12 + ((n + 4) & ~3): its class
        and     ecx, -4
        add     ecx, 12 + 15
        shr     ecx, 3
        lea     ecx, [ecx+ecx-1]
        bsr     ecx, ecx
        cmp     dword ptr [vyn_heap_state+HS_FREE_HEADS+ecx*4], 0
        jne     39f
        mov     eax, [vyn_heap_state+HS_CUT_NEXT+ecx*4]   # EAX the block
        cmp     eax, [vyn_heap_state+HS_CUT_END+ecx*4]
        je      39f
        // Taken: the header (marker, class, pool), the pool's plain list and count, the chunk's
        // room, the statistics.
        shl     edx, 8
        or      dl, cl
        shl     edx, 8
        or      dl, BLOCK_LIVE_MARKER
        mov     [eax+4], edx
        inc     dword ptr [edi+PR_PLAIN_COUNT]
        mov     edx, eax
        shr     edx, 5
        and     edx, 15
        lea     edx, [edi+edx*4+PR_PLAIN]
        mov     edi, [edx]
        mov     [eax], edi
        mov     [edx], eax
        mov     edx, 8
        shl     edx, cl
        add     [vyn_heap_state+HS_CUT_NEXT+ecx*4], edx
        add     edx, [vyn_heap_state+HS_IN_USE]
        mov     [vyn_heap_state+HS_IN_USE], edx
        cmp     edx, [vyn_heap_state+HS_PEAK]
        jbe     32f
        mov     [vyn_heap_state+HS_PEAK], edx
32:     lea     edi, [ebp+4]
        and     edi, -4                         # EDI where the hash goes past the characters
        lea     ecx, [eax+edi+8+12]             # the payload's end
        cmp     ecx, [vyn_heap_state+HS_HIGH]
        jbe     33f
        mov     [vyn_heap_state+HS_HIGH], ecx
        // The record: length, characters (by fours, the last four overlapping those before; one
        // to three by bytes) and NUL, hash; first in its bucket of the names.
33:     add     eax, 8 + NAME_CHARS             # EAX the name
        mov     [eax-NAME_CHARS+NAME_LENGTH], ebp
        mov     edx, [vyn_table_text_miss+TTM_HASH]
        mov     [eax+edi], edx
        cmp     ebp, 4
        jb      36f
        lea     edi, [ebp-4]
        xor     ecx, ecx
        jmp     34f
38:     mov     edx, [esi+ecx]
        mov     [eax+ecx], edx
        add     ecx, 4
34:     cmp     ecx, edi
        jb      38b
        mov     edx, [esi+edi]
        mov     [eax+edi], edx
        jmp     37f
36:     mov     cl, [esi]
        mov     [eax], cl
        cmp     ebp, 2
        jb      37f
        mov     cl, [esi+1]
        mov     [eax+1], cl
        je      37f
        mov     cl, [esi+2]
        mov     [eax+2], cl
37:     mov     byte ptr [eax+ebp], 0
        mov     edx, [vyn_table_text_miss+TTM_HASH]
        mov     ecx, [vyn_name_buckets+NAMES_COUNT]
        dec     ecx
        and     ecx, edx
        mov     edx, [vyn_name_buckets+NAMES_HEADS]
        lea     edx, [edx+ecx*4]
        mov     ecx, [edx]
        mov     [eax-NAME_CHARS], ecx
        lea     ecx, [eax-NAME_CHARS]
        mov     [edx], ecx
        inc     dword ptr [vyn_name_records+NR_COUNT]
        // The element of EAX, zero, of the tail's element type, cut from the slab and first in its
        // bucket; the count takes it.
35:     mov     ecx, [ebx+4]
        mov     edx, [ecx+4]
        mov     edi, [ecx]
        lea     esi, [edi+edx*4]                # ESI the tail
        mov     edx, eax
        shr     edx, 3
        imul    edx, [esi+TBL_TAIL_MULTIPLIER]
        mov     ecx, [esi+TBL_TAIL_SHIFT]
        shr     edx, cl
        lea     edi, [edi+edx*4]                # EDI the bucket
        mov     ecx, [esi+TBL_TAIL_FREE]
        add     dword ptr [esi+TBL_TAIL_FREE], TBL_EL_SIZE
        inc     dword ptr [esi+TBL_TAIL_ELEMENTS]
        mov     dword ptr [ecx+TBL_EL_KIND], TBL_ELEMENT_KIND
        mov     edx, [esi+TBL_TAIL_TYPE]
        mov     [ecx+TBL_EL_TYPE], edx
        xor     edx, edx
        mov     [ecx+TBL_EL_VALUE], edx
        mov     [ecx+TBL_EL_HIGH], edx
        mov     [ecx+TBL_EL_KEY], eax
        mov     edx, [edi]
        mov     [ecx+TBL_EL_NEXT], edx
        mov     [edi], ecx
        jmp     28b
39:     mov     eax, [ebx]
        mov     [vyn_table_text_miss+TTM_KEY], eax
        pop     edi
        pop     esi
        pop     ebp
        mov     edx, offset vyn_table_text_missed_
        mov     eax, [ebx+4]
        mov     ecx, [ebx]
        add     ebx, 4
        call    vyn_native_call2_room           # the room checked above, at this depth
        mov     [ebx], eax
        ret
80:     pop     edi
        pop     esi
        pop     ebp
        jmp     7b
        .pushsection .rodata
        .p2align 2
.Ltext_hash_steps:
        .irp    k, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20
        .long   .Ltext_hash_\k
        .endr
        .popsection
9:      mov     eax, 0
        mov     edx, offset vyn_table_word_
        jmp     vyn_native_call1
// ( table key -- table key )  EAX the key, EDX its bucket, ECX an element of its list (or the bucket
// as above) of a live table with TBL_MACHINE_FIND: ECX = the key's element, looked for after ECX
// by at most 64 elements (a longer list goes to the C word), added when missing (_vy_TBL_ADD). The
// cells are left as they were.
PRIM _vy_TBL_WALK
        push    edx
        mov     edx, 64
1:      mov     ecx, [ecx+TBL_EL_NEXT]
        test    ecx, ecx
        jz      2f
        cmp     [ecx+TBL_EL_KEY], eax
        je      3f
        dec     edx
        jnz     1b
        pop     edx
        mov     eax, 0
        mov     edx, offset vyn_table_word_
        jmp     .Ltable_element_by_c
3:      pop     edx
        ret
2:      pop     edx
        jmp     _vy_TBL_ADD
// ( table key -- table key )  EDX the bucket of the key, found missing from a live table with
// TBL_MACHINE_FIND: ECX = the key's new element, first in its bucket. It is made here while the
// tail's budget lasts, else by the C word that adds it.
PRIM _vy_TBL_ADD
        mov     ecx, [ebx+4]
        mov     eax, [ecx+4]
        mov     ecx, [ecx]
        lea     eax, [ecx+eax*4]                # the tail
        sub     dword ptr [eax+TBL_TAIL_BUDGET], 1
        jb      9f
        mov     ecx, [eax+TBL_TAIL_FREE]
        add     dword ptr [eax+TBL_TAIL_FREE], TBL_EL_SIZE
        mov     eax, [eax+TBL_TAIL_TYPE]
        mov     [ecx+TBL_EL_TYPE], eax
        mov     eax, [ebx]
        mov     [ecx+TBL_EL_KEY], eax
        mov     dword ptr [ecx+TBL_EL_KIND], TBL_ELEMENT_KIND
        xor     eax, eax
        mov     [ecx+TBL_EL_VALUE], eax
        mov     [ecx+TBL_EL_HIGH], eax
        mov     eax, [edx]
        mov     [ecx+TBL_EL_NEXT], eax
        mov     [edx], ecx
        ret
9:      inc     dword ptr [eax+TBL_TAIL_BUDGET]
        mov     edx, offset vyn_table_insert_
// The C word EDX (EAX its member) takes the cells and leaves the element's value address; ECX =
// the element, the cells restored (as for a return with them kept).
.Ltable_element_by_c:
        call    vyn_native_call1
        mov     ecx, [ebx]
        sub     ebx, 4
        sub     ecx, TBL_EL_VALUE
        ret
        C_WORD_MEMBER _vy_TBL_IN, vyn_table_word_, 1
        C_WORD_MEMBER _vy_TBL_FIRST, vyn_table_word_, 2
        C_WORD_MEMBER _vy_TBL_NEXT, vyn_table_word_, 3
        C_WORD_MEMBER _vy_TBL_CONT, vyn_table_word_, 4

// Literals: typed array, list and table literals read from the input up to "}"
        C_WORD_MEMBER _vy_AGGRTYP, vyn_aggregate_literal_, 0
        C_WORD_MEMBER _vy_AGGRLST, vyn_aggregate_literal_, 1
        C_WORD_MEMBER _vy_AGGRTBL, vyn_aggregate_literal_, 2
// ( array-type element-type length -- array-type )
        C_WORD _vy_ARR_DEF, vyn_array_define_
// ( type -- cell ), ( list type -- cell )
        C_WORD_MEMBER _vy_LINK, vyn_list_cell_, 0
        C_WORD_MEMBER _vy_CONS, vyn_list_cell_, 1

// List cells: ( cell -- cell ), ( cell -- [cell] ), ( cell -- next ), ( cell -- next of next )
PRIM _vy_HEAD
        INLINE_END _vy_HEAD
        ret
PRIM _vy_HEADHEAD
        mov     eax, [ebx]
        test    eax, eax
        jz      1f
        mov     eax, [eax]
        mov     [ebx], eax
1:
        INLINE_END _vy_HEADHEAD
        ret
PRIM _vy_TAIL
        mov     eax, [ebx]
        test    eax, eax
        jz      1f
        mov     eax, [eax+8]
        mov     [ebx], eax
1:
        INLINE_END _vy_TAIL
        ret
PRIM _vy_TAILTAIL
        mov     eax, [ebx]
        test    eax, eax
        jz      1f
        mov     eax, [eax+8]
        test    eax, eax
        jz      1f
        mov     eax, [eax+8]
1:      mov     [ebx], eax
        INLINE_END _vy_TAILTAIL
        ret

        PRIMS_END
