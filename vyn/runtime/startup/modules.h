// Vocabularies and modules: the built-in modules (std, io, str), the dynamic modules ("vyn" +
// name + ".so") and the runtime table those find as the host's data object "vynDllMem".
#pragma once

#include <cstdint>

#include "vyn/runtime/word_maker.h"

extern "C" {
// The per-process module runtime table (68 bytes), exported by the host executable; a module's
// init entry finds it with dlsym on the handle it is given. Filled by the first module load.
extern std::uint32_t vynDllMem[17];
}

namespace vyn {

enum : std::uint32_t { DLL_MEM_VERSION = 0x01070069 };

// A native function's code address as a word-table value.
template <class F>
std::uint32_t native_address(F f)
{
    return reinterpret_cast<std::uint32_t>(reinterpret_cast<void*>(f));
}

// A built-in module: its import function registers its vocabulary; done runs at shutdown for
// every imported module.
struct BuiltinModule {
    const char* name;
    int (*import)();
    void (*done)();
};
// Registers a built-in module (known by name, not imported); a name registered again is kept.
void builtin_module_register(const BuiltinModule& module);
// Runs the module's import function once: its result, or 1 when no such module is registered.
int  builtin_module_import(const char* name);
bool builtin_module_imported(const char* name);
bool builtin_module_registered(const char* name);

// Registers a vocabulary: the words (into the current class's vocabulary while one is declared,
// else the current vocabulary), then the declaration text compiled; the first error.
int vocabulary_register(const WordTableEntry* table, const char* text);
// The compiler of the built-in library's declaration texts (extern constants, functions,
// methods, classes): idle (0, nothing compiled) until the compiler declares such texts.
using BuiltinTextCompiler = int (*)(const char* text);
BuiltinTextCompiler set_builtin_text_compiler(BuiltinTextCompiler compiler);
int builtin_text_compile(const char* text);

enum : int { MODULE_REPORT_MISSING = 1, MODULE_OWN_NAMESPACE = 2 };
// The namespace a dynamic module's words go to (MODULE_OWN_NAMESPACE): enter makes the namespace
// word of the name current while the module initialises and answers what leave restores. The
// compiler fills it; without it the words join the current vocabulary.
struct ModuleNamespaceHook {
    void* (*enter)(const char* name);
    void  (*leave)(void* saved);
};
ModuleNamespaceHook set_module_namespace_hook(const ModuleNamespaceHook& hook);
// texts: registers a built-in module's vocabulary in the namespace of its name (through the hook;
// without it into the current vocabulary), so its words do not clash with global ones.
int vocabulary_register_in(const char* space, const WordTableEntry* table, const char* text);
// Loads the dynamic module "vyn" + name + ".so" and runs its init entry; the handle, or none
// (a missing file without MODULE_REPORT_MISSING). A missing file with MODULE_REPORT_MISSING, a
// missing init entry or a missing function is reported and unwinds to the enclosing guard.
void* dynamic_module_load(const char* name, int mode);
void* dynamic_module_handle(const char* name);   // loaded, or none
// extern binding: the loaded modules' handles, oldest first (none past the last).
void* dynamic_module_at(int index);
void  module_folder_set(const char* folder);     // extra search folder below each tried folder ("VYN_DLL")

// `using NAME;` / `#import "NAME"`: a built-in module runs its import function once; else a
// script module through the compiler's lookup (the hook answers 1 when it found none); else the
// dynamic module (mode 3). 0, or the error code; reports unwind to the enclosing guard (the
// guarded form takes them: the host's calls outside a compilation).
using ScriptModuleLookup = int (*)(const char* name);
ScriptModuleLookup set_script_module_lookup(ScriptModuleLookup lookup);
int module_import(const char* name);
int module_import_guarded(const char* name);

// The value a named word leaves on the data stack (a function's code address), 0 when there is
// no such word or it leaves none; the data stack is left as it was.
std::uint32_t vyn_word_value(const char* name);

// Shutdown: the done functions of the imported built-in modules, the exit entries of the loaded
// dynamic modules (each module freed after), the table cleared. keep_registered keeps the
// built-in module table (a restart registers it again anyway).
void modules_shutdown();

}  // namespace vyn
