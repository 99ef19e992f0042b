// Script file, standard stream, binary, text and string-stream words and the save and load
// brackets: thin calls of the runtime's file routines (io_words_native.cpp). Every read and write
// word leaves its file (or String) on top, in EAX too.
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"

        PRIMS

// ( file x -- file ): routine (file, x) -> file
.macro FILE_X name, routine
PRIM \name
        mov     eax, [ebx+4]
        mov     ecx, [ebx]
        add     ebx, 4
        mov     edx, offset \routine
        call    vyn_native_call2
        mov     [ebx], eax
        ret
.endm
// ( file -- file ): routine (file) -> file; also ( x -- y ) for one-cell functions
.macro ONE_ONE name, routine
PRIM \name
        mov     eax, [ebx]
        mov     edx, offset \routine
        call    vyn_native_call1
        mov     [ebx], eax
        ret
.endm
// ( x -- ): routine (x)
.macro ONE_NONE name, routine
PRIM \name
        mov     eax, [ebx]
        add     ebx, 4
        mov     edx, offset \routine
        jmp     vyn_native_call1
.endm
// ( ... -- file ): the routine takes its operands and pushes its result through the saved pointer
.macro STACK_ROUTINE name, routine
PRIM \name
        mov     edx, offset \routine
        call    vyn_native_call0
        mov     eax, [ebx]
        ret
.endm

// ( -- path ) / ( path -- )
        ONE_NONE _vy_FAddPath, vyn_add_path_
        ONE_NONE _vy_FDelPath, vyn_del_path_
// ( mode name -- file ) and ( mode-text name -- file ); a memory file without CREATE takes its
// length from below
PRIM _vy_FOpenMd
        mov     eax, [ebx]
        mov     ecx, [ebx+4]
        add     ebx, 8
        mov     edx, offset vyn_fopen_md_
        call    vyn_native_call2
        sub     ebx, 4
        mov     [ebx], eax
        ret
PRIM _vy_FOpen
        mov     eax, [ebx]
        mov     ecx, [ebx+4]
        add     ebx, 8
        mov     edx, offset vyn_fopen_
        call    vyn_native_call2
        sub     ebx, 4
        mov     [ebx], eax
        ret
// ( mode name object -- ) and ( mode-text name object -- )
PRIM _vy_ObjFOpenMd
        mov     eax, [ebx]
        mov     ecx, [ebx+4]
        mov     esi, [ebx+8]
        add     ebx, 12
        mov     edx, offset vyn_obj_fopen_md_
        jmp     vyn_native_call3
PRIM _vy_ObjFOpen
        mov     eax, [ebx]
        mov     ecx, [ebx+4]
        mov     esi, [ebx+8]
        add     ebx, 12
        mov     edx, offset vyn_obj_fopen_
        jmp     vyn_native_call3
// ( file -- )
        ONE_NONE _vy_FClose, vyn_fclose_
        ONE_NONE _vy_ObjFClose, vyn_obj_fclose_
// ( file -- n )
        ONE_ONE _vy_FErrNo, vyn_ferrno_
        ONE_ONE _vy_FTell, vyn_ftell_
        ONE_ONE _vy_FMemBufP, vyn_mem_io_buf_
// ( -- file )
.macro STD_FILE name, which
PRIM \name
        mov     eax, \which
        mov     edx, offset vyn_std_file_
        call    vyn_native_call1
        sub     ebx, 4
        mov     [ebx], eax
        ret
.endm
        STD_FILE _vy_STDIN, 0
        STD_FILE _vy_STDOUT, 1
        STD_FILE _vy_STDERR, 2
        STD_FILE _vy_LOGOUT, 3

