// Aggregate words: lists, tables and typed aggregates written as literals, built on the data stack
// by routines of the value model (aggregate_literal_words_native.cpp) that work through the saved
// data-stack pointer.
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"

        PRIMS

// ( -- 0 )  an empty list
        C_WORD _vynRtLstAggrBeg, vyn_lst_aggr_beg_
// ( list value.. type -- list' )  a node of the element type (0: the default) in front of the list
        C_WORD _vynRtLstAggrAddEl, vyn_lst_aggr_add_
// ( list -- list )  reversed in place: the elements in the order they were added
PRIM _vynRtLstAggrEnd
        mov     edx, offset vyn_lst_aggr_end_
        call    dword ptr [vyn_native_call0_cell]
        INLINE_END _vynRtLstAggrEnd
        ret
// ( list tail -- list )  reversed in place in front of the tail
        C_WORD _vynRtLstAggrTail, vyn_lst_aggr_tail_
// ( type x -- table )  an empty table of the type (the default table type for another cell)
        C_WORD _vynRtTblAggrBeg, vyn_tbl_aggr_beg_
// ( table key.. keytype value.. valuetype -- table )  the pair inserted; a repeated key is an error
        C_WORD _vynRtTblAggrAddEl, vyn_tbl_aggr_add_
// ( table -- table )
PRIM _vynRtTblAggrEnd
        INLINE_END _vynRtTblAggrEnd
        ret
// ( type x -- 0 aggregate )  an array of the type, or an instance of a class, over index 0
        C_WORD _vynRtTypedAggrBeg, vyn_typed_aggr_beg_
// ( index aggregate value.. type -- index' aggregate )  the element stored at the index
        C_WORD _vynRtTypedAggrAddEl, vyn_typed_aggr_add_
// ( index aggregate -- aggregate )
PRIM _vynRtTypedAggrEnd
        mov     eax, [ebx]
        add     ebx, 4
        mov     [ebx], eax
        INLINE_END _vynRtTypedAggrEnd
        ret
        PRIMS_END
