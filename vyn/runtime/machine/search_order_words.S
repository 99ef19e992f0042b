// Search-order primitives: thin gates to the dictionary's search order through a native call.
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"

        PRIMS

// ( -- )  EDX = data address of a vocabulary word: its vocabulary to the front of the search order
PRIM _vynRtXtSetVocP
        mov     eax, [edx]
        mov     edx, offset vyn_search_order_front_
        jmp     vyn_native_call0
// ( -- )  the vocabulary in slot 0 becomes the current vocabulary
PRIM _vy_SET_CURRENT
        mov     edx, offset vyn_set_current_from_order_
        jmp     vyn_native_call0
// ( -- )  ROOT to the front
PRIM _vy_ROOT
        xor     eax, eax
        mov     edx, offset vyn_static_front_
        jmp     vyn_native_call0
// ( -- )  SYSTEM to the front; COMPILER and USER bring SYSTEM too
PRIM _vy_SYSTEM
        mov     eax, 1
        mov     edx, offset vyn_static_front_
        jmp     vyn_native_call0
PRIM _vy_COMPILER
        jmp     _vy_SYSTEM
PRIM _vy_USER
        jmp     _vy_SYSTEM

        PRIMS_END
