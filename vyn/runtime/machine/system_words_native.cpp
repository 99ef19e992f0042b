/*
 * Connects the debug, key and forward-check words to native routines, the two debug words through
 * a replaceable pair of hooks.
 */
#include "vyn/runtime/machine/system_words.h"

#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/runtime_logs.h"

namespace vyn {

namespace {

DebugWordHooks g_hooks{};

}  // namespace

void set_debug_word_hooks(const DebugWordHooks& hooks) { g_hooks = hooks; }

}  // namespace vyn

extern "C" {

void vyn_debug_level_native()
{
    // The level is popped before the hook is tested, so the word takes its operand even with no
    // hook set.
    auto level = static_cast<std::int32_t>(vyn::pop_cell());
    if (vyn::g_hooks.level) vyn::g_hooks.level(level);
}

void vyn_debug_on_native()
{
    if (vyn::g_hooks.on) vyn::g_hooks.on();
}

void vyn_any_key_native() { vyn::press_any_key(); }

void vyn_chk_forw_native() { vyn::report_undefined_forwards(); }

}  // extern "C"
