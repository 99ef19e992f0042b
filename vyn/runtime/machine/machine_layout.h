/* Offsets, flag bits and error codes shared by the hand-written primitives and the C++ side of the
   threaded-code machine. Plain defines: the assembler files include this too. */
#ifndef VYN_MACHINE_LAYOUT_H
#define VYN_MACHINE_LAYOUT_H

/* Task record (after the object header): every field 32 bits unless stated. */
#define T_NEXT             0
#define T_PREV             4
#define T_LIST             8
#define T_STACK_BLOCK      12
#define T_DP_TOP           16
#define T_EP               20
#define T_OWNER            24
#define T_NAME_WORD        28
#define T_FNC_WORD         32
#define T_FLAGS            36
#define T_RS_BASE          40
#define T_RS_SAVED         44
#define T_RS_SP            48
#define T_ENTRY_SP         52
#define T_ENTRY_SHIFT      56
#define T_TASK_AREA        60
#define T_FNC_AREA         64
#define T_DYN_BLK_HD       68
#define T_SAVED_IDENTITY   72
#define T_ROUTINE          76
#define T_ARGS             80
#define T_RUNNING_ROUTINE  112
#define T_SAVED_DP         116
#define T_SAVED_FP         120
#define T_SAVED_CP         124
#define T_EXT_BLOCK        128
#define T_BLK_LEV          132
#define T_PRIOR            136   /* 8 bits */
#define T_COUNTDOWN        137   /* 8 bits */
#define T_SUSPEND_COUNT    138   /* 8 bits */
#define T_SIZE             140

/* Univ call site (UnivCallSite): every field 32 bits. */
#define US_CLS             4
#define US_GENERATION      8
#define US_CODE            12
#define US_RESULT_CELLS    16
#define US_ARGUMENTS       20
#define US_OBJECT          24
#define US_HEAP_STAMP      28
#define US_TYPE_WORD       32
#define US_ENTRY           36

/* Object header (the two cells before an object): the flag of a reference holder in the first, the
   type word of a deleted object and the type address bits of the second; the event of a method
   found by name. */
#define OBJ_REFERENCE_HOLDER 0x40000000
#define OBJ_TYPE_DELETED     0xDEADBEAF
#define OBJ_TYPE_ADDRESS     0x7FFFFFFC
#define MEMBER_EVENT_METHOD  90

/* Tables: the key type cell of a table's type record, the kinds of text keys (interned before use),
   and the cells of an element. */
#define TYPE_KEY_TYPE        36
#define KIND_TEXT_CSTRING    22
#define KIND_TEXT_STRING     23
#define KIND_TEXT_KEY        253
#define TBL_EL_VALUE         8
#define TBL_EL_NEXT          16
#define TBL_EL_KEY           20
#define TBL_SPREAD           0x9E3779B1
#define TBL_EL_KIND          0
#define TBL_EL_TYPE          4
#define TBL_EL_HIGH          12
#define TBL_EL_SIZE          24
#define TBL_ELEMENT_KIND     2
/* The cells after a table's buckets: the element count, the index's multiplier, the free room of the
   element slabs and its end, the index's shift, what the machine code may do (TBL_MACHINE_*), the
   element type it gives new elements and how many it may still add before the C code looks again. */
#define TBL_TAIL_ELEMENTS    0
#define TBL_TAIL_MULTIPLIER  4
#define TBL_TAIL_FREE        12
#define TBL_TAIL_END         16
#define TBL_TAIL_SHIFT       20
#define TBL_TAIL_MACHINE     24
#define TBL_TAIL_TYPE        28
#define TBL_TAIL_BUDGET      32
#define TBL_MACHINE_FIND     1
#define TBL_MACHINE_ADD      2
#define TBL_MACHINE_TEXT     4   /* keys are texts: found by their interned names */
#define TBL_MACHINE_PLAIN    8   /* new values need no object: zero, of the tail's element type */
/* What the table word learnt of a text key it found missing (TableTextMiss). */
#define TTM_KEY              0
#define TTM_NAME             4
#define TTM_CHARS            8
#define TTM_LENGTH           12
#define TTM_HASH             16
/* The interned names' buckets (NameBuckets), a name's record (InternedName), a String's text
   (StringBody), the String made last (MadeString). */
#define NAMES_HEADS          0
#define NAMES_COUNT          4
#define NAME_LENGTH          4
#define NAME_CHARS           8
/* The interned names' pool and their number (NameRecords). */
#define NR_POOL              0
#define NR_COUNT             4
#define STR_BUFFER           0
#define STR_LENGTH           4
#define STR_CAPACITY         8
#define STR_FLAGS            12
#define STR_BODY_SIZE        16
#define MADE_STAMP           4
/* What the short way of str_printf kept (ShortWayChecked): its keys, the kept answers it takes,
   the literal's parts before and after the number (each at the end of 8 bytes), the new object's
   flags word, the compiler's state while the str_printf word may make the String itself, and the
   pool that word found in use last with its record. */
