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
    std::uint32_t error_class = 0;        // class the next unknown-member report names, 0 = none
    std::uint32_t requests = 0;           // REQUEST_EXIT, REQUEST_REINIT
};

enum : std::uint32_t {
    REQUEST_EXIT   = 0x1,   // a script asked for the end of the script program (step result 3)
    REQUEST_REINIT = 0x2,   // a script asked for re-initialisation (step result 4)
};

MachineState& machine();

}  // namespace vyn

// The same cells under the name the hand-written primitives address them by.
extern "C" vyn::MachineState vyn_machine_state;

// The machine's saved code pointer: EDI while native code runs, and the code space's here.
extern "C" std::uint32_t vyn_here;
// The compiler's state word: 0 while it interprets, else it compiles.
extern "C" std::uint32_t vyn_compile_state;
