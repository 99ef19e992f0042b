// Directives other than the conditional ones: macros, pragmas, options, includes and imports,
// #hide, #unhide, #undef, #error and #debug; the host modules that #import initialises.
#pragma once

#include <cstdint>

namespace vyn {

struct IdentRecord;

// Carries out the directive token of the kind (166-176); false for any other kind.
bool directive_dispatch(int kind);

// Reads over the rest of a directive line (read in line-end mode) and leaves that mode.
void directive_line_rest();

void include_directive(int kind);
void pragma_directive();
void pragma_pop();
void option_directive();
void options_reset();
const char* option_value_name(int index);
// #debug: debugging on and the debugger entered; without a debugger (headless) nothing changes.
void debug_directive();
void hide_directive();
void unhide_directive();
void undef_directive();
// Reads one word without expansion (a leading '::': global records only) and follows namespace
// members; none for an unknown word. qualified_ok is cleared when a member was not found.
IdentRecord* directive_word_lookup(std::uint32_t mask, bool* qualified_ok);

// Debugging hooks of the debug pragmas and #debug; none by default. The debugger callback is
// entered by #debug; none (headless) changes nothing.
struct DebugHooks {
    void (*on)();
    void (*off)();
    void (*enter)(int code);
};
void set_debug_hooks(const DebugHooks& hooks);

// Dynamic script modules: "vyn" + name + ".so" with its initialisation routine. The loader
// answers 0 when it loaded the module; none loads nothing. mode bit 1: report failures itself.
using ScriptModuleLoader = int (*)(const char* name, int mode);
ScriptModuleLoader set_script_module_loader(ScriptModuleLoader loader);
// Whether a name may name a dynamic module: no path separators and no "..".
bool plain_module_name(const char* name);

// Host modules, registered by the host and initialised on first #import or #include of their
// name (or at registration).
struct HostModule {
    const char* name;
    int (*init)();
    void (*exit)();
    std::uint32_t state;   // bit 0: initialised
    HostModule*   next;    // the list of registered modules
};
// An array ended by an entry without init. The first non-zero result of an initialisation stops it.
int  modules_register(HostModule* modules, bool init_now);
int  module_init(HostModule* module, int close_mode);
int  module_init_by_name(const char* name);   // -4 when no module has the name
void modules_exit();

}  // namespace vyn
