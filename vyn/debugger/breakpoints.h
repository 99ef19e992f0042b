// The debugger's breakpoints: a table of 16 entries {flags, line, file, file time}; an entry whose
// line is 0 is free.
#pragma once

#include <cstdint>

namespace vyn::debugger {

enum : uint32_t {
    BP_ACTIVE    = 0x1,
    BP_INACTIVE  = 0x2,    // switched off
    BP_TEMPORARY = 0x4,    // run to the cursor
    BP_DEBUG_ON  = 0x8,    // on a line holding a "debug(on)" call
    BP_NO_SAVE   = 0x10,
};
inline constexpr int32_t BP_COUNT = 16;

struct Breakpoint {
    uint32_t    flags;
    int32_t     line;
    const char* file;      // interned
    int64_t     time;      // the file's modification time when it was set
};

// Results of the setting operations besides an entry index.
enum : int32_t { BP_REMOVED = -1, BP_FULL = -2 };

const Breakpoint& breakpoint(int32_t index);
int32_t breakpoint_find(const char* file, int32_t line);        // -1 none
// F9: removes the entry of the line (BP_REMOVED), else sets an active one (with BP_DEBUG_ON when
// the line holds a "debug(on)" call): its index, or BP_FULL when all 16 are in use.
int32_t breakpoint_toggle(const char* file, int32_t line, bool debug_on_line);
// Stores an entry as given (history load, run to cursor): its index or BP_FULL.
int32_t breakpoint_add(const char* file, int32_t line, uint32_t flags, int64_t time);
void    breakpoint_switch(int32_t index);                      // active <-> inactive
void    breakpoint_delete(int32_t index);
void    breakpoints_clear_temporary();
void    breakpoints_clear();
// The active or temporary entry of the line, -1 none.
int32_t breakpoint_hit(const char* file, int32_t line);

// Whether a source line holds a "debug(on)" call: "debug" followed by "(" and ")" or "on".
bool line_has_debug_on(const char* text);
// The file's modification time, 0 when it cannot be read.
int64_t file_time(const char* path);

}  // namespace vyn::debugger
