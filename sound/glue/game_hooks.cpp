/*
 * Adapts the game core's std::string sound hook to the library's C-string call and installs that
 * adapter.
 */
#include "sound/glue/game_hooks.h"

#include "game/logic/sound_hook.h"
#include "sound/library/sound_library.h"

namespace orvel::sound {

namespace {

void play_variant_(const std::string& path) { sound_play_random_variant(path.c_str()); }

}  // namespace

void sound_install_game_hooks() { ek::set_sound_play_hook(play_variant_); }

}  // namespace orvel::sound
