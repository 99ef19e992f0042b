// The machine's flag and result cells as the runtime's C++ code reads and writes them.
#pragma once

#include <cstdint>

namespace vyn {

enum : std::uint32_t {
    MACHINE_DEBUG      = 0x01,   // debug mode: debug forms of the action primitives
    MACHINE_SEE_HIDDEN = 0x20,   // the next lookup also sees hidden words; cleared by every lookup
};

// The flag word and the result word of the threaded-code machine. The result word holds the
// current error code while an error is reported, and the step result otherwise.
struct MachineState {
    std::uint32_t flags  = 0;
    std::int32_t  result = 0;
    std::uint32_t pending_argument = 0;   // the message argument of the next raised error
    int           builtin_text = 0;       // depth of built-in declaration text being compiled
};

MachineState& machine();

}  // namespace vyn

// The same cells under the name the hand-written primitives address them by.
extern "C" vyn::MachineState vyn_machine_state;
