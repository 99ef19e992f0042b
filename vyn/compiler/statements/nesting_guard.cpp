#include "vyn/compiler/statements/nesting_guard.h"

#include <cstdint>

#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/support/rx_pages.h"

namespace vyn {

namespace {

// Room kept for the work a statement does below the check (its expressions, which keep 256 KB of
// their own, code emission, running top-level code, error reports).
constexpr std::size_t kStatementReserve = 320 * 1024;

}  // namespace

std::size_t compiler_stack_room()
{
    auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (frame >= vyn_mstack_low && frame < vyn_mstack_high) return frame - vyn_mstack_low;
    return stack_room();
}

bool nesting_room()
{
    if (compiler_stack_room() >= kStatementReserve) return true;
    vyn_error("statements or expressions nested too deeply");
    return false;
}

}  // namespace vyn
