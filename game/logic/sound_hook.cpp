/*
 * Forwards each sound request to one process-wide hook and drops it while no hook is set.
 */
#include "game/logic/sound_hook.h"

namespace orvel::ek {

namespace {
SoundPlayHook g_hook = nullptr;
}

SoundPlayHook set_sound_play_hook(SoundPlayHook hook)
{
    SoundPlayHook old = g_hook;
    g_hook = hook;
    return old;
}

void sound_play_random_variant(const std::string& path)
{
    if (g_hook) g_hook(path);
}

}  // namespace orvel::ek
