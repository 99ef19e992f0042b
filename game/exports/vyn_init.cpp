#include "game/exports/vyn_init.h"

#include "foundation/io/data_path.h"
#include "foundation/time/profiler.h"
#include "game/app/app_hooks.h"
#include "vyn/binding/context.h"
#include "vyn/binding/exporters.h"
#include "vyn/binding/importers.h"
#include "vyn/runtime/machine/native_thunks.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/startup/vyn_api.h"

using namespace orvel;

namespace {

bool        g_started = false;
// The level script compiled last; `level_in` once any level script went into the program, also
// one whose compilation failed, so that the next level starts from a clean program.
std::string g_level_script;
bool        g_level_in = false;

void restart_()
{
    if (vyn::vyn_started()) vyn::reinit();
    else orvel::runtime_compiler::delete_functions();
    vyn::context_ensure();   // throws when the start failed
}

}  // namespace

void vyn_init()
{
    g_level_script.clear();
    g_level_in = false;
    g_started = true;
    ek::startup_progress();
    ProfileBlock profile("vyn_init()");
    vyn::vynSetWindow(ek::app_window());
    ek::startup_progress();
    restart_();
    ek::startup_progress();
    // The subject set-up builders would be told to write their routines again here.
    ek::startup_progress();
    vyn::run_exporters("default");
    ek::startup_progress();
    vyn::include_file(io::vyn_path("make.vyn").c_str());
    ek::startup_progress();
    vyn_bind_importers(vyn_importer_list());
    ek::startup_progress();
    ek::startup_progress();
    vyn::vynTskSetCurrent(vyn::main_task());
}

void vyn_init_once()
{
    if (!g_started) vyn_init();
}

bool vyn_init_done() { return g_started; }

void load_level_script(const std::string& path)
{
    // Without a level script in the program the remembered path is empty.
    if (path == g_level_script) {
        vyn::vynTskSetCurrent(vyn::main_task());
        return;
    }
    if (g_level_in) vyn_init();
    g_level_in = true;
    vyn::include_file(path.c_str());
    g_level_script = path;
}
