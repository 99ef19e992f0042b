// Member words: members of objects and classes by address, offset, task-local data or by name
// (EAX = the member's address or offset, or its interned name record {length, characters}; the
// object, class or task on top). The by-name words look the member up through the compiler's class
// lookups (member_words_native.cpp), which answer how to go on: done, enter the method found, or
// the unknown-member trap with the object or class named in vyn_member_context_.
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"

#define EVENT_STAT_LOC   26
#define EVENT_STAT_GLOB  27
#define EVENT_STAT_METH  28
#define EVENT_TASK_LOC   95

/* Answers of vyn_member_lookup_ besides a method's code address. */
#define MEMBER_DONE          0
#define MEMBER_UNKNOWN_WORD  1
#define MEMBER_UNKNOWN_CLASS 2

        .data
        .p2align 2
        .globl  vyn_debug_member_cells
// The debugger's member cells: ECX, EAX and the event of the last debug static member word.
vyn_debug_member_cells: .long 0, 0, 0

        PRIMS

// ( object -- address )  EAX = the static member's address
PRIM _vynRtInstStatGlobP
        mov     [ebx], eax
        INLINE_END _vynRtInstStatGlobP
        ret
// ( object -- address )  EAX = the member's offset
PRIM _vynRtInstStatLocP
        add     [ebx], eax
        INLINE_END _vynRtInstStatLocP
        ret
// ( task -- address )  EAX = the offset in the task's local data
PRIM _vynRtInstTskLocP
        mov     ecx, [ebx]
        add     eax, [ecx+T_EXT_BLOCK]
        mov     [ebx], eax
        INLINE_END _vynRtInstTskLocP
        ret

// Debug report of a static member word: ECX kept in the member cell, the location the return
// address of the word's caller; event with EAX as its argument.
.macro STATIC_REPORT event
        mov     [vyn_debug_member_cells], ecx
        mov     edx, [esp+4]
        mov     [vyn_current_location], edx
        mov     ecx, \event
        mov     edx, eax
        call    vyn_hook_gate
.endm
// ( object -- address )
PRIM _vynRtDebInstStatGlobP
        mov     [vyn_debug_member_cells+4], eax
        mov     dword ptr [vyn_debug_member_cells+8], EVENT_STAT_GLOB
        STATIC_REPORT EVENT_STAT_GLOB
        jmp     _vynRtInstStatGlobP
// ( object -- address )
PRIM _vynRtDebInstStatLocP
        STATIC_REPORT EVENT_STAT_LOC
        jmp     _vynRtInstStatLocP
// ( task -- address )
PRIM _vynRtDebInstTskLocP
        STATIC_REPORT EVENT_TASK_LOC
        cmp     dword ptr [ebx], MACHINE_LOW_ADDRESS
        ja      _vynRtInstTskLocP
        jmp     vyn_trap_null
// ( -- )  before a static method is called
PRIM _vynRtDebInstStatMeth
        STATIC_REPORT EVENT_STAT_METH
        ret
// ( -- )  before a static operator is called
PRIM _vynRtDebInstStatOp
        STATIC_REPORT EVENT_STAT_METH
        ret

// The lookup of the member named by EAX in the given mode, then the dispatch on its answer. The
// debug forms record their own return address as the current location and report the event that
// the lookup left (none: 0) with the name. Calls and jumps go through code cells: several of
// these words may be copied inline.
.macro BY_NAME name, mode, debug, lookup=vyn_member_lookup_
PRIM \name
.if \debug
        mov     edx, [esp]
        mov     [vyn_current_location], edx
.endif
.ifc \lookup,vyn_univ_call_
        // The site's hit without leaving the machine: the receiver it last found live (never a
        // reference holder: it stays on top as the method's), under the same heap stamp (which a
        // new generation moves too), with the same type word (a deleted object's differs). The
        // full lookup finds the arguments' types under the object (vyn_univ_call_ puts them there).
        mov     edx, [ebx]
        cmp     edx, [eax+US_OBJECT]
        jne     .Lfull\@
        mov     ecx, [vyn_heap_stamp]
        cmp     ecx, [eax+US_HEAP_STAMP]
        jne     .Lfull\@
        mov     ecx, [edx-4]
        cmp     ecx, [eax+US_TYPE_WORD]
        jne     .Lfull\@
        mov     ecx, [eax+US_ENTRY]
        mov     eax, [eax+US_CODE]
        jmp     ecx
