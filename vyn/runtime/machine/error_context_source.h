// The machine fills the runtime's error context: running task, return-stack functions, debugger.
#pragma once

namespace vyn {

void error_context_install();   // by machine_start

}  // namespace vyn
