// Table method words: the routines of the Table class, bound by name through its declaration
// text (table_words_native.cpp). The object is on top, the arguments below it in their order.
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"

        PRIMS

// ( this -- )  128 buckets
        C_WORD_MEMBER _vy_TblStdCtor, vyn_table_method_, 0
// ( n this -- )  buckets for n elements
        C_WORD_MEMBER _vy_TblLenCtor, vyn_table_method_, 1
// ( key this -- value )  ( key this -- high value ) for two-cell values; 0 when missing
        C_WORD_MEMBER _vy_TblFind, vyn_table_method_, 2
// ( el key this -- flag )  ( high el key this -- flag ) for two-cell values
        C_WORD_MEMBER _vy_TblFindEl, vyn_table_method_, 3
// ( el key this -- flag )  false when the key is present
        C_WORD_MEMBER _vy_TblAdd, vyn_table_method_, 4
// ( this -- count )
        C_WORD_MEMBER _vy_TblNEls, vyn_table_method_, 5
// ( position -- key )
        C_WORD_MEMBER _vy_TblElKey, vyn_table_method_, 6
// ( position -- value )
        C_WORD_MEMBER _vy_TblElVal, vyn_table_method_, 7
        PRIMS_END
