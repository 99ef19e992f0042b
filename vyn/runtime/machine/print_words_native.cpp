// The native side of the printing words.
#include <cstdint>

#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/task.h"
#include "vyn/runtime/machine/machine_print_words.h"
#include "vyn/runtime/print_words.h"

extern "C" void vyn_print_word_(std::uint32_t target)
{
    using namespace vyn;
    std::uint32_t depth = 0;
    const std::uint32_t* cells = stack_cells(&depth);
    // The data stack grows down, so adding drop * 4 takes the printed cells off it: a drop of 3
    // raises the level by 12 bytes.
    std::uint32_t drop = print_word(PrintTarget(target), cells, depth);
    vyn_saved_dp += drop * 4;
}
