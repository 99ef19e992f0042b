// The SDL2 output of an audio device: 16-bit stereo at a rate, pulled by SDL's audio thread.
#pragma once

#include <cstdint>

namespace orvel::platform::audio {

class AudioDevice;

// Opens SDL's audio (SDL_AUDIODRIVER chooses the driver, "dummy" on headless machines) and
// starts pulling device->mix; 0 on failure.
uint32_t sdl_output_open(AudioDevice* device, uint32_t rate);
void     sdl_output_close(uint32_t output);

}  // namespace orvel::platform::audio
