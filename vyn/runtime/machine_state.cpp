#include "vyn/runtime/machine_state.h"

vyn::MachineState vyn_machine_state;

namespace vyn {

MachineState& machine()
{
    return vyn_machine_state;
}

}  // namespace vyn
