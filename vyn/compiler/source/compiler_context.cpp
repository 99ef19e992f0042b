#include "vyn/compiler/source/compiler_context.h"

#include <cstring>

#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/machine/task_engine.h"

namespace vyn {

CompilerContext g_compiler_context;

namespace {

CompilerContext& g_context = g_compiler_context;

// Option value indices of the debug option that leave the debug pragma at its default.
constexpr std::int32_t kOptionDefault = 0;
constexpr std::int32_t kOptionFlexible = 1;

}  // namespace

/*
================
pragmas_reset
================
*/
void pragmas_reset()
{
    CompilerContext& c = g_context;
    PragmaBlock& p = c.pragmas;
    std::memset(&p, 0, sizeof p);
    set_task_trace(false);
    c.flags |= CFLAG_CHK_INDEX | CFLAG_CHK_NULL | CFLAG_CHK_ZERO;
    c.pragma_depth = 0;
    p.chk_null = 1;
    p.chk_index = 1;
    p.chk_zero = 1;
    p.chk_ret = 1;
    p.darr_incr = 2;
    p.drop_res = 1;
    p.inline_ = 100;
    p.mem_area = 1;
    p.optimize = 496;
    p.print = 16;
    p.warn = 2848;
    p.weak_auto_free = 1;
    const OptionRecord& debug = c.options[OPTION_DEBUG];
    // With index 0 or 1 debug keeps the zero from the memset; with index 2 the option's own value
    // replaces it.
    if (debug.index != kOptionDefault && debug.index != kOptionFlexible) p.debug = debug.value;
    if (p.debug) c.flags |= CFLAG_DEBUG;
    else c.flags &= ~CFLAG_DEBUG;
    compiler_state_changed();
}

}  // namespace vyn
