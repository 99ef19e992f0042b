// Aggregate words whose native side is the runtime library's (script_aggregates.h).
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"

        PRIMS

// ( value array -- ) or ( high low array -- ) for 8-byte elements
PRIM _vy_APPEND
        mov     edx, offset vyn_append_
        jmp     vyn_native_call1

        PRIMS_END
