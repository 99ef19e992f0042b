// Puts the script runtime back to its unstarted state between tests.
#pragma once

#include "vyn/runtime/code_space.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_heap.h"

namespace vyn::test {

// The code space goes before the heap it lives in; the machine cells last.
inline void reset_runtime()
{
    code_space_free();
    dict_forget_table();
    names_free();
    heap_stop();
    machine() = MachineState{};
}

}  // namespace vyn::test
