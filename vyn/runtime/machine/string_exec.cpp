/*
 * Runs a string as code and measures what it did to the data stack. The level at entry sits in a
 * file-level variable, with the outer run's level kept in a local. Both the normal and the error
 * exit lower the mark, count the cells and restore that level.
 */
#include "vyn/runtime/machine/string_exec.h"

#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_strings.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

StringExecState g_state;
std::uint32_t   g_depth_before = 0;

void count_cells_(std::uint32_t before)
{
    // The stack grows down: a level going from 0x1000 to 0x0FF8 gives 8 / 4 = 2 cells left.
    g_state.cells = static_cast<std::int32_t>(before - vyn_saved_dp) / 4;
}

}  // namespace

StringExecState& string_exec_state() { return g_state; }

int string_exec(std::uint32_t text)
{
    const char* chars = nullptr;
    if (string_chars(text, &chars) < 0) {
        vyn_throw_code(VYN_ERR_NULL);
        return VYN_ERR_NULL;
    }
    std::uint32_t outer_before = g_depth_before;
    g_depth_before = vyn_saved_dp;
    ++g_state.executing;
    ErrorGuard guard;
    if (int code = VYN_GUARD(GUARD_RUN, guard)) {
        --g_state.executing;
        count_cells_(g_depth_before);
        g_depth_before = outer_before;
        // The code is stored before control goes on to the enclosing guard.
        machine().result = code;
        abort_to_guard();
        return code;
    }
    int result = compile_text_nested(chars);
    vyn_guard_pop(GUARD_RUN, &guard);
    --g_state.executing;
    count_cells_(g_depth_before);
    g_depth_before = outer_before;
    return result;
}

}  // namespace vyn
