#include "vyn/runtime/startup/console_module.h"

#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/print_words.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/startup/modules.h"
#include "vyn/runtime/startup/system_words.h"
#include "vyn/support/console_words.h"

namespace vyn {

namespace {

enum : std::uint32_t { kPrintBuffer = 1024 };

enum : std::int32_t { kTableMax = 64 };

// The screen words are native functions with C arguments, the colours constants; "buf_print"
// takes its arguments from the data stack (the table's C form takes a formatter argument list).
// The table is static: registration may unwind through here.
int console_import_()
{
    static WordTableEntry table[kTableMax + 1];
    std::int32_t count = 0;
    const ConsoleWord* words = console_word_table(&count);
    if (count > kTableMax) count = kTableMax;
    for (std::int32_t i = 0; i < count; ++i) {
        const ConsoleWord& w = words[i];
        if (w.function == reinterpret_cast<void*>(scr_buf_print))
            table[i] = {w.name, native_address(console_buf_print_word), WORD_DATA_STACK};
        else if (w.function)
            table[i] = {w.name, reinterpret_cast<std::uint32_t>(w.function), WORD_NATIVE};
        else
            table[i] = {w.name, static_cast<std::uint32_t>(w.value), WORD_CONSTANT};
    }
    table[count] = {nullptr, 0, 0};
    return vocabulary_register(table, console_declarations());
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
    const std::uint32_t* cells = stack_cells(&depth);
    if (depth < 4) vyn_fail(-253);
    std::int32_t x = static_cast<std::int32_t>(cells[0]), y = static_cast<std::int32_t>(cells[1]);
    char text[kPrintBuffer];
    std::uint32_t drop = 2 + print_to_text(cells + 2, depth - 2, text, sizeof text);
    vyn_saved_dp += drop * 4;
    scr_buf_put_text(x, y, text);
}

}  // namespace vyn
