/*
 * Refuses extern functions, raising an error that names the function.
 */
#include "vyn/compiler/extern_functions.h"

#include "vyn/compiler/function_state.h"
#include "vyn/runtime/runtime_errors.h"

namespace vyn {

void extern_function_compile(FunctionState& f)
{
    // A null name is passed as empty text.
    vyn_error("extern function %'s is not available here", f.name ? f.name : "");
}

}  // namespace vyn
