#include "vyn/debugger/breakpoints.h"

#include "platform/files.h"

#include <cctype>
#include <cstring>
#include <sys/stat.h>

namespace vyn::debugger {

namespace {

Breakpoint g_table[BP_COUNT];

bool same_file_(const char* a, const char* b) { return a == b || (a && b && std::strcmp(a, b) == 0); }

const char* skip_blanks_(const char* p)
{
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

}  // namespace

const Breakpoint& breakpoint(int32_t index) { return g_table[index]; }

int32_t breakpoint_find(const char* file, int32_t line)
{
    for (int32_t i = 0; i < BP_COUNT; ++i)
        if (g_table[i].line && g_table[i].line == line && same_file_(g_table[i].file, file)) return i;
    return -1;
}

int32_t breakpoint_add(const char* file, int32_t line, uint32_t flags, int64_t time)
{
    if (line < 1) return BP_FULL;
    for (int32_t i = 0; i < BP_COUNT; ++i) {
        if (g_table[i].line) continue;
        g_table[i] = {flags, line, file, time};
        return i;
    }
    return BP_FULL;
}

int32_t breakpoint_toggle(const char* file, int32_t line, bool debug_on_line)
{
    int32_t at = breakpoint_find(file, line);
    if (at >= 0) {
        g_table[at] = {};
        return BP_REMOVED;
    }
    return breakpoint_add(file, line, BP_ACTIVE | (debug_on_line ? uint32_t(BP_DEBUG_ON) : 0u), file_time(file));
}

void breakpoint_switch(int32_t index)
{
    if (index < 0 || index >= BP_COUNT || !g_table[index].line) return;
    Breakpoint& b = g_table[index];
    if (b.flags & BP_INACTIVE) b.flags = (b.flags & ~BP_INACTIVE) | BP_ACTIVE;
    else b.flags = (b.flags & ~BP_ACTIVE) | BP_INACTIVE;
}

void breakpoint_delete(int32_t index)
{
    if (index >= 0 && index < BP_COUNT) g_table[index] = {};
}

void breakpoints_clear_temporary()
{
    for (Breakpoint& b : g_table)
        if (b.line && (b.flags & BP_TEMPORARY)) b = {};
}

void breakpoints_clear()
{
    for (Breakpoint& b : g_table) b = {};
}

int32_t breakpoint_hit(const char* file, int32_t line)
{
    for (int32_t i = 0; i < BP_COUNT; ++i) {
        const Breakpoint& b = g_table[i];
        if (b.line == line && line && (b.flags & (BP_ACTIVE | BP_TEMPORARY)) && same_file_(b.file, file)) return i;
    }
    return -1;
}

bool line_has_debug_on(const char* text)
{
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
    if (!path) return 0;
    struct stat st;
    if (::stat(orvel::platform::native_path(path).c_str(), &st) != 0) return 0;
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace vyn::debugger