.Lfull\@:
.endif
        push    eax
        mov     ecx, \mode
        mov     edx, offset \lookup
        call    dword ptr [vyn_native_call2_cell]
        pop     edx
.if \debug
        mov     ecx, [vyn_member_event]
        jecxz   .Lreported\@
        call    dword ptr [vyn_hook_gate_cell]
.Lreported\@:
.endif
        cmp     eax, MEMBER_UNKNOWN_CLASS
        ja      .Lmethod\@
        je      .Lclass\@
        cmp     eax, MEMBER_UNKNOWN_WORD
        je      .Lword\@
        jmp     .Ldone\@
.Lmethod\@:
.if \mode >= 6
        mov     ecx, offset vyn_call_one_result
        jmp     ecx                             # the method's one value goes to the word's caller
.else
        jmp     eax                             # the method returns to the word's caller
.endif
.Lclass\@:
        mov     ecx, [vyn_member_context_]
        jmp     dword ptr [vyn_trap_unknown_member_cell]
.Lword\@:
        mov     ecx, [vyn_member_context_]
        jmp     dword ptr [vyn_trap_unknown_word_cell]
.Ldone\@:
        INLINE_END \name
        ret
.endm

// EAX = the code of the method a by-name call chose: enters it so that it leaves one value
// whatever it leaves: none gives 0, a 64-bit value its low cell; one, or any number (-1), as they
// are (vyn_member_result_cells: the cells it leaves). A site's hit takes the same choice, kept.
PRIM vyn_call_one_result
        mov     ecx, [vyn_member_result_cells]
        jecxz   vyn_call_no_result
        cmp     ecx, 2
        je      vyn_call_low_result
        jmp     eax
        .globl  vyn_call_no_result
vyn_call_no_result:
        call    eax
        sub     ebx, 4
        mov     dword ptr [ebx], 0
        ret
        .globl  vyn_call_low_result
vyn_call_low_result:
        call    eax
        mov     ecx, [ebx]
        add     ebx, 4
        mov     [ebx], ecx
        ret

// ( object -- object' ) enters the method, or ( object -- address ) of the data member
        BY_NAME _vynRtInstDynP, 0, 0
        BY_NAME _vynRtDebInstDynP, 0, 1
// ( object -- address )  of the method or the data member
        BY_NAME _vynRtInstAddrP, 1, 0
        BY_NAME _vynRtDebInstAddrP, 1, 1
// ( class -- ) enters the static method, or ( class -- address ) of the static data member
        BY_NAME _vynRtClsDynP, 2, 0
        BY_NAME _vynRtDebClsDynP, 2, 1
// ( class -- address )
        BY_NAME _vynRtClsAddrP, 3, 0
        BY_NAME _vynRtDebClsAddrP, 3, 1
// ( object -- flag )  the object's own class has the member
        BY_NAME _vynRtInstOwn, 4, 0
        BY_NAME _vynRtDebInstOwn, 4, 1
// ( object -- flag )  the object has the member, inherited ones included
        BY_NAME _vynRtInstHas, 5, 0
        BY_NAME _vynRtDebInstHas, 5, 1

// ( values... object -- ... )  enters the method the arguments fit (univ); EAX = the call site's
// cache (UnivCallSite), which holds the arguments' types
        BY_NAME _vynRtInstCallP, 6, 0, vyn_univ_call_
// ( values... type attributes... n object -- ... )  the same; EAX = the method's name record
        BY_NAME _vynRtDebInstCallP, 7, 1

// Code cells of the routines these words reach.
        .section .rodata
        .p2align 2
.irp routine, vyn_native_call0, vyn_native_call2, vyn_hook_gate, vyn_trap_unknown_word, vyn_trap_unknown_member
        .globl  \routine\()_cell
\routine\()_cell: .long \routine
.endr

        PRIMS_END