#define SW_FORMAT            0
#define SW_STAMP             4
#define SW_NAMES             8
#define SW_HOOKS             12
#define SW_STATE             16
#define SW_AREA              24
#define SW_STRING_TYPE       28
#define SW_RESERVE           32
#define SW_BEFORE_LENGTH     36
#define SW_AFTER_LENGTH      40
#define SW_BEFORE            44
#define SW_AFTER             52
#define SW_OBJECT_FLAGS      60
#define SW_WORD_STATE        64
#define SW_POOL_NUMBER       68
#define SW_POOL_RECORD       72
/* The formatter's state (RxFormatState). */
#define RXF_DESTINATION      0
#define RXF_RESULT           24
#define RXF_ARGS             40
#define RXF_HOOKS_SET        52
/* The script heap (HeapState): per class free list heads and the room left of its last chunk, the
   pool records, the statistics; a pool record (PoolRecord) with its tracked lists first, and a
   block header's live marker. A task's areas (TaskAreas): its task area's pool, then its function
   area's. */
#define HS_FREE_HEADS        468
#define HS_CUT_NEXT          584
#define HS_CUT_END           700
#define HS_POOLS             816
#define HS_POOL_COUNT        820
#define HS_IN_USE            824
#define HS_PEAK              828
#define HS_HIGH              836
#define PR_TRACKED           0
#define PR_PLAIN             32
#define PR_KIND              96
#define PR_TRACKED_COUNT     100
#define PR_PLAIN_COUNT       104
#define PR_SIZE              108
#define PR_KIND_FREE         0xDEADBEAF
#define BLOCK_LIVE_MARKER    0xEF
#define TA_TASK_AREA         0
#define TA_FNC_AREA          4

/* Machine flags. */
#define MF_DEBUG           0x001
#define MF_INDEX_CHECKS    0x002
#define MF_ADDRESS_CHECKS  0x004
#define MF_DIVISION_CHECKS 0x008
#define MF_STEP_RUNNING    0x010
#define MF_SEE_HIDDEN      0x020
#define MF_CALLER_STACK    0x040
#define MF_PREPARING_CALL  0x100
#define MF_NATIVE_CALL     0x200   /* a call from native code with arguments: suspension forbidden */

/* Room that check_stack_code keeps in the code segment: a statement's code, a jump, slack. */
#define CODE_STATEMENT_ROOM (256 + 8 + 5)

/* Function bit of a function record (at vyn_fnc_bits_offset): a parameter or local is strong, so
   the function's exit calls the release service. */
#define FNC_STRONG_LOCALS  0x2

/* Machine stack a native call from a primitive leaves to the C function: with less left, the call
   raises the guard-page error instead of entering C. */
#define NATIVE_STACK_RESERVE 0x8000

/* Lowest address a checked word accepts. */
#define MACHINE_LOW_ADDRESS 0x100000

/* Machine error codes. */
#define ERR_NULL_POINTER      (-69)
#define ERR_DIVISION_BY_ZERO  (-71)
#define ERR_SUSPEND_OVERFLOW  (-102)
#define ERR_DICTIONARY_FULL   (-108)
#define ERR_UNRESOLVED        (-109)
#define ERR_STACK_MISMATCH    (-110)
#define ERR_TOO_FEW_ARGS      (-111)
#define ERR_UNKNOWN_WORD      (-4)
#define ERR_ACCESS_VIOLATION  (-249)
#define ERR_STACK_EMPTY       (-253)
#define ERR_DATA_OVERFLOW     (-254)

/* Step results. */
#define STEP_DONE       0
#define STEP_SUSPENDED  1
#define STEP_EXIT       3
#define STEP_REINIT     4

/* Debug events. */
#define EVENT_DATA_ACCESS  19
#define EVENT_FNC_ENTER    25
#define EVENT_LINE         89

/* Entry modes of vyn_machine_enter. */
#define ENTER_WORD   0
#define ENTER_TOKEN  1
#define ENTER_TASK   2

/* Directives of the task-switch planner to the switching code. */
#define SWITCH_RESUME  0   /* resume the (new) current task from its parked image */
#define SWITCH_START   1   /* start the current task's running routine here */
#define SWITCH_LEAVE   2   /* leave the threaded code with the machine result */
#define SWITCH_REFUSED 3   /* resume the running task and raise -102: the target cannot run here */

/* Task-switch requests of the task words. */
#define OP_SUSPEND       0   /* towards the owner, or out to the host without one */
#define OP_SUSPEND_HOST  1   /* out to the host */
#define OP_EXECUTE       2   /* run the task in EDX now */
#define OP_PASS          3   /* scheduling pass at the level in EDX */
#define OP_START         4   /* start the task in EDX now, whatever runs it has to skip */

/* Task flag bits the primitives test or set. */
#define TASK_FLAG_SUSPENDED   0x04000000
#define TASK_FLAG_SKIPED      0x01000000
#define TASK_FLAG_ABORT_PENDING 0x00000800
#define TASK_FLAG_REBASE      0x20000000
#define TASK_FLAG_TERMINATED  0x40000000
#define TASK_FLAG_C_SUSPENDED 0x80000000

#endif

