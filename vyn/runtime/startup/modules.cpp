/*
 * Finds, loads and closes the modules that scripts import: built-in ones, shared libraries and,
 * through a hook, script modules. A library is given the address table vynDllMem before its init
 * entry runs, and its calls through that table come back here to register words in the current
 * vocabulary and compile the accompanying text. Errors unwind to the nearest guard, so steps that
 * must be undone afterwards run their risky part under run_guarded. Shutdown ends the built-in
 * modules first, then the libraries, and clears the table last.
 */
#include "vyn/runtime/startup/modules.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/object_creation.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/namespace_scopes.h"
#include "vyn/runtime/object_deletion.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/runtime_logs.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/startup/debugger_entries.h"
#include "vyn/support/rx_format.h"
#include "vyn/support/rx_search_list.h"

extern "C" {
// Words 0 to 13 are function addresses, 14 and 15 point to the machine and the error state, and 16
// is the version, which also marks the table as filled. The C linkage keeps the symbol name plain.
std::uint32_t vynDllMem[17] = {};
}

namespace vyn {

namespace {

struct BuiltinEntry {
    BuiltinModule module;
    bool          imported;
};
struct LoadedModule {
    std::string name;
    void*       handle;
};

std::vector<BuiltinEntry>  g_builtin;
// Kept in load order: dynamic_module_at indexes it, and modules_shutdown unloads it from the back.
std::vector<LoadedModule>  g_loaded;
std::string                g_folder = "VYN_DLL";
ScriptModuleLookup         g_script_lookup = nullptr;
BuiltinTextCompiler        g_text_compiler = nullptr;
ModuleNamespaceHook        g_namespace_hook{};

// The table's entries, as a module calls them (cdecl). While a module initialises its namespace is
// the current one, so entries 0 (the module's namespace) and 1 (the current scope) agree.
int table_add_(const WordTableEntry* table, const char* text) { return vocabulary_register(table, text); }
void* table_alloc_(std::uint32_t size) { return mem_alloc_chk(size); }
void* table_realloc_(void* p, std::uint32_t size) { return mem_realloc(p, size); }
int table_free_(void* p) { return mem_free(p); }
char* table_strdup_(const char* text) { return mem_strdup(text); }
// The runtime's own formatter reads a module's format and arguments, as it does the runtime's.
int table_error_(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Formatted once here and passed on through "%s", so a percent sign in the finished text is
    // not read as a conversion again.
    std::string text = rx_vformat_message(nullptr, format ? format : "", RX_VA_WORDS(args));
    va_end(args);
    // Within a run or a compilation the report unwinds to its guard, as every report does.
    if (vyn_guard(GUARD_RUN)) return vyn_error("%s", text.c_str());
    // With no run guard active one is set up here, so the module gets the error code back as a
    // plain return value.
    return run_guarded([&] { vyn_error("%s", text.c_str()); });
}
void table_print_(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (format) console_vprint(format, RX_VA_WORDS(args));
    va_end(args);
}
const char* table_intern_(const char* text, int length) { return name_intern(text, length); }
// vynNew: its report unwinds to the run's guard, or ends here outside a run.
std::uint32_t table_new_(const char* type_name, std::uint32_t native)
{
    if (vyn_guard(GUARD_RUN)) return vynNew(type_name, native);
    // Stays 0 when the creation raises, so the module then receives 0 as the handle.
    volatile std::uint32_t made = 0;
    run_guarded([&] { made = vynNew(type_name, native); });
    return made;
}
int table_delete_(std::uint32_t object) { return vynDeleteObject(object); }
std::uint32_t table_resize_(std::uint32_t array, std::uint32_t size) { return compiler_services().arr_resize(array, size); }

void table_fill_()
{
    // Already filled; modules_shutdown zeroes this word, so a load after it fills the table again.
    if (vynDllMem[16] == DLL_MEM_VERSION) return;
    vynDllMem[0] = native_address(table_add_);
    vynDllMem[1] = native_address(table_add_);
    vynDllMem[2] = native_address(table_alloc_);
    vynDllMem[3] = native_address(table_realloc_);
    vynDllMem[4] = native_address(table_free_);
    vynDllMem[5] = native_address(table_strdup_);
    vynDllMem[6] = native_address(table_error_);
    vynDllMem[7] = native_address(table_print_);
    vynDllMem[8] = native_address(table_intern_);
    vynDllMem[9] = native_address(table_new_);
    vynDllMem[10] = native_address(table_delete_);
    vynDllMem[11] = native_address(table_resize_);
    vynDllMem[12] = native_address(debug_resume);
    vynDllMem[13] = native_address(debug_stop);
    vynDllMem[14] = reinterpret_cast<std::uint32_t>(&machine());
    vynDllMem[15] = reinterpret_cast<std::uint32_t>(&error_state());
    vynDllMem[16] = DLL_MEM_VERSION;
}

// Reports unwind to the enclosing guard (the compilation's, or the API call's).
void report_(const char* format, const char* a, const char* b) { vyn_error(format, a, b); }

}  // namespace

void builtin_module_register(const BuiltinModule& module)
{
    // The first registration of a name stands and a later one is ignored.
    for (const BuiltinEntry& e : g_builtin)
        if (std::strcmp(e.module.name, module.name) == 0) return;
    g_builtin.push_back({module, false});
}

int builtin_module_import(const char* name)
{
    for (BuiltinEntry& e : g_builtin) {
        if (std::strcmp(e.module.name, name) != 0) continue;
        if (e.imported) return 0;
        // Set before the import function runs, so an import of the same name from inside it
        // returns 0 instead of recursing.
        e.imported = true;
        return e.module.import ? e.module.import() : 0;
    }
    // 1 tells module_import that no built-in module has this name and that it should look further.
    return 1;
}

bool builtin_module_registered(const char* name)
{
    for (const BuiltinEntry& e : g_builtin)
        if (std::strcmp(e.module.name, name) == 0) return true;
    return false;
}

bool builtin_module_imported(const char* name)
{
    for (const BuiltinEntry& e : g_builtin)
        if (std::strcmp(e.module.name, name) == 0) return e.imported;
    return false;
}

BuiltinTextCompiler set_builtin_text_compiler(BuiltinTextCompiler compiler)
{
    BuiltinTextCompiler old = g_text_compiler;
    g_text_compiler = compiler;
    return old;
}

int builtin_text_compile(const char* text)
{
    if (!g_text_compiler || !text || !*text) return 0;
    volatile int compiled = 0;
    int code = run_guarded([&] {
        ++machine().builtin_text;
        compiled = g_text_compiler(text);
        --machine().builtin_text;
    });
    // An unwind skips the decrement inside the guarded body, so it is made up for here. From 0 the
    // count goes to 1, the compiler raises, and this line brings it back to 0.
    if (code) --machine().builtin_text;
    return code ? code : compiled;
}

int vocabulary_register(const WordTableEntry* table, const char* text)
{
    if (int started = runtime_start_if_needed()) return started;
    Vocabulary* target = current_vocabulary();
    // With no current vocabulary the words go to the user vocabulary.
    if (!target) target = static_vocabulary(VOC_USER);
    int result = add_word_table(table, target, 2);
    // A table whose words were all skipped is no failure, and its text is still compiled; any
    // other nonzero result ends here.
    if (result && result != WORDS_ALL_SKIPPED) return result;
    return builtin_text_compile(text);
}

// extern binding: the handles in load order.
void* dynamic_module_at(int index)
{
    return index >= 0 && std::size_t(index) < g_loaded.size() ? g_loaded[std::size_t(index)].handle : nullptr;
}

void module_folder_set(const char* folder) { g_folder = folder ? folder : ""; }

void* dynamic_module_handle(const char* name)
{
    for (const LoadedModule& m : g_loaded)
        if (m.name == name) return m.handle;
    return nullptr;
}

ModuleNamespaceHook set_module_namespace_hook(const ModuleNamespaceHook& hook)
{
    ModuleNamespaceHook old = g_namespace_hook;
    g_namespace_hook = hook;
    return old;
}

int vocabulary_register_in(const char* space, const WordTableEntry* table, const char* text)
{
    // The hooks are used only as a pair, since a namespace that was entered must also be left.
    bool own = g_namespace_hook.enter && g_namespace_hook.leave;
    void* saved = own ? g_namespace_hook.enter(space) : nullptr;
    volatile int result = 0;
    // Guarded so that the namespace is left even when the registration raises; the raised code is
    // then returned rather than thrown further.
    int raised = run_guarded([&] { result = vocabulary_register(table, text); });
    if (own) g_namespace_hook.leave(saved);
    return raised ? raised : result;
}

/*
================
dynamic_module_load

With MODULE_OWN_NAMESPACE the module's words go to the namespace of its name, else to the
current vocabulary.
================
*/
void* dynamic_module_load(const char* name, int mode)
{
    // A library that is already loaded is not initialised a second time.
    if (void* loaded = dynamic_module_handle(name)) return loaded;
    // A module name names a file of the search folders only.
    bool plain = *name && !std::strpbrk(name, "/\\") && !std::strstr(name, "..");
    // The name "foo" gives "vynfoo", which is searched for with the ending ".so". A name that is
    // not plain is handled like one that was not found.
    std::string file = std::string("vyn") + name;
    void* handle = plain ? module_search(file.c_str(), ".so", g_folder.c_str(), nullptr) : nullptr;
    if (!handle) {
        if (mode & MODULE_REPORT_MISSING) report_("DLL-library \"%s.so\" or module \"%s\" not found", file.c_str(), name);
        return nullptr;
    }
    char init[MODULE_ENTRY_NAME_MAX];
    module_entry_name(name, "Init", init);
    auto entry = reinterpret_cast<const char* (*)(void*)>(dlsym(handle, init));
    if (!entry) {
        // Closed before the report, because the report unwinds and the lines after it would not
        // run.
        dlclose(handle);
        report_("dynamic module %'s\n does not define init function %'s", name, init);
        return nullptr;
    }
    table_fill_();
    // Recorded before the init entry runs, so an import of the same name made from within it finds
    // this handle instead of loading again.
    g_loaded.push_back({name, handle});
    bool own = (mode & MODULE_OWN_NAMESPACE) && g_namespace_hook.enter && g_namespace_hook.leave;
    void* saved = own ? g_namespace_hook.enter(name) : nullptr;
    // The init entry's registrations may report and unwind: the namespace is left first.
    volatile const char* missing = nullptr;
    // The entry receives a handle to the main program's own symbols and answers with the name of a
    // function it could not find, or null when it found them all.
    int raised = run_guarded([&] { missing = entry(dlopen(nullptr, RTLD_LAZY)); });
    if (own) g_namespace_hook.leave(saved);
    if (raised) {
        // Reported already: it goes on to the enclosing guard as it was.
        machine().result = raised;
        abort_to_guard();
        return nullptr;
    }
    if (missing) {
        std::string text = const_cast<const char*>(missing);
        report_("can't find function '%s' in dynamic module '%s'", text.c_str(), name);
        return nullptr;
    }
    return handle;
}

ScriptModuleLookup set_script_module_lookup(ScriptModuleLookup lookup)
{
    ScriptModuleLookup old = g_script_lookup;
    g_script_lookup = lookup;
    return old;
}

int module_import(const char* name)
{
    if (!name || !*name) return vyn_error("expected name of imported module or namespace) ");
    int result = builtin_module_import(name);
    // Any result other than 1 is final, 0 for success included. The order is built-in module,
    // library already loaded, script module, then a search for a library; the script lookup uses 1
    // in the same sense.
    if (result != 1) return result;
    if (dynamic_module_handle(name)) return 0;
    if (g_script_lookup && (result = g_script_lookup(name)) != 1) return result;
    return dynamic_module_load(name, MODULE_REPORT_MISSING | MODULE_OWN_NAMESPACE) ? 0 : VYN_ERR_NOT_HANDLED;
}

// Turns an error that would unwind out of module_import into a returned code, for callers with no
// guard of their own.
int module_import_guarded(const char* name)
{
    volatile int result = 0;
    int raised = run_guarded([&] { result = module_import(name); });
    return raised ? raised : result;
}

std::uint32_t vyn_word_value(const char* name)
{
    WordRecord* w = name ? word_lookup(name) : nullptr;
    if (!w) return 0;
    // A function word is not run; its code address is the value.
    if (w->flags & WORD_FUNCTION) return w->code;
    // The top cell the word leaves, if any; the data stack ends where it began.
    std::uint32_t level = vyn_saved_dp;
    std::uint32_t value = 0;
    // The data stack grows downwards, so a lower pointer means the word left something. From level
    // 0x1000 a word that leaves one cell ends at 0xFFC, and the value is read there. A failed run
    // gives 0.
    if (run_word(w->code) == 0 && vyn_saved_dp < level) value = *reinterpret_cast<const std::uint32_t*>(vyn_saved_dp);
    vyn_saved_dp = level;
    return value;
}

void modules_shutdown()
{
    for (BuiltinEntry& e : g_builtin) {
        // Only modules that were really imported get their closing call.
        if (e.imported && e.module.done) e.module.done();
        e.imported = false;
    }
    g_builtin.clear();
    // Last loaded first.
    while (!g_loaded.empty()) {
        LoadedModule m = g_loaded.back();
        // Removed from the list before its exit entry is called, so the loop moves on and a lookup
        // made during the exit no longer finds the module.
        g_loaded.pop_back();
        module_call_exit(m.handle, m.name.c_str());
    }
    // Cleared after the last exit entry, which may still call through the table.
    std::memset(vynDllMem, 0, sizeof vynDllMem);
}

}  // namespace vyn
