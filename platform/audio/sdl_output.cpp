/*
 * Plays a device's mix through SDL: opening an output starts callbacks on SDL's thread that ask
 * the device for samples, so the device must outlive the output.
 */
#include "platform/audio/sdl_output.h"

#include <SDL.h>

#include "platform/audio/audio_device.h"

namespace orvel::platform::audio {
namespace {

void SDLCALL pull_(void* device, Uint8* stream, int bytes)
{
    // A frame is two 16-bit samples, 4 bytes, so 4096 bytes ask for 1024 frames.
    static_cast<AudioDevice*>(device)->mix(reinterpret_cast<int16_t*>(stream), uint32_t(bytes) / 4);
}

}  // namespace

uint32_t sdl_output_open(AudioDevice* device, uint32_t rate)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec want{};
    want.freq = int(rate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = pull_;
    want.userdata = device;
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!id) {
        // Balances the init above, since no close follows a failure.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    SDL_PauseAudioDevice(id, 0);
    return id;
}

void sdl_output_close(uint32_t output)
{
    SDL_CloseAudioDevice(output);  // waits for the callback to return
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace orvel::platform::audio
