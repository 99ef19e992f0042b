// Declared in the order the start-up applies them. Nothing may refer to this file alone: the
// library is linked whole.
#include "game/app/shell_config_values.h"

namespace orvel::ek {

// Static objects of one source file are initialised from top to bottom, so moving a line changes
// the order in which the values come up. The language fixes no such order between source files, so
// the initialiser of a static object elsewhere must not count on these.
ConfigValue<bool>                animated_menu_background("options/@animated_menu_background", true);
// Shares its key with the writable value above, so the two defaults must stay equal; otherwise one
// setting would have two defaults.
ConfigValueReadOnly<bool>        animated_menu_background_at_start("options/@animated_menu_background", true);
// The same pairing with the read-only value first: both name debug/@cheats-enabled and both
// default to false.
ConfigValueReadOnly<bool>        cheats_enabled("debug/@cheats-enabled", false);
ConfigValue<bool>                cheats_enabled_in_game("debug/@cheats-enabled", false);
ConfigValueReadOnly<int>         sleep_after_tick("debug/@sleep_after_tick", 0);
ConfigValueReadOnly<bool>        draw_fillrate("debug/@draw_fillrate", false);
ConfigValueReadOnly<bool>        fixed_rand_seed("game/@fixed_rand_seed", false);
ConfigValueReadOnly<int>         rand_seed("game/@rand_seed", 0);
// The key has a cfg_ prefix that the variable lacks, so derive neither from the other when
// renaming; show_3d_logo below differs in the same way.
ConfigValueReadOnly<bool>        exception_on_texture_not_found("debug/@cfg_exception_on_texture_not_found", false);
ConfigValueReadOnly<float>       logic_dt("game/@dt", 0.032f);
ConfigValueReadOnly<float>       game_speed("debug/@game_speed", 1.0f);
ConfigValueReadOnly<bool>        show_camera_pos("debug/@camera_pos", false);
ConfigValueReadOnly<bool>        show_cursor_pos("debug/@cursor_pos", false);
ConfigValueReadOnly<float>       camera_speed("camera/@speed", 10.0f);
ConfigValueReadOnly<float>       camera_rotate_speed("camera/@rotate_speed", 0.25f);
ConfigValueReadOnly<float>       camera_zoom_speed("camera/@zoom_speed", 10.0f);
// Declared maximum first: with the next line it gives the range 0.6 to 1.45, and a changed default
// must keep the minimum below the maximum.
ConfigValueReadOnly<float>       camera_max_tilt("camera/@max_tilt", 1.45f);
ConfigValueReadOnly<float>       camera_min_tilt("camera/@min_tilt", 0.6f);
ConfigValueReadOnly<float>       camera_min_distance("camera/@min_distance", 20.0f);
ConfigValueReadOnly<float>       camera_max_distance("camera/@max_distance", 60.0f);
ConfigValueReadOnly<float>       camera_min_height("camera/@min_height", 10.0f);
ConfigValueReadOnly<float>       camera_max_height("camera/@max_height", 70.0f);
ConfigValueReadOnly<float>       mouse_click_accuracy("input/@mouse_click_accuracy", 0.1f);
ConfigValueReadOnly<bool>        camera_preserve_height("camera/@preserve_height", false);
ConfigValue<bool>                camera_disable_auto_orientation("camera/@disable_auto_orientation", false);
ConfigValue<float>               camera_move_speed_x("camera/@move_speed_x", 0.1f);
ConfigValue<float>               camera_move_speed_y("camera/@move_speed_y", 0.1f);
ConfigValueReadOnly<bool>        debug_camera_control("debug/@camera_control", false);
ConfigValueReadOnly<bool>        debug_fps("debug/@fps", false);
ConfigValueReadOnly<int>         break_on_alloc_n("debug/@break_on_alloc_n", 0);
ConfigValueReadOnly<bool>        fast_start("debug/@fast_start", false);
ConfigValueReadOnly<bool>        show_logo("screen/@show_logo", true);
ConfigValueReadOnly<bool>        test_suites_supported("test_suites/@supported", false);
ConfigValueReadOnly<bool>        show_3d_logo("screen/@cfg_show_3d_logo", true);
// A relative path, so the place it names depends on the working directory at the time it is
// opened.
ConfigValueReadOnly<std::string> fast_start_vyn_file("debug/@fast_start_vyn_file", "../VYN/test");

}  // namespace orvel::ek
