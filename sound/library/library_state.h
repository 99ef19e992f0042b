// The library's process-wide state, shared by its files.
#pragma once

#include <atomic>
#include <map>
#include <string>

#include "sound/device/sound_device.h"
#include "sound/library/sound_library.h"

namespace orvel::sound::detail {

struct SoundSample {
    char*   name;
    void*   source;  // null: opening failed
    int32_t references;
    int32_t source_type;
};

struct LibraryState {
    std::atomic<int32_t> up{0};  // also read by a play list's worker (the length measures)
    int32_t listener_x = 0, listener_y = 0;
    int32_t volumes[2] = {100, 100};  // by kind
    int32_t enabled[2] = {1, 1};
    Sound*  holders[sound_channel_count] = {};
    std::map<std::string, SoundSample*> cache;
};

LibraryState& library();
void close_source(void* source, int32_t type);

}  // namespace orvel::sound::detail
