#include "vyn/runtime/persistence/script_callbacks.h"

#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/persistence/frame_description.h"
#include "vyn/runtime/type_records.h"

namespace vyn::persistence {

namespace {

uint32_t g_save_code = 0;
uint32_t g_load_code = 0;

uint32_t cell_(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

// Calls the function with (value, text, type, counted): the cell it left, 0 when it left none or
// failed. The data stack is as before the call afterwards.
uint32_t call_(uint32_t code, uint32_t value, const char* text, const ImageEntry& entry, bool loading)
{
    uint32_t level = vyn_saved_dp;
    // A loaded entry's type record is the saving run's, never read here: its name is the text.
    uint32_t type = loading ? 0 : entry.type;
    // The first parameter is the top cell.
    push_cell((entry.type_flags & TYPE_OBJECT) ? 1 : 0);
    push_cell(type);
    push_cell(cell_(text));
    push_cell(value);
    uint32_t result = 0;
    if (run_word(code) == 0 && vyn_saved_dp < level) result = *reinterpret_cast<const uint32_t*>(uintptr_t(vyn_saved_dp));
    vyn_saved_dp = level;
    return result;
}

void save_call_(uint32_t value, const char* type_name, const ImageEntry& entry)
{
    if (g_save_code) call_(g_save_code, value, type_name, entry, false);
}

}  // namespace

uint32_t function_code_by_name(const char* name, uint32_t* descriptor)
{
    WordRecord* w = name ? word_lookup(name) : nullptr;
    if (!w || !(w->flags & WORD_FUNCTION)) return 0;
    if (descriptor) *descriptor = w->data;
    return w->code;
}

void save_callback_bind()
{
    g_save_code = function_code_by_name("TskSaveCb");
    set_save_callback(g_save_code ? &save_call_ : nullptr);
}

void load_callback_bind() { g_load_code = function_code_by_name("TskLoadCb"); }
bool load_callback_bound() { return g_load_code != 0; }

uint32_t load_callback_call(uint32_t value, const char* text, const ImageEntry& entry)
{
    return g_load_code ? call_(g_load_code, value, text, entry, true) : 0;
}

void callbacks_reset()
{
    g_save_code = g_load_code = 0;
    set_save_callback(nullptr);
}

}  // namespace vyn::persistence
