// Conversions between the machine's value types: integer widths, integers to and from floats and
// doubles (x87), and through runtime routines numbers to and from texts, a name to a type or a
// function (conversion_words_native.cpp). A 64-bit or double value is two cells, low half on top.
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"

        PRIMS

// Integer widths: ( x -- y ), y also in EAX
// ( x -- x & 0xFF zero-extended )
PRIM _vy_W08_to_W32
        movzx   eax, byte ptr [ebx]
        mov     [ebx], eax
        INLINE_END _vy_W08_to_W32
        ret
// ( x -- low 16 bits zero-extended )
PRIM _vy_W16_to_W32
        movzx   eax, word ptr [ebx]
        mov     [ebx], eax
        INLINE_END _vy_W16_to_W32
        ret
// ( x -- low 8 bits sign-extended )
PRIM _vy_I08_to_I32
        movsx   eax, byte ptr [ebx]
        mov     [ebx], eax
        INLINE_END _vy_I08_to_I32
        ret
// ( x -- low 16 bits sign-extended )
PRIM _vy_I16_to_I32
        movsx   eax, word ptr [ebx]
        mov     [ebx], eax
        INLINE_END _vy_I16_to_I32
        ret
// ( x -- x AND 0xFF )
PRIM _vy_W32_to_W08
        mov     eax, [ebx]
        and     eax, 0xFF
        mov     [ebx], eax
        INLINE_END _vy_W32_to_W08
        ret
// ( x -- x AND 0xFFFF )
PRIM _vy_W32_to_W16
        mov     eax, [ebx]
        and     eax, 0xFFFF
        mov     [ebx], eax
        INLINE_END _vy_W32_to_W16
        ret
// ( x -- high low ): zero-extended from 8, 16 or 32 bits
.macro ZERO_TO_64 name, load:vararg
PRIM \name
        \load
        sub     ebx, 4
        mov     dword ptr [ebx+4], 0
        mov     [ebx], eax
        INLINE_END \name
        ret
.endm
        ZERO_TO_64 _vy_W08_to_W64, movzx eax, byte ptr [ebx]
        ZERO_TO_64 _vy_W16_to_W64, movzx eax, word ptr [ebx]
        ZERO_TO_64 _vy_W32_to_W64, mov eax, [ebx]
// ( x -- high low ): sign-extended from 8 or 16 bits
.macro SIGN_TO_64 name, load:vararg
PRIM \name
        \load
        cdq
        sub     ebx, 4
        mov     [ebx+4], edx
        mov     [ebx], eax
        INLINE_END \name
        ret
.endm
        SIGN_TO_64 _vy_I08_to_I64, movsx eax, byte ptr [ebx]
        SIGN_TO_64 _vy_I16_to_I64, movsx eax, word ptr [ebx]
// ( x -- high low ): sign-extended from 32 bits
PRIM _vy_I32_to_I64
        mov     eax, [ebx]
        cdq
        sub     ebx, 4
        mov     [ebx+4], edx
        mov     [ebx], eax
        ret
// ( high low -- low )
PRIM _vy_W64_to_W32
        mov     eax, [ebx]
        add     ebx, 4
        mov     [ebx], eax
        INLINE_END _vy_W64_to_W32
        ret

// Integers to floats: the x87 integer load (signed), the store rounds to the width.
// ( x -- f ): the low 8 or 16 bits zero-extended
.macro SMALL_TO_FLT name, load:vararg
PRIM \name
        \load
        mov     [ebx], eax
        fild    dword ptr [ebx]
        fstp    dword ptr [ebx]
        INLINE_END \name
        ret
.endm
        SMALL_TO_FLT _vy_W08_to_FLT, movzx eax, byte ptr [ebx]
        SMALL_TO_FLT _vy_W16_to_FLT, movzx eax, word ptr [ebx]
// ( x -- f ): the cell as a signed integer
PRIM _vy_W32_to_FLT
        fild    dword ptr [ebx]
        fstp    dword ptr [ebx]
        INLINE_END _vy_W32_to_FLT
        ret
// ( high low -- f ): as a signed 64-bit integer
PRIM _vy_W64_to_FLT
        fild    qword ptr [ebx]
        add     ebx, 4
        fstp    dword ptr [ebx]
        INLINE_END _vy_W64_to_FLT
        ret
// ( x -- d ): the low 8 or 16 bits zero-extended
.macro SMALL_TO_DBL name, load:vararg
PRIM \name
        \load
        mov     [ebx], eax
        fild    dword ptr [ebx]
        sub     ebx, 4
        fstp    qword ptr [ebx]
        INLINE_END \name
        ret
.endm
        SMALL_TO_DBL _vy_W08_to_DBL, movzx eax, byte ptr [ebx]
        SMALL_TO_DBL _vy_W16_to_DBL, movzx eax, word ptr [ebx]
// ( x -- d ): the cell as a signed integer
PRIM _vy_W32_to_DBL
        fild    dword ptr [ebx]
        sub     ebx, 4
        fstp    qword ptr [ebx]
        INLINE_END _vy_W32_to_DBL
        ret
// ( high low -- d ): as a signed 64-bit integer
PRIM _vy_W64_to_DBL
        fild    qword ptr [ebx]
        fstp    qword ptr [ebx]
        INLINE_END _vy_W64_to_DBL
        ret
