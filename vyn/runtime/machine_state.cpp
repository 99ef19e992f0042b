#include "vyn/runtime/machine_state.h"

namespace vyn {

MachineState& machine()
{
    static MachineState state;
    return state;
}

}  // namespace vyn
