#include "vyn/runtime/startup/console_module.h"

#include <vector>

#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/task.h"
#include "vyn/runtime/print_words.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/startup/modules.h"
#include "vyn/runtime/startup/system_words.h"
#include "vyn/support/console_words.h"

namespace vyn {

namespace {

enum : std::uint32_t { kPrintBuffer = 1024 };

// The cells of the current data stack from its top, and how many there are.
const std::uint32_t* stack_cells_(std::uint32_t* depth)
{
    const Task* task = reinterpret_cast<const Task*>(std::uintptr_t(vyn_current_task));
    *depth = task && task->dp_top >= vyn_saved_dp ? (task->dp_top - vyn_saved_dp) / 4 : 0;
    return reinterpret_cast<const std::uint32_t*>(std::uintptr_t(vyn_saved_dp));
}

// The screen words are native functions with C arguments, the colours constants; "buf_print"
// takes its arguments from the data stack (the table's C form takes a formatter argument list).
int console_import_()
{
    std::int32_t count = 0;
    const ConsoleWord* words = console_word_table(&count);
    std::vector<WordTableEntry> table;
    for (std::int32_t i = 0; i < count; ++i) {
        const ConsoleWord& w = words[i];
        if (w.function == reinterpret_cast<void*>(scr_buf_print))
            table.push_back({w.name, native_address(console_buf_print_word), WORD_DATA_STACK});
        else if (w.function)
            table.push_back({w.name, reinterpret_cast<std::uint32_t>(w.function), WORD_NATIVE});
        else
            table.push_back({w.name, static_cast<std::uint32_t>(w.value), WORD_CONSTANT});
    }
    table.push_back({nullptr, 0, 0});
    return vocabulary_register(table.data(), console_declarations());
}

void console_done_() {}

// The buffered screen's first use registers the module as `using console;` does, once.
std::int32_t buffered_screen_register_(const ConsoleWord*, std::int32_t, const char*)
{
    int result = builtin_module_import("console");
    return result == 1 ? 0 : result;
}

}  // namespace

void console_module_register()
{
    builtin_module_register({"console", console_import_, console_done_});
    console_set_module_register(buffered_screen_register_);
}

void console_buf_print_word()
{
    std::uint32_t depth = 0;
    const std::uint32_t* cells = stack_cells_(&depth);
    if (depth < 4) vyn_fail(-253);
    std::int32_t x = static_cast<std::int32_t>(cells[0]), y = static_cast<std::int32_t>(cells[1]);
    char text[kPrintBuffer];
    std::uint32_t drop = 2 + print_to_text(cells + 2, depth - 2, text, sizeof text);
    vyn_saved_dp += drop * 4;
    scr_buf_put_text(x, y, text);
}

}  // namespace vyn
