/*
 * Turns the debugger's breakpoint commands into requests to breakpoint_table and keeps no state of
 * its own. Indexes go through breakpoint(), whose null for a free or out-of-range slot lets the
 * result of a failed search be passed straight on; changes then reach the table by file and line,
 * not by index.
 */
#include "vyn/debugger/breakpoints.h"

#include <cctype>
#include <cstring>
#include <sys/stat.h>

namespace vyn::debugger {

namespace {

const char* skip_blanks_(const char* p)
{
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// A "debug(on)" line's entry is marked: lines next to it match it too.
constexpr uint32_t kMarkedSet = BREAK_TOGGLE | BREAK_NEIGHBOUR | BREAK_ASK_ACTIVE;

}  // namespace

const Breakpoint* breakpoint(int32_t index)
{
    int count = 0;
    const BreakpointEntry* entries = breakpoint_entries(&count);
    return index >= 0 && index < count && entries[index].state ? &entries[index] : nullptr;
}

int32_t breakpoint_find(const char* file, int32_t line) { return breakpoint_table(BREAK_ASK, file, line); }

int32_t breakpoint_toggle(const char* file, int32_t line, bool debug_on_line)
{
    // Asked before the toggle, whose negative answer alone does not tell a removed entry from a
    // table with no room.
    bool existed = breakpoint_find(file, line) >= 0;
    int32_t r = breakpoint_table(debug_on_line ? kMarkedSet : BREAK_TOGGLE, file, line);
    return r >= 0 ? r : existed ? BP_REMOVED : BP_FULL;
}

int32_t breakpoint_add(const char* file, int32_t line, uint32_t state)
{
    if (line < 1) return BP_FULL;
    uint32_t request = (state & BP_MARKED) ? kMarkedSet : (state & BP_ONE_SHOT) ? (BREAK_SET | BREAK_ONE_SHOT) : BREAK_SET;
    int32_t r = breakpoint_table(request, file, line);
    if (r < 0) return BP_FULL;
    // The requests above carry no inactive state, so the entry is set first and then switched.
    if ((state & BP_INACTIVE) && !(state & BP_ONE_SHOT)) breakpoint_switch(r);
    return r;
}

void breakpoint_switch(int32_t index)
{
    const Breakpoint* b = breakpoint(index);
    if (!b || b->state == BP_FIXED) return;
    const char* file = b->file;
    // Copied because the last branch may remove the entry and then still needs its line to set it
    // again.
    int32_t line = b->line;
    if (b->state & BP_MARKED) breakpoint_table(BREAK_TOGGLE, file, line);
    else if (b->state & BP_ACTIVE) breakpoint_table(BREAK_TOGGLE_ACTIVE, file, line);
    else if (breakpoint_table(BREAK_TOGGLE, file, line) < 0) breakpoint_table(BREAK_SET, file, line);   // again, active
}

void breakpoint_delete(int32_t index)
{
    const Breakpoint* b = breakpoint(index);
    if (!b || b->state == BP_FIXED) return;
    if (b->state & BP_MARKED) {
        if (b->state & BP_ACTIVE) breakpoint_switch(index);
        return;
    }
    breakpoint_table(BREAK_TOGGLE, b->file, b->line);
}

void breakpoints_clear_temporary()
{
    for (int32_t i = 0; i < BP_COUNT; ++i)
        if (const Breakpoint* b = breakpoint(i); b && (b->state & BP_ONE_SHOT) && !(b->state & BP_MARKED))
            breakpoint_table(BREAK_TOGGLE, b->file, b->line);
}

int32_t breakpoint_hit(const char* file, int32_t line)
{
    int32_t i = breakpoint_find(file, line);
    const Breakpoint* b = breakpoint(i);
    return b && b->line == line && (b->state & (BP_ACTIVE | BP_ONE_SHOT)) ? i : -1;
}

bool line_has_debug_on(const char* text)
{
    // Each occurrence is tried until one fits: mydebug(on) and debug(only) are passed over, while
    // debug( on ) and debug() count.
    for (const char* p = text ? std::strstr(text, "debug") : nullptr; p; p = std::strstr(p + 5, "debug")) {
        if (p > text && (std::isalnum(static_cast<unsigned char>(p[-1])) || p[-1] == '_')) continue;
        const char* q = skip_blanks_(p + 5);
        if (*q != '(') continue;
        q = skip_blanks_(q + 1);
        if (*q == ')' || (std::strncmp(q, "on", 2) == 0 && !std::isalnum(static_cast<unsigned char>(q[2])))) return true;
    }
    return false;
}

int64_t file_time(const char* path)
{
    struct stat st;
    return path && ::stat(path, &st) == 0 ? int64_t(st.st_mtime) : 0;
}

}  // namespace vyn::debugger
