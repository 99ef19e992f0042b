// Source breakpoints of the console debugger: at most 16 entries, set, cleared and asked for by
// file and line through one operation.
#pragma once

#include <cstdint>

namespace vyn {

enum : std::uint32_t {
    BREAK_TOGGLE = 0x1, BREAK_TOGGLE_ACTIVE = 0x2, BREAK_SET = 0x4, BREAK_TOGGLE_B = 0x8, BREAK_ONE_SHOT = 0x10,
    BREAK_NEIGHBOUR = 0x20, BREAK_ASK = 0x40, BREAK_FIXED = 0x80, BREAK_ASK_ACTIVE = 0x100,
};
// States of an entry: active, inactive, one-shot, marked; 0x11 fixed; 0 free.
enum : std::uint32_t { BP_ACTIVE = 0x1, BP_INACTIVE = 0x2, BP_ONE_SHOT = 0x4, BP_MARKED = 0x8, BP_FIXED = 0x11 };
constexpr int kBreakpointsMax = 16;

struct BreakpointEntry {
    std::uint32_t state;
    std::int32_t  line;
    const char*   file;    // interned
    std::int64_t  time;    // the file's modification time when the entry was made (0 when unknown)
};

// The operation: request bits, file name, line. An entry index, or -1.
int breakpoint_table(std::uint32_t request, const char* file, int line);
const BreakpointEntry* breakpoint_entries(int* count);
int  breakpoint_current();   // the entry last marked, -1 none
int  breakpoint_run_to();    // the one-shot entry, -1 none
void breakpoints_clear();

}  // namespace vyn
