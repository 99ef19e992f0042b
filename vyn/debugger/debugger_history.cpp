// The history file "vyn_deb.his": window choices, the last search, options, breakpoints, watches
// and the line editor's history, kept between sessions through the settings store.
#include "vyn/debugger/breakpoints.h"
#include "vyn/debugger/debugger_internal.h"
#include "vyn/debugger/text_window.h"

#include "vyn/runtime/name_tables.h"
#include "vyn/support/rx_settings.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vyn::debugger {

namespace {

// Load and save both pair kOptionNames[i] with s.options[i], so a name must stand at the index of
// its option.
const char* const kOptionNames[OPT_COUNT] = {"SwapScreen", "DebugErr", "SaveHist", "LoadHist"};

std::string get_(const char* section, const char* key, const char* fallback = "")
{
    const char* v = settings_get(HISTORY_FILE, section, key, fallback, 0);
    // A null result becomes an empty string, because building a std::string from a null pointer is
    // undefined.
    return v ? v : "";
}

int32_t get_int_(const char* section, const char* key, int32_t fallback)
{
    return settings_get_int(HISTORY_FILE, section, key, fallback);
}

void set_(const char* section, const char* key, const std::string& value)
{
    // The same store call reads with a last argument of 0 and sets with 1; here the value travels
    // in the fallback's place.
    settings_get(HISTORY_FILE, section, key, value.c_str(), 1);
}

void set_int_(const char* section, const char* key, int64_t value) { set_(section, key, std::to_string(value)); }

std::string key_(const char* format, int n)
{
    char key[32];
    std::snprintf(key, sizeof key, format, n);
    return key;
}

void load_breakpoints_()
{
    // The list has no stored count: it ends at the first Line_n that is absent or below 1, and at
    // 1024 entries at the latest.
    for (int n = 0; n < 1024; ++n) {
        int32_t line = get_int_("Breakpoints", key_("Line_%d", n).c_str(), 0);
        if (line < 1) break;
        std::string file = get_("Breakpoints", key_("File_%d", n).c_str());
        // The time is 64 bits wide, so it is read as text and parsed here instead of going through
        // the 32-bit get_int_.
        int64_t time = std::strtoll(get_("Breakpoints", key_("Time_%d", n).c_str(), "0").c_str(), nullptr, 10);
        uint32_t flags = uint32_t(get_int_("Breakpoints", key_("Flags_%d", n).c_str(), BP_ACTIVE));
        int64_t now = file_time(file.c_str());
        // Only this entry is skipped and the later ones still load. With a saved time of 1000 and
        // a file time of 1005 the breakpoint is dropped, since its line may now hold other code.
        if (file.empty() || !now || now != time) continue;   // gone or changed since
        // The mask lets only these three state bits in from the file, whatever else the stored
        // number has set.
        breakpoint_add(name_intern(file.c_str(), int(file.size())), line, flags & (BP_ACTIVE | BP_INACTIVE | BP_MARKED));
    }
}

}  // namespace

/*
==================
history_load

Only "LoadHist" is read from a history of another version.
==================
*/
void history_load()
{
    DebuggerState& s = state();
    s.options[OPT_LOAD_HIST] = get_int_("Options", "LoadHist", s.options[OPT_LOAD_HIST]);
    if (s.options[OPT_LOAD_HIST] == 0) return;
    if (get_("Common", "Version") != DEBUGGER_VERSION) return;
    int32_t stack = get_int_("Common", "StackWin", s.stack_window);
    // A number outside the range leaves the current choice as it is.
    if (stack >= 0 && stack <= 2) s.stack_window = stack;
    int32_t var = get_int_("Common", "VarWin", s.var_window);
    if (var >= 0 && var <= 3) s.var_window = var;
    s.last_find = get_("Common", "LastFind").substr(0, 256);
    for (int i = 0; i < OPT_COUNT; ++i)
        if (i != OPT_LOAD_HIST) s.options[i] = get_int_("Options", kOptionNames[i], s.options[i]);
    load_breakpoints_();
    s.watches.clear();
    int32_t watches = get_int_("Watches", "NWatches", 0);
    // A watch without a Sel_n entry counts as switched on.
    for (int n = 0; n < watches && n < 256; ++n)
        s.watches.push_back({get_("Watches", key_("Name_%d", n).c_str()), get_int_("Watches", key_("Sel_%d", n).c_str(), 1) != 0});
    s.edit_history.clear();
    for (int n = 0; n < 256; ++n) {
        // The null fallback makes an absent entry differ from a stored empty one, so only the
        // former ends the list.
        const char* v = settings_get(HISTORY_FILE, "EditHistory", key_("_%d", n).c_str(), nullptr, 0);
        if (!v) break;
        s.edit_history.push_back(v);
        line_edit_history_add(v);
    }
}

/*
==================
history_save

The whole file is written anew (through the store's temporary file and rename) unless "SaveHist"
is 0.
==================
*/
void history_save()
{
    DebuggerState& s = state();
    if (s.options[OPT_SAVE_HIST] == 0) return;
    if (!settings_file_reset(HISTORY_FILE)) return;
    set_("Common", "Version", DEBUGGER_VERSION);
    set_int_("Common", "StackWin", s.stack_window);
    set_int_("Common", "VarWin", s.var_window);
    set_("Common", "LastFind", s.last_find);
    for (int i = 0; i < OPT_COUNT; ++i) set_int_("Options", kOptionNames[i], s.options[i]);
    // n numbers the saved breakpoints while i walks the slots, which keeps the keys free of gaps;
    // the loader would stop at a gap. If slots 0, 3 and 7 are in use and 3 is one-shot, slot 0
    // becomes Line_0, slot 7 becomes Line_1, and Line_2 is written as 0.
    int n = 0;
    for (int32_t i = 0; i < BP_COUNT; ++i) {
        const Breakpoint* b = breakpoint(i);
        if (!b || !b->line || (b->state & (BP_NOT_SAVED | BP_ONE_SHOT)) || !b->file) continue;
        set_int_("Breakpoints", key_("Line_%d", n).c_str(), b->line);
        set_("Breakpoints", key_("File_%d", n).c_str(), b->file);
        set_int_("Breakpoints", key_("Time_%d", n).c_str(), b->time);
        set_int_("Breakpoints", key_("Flags_%d", n).c_str(), b->state);
        ++n;
    }
    // This zero line is the end mark at which load_breakpoints_ stops.
    set_int_("Breakpoints", key_("Line_%d", n).c_str(), 0);
    // Without watches the count is left out, and the loader's fallback of 0 gives the same result.
    if (!s.watches.empty()) set_int_("Watches", "NWatches", int64_t(s.watches.size()));
    for (size_t i = 0; i < s.watches.size(); ++i) {
        set_("Watches", key_("Name_%d", int(i)).c_str(), s.watches[i].name);
        set_int_("Watches", key_("Sel_%d", int(i)).c_str(), s.watches[i].on);
    }
    // The line editor holds the current list, including what history_load handed to it, so it
    // replaces the copy in the state before writing.
    s.edit_history = line_edit_history();
    for (size_t i = 0; i < s.edit_history.size(); ++i) set_("EditHistory", key_("_%d", int(i)).c_str(), s.edit_history[i]);
    settings_write_all();
}

}  // namespace vyn::debugger