// Binary: ( file value -- file ), ( file high low -- file ), ( file address -- file )
        FILE_X _vy_BWR_W08, vyn_bwr_w08_
        FILE_X _vy_BWR_W16, vyn_bwr_w16_
        FILE_X _vy_BWR_W32, vyn_bwr_w32_
        STACK_ROUTINE _vy_BWR_W64, vyn_bwr_w64_
        FILE_X _vy_BWR_STR, vyn_bwr_str_
        FILE_X _vy_BWR_ARR, vyn_bwr_arr_
        FILE_X _vy_BWR_TSK, vyn_bwr_tsk_
        FILE_X _vy_BRD_W08, vyn_brd_w08_
        FILE_X _vy_BRD_W16, vyn_brd_w16_
        FILE_X _vy_BRD_W32, vyn_brd_w32_
        FILE_X _vy_BRD_W64, vyn_brd_w64_
        FILE_X _vy_BRD_STR, vyn_brd_str_
        FILE_X _vy_BRD_ARR, vyn_brd_arr_
        FILE_X _vy_BRD_TSK, vyn_brd_tsk_

// Text: ( file value -- file ), ( file high low -- file ), ( file -- file )
        FILE_X _vy_TWR_STR, vyn_twr_str_
        FILE_X _vy_TWR_BOO, vyn_twr_boo_
        FILE_X _vy_TWR_W32, vyn_twr_w32_
        FILE_X _vy_TWR_I32, vyn_twr_i32_
        FILE_X _vy_TWR_FLT, vyn_twr_flt_
        STACK_ROUTINE _vy_TWR_W64, vyn_twr_w64_
        STACK_ROUTINE _vy_TWR_I64, vyn_twr_i64_
        STACK_ROUTINE _vy_TWR_DBL, vyn_twr_dbl_
        ONE_ONE _vy_TWR_ENDL, vyn_twr_endl_
        ONE_ONE _vy_TWR_HEX, vyn_twr_hex_
        ONE_ONE _vy_TWR_DEC, vyn_twr_dec_

// String stream: ( string value -- string ), ( string high low -- string ), ( string -- string )
        FILE_X _vy_SWR_STR, vyn_swr_str_
        FILE_X _vy_SWR_BOO, vyn_swr_boo_
        FILE_X _vy_SWR_W32, vyn_swr_w32_
        FILE_X _vy_SWR_I32, vyn_swr_i32_
        FILE_X _vy_SWR_FLT, vyn_swr_flt_
        STACK_ROUTINE _vy_SWR_W64, vyn_swr_w64_
        STACK_ROUTINE _vy_SWR_I64, vyn_swr_i64_
        STACK_ROUTINE _vy_SWR_DBL, vyn_swr_dbl_
        ONE_ONE _vy_SWR_ENDL, vyn_swr_endl_
        ONE_ONE _vy_SWR_HEX, vyn_swr_hex_
        ONE_ONE _vy_SWR_DEC, vyn_swr_dec_

// Text reads: ( file address -- file )
        FILE_X _vy_TRD_STR, vyn_trd_str_
        FILE_X _vy_TRD_BO8, vyn_trd_bo8_
        FILE_X _vy_TRD_BOO, vyn_trd_boo_
        FILE_X _vy_TRD_W08, vyn_trd_w08_
        FILE_X _vy_TRD_W16, vyn_trd_w16_
        FILE_X _vy_TRD_W32, vyn_trd_w32_
        FILE_X _vy_TRD_W64, vyn_trd_w64_
        FILE_X _vy_TRD_I08, vyn_trd_i08_
        FILE_X _vy_TRD_I16, vyn_trd_i16_
        FILE_X _vy_TRD_I32, vyn_trd_i32_
        FILE_X _vy_TRD_I64, vyn_trd_i64_
        FILE_X _vy_TRD_FLT, vyn_trd_flt_
        FILE_X _vy_TRD_DBL, vyn_trd_dbl_

// ( file -- ): the save and load protocol brackets
        ONE_NONE _vySysSaveBeg, vyn_sys_save_beg_
        ONE_NONE _vySysSaveEnd, vyn_sys_save_end_
        ONE_NONE _vySysLoadBeg, vyn_sys_load_beg_
        ONE_NONE _vySysLoadEnd, vyn_sys_load_end_

        PRIMS_END
