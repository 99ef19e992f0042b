/*
 * Connects the game core's sound hook to the sound library through one forwarding function that
 * turns the std::string path into a C string.
 */
#include "game/app/sound_hooks.h"

#include "game/logic/sound_hook.h"
#include "sound/library/sound_library.h"

namespace orvel::ek {

namespace {

void play_variant_(const std::string& path) { sound::sound_play_random_variant(path.c_str()); }

}  // namespace

void sound_install_game_hooks() { set_sound_play_hook(play_variant_); }

}  // namespace orvel::ek
