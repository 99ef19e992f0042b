// The debugger's windows as its tests and its own parts name them.
#pragma once

#include "vyn/debugger/text_window.h"

namespace vyn::debugger {

enum DebuggerWindow {
    WIN_SOURCE,         // the source window in front
    WIN_VARIABLES,      // " Current Function and Variables "
    WIN_GLOBALS,        // " Global Variables "
    WIN_WATCH,          // " Watch "
    WIN_MACROS,         // " Macros "
    WIN_DATA_STACK,
    WIN_RETURN_STACK,
    WIN_TASKS,          // " Task Stack "
    WIN_MEMORY,
    WIN_COUNT,
};
// None before the first stop.
TextWindow* debugger_window(DebuggerWindow which);

}  // namespace vyn::debugger
