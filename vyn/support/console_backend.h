// The screen device under the console drivers: the terminal when standard output is one, else a
// memory screen of 80 x 50 cells (the plain driver's size) that writes nowhere and reads no input.
#pragma once

#include "platform/terminal_backend.h"

namespace vyn::console {

orvel::platform::TerminalBackend& console_backend();
// Puts a backend in place (tests; the caller keeps it alive), null gives the default back at the
// next use. The input queue is emptied.
void console_set_backend(orvel::platform::TerminalBackend* backend);
bool console_backend_is_terminal();
// Forgets the default device, so that the next use looks at standard output again (tests).
void console_backend_forget_default();

}  // namespace vyn::console