#ifdef __ASSEMBLER__
/* The machine's flag and result words live in the runtime's machine state record. */
#define vyn_machine_flags  vyn_machine_state
#define vyn_machine_result vyn_machine_state+4
#define vyn_machine_error_class vyn_machine_state+16
/* Calls a C function with ESP 16-byte aligned at the call; ESI keeps the stack pointer (C
   preserves it), EAX, ECX and EDX are clobbered. Arguments must not be ESP-relative. */
.macro CCALL0 fn
        mov     esi, esp
        and     esp, -16
        call    \fn
        mov     esp, esi
.endm
.macro CCALL1 fn, a
        mov     esi, esp
        and     esp, -16
        sub     esp, 12
        push    \a
        call    \fn
        mov     esp, esi
.endm
.macro CCALL2 fn, a, b
        mov     esi, esp
        and     esp, -16
        sub     esp, 8
        push    \b
        push    \a
        call    \fn
        mov     esp, esi
.endm
.macro CCALL3 fn, a, b, c
        mov     esi, esp
        and     esp, -16
        sub     esp, 4
        push    \c
        push    \b
        push    \a
        call    \fn
        mov     esp, esi
.endm
/* Raises the guard-page error when the machine stack has less than NATIVE_STACK_RESERVE left, so
   that C code never runs into the guard page; registers are kept. Primitives that call C for a
   script word start with it (the native-call helpers do). */
.macro NATIVE_STACK_CHECK
        push    eax
        mov     eax, esp
        sub     eax, [vyn_mstack_low]
        cmp     eax, NATIVE_STACK_RESERVE
        pop     eax
        jb      vyn_native_stack_short
.endm
/* A word whose work is a C function: of no arguments, or of one, the member number of a family of
   words, passed in EAX. The function works on the data stack through the saved pointer. */
.macro C_WORD name, routine
PRIM \name
        mov     edx, offset \routine
        jmp     vyn_native_call0
.endm
.macro C_WORD_MEMBER name, routine, member
PRIM \name
        mov     eax, \member
        mov     edx, offset \routine
        jmp     vyn_native_call1
.endm
/* Restores blk_lev, fnc_word, fnc_area and dyn_blk_hd of the task from four consecutive cells
   of a frame, starting at base + offset; scratch is clobbered. */
.macro RESTORE_CALL_STATE task, base, offset, scratch
        mov     \scratch, [\base+\offset]
        mov     [\task+T_BLK_LEV], \scratch
        mov     \scratch, [\base+\offset+4]
        mov     [\task+T_FNC_WORD], \scratch
        mov     \scratch, [\base+\offset+8]
        mov     [\task+T_FNC_AREA], \scratch
        mov     \scratch, [\base+\offset+12]
        mov     [\task+T_DYN_BLK_HD], \scratch
.endm
/* Returns at once unless blk_lev > 0 and EAX (unsigned) <= blk_lev; a negative blk_lev becomes 0.
   ECX = the current task. */
.macro BLOCK_LEVEL_GUARD
        mov     ecx, [vyn_current_task]
        cmp     dword ptr [ecx+T_BLK_LEV], 0
        jg      1f
        mov     dword ptr [ecx+T_BLK_LEV], 0
        ret
1:      cmp     eax, [ecx+T_BLK_LEV]
        jbe     2f
        ret
2:
.endm
/* Code of the primitives: one section, so that a fault handler can tell them by address. Each
   primitive gets its ELF size, so that the compiler can copy a body inline: PRIM closes the one
   before it, PRIMS_END (in place of the closing note section) the last one of a file. */
.macro prim_close_
.endm
.macro prim_reopen_ size_of
        prim_close_
        .purgem prim_close_
        .ifb \size_of
        .macro prim_close_
        .endm
        .else
        .macro prim_close_
        .pushsection vyn_prims, "ax", @progbits
        .size   \size_of, . - \size_of
        .popsection
        .endm
        .endif
.endm
.macro PRIMS
        .section vyn_prims, "ax", @progbits
.endm
.macro PRIM name
        prim_reopen_ \name
        .globl  \name
        .type   \name, @function
        .p2align 2
\name:
.endm
/* Copies the image of the task parked in place (vyn_parked_in_place, task_switch.S) into its
   stack block and forgets it. Uses ESI and ECX and one cell below ESP, which lies below that
   image wherever this runs. */
.macro FLUSH_PARKED
        mov     esi, [vyn_parked_in_place]
        test    esi, esi
        jz      79f
        mov     dword ptr [vyn_parked_in_place], 0
        push    edi
        mov     ecx, [esi+T_RS_SAVED]
        mov     edi, [esi+T_STACK_BLOCK]
        mov     esi, [esi+T_RS_SP]
        cld
        shr     ecx, 2
        rep     movsd
        pop     edi
79:
.endm

/* Marks the end of an inline-copyable primitive's body, just before its one final ret: the word
   list's descriptors take <name>_size (an absolute symbol) as the number of bytes to copy. */
.macro INLINE_END name
\name\()_end:
        .globl  \name\()_size
        .set    \name\()_size, \name\()_end - \name
.endm
.macro PRIMS_END
        prim_reopen_
        .section .note.GNU-stack,"",@progbits
.endm
#endif