// ( f -- d ) exactly
PRIM _vy_FLT_to_DBL
        fld     dword ptr [ebx]
        sub     ebx, 4
        fstp    qword ptr [ebx]
        INLINE_END _vy_FLT_to_DBL
        ret
// ( d -- f ) rounded
PRIM _vy_DBL_to_FLT
        fld     qword ptr [ebx]
        add     ebx, 4
        fstp    dword ptr [ebx]
        INLINE_END _vy_DBL_to_FLT
        ret

// Truncation: ST0 stored with the rounding toward zero for this one store; the control word is
// restored. Out of range gives the smallest integer of the width. EAX is clobbered.
.macro TRUNCATING_STORE destination:vararg
        sub     esp, 4
        fnstcw  [esp]
        mov     ax, [esp]
        or      ax, 0x0C00
        mov     [esp+2], ax
        fldcw   [esp+2]
        fistp   \destination
        fldcw   [esp]
        add     esp, 4
.endm
// ( f -- n ) truncated to a signed 32-bit integer
PRIM _vy_FLT_to_W32
        fld     dword ptr [ebx]
        TRUNCATING_STORE dword ptr [ebx]
        mov     eax, [ebx]
        ret
// ( f -- high low ) truncated to a signed 64-bit integer
PRIM _vy_FLT_to_W64
        fld     dword ptr [ebx]
        sub     ebx, 4
        TRUNCATING_STORE qword ptr [ebx]
        ret
// ( d -- high low ) truncated to a signed 64-bit integer
PRIM _vy_DBL_to_W64
        fld     qword ptr [ebx]
        TRUNCATING_STORE qword ptr [ebx]
        ret
// ( d -- n ) truncated to a signed 64-bit integer, its low half
PRIM _vy_DBL_to_W32
        fld     qword ptr [ebx]
        TRUNCATING_STORE qword ptr [ebx]
        mov     eax, [ebx]
        add     ebx, 4
        mov     [ebx], eax
        ret

// Through runtime routines.
// ( x -- y ): routine (x) -> y
.macro ROUTINE_1_1 name, routine
PRIM \name
        mov     eax, [ebx]
        mov     edx, offset \routine
        call    vyn_native_call1
        mov     [ebx], eax
        ret
.endm
// ( text -- high low ): routine (text, the two cells)
.macro ROUTINE_1_2 name, routine
PRIM \name
        mov     eax, [ebx]
        sub     ebx, 4
        mov     ecx, ebx
        mov     edx, offset \routine
        jmp     vyn_native_call2
.endm
// ( high low -- y ): routine (the two cells) -> y
.macro ROUTINE_2_1 name, routine
PRIM \name
        mov     eax, ebx
        mov     edx, offset \routine
        call    vyn_native_call1
        add     ebx, 4
        mov     [ebx], eax
        ret
.endm
// ( text -- name )  the name met last (vyn_last_name, under its heap stamp) is its own name
PRIM _vy_C_to_Z
        mov     eax, [ebx]
        cmp     eax, [vyn_last_name]
        jne     1f
        mov     ecx, [vyn_heap_stamp]
        cmp     ecx, [vyn_last_name+4]
        jne     1f
        ret
1:      mov     edx, offset vyn_c_to_z_
        call    vyn_native_call1
        mov     [ebx], eax
        ret
        ROUTINE_1_1 _vy_S_to_Z, vyn_s_to_z_
        ROUTINE_1_1 _vy_S_to_W08, vyn_s_to_w08_
        ROUTINE_1_1 _vy_S_to_W16, vyn_s_to_w16_
        ROUTINE_1_1 _vy_S_to_W32, vyn_s_to_w32_
        ROUTINE_1_2 _vy_S_to_W64, vyn_s_to_w64_
        ROUTINE_1_1 _vy_S_to_FLT, vyn_s_to_flt_
        ROUTINE_1_2 _vy_S_to_DBL, vyn_s_to_dbl_
        ROUTINE_1_1 _vy_S_to_TYP, vyn_s_to_typ_
        ROUTINE_1_1 _vy_S_to_FNC, vyn_s_to_fnc_
        ROUTINE_1_1 _vy_I08_to_S, vyn_i08_to_s_
        ROUTINE_1_1 _vy_I08_to_Z, vyn_i08_to_z_
        ROUTINE_1_1 _vy_I16_to_S, vyn_i16_to_s_
        ROUTINE_1_1 _vy_I16_to_Z, vyn_i16_to_z_
        ROUTINE_1_1 _vy_I32_to_S, vyn_i32_to_s_
        ROUTINE_1_1 _vy_I32_to_Z, vyn_i32_to_z_
        ROUTINE_1_1 _vy_W32_to_S, vyn_w32_to_s_
        ROUTINE_1_1 _vy_W32_to_Z, vyn_w32_to_z_
        ROUTINE_2_1 _vy_I64_to_S, vyn_i64_to_s_
        ROUTINE_2_1 _vy_I64_to_Z, vyn_i64_to_z_
        ROUTINE_2_1 _vy_W64_to_S, vyn_w64_to_s_
        ROUTINE_2_1 _vy_W64_to_Z, vyn_w64_to_z_
        ROUTINE_1_1 _vy_F_to_S, vyn_f_to_s_
        ROUTINE_1_1 _vy_F_to_Z, vyn_f_to_z_
        ROUTINE_2_1 _vy_D_to_S, vyn_d_to_s_
        ROUTINE_2_1 _vy_D_to_Z, vyn_d_to_z_

        PRIMS_END
