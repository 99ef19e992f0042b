// The native side of the printing words.
#include <cstdint>

#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/task.h"
#include "vyn/runtime/machine/machine_print_words.h"
#include "vyn/runtime/print_words.h"

extern "C" void vyn_print_word_(std::uint32_t target)
{
    using namespace vyn;
    const Task* task = reinterpret_cast<const Task*>(std::uintptr_t(vyn_current_task));
    std::uint32_t depth = task && task->dp_top >= vyn_saved_dp ? (task->dp_top - vyn_saved_dp) / 4 : 0;
    std::uint32_t drop = print_word(PrintTarget(target), reinterpret_cast<const std::uint32_t*>(std::uintptr_t(vyn_saved_dp)), depth);
    vyn_saved_dp += drop * 4;
}
