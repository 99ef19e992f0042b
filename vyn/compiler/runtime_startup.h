// The script system's start until the runtime's own start-up takes over: heap, dictionary,
// names, identifier tables, machine and main task, primitives, pragmas, options, keywords.
#pragma once

namespace vyn {

// Installs the start with the runtime (the calls that start the system run it when needed).
void runtime_startup_install();
int  runtime_startup_run();        // 0, or the first failing step's code
bool runtime_startup_done();
// Back to the unstarted state (tests; the host ends with the process).
void runtime_startup_undo();

}  // namespace vyn
