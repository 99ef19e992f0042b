// Line records in saved code: a task save names them by source and line, and a later run finds
// its own record of that line, or makes one.
#include "vyn/debugger/debugger_internal.h"

#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/source/source_input.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/persistence/code_images.h"
#include "vyn/runtime/script_heap.h"

#include <cstring>

namespace vyn::debugger {

namespace {

// The compiler's line records, at most as many as its debug information holds.
template <typename F>
const LineRecord* find_line_(F matches)
{
    const CompilerContext& c = cctx();
    size_t bound = c.debug_info_bytes / sizeof(LineRecord) + 1;
    size_t n = 0;
    for (const LineRecord* l = c.lines_head; l && n < bound; l = l->link, ++n)
        if (matches(l)) return l;
    return nullptr;
}

bool name_(uint32_t address, std::string& source, int32_t& line)
{
    const LineRecord* l = find_line_([&](const LineRecord* r) { return uint32_t(reinterpret_cast<uintptr_t>(r)) == address; });
    if (!l || !l->source || !l->source->name) return false;
    source = l->source->name;
    line = l->line;
    return true;
}

// This run's record of the line when it compiled that source; else a record of its own (with a
// source record that carries only the name) for the code placed from the save.
uint32_t find_(const char* source, int32_t line, uint32_t code)
{
    const char* name = name_intern(source);
    const LineRecord* l = find_line_([&](const LineRecord* r) { return r->source && r->source->name == name && r->line == line; });
    if (l) return uint32_t(reinterpret_cast<uintptr_t>(l));
    const LineRecord* any = find_line_([&](const LineRecord* r) { return r->source && r->source->name == name; });
    SourceRecord* s = any ? any->source : static_cast<SourceRecord*>(mem_alloc_zero(sizeof(SourceRecord)));
    if (!any) s->name = name;
    auto* made = static_cast<LineRecord*>(mem_alloc_zero(sizeof(LineRecord)));
    *made = {nullptr, code, s, line};
    return uint32_t(reinterpret_cast<uintptr_t>(made));
}

const persistence::LineRecordNames kNames = {&name_, &find_};

}  // namespace

void saved_lines_install() { persistence::set_line_record_names(&kNames); }

}  // namespace vyn::debugger
