// The static words of the std module: the debug level and the key prompt, through native code.
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"

        PRIMS

// ( level -- )  the script system's "debug" option; the debugger starts when it comes on
PRIM _vy_debug
        mov     edx, offset vyn_debug_level_native
        jmp     vyn_native_call0
// ( -- )  "debug" on: the debugger starts
PRIM _vy_debug_on
        mov     edx, offset vyn_debug_on_native
        jmp     vyn_native_call0
// ( -- )  "Press any key ...", and a key when a person can press one
PRIM _vy_any_key
        mov     edx, offset vyn_any_key_native
        jmp     vyn_native_call0
// ( -- )  reports the words still unresolved forward references
PRIM _vy_ChkForw
        mov     edx, offset vyn_chk_forw_native
        jmp     vyn_native_call0

        PRIMS_END
