/*
 * Keeps the debugger's breakpoints in a fixed table that one request-driven operation searches,
 * changes and fills. A request first looks for an entry by file and line; a hit is toggled, fixed
 * or reported, and a miss may create one. Two shared indices follow the marked and one-shot
 * entries and fall back to -1 when theirs is freed.
 */
#include "vyn/compiler/functions/function_breakpoints.h"

#include <sys/stat.h>

#include "vyn/runtime/name_tables.h"

namespace vyn {

namespace {

BreakpointEntry g_entries[kBreakpointsMax];
int g_count = 0;     // entries in use or freed below this index
int g_current = -1;
int g_run_to = -1;

int find_(const char* file, int line, bool neighbours)
{
    for (int i = 0; i < g_count; ++i) {
        const BreakpointEntry& e = g_entries[i];
        // Names compare by address, so the caller must pass an interned one.
        if (!e.state || e.file != file) continue;
        int d = e.line - line;
        if (d == 0 || (neighbours && (d == 1 || d == -1))) return i;
    }
    return -1;
}

std::int64_t file_time_(const char* file)
{
    struct stat s {};
    return file && stat(file, &s) == 0 ? static_cast<std::int64_t>(s.st_mtime) : 0;
}

// A mark alone counts as active: 0x8 passes, 0xA does not, and 0x11 passes through its low bit.
bool active_(std::uint32_t state) { return (state & BP_ACTIVE) || ((state & BP_MARKED) && !(state & BP_INACTIVE)); }

}  // namespace

/*
================
breakpoint_table
================
*/
int breakpoint_table(std::uint32_t request, const char* file_name, int line)
{
    const char* file = file_name ? name_intern(file_name) : nullptr;
    int i = find_(file, line, request & BREAK_NEIGHBOUR);
    if (i >= 0) {
        BreakpointEntry& e = g_entries[i];
        if ((request & (BREAK_TOGGLE | BREAK_TOGGLE_ACTIVE | BREAK_TOGGLE_B)) && e.state != BP_FIXED) {
            // With BREAK_TOGGLE_ACTIVE an unmarked entry goes from 0x1 to 0x2, and the next such
            // request frees it. A marked one is kept and flips, 0x9 to 0xA and back.
            if (!(e.state & BP_MARKED) && !((request & BREAK_TOGGLE_ACTIVE) && (e.state & BP_ACTIVE))) {
                e = BreakpointEntry{};
                if (g_current == i) g_current = -1;
                if (g_run_to == i) g_run_to = -1;
                return -1;
            }
            e.state = (e.state & ~(BP_ACTIVE | BP_INACTIVE)) | ((e.state & BP_ACTIVE) ? BP_INACTIVE : BP_ACTIVE);
            return i;
        }
        if (request & BREAK_FIXED) {
            e.state = BP_FIXED;
            return i;
        }
        if (request & BREAK_ASK) return i;
        if (request & BREAK_ASK_ACTIVE) return active_(e.state) ? i : -1;
        return i;
    }
    if (!(request & (BREAK_TOGGLE | BREAK_TOGGLE_ACTIVE | BREAK_SET | BREAK_ASK_ACTIVE)) || (request & BREAK_ASK)) return -1;
    // A freed slot is reused before the table grows, so indices of live entries never shift.
    for (i = 0; i < g_count && g_entries[i].state; ++i) {
    }
    if (i >= kBreakpointsMax) return -1;
    if (i == g_count) ++g_count;
    BreakpointEntry& e = g_entries[i];
    e = {0, line, file, file_time_(file_name)};
    // A mark for the debugger's current line, then the entry's kind.
    if (request & (BREAK_NEIGHBOUR | BREAK_FIXED)) {
        e.state |= BP_MARKED;
        g_current = i;
    }
    if (request & BREAK_FIXED) {
        e.state = BP_FIXED;
    } else if (request & BREAK_ONE_SHOT) {
        e.state |= BP_ONE_SHOT;
        g_run_to = i;
    } else if ((request & BREAK_NEIGHBOUR) && !(request & BREAK_ASK_ACTIVE)) {
        e.state |= BP_INACTIVE;
    } else {
        e.state |= BP_ACTIVE;
    }
    return i;
}

const BreakpointEntry* breakpoint_entries(int* count)
{
    *count = g_count;
    // Freed entries stay inside the count, so readers must skip those with state 0.
    return g_entries;
}

int breakpoint_current() { return g_current; }
int breakpoint_run_to() { return g_run_to; }

void breakpoints_clear()
{
    for (BreakpointEntry& e : g_entries) e = BreakpointEntry{};
    g_count = 0;
    g_current = g_run_to = -1;
}

}  // namespace vyn
