// The sound the game core asks for; the sound subsystem sets the hook (none: silent).
#pragma once

#include <string>

namespace orvel::ek {

using SoundPlayHook = void (*)(const std::string& path);
SoundPlayHook set_sound_play_hook(SoundPlayHook hook);   // the previous hook
void          sound_play_random_variant(const std::string& path);

}  // namespace orvel::ek
