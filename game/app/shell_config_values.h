// The program-wide configuration values of the shell and of the interface and menus that share
// its start-up. All are applied by set_config_defaults, in the order they are declared here.
#pragma once

#include <string>

#include "foundation/config/config_value.h"

namespace orvel::ek {

// The type here must match the definition in the source file exactly: ConfigValue in place of
// ConfigValueReadOnly, or another template argument, is a conflicting declaration. A new value
// needs a line in both files at the same position, or the two orders drift apart. Keys and
// defaults stand only in the source file, so changing one does not touch the users of this header.
extern ConfigValue<bool>                animated_menu_background;
extern ConfigValueReadOnly<bool>        animated_menu_background_at_start;
extern ConfigValueReadOnly<bool>        cheats_enabled;
extern ConfigValue<bool>                cheats_enabled_in_game;  // the in-game interface's switch
extern ConfigValueReadOnly<int>         sleep_after_tick;
extern ConfigValueReadOnly<bool>        draw_fillrate;
extern ConfigValueReadOnly<bool>        fixed_rand_seed;
extern ConfigValueReadOnly<int>         rand_seed;
extern ConfigValueReadOnly<bool>        exception_on_texture_not_found;
extern ConfigValueReadOnly<float>       logic_dt;
extern ConfigValueReadOnly<float>       game_speed;
extern ConfigValueReadOnly<bool>        show_camera_pos;
extern ConfigValueReadOnly<bool>        show_cursor_pos;
extern ConfigValueReadOnly<float>       camera_speed;
extern ConfigValueReadOnly<float>       camera_rotate_speed;
extern ConfigValueReadOnly<float>       camera_zoom_speed;
extern ConfigValueReadOnly<float>       camera_max_tilt;
extern ConfigValueReadOnly<float>       camera_min_tilt;
extern ConfigValueReadOnly<float>       camera_min_distance;
extern ConfigValueReadOnly<float>       camera_max_distance;
extern ConfigValueReadOnly<float>       camera_min_height;
extern ConfigValueReadOnly<float>       camera_max_height;
extern ConfigValueReadOnly<float>       mouse_click_accuracy;
extern ConfigValueReadOnly<bool>        camera_preserve_height;
extern ConfigValue<bool>                camera_disable_auto_orientation;
extern ConfigValue<float>               camera_move_speed_x;
extern ConfigValue<float>               camera_move_speed_y;
extern ConfigValueReadOnly<bool>        debug_camera_control;
extern ConfigValueReadOnly<bool>        debug_fps;
extern ConfigValueReadOnly<int>         break_on_alloc_n;
extern ConfigValueReadOnly<bool>        fast_start;
extern ConfigValueReadOnly<bool>        show_logo;
extern ConfigValueReadOnly<bool>        test_suites_supported;
extern ConfigValueReadOnly<bool>        show_3d_logo;
extern ConfigValueReadOnly<std::string> fast_start_vyn_file;

// Skin keys of the screens.
namespace skin {
// Being inline, each key is one pointer object for the whole program instead of one per source
// file. The keys are plain character pointers, so == on them compares addresses; compare the text
// instead.
inline constexpr const char* load = "menu/load";
// An ordinary name only because it sits in this namespace. Write skin::main, since a
// using-directive could bring it into conflict with the program's entry function.
inline constexpr const char* main = "menu/main";
// The identifier has an underscore where the key has a hyphen, as in the other hyphenated keys
// below.
inline constexpr const char* main_support = "menu/main-support";
inline constexpr const char* quit_screen = "menu/quit-screen";
inline constexpr const char* briefing = "menu/briefing";
inline constexpr const char* campaign = "menu/campaign";
inline constexpr const char* team = "menu/team";
// Lies under game/interface, while exit_confirmation lies under menu/modals, so the prefix cannot
// be worked out from the name.
inline constexpr const char* abort_confirmation = "game/interface/abort-confirmation";
inline constexpr const char* in_game = "menu/modals/in-game";
inline constexpr const char* exit_confirmation = "menu/modals/exit-confirmation";
inline constexpr const char* help = "menu/modals/help";
inline constexpr const char* new_player = "menu/modals/new-player";
inline constexpr const char* options = "menu/modals/options";
inline constexpr const char* save = "menu/modals/save";
inline constexpr const char* select_player = "menu/modals/select-player";
// This key keeps its underscores, so a general rule turning underscores into hyphens would break
// it.
inline constexpr const char* paper_item_info = "menu/paper_item_info";
inline constexpr const char* game_screen = "game/screen";
}  // namespace skin

}  // namespace orvel::ek
