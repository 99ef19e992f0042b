// Debugger output and breakpoints.
#pragma once

namespace orvel::platform {

void debug_output(const char* text);  // text for an attached debugger (standard error here)
void debug_break();                   // a breakpoint trap, only while a debugger is attached

}  // namespace orvel::platform
