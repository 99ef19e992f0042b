// Stands for the device's RXLIB calls and for the SDL output where neither builds: reports are
// counted, guarded work runs plainly, and no SDL output opens (the capture back end is used).
#include <atomic>

#include "platform/audio/sdl_output.h"
#include "sound/device/device_state.h"

namespace orvel::sound::detail {

std::atomic<int> g_reports{0};

void report(int32_t) { ++g_reports; }

bool run_guarded(void (*work)(void*), void* argument)
{
    work(argument);
    return true;
}

}  // namespace orvel::sound::detail

namespace orvel::platform::audio {

uint32_t sdl_output_open(AudioDevice*, uint32_t) { return 0; }
void     sdl_output_close(uint32_t) {}

}  // namespace orvel::platform::audio
