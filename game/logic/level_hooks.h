// What levels and the campaign reach of the application shell and the script exports, through
// hooks those later parts set. Until then: a pause counter, no campaign, a headless level host,
// and a level-script loader that includes the script into the running script system.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/shared_ptr.h"

namespace orvel::ek {

class CampaignProperty;
class LevelI;
class LevelDynamicDataI;

// The application's pause: up at the first pause the game timer stops, back at 0 it runs.
using AppPauseHook = void (*)();
void    set_app_pause_hooks(AppPauseHook pause, AppPauseHook resume);   // none: the counter
void    app_pause();
void    app_resume();
int32_t app_pause_count();   // the default counter's value

// The current profile's campaign property, or none.
using CampaignGetter = CampaignProperty* (*)();
CampaignGetter    set_campaign_getter(CampaignGetter getter);   // returns the previous one
CampaignProperty* current_campaign();

// Starts a level in a game made for it and takes it down again (the level test's host). The
// default: a headless game session with a server and a link owner of local links.
using LevelHost = void (*)(const SharedPtr<LevelI>& level, const SharedPtr<LevelDynamicDataI>& data);
LevelHost set_level_host(LevelHost host);   // none: the default; returns the previous one
void      host_level(const SharedPtr<LevelI>& level, const SharedPtr<LevelDynamicDataI>& data);

// Compiles a level script unless it is the one compiled last; when another level script was
// compiled before, the script system is restarted first. Errors raise.
using LevelScriptLoader = void (*)(const std::string& path);
LevelScriptLoader set_level_script_loader(LevelScriptLoader loader);   // none: the default
void              load_level_script(const std::string& path);
// The default loader forgets what it compiled (the script system was restarted elsewhere).
void              forget_level_script();

// The dynamic data of the level started last, which the script function "dynamic_data" answers.
void                                set_dynamic_data(const SharedPtr<LevelDynamicDataI>& data);
const SharedPtr<LevelDynamicDataI>& dynamic_data();

}  // namespace orvel::ek
