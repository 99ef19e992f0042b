// The debugger's breakpoints over the compiler's source breakpoint table (16 entries {state,
// line, file, file time}): setting, switching and asking them the way the debugger's keys do.
#pragma once

#include "vyn/compiler/functions/function_breakpoints.h"

#include <cstdint>

namespace vyn::debugger {

// Entry states are the table's: BP_ACTIVE, BP_INACTIVE, BP_ONE_SHOT (run to the cursor),
// BP_MARKED (a "debug(on)" breakpoint), and this bit for entries that are not saved.
inline constexpr uint32_t BP_NOT_SAVED = 0x10;
inline constexpr int32_t  BP_COUNT = kBreakpointsMax;
using Breakpoint = BreakpointEntry;

// Results of the setting operations besides an entry index.
enum : int32_t { BP_REMOVED = -1, BP_FULL = -2 };

const Breakpoint* breakpoint(int32_t index);                    // null: free or none
int32_t breakpoint_find(const char* file, int32_t line);        // -1 none
// F9: removes the entry of the line (BP_REMOVED), else sets an active one: its index, or BP_FULL
// when all 16 are in use. On a line holding a "debug(on)" call the entry is a marked one, which
// F9 switches on and off instead.
int32_t breakpoint_toggle(const char* file, int32_t line, bool debug_on_line);
// Stores an entry of the states given (history load; BP_ONE_SHOT: run to cursor): its index or
// BP_FULL.
int32_t breakpoint_add(const char* file, int32_t line, uint32_t state);
void    breakpoint_switch(int32_t index);   // active <-> inactive
void    breakpoint_delete(int32_t index);   // a marked entry is switched off instead
void    breakpoints_clear_temporary();
// The active or run-to entry of the line, -1 none.
int32_t breakpoint_hit(const char* file, int32_t line);

// Whether a source line holds a "debug(on)" call: "debug" followed by "(" and ")" or "on".
bool line_has_debug_on(const char* text);
// The file's modification time as the table records it, 0 when it cannot be read.
int64_t file_time(const char* path);

}  // namespace vyn::debugger
