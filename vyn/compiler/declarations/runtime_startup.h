// The compiler's part in the script system's start-up and shutdown (vynInit, vynDone): installed
// once by the host before the system starts.
#pragma once

namespace vyn {

// Gives vynInit and shutdown the compiler's steps and #import the module loader.
void runtime_startup_install();
int  runtime_startup_run();        // vynInit: 0, or the first failing step's code
bool runtime_startup_done();       // started
void runtime_startup_undo();       // vynDone
}  // namespace vyn
