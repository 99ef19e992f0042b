#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vyn/runtime/code_space.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/identifier_tables.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/primitive_words.h"
#include "vyn/runtime/machine/system_words.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/machine/task_methods.h"
#include "vyn/runtime/machine/top_level.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/persistence/task_persistence.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/runtime_logs.h"
#include "vyn/runtime/script_files.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/startup/debugger_entries.h"
#include "vyn/runtime/startup/modules.h"
#include "vyn/runtime/startup/system_words.h"
#include "vyn/runtime/startup/vyn_api.h"
#include "vyn/runtime/table_objects.h"
#include "vyn/runtime/word_maker.h"
#include "vyn/support/console_host.h"
#include "vyn/support/vyn_print.h"

namespace vyn {

namespace {

constexpr std::uint32_t kIdentBuckets = 1024;
constexpr int kNoMachine = -2;

constexpr VynConfig make_default_()
{
    VynConfig c{};
    c.words[CONFIG_CODE_BLOCK] = 131072;
    c.words[CONFIG_DSTACK] = 132;
    c.words[CONFIG_RSTACK] = 512;
    c.words[CONFIG_DEBUG] = 1;
    for (int slot = 6; slot <= 18; slot += 3) c.words[slot] = 8;
    return c;
}

VynConfig         g_default = make_default_();
VynConfig         g_saved{};
VynConfig         g_current{};
bool              g_started = false;
bool              g_shutting_down = false;
bool              g_first_done = false;
bool              g_exit_registered = false;
std::uint32_t     g_debug = 0;
CompilerLifecycle g_compiler{};

const std::uint32_t kOptionValues[] = {5, 6, 0, 1, 2, 0x20, 0x40, 0x80, 0x100};

std::uint32_t limited_(std::uint32_t value, std::uint32_t fallback, std::uint32_t least)
{
    if (!value) return fallback;
    return value < least ? least : value;
}

void config_store_(int word, std::uint32_t value)
{
    g_current.words[word] = g_saved.words[word] = g_default.words[word] = value;
}

// Runs at process exit: finds the system stopped when the host called vynDone already.
void exit_done_() { vynDone(); }

/*
================
shutdown_

"reinit" keeps the logs open.
================
*/
void shutdown_(bool done)
{
    if (!g_started) return;
    g_shutting_down = true;
    machine().result = 0;
    // The global objects first, while everything their destructors use is there; an error in one
    // ends the finalising, not the shutdown.
    run_guarded([] { global_area_finalise(); });
    machine().result = 0;
    modules_shutdown();
    tasks_stop();
    // The standard file objects live in the heap: closed (their streams flushed) before it goes.
    std_files_close();
    if (g_compiler.stop) g_compiler.stop();
    debugger_shutdown();
    persistence::persistence_reset();
    HostMessageFunction err = reinterpret_cast<HostMessageFunction>(g_current.words[CONFIG_ERR_FNC]);
    // "reinit" keeps the logs open: reopened, they would start empty.
    errors_shutdown(done);
    code_space_free();
    dict_forget_table();
    // The heap goes as a whole: what lives in it is dropped, not freed block by block.
    names_forget();
    heap_stop();
    // Tables that lived in the heap are forgotten with it.
    ident_tables_reset();
    ident_context() = IdentContext{};
    machine() = MachineState{};
    set_error_function(err);
    g_debug = 0;
    g_shutting_down = false;
    g_started = false;
}

int start_steps_()
{
    g_current = config_normalised(g_current);
    std::uint32_t code_block = g_current.words[CONFIG_CODE_BLOCK];
    std::uint32_t dstack = g_current.words[CONFIG_DSTACK];
    std::uint32_t rstack = g_current.words[CONFIG_RSTACK];
    std::uint32_t debug = config_option_value(g_current.words[CONFIG_DEBUG]);
    g_debug = debug == 5 || debug == 6 ? 0 : debug;
    g_current.words[CONFIG_DEBUG + 2] = debug;
    set_error_function(reinterpret_cast<HostMessageFunction>(g_current.words[CONFIG_ERR_FNC]));
    rx_format_set_float_hook(vyn_format_real);

    // The machine first: its page records outlive the script arena.
    if (!machine_start()) return kNoMachine;
    heap_start();
    names_init();
    ident_table_first(kIdentBuckets);
    code_space_init(code_block);
    // The dictionary's set-up and the "$" aliases come before the main task: its name word
    // "_main_task" is a word of that dictionary.
    if (int r = primitive_words_start()) return r;
    top_level_context().locals_visible = false;
    if (!tasks_start(dstack, rstack)) return kNoMachine;
    if (g_compiler.start)
        if (int r = g_compiler.start()) return r;
    if (int r = builtin_text_compile(base_classes_text())) return r;
    persistence::persistence_hooks_install();

    // The tasks vocabulary, then the Table declarations; USER comes to the front after both.
    int tasks = vocabulary_register(task_vocabulary(), tasks_text());
    int tables = builtin_text_compile(table_declarations());
    vocabulary_select(static_vocabulary(VOC_USER));
    int result = tasks ? tasks : tables;
    system_modules_register();
    if (!tasks) {
        int imported = builtin_module_import("std");
        if (!result) result = imported;
    }
    return result;
}

}  // namespace

const VynConfig& config_default() { return g_default; }
const VynConfig& config_current() { return g_current; }

VynConfig config_normalised(const VynConfig& config)
{
    VynConfig c = config;
    c.words[CONFIG_CODE_BLOCK] = limited_(c.words[CONFIG_CODE_BLOCK], 131072, 2048);
    c.words[CONFIG_DSTACK] = limited_(c.words[CONFIG_DSTACK], 132, 128);
    c.words[CONFIG_RSTACK] = limited_(c.words[CONFIG_RSTACK], 512, 128);
    return c;
}
std::uint32_t config_option_value(std::uint32_t index) { return index < 9 ? kOptionValues[index] : 0; }
std::uint32_t& debug_option() { return g_debug; }
bool vyn_started() { return g_started; }
bool vyn_shutting_down() { return g_shutting_down; }

CompilerLifecycle set_compiler_lifecycle(CompilerLifecycle lifecycle)
{
    CompilerLifecycle old = g_compiler;
    g_compiler = lifecycle;
    return old;
}

/*
================
vynInit
================
*/
int vynInit(const VynConfig* config)
{
    ErrorState& s = error_state();
    if (g_started || s.starting) return 0;
    s.starting = true;
    if (!g_first_done) {
        std::remove("vyn_usr.log");
        std::remove("vyn_sys.log");
        g_saved = config ? *config : g_default;
        g_first_done = true;
    }
    g_current = g_saved;
    int result = start_steps_();
    if (!result && g_debug) result = debugger_startup();
    if (!result) {
        g_started = true;
        if (!g_exit_registered) {
            g_exit_registered = true;
            std::atexit(exit_done_);
        }
        error_state().starting = false;
    } else {
        // A failed start leaves the system not started: what the steps built goes again.
        error_state().starting = false;
        g_started = true;
        shutdown_(false);
    }
    return result;
}

void vynDone() { shutdown_(true); }

int vynReinit()
{
    shutdown_(false);
    g_saved = g_default;
    return vynInit(nullptr);
}

VynErrFnc vynSetErrFnc(VynErrFnc callback)
{
    VynErrFnc old = reinterpret_cast<VynErrFnc>(g_current.words[CONFIG_ERR_FNC]);
    if (!old) old = reinterpret_cast<VynErrFnc>(g_default.words[CONFIG_ERR_FNC]);
    config_store_(CONFIG_ERR_FNC, reinterpret_cast<std::uint32_t>(callback));
    set_error_function(callback);
    return old;
}

// The support library's console (and its message boxes) and the debugger's window helpers read
// the window through console_window().
void vynSetWindow(void* window)
{
    config_store_(CONFIG_WINDOW, reinterpret_cast<std::uint32_t>(window));
    console_set_window(window);
}
void* vyn_window() { return reinterpret_cast<void*>(g_current.words[CONFIG_WINDOW]); }

void requests_clear() { machine().requests &= ~(REQUEST_EXIT | REQUEST_REINIT); }

namespace {

// The seams of the machine and the word maker start the whole system.
int start_default_() { return vynInit(nullptr); }
bool started_() { return g_started; }

// "debug(level)" and "debug()": the level is the "debug" option; the debugger follows it.
void debug_level_(std::int32_t level)
{
    debug_option() = static_cast<std::uint32_t>(level);
    if (level) debug_start();
    else debug_stop();
}

const bool g_seams = [] {
    set_runtime_starter(start_default_);
    set_runtime_startup({started_, start_default_});
    set_debug_word_hooks({debug_level_, debug_start});
    return true;
}();

}  // namespace

}  // namespace vyn
