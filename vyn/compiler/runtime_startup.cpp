/*
 * Brings the script system up in order of dependence and can take it down again. Each stage runs
 * only if those before it succeeded, and g_started is set after the last one. The runtime receives
 * the start and its done test as callbacks, so it can run the start on demand.
 */
#include "vyn/compiler/runtime_startup.h"

#include "vyn/compiler/compiler_context.h"
#include "vyn/compiler/compiler_front.h"
#include "vyn/compiler/directives.h"
#include "vyn/compiler/namespaces.h"
#include "vyn/compiler/type_declarations.h"
#include "vyn/compiler/type_makers.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/identifier_tables.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/primitive_words.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

constexpr std::uint32_t kCodeBlock = 131072;
constexpr std::uint32_t kIdentBuckets = 1024;
constexpr int kNoMachine = -2;

bool g_started = false;

}  // namespace

int runtime_startup_run()
{
    // A nested call made while a step is still running also gives 0, so 0 there does not mean that
    // the system is ready.
    if (g_started || error_state().starting) return 0;
    ErrorState& s = error_state();
    s.starting = true;
    int result = 0;
    // The machine first: its page records outlive the script arena.
    if (!machine_start()) result = kNoMachine;
    if (!result) {
        heap_start();
        code_space_init(kCodeBlock);
        names_init();
        ident_table_first(kIdentBuckets);
        result = primitive_words_start();
    }
    if (!result && !tasks_start()) result = kNoMachine;
    if (!result) {
        compiler_front_start();
        options_reset();
        pragmas_reset();
        namespaces_reset();
        builtins_create();
        type_steps_install();
        vocabulary_select(static_vocabulary(VOC_USER));
        g_started = true;
    }
    // Cleared after a failure too, so a later call runs the steps again from the first.
    s.starting = false;
    return result;
}

bool runtime_startup_done() { return g_started; }

void runtime_startup_install()
{
    set_runtime_startup({runtime_startup_done, runtime_startup_run});
    set_runtime_starter(runtime_startup_run);
}

void runtime_startup_undo()
{
    if (!g_started) return;
    modules_exit();
    namespaces_reset();
    builtins_reset();
    compiler_front_stop();
    tasks_stop();
    CompilerContext& c = cctx();
    for (OptionRecord& o : c.options) o = OptionRecord{};
    c.flags = 0;
    c.pragmas.release = 0;
    // From here the storage goes: code space, dictionary table and names before the heap, which
    // was started ahead of them, and the machine state last.
    errors_shutdown();
    code_space_free();
    dict_forget_table();
    names_free();
    heap_stop();
    machine() = MachineState{};
    g_started = false;
}

}  // namespace vyn
