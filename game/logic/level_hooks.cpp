/*
 * Keeps the process-wide function pointers through which levels reach the application pause, the
 * campaign, the level host and the script loader. Each starts at a default defined here, and its
 * setter turns null back into that default, so the forwarding functions call through without a
 * check. The default loader also keeps state between calls to decide whether the script system
 * must be restarted, and the dynamic data of the last level is held here for scripts to ask for.
 */
#include "game/logic/level_hooks.h"

#include "game/logic/game_session.h"
#include "game/logic/level.h"
#include "game/logic/link_owner.h"
#include "game/logic/server.h"
#include "vyn/binding/context.h"

namespace orvel::ek {
namespace {

// Pauses minus resumes. Only the two default hooks change it, so it stands still while both are
// replaced.
int32_t g_pause_count = 0;
void    count_pause_() { ++g_pause_count; }
void    count_resume_() { --g_pause_count; }

AppPauseHook g_pause = count_pause_;
AppPauseHook g_resume = count_resume_;

CampaignProperty* no_campaign_() { return nullptr; }
CampaignGetter    g_campaign = no_campaign_;

void headless_host_(const SharedPtr<LevelI>& level, const SharedPtr<LevelDynamicDataI>& data)
{
    // Declared before the session so that it is destroyed after it: the session is given the
    // address of its server link and of the owner itself.
    LinkOwner owner;
    owner.create_local_links();
    GameSession session;
    // The server has to be attached before set_link_owner, which does nothing without one.
    session.attach_server(SharedPtr<Server>(new Server));
    session.set_server_link(&owner.server_link());
    session.set_link_owner(&owner);
    // The level is only started, never stepped. Leaving the function destroys the session and its
    // game with it.
    session.start_level(LevelRecord{level, data});
}
LevelHost g_host = headless_host_;

// The path compiled last; `dirty` once any level script went into the script system, so that a
// failed compile is also restarted away.
std::string g_last_script;
bool        g_dirty = false;

void include_level_script_(const std::string& path)
{
    // Loading A, A, B includes A, returns at once, then restarts the script system and includes B.
    if (!g_last_script.empty() && path == g_last_script) return;
    if (g_dirty) vyn::reinit();
    // Cleared before the include, so that if it throws, the next call does not take the path as
    // compiled, even for the same script, but restarts and tries again.
    g_last_script.clear();
    g_dirty = true;
    vyn::include_file(path.c_str());
    g_last_script = path;
}
LevelScriptLoader g_loader = include_level_script_;

SharedPtr<LevelDynamicDataI>& dynamic_data_()
{
    // Built on first use, so it does not depend on the order in which globals of different files
    // are initialised.
    static SharedPtr<LevelDynamicDataI> data;
    return data;
}

}  // namespace

void set_app_pause_hooks(AppPauseHook pause, AppPauseHook resume)
{
    // Each hook falls back on its own. Replacing only one leaves the other driving the counter,
    // which then moves in one direction.
    g_pause = pause ? pause : count_pause_;
    g_resume = resume ? resume : count_resume_;
}
void    app_pause() { g_pause(); }
void    app_resume() { g_resume(); }
int32_t app_pause_count() { return g_pause_count; }

CampaignGetter set_campaign_getter(CampaignGetter getter)
{
    CampaignGetter previous = g_campaign;
    g_campaign = getter ? getter : no_campaign_;
    return previous;
}
CampaignProperty* current_campaign() { return g_campaign(); }

LevelHost set_level_host(LevelHost host)
{
    LevelHost previous = g_host;
    g_host = host ? host : headless_host_;
    return previous;
}
void host_level(const SharedPtr<LevelI>& level, const SharedPtr<LevelDynamicDataI>& data) { g_host(level, data); }

LevelScriptLoader set_level_script_loader(LevelScriptLoader loader)
{
    LevelScriptLoader previous = g_loader;
    g_loader = loader ? loader : include_level_script_;
    return previous;
}
void load_level_script(const std::string& path) { g_loader(path); }
void forget_level_script()
{
    // The next load includes its script without a restart, so call this only once the script
    // system really has been restarted.
    g_last_script.clear();
    g_dirty = false;
}

void set_dynamic_data(const SharedPtr<LevelDynamicDataI>& data) { dynamic_data_() = data; }
const SharedPtr<LevelDynamicDataI>& dynamic_data() { return dynamic_data_(); }

}  // namespace orvel::ek
