// The position list: the compiler's debug line records sorted by code address.
#include "vyn/debugger/debugger_internal.h"

#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/source/source_input.h"

#include <algorithm>
#include <vector>

namespace vyn::debugger {

namespace {

std::vector<const LineRecord*> g_sorted;
const LineRecord*              g_sorted_tail = nullptr;
uint32_t                       g_sorted_bytes = 0;

// Sorted again after every addition (the compiler appends at the tail).
void sort_if_needed_()
{
    const CompilerContext& c = cctx();
    if (g_sorted_tail == c.lines_tail && g_sorted_bytes == c.debug_info_bytes) return;
    g_sorted.clear();
    size_t bound = c.debug_info_bytes / sizeof(LineRecord) + 1;
    for (const LineRecord* l = c.lines_head; l && g_sorted.size() < bound; l = l->link) g_sorted.push_back(l);
    std::stable_sort(g_sorted.begin(), g_sorted.end(),
                     [](const LineRecord* a, const LineRecord* b) { return a->code < b->code; });
    g_sorted_tail = c.lines_tail;
    g_sorted_bytes = c.debug_info_bytes;
}

}  // namespace

// The last entry at or below the address; none below the first entry or at or above the last.
bool position_of_code(uint32_t code, StopPosition* out)
{
    sort_if_needed_();
    if (g_sorted.size() < 2 || code < g_sorted.front()->code || code >= g_sorted.back()->code) return false;
    auto it = std::upper_bound(g_sorted.begin(), g_sorted.end(), code,
                               [](uint32_t c, const LineRecord* l) { return c < l->code; });
    const LineRecord* l = *(it - 1);
    if (!l->source) return false;
    *out = {l->source->name, l->line, 0};
    return true;
}

}  // namespace vyn::debugger
