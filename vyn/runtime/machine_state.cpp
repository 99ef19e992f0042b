/*
 * Defines the machine's global state and hands out a reference to it.
 */
#include "vyn/runtime/machine_state.h"

vyn::MachineState vyn_machine_state;
std::uint32_t     vyn_here = 0;
std::uint32_t     vyn_compile_state = 0;

namespace vyn {

MachineState& machine()
{
    return vyn_machine_state;
}

}  // namespace vyn
