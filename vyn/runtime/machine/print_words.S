// The printing words: ( args ... count format -- ), through the runtime's print_word.
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"

        PRIMS

.macro PRINT_WORD name, target
PRIM \name
        mov     eax, \target
        mov     edx, offset vyn_print_word_
        jmp     vyn_native_call1
.endm

        PRINT_WORD _vy_printf, 0
        PRINT_WORD _vy_dos_printf, 1
        PRINT_WORD _vy_dbg_printf, 2
        PRINT_WORD _vy_log_printf, 3
        PRINT_WORD _vy_sys_printf, 4

        PRIMS_END
