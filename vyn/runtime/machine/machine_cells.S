// The machine's process-wide state cells, alone in their own page: scripts write some of them, and
// a store into a page that holds running code is expensive under emulation.
        .intel_syntax noprefix
#include "vyn/runtime/machine/machine_layout.h"

        .data
        .p2align 12
.macro CELL name, value=0
        .globl  \name
        .type   \name, @object
        .size   \name, 4
\name:  .long   \value
.endm
        CELL    vyn_saved_dp                    # EBX while native code runs
        CELL    vyn_saved_fp                    # EBP while native code runs (relative while parked)
        CELL    vyn_native_sp                   # ESP at the innermost native call from a primitive
        CELL    vyn_current_task
        CELL    vyn_main_task
        CELL    vyn_abort_cont                  # where traps and aborts leave threaded code
        CELL    vyn_entry_level                 # ESP just after the innermost entry set itself up
        CELL    vyn_execute_depth
        CELL    vyn_current_location
        CELL    vyn_debug_hook
        CELL    vyn_trap_null_vector, vyn_trap_null
        CELL    vyn_trap_divide_vector, vyn_trap_zero_divide
        CELL    vyn_exception_type
        CELL    vyn_exception_code
        CELL    vyn_exception_object
        CELL    vyn_exception_argument
        CELL    vyn_error_type                  # the built-in error type record, 0 until types exist
        CELL    vyn_pending_jump                # compiler record of a jump waiting for its target
        CELL    vyn_dstack_size, 132            # data-stack bytes of every task
        CELL    vyn_task_capacity, 512          # return-stack image bytes of every task
        CELL    vyn_dstack_reach, 132           # frames are entered only with EBX above dp_top less this
        CELL    vyn_mstack_low                  # the machine stack: [low, high), guard page below low
        CELL    vyn_mstack_high
        CELL    vyn_fnc_exit_service            # C services of the runtime library, 0 = none
        CELL    vyn_block_release_service
        CELL    vyn_blocks_release_service
        CELL    vyn_unwind_release_service
        CELL    vyn_pending_object              # the object "$THIS" left for the next function call
        CELL    vyn_fnc_bits_offset             # byte offset of the function bits in a function record
        .p2align 12

        .section .note.GNU-stack,"",@progbits
