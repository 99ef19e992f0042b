// What the shell's data layer asks of the parts built on it (the application, sound, the screen
// system). Each hook is idle until its owner sets it; a setter returns the previous hook.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orvel::ek {

// A display-mode change for the next pass of the main loop.
using ScreenModeRequest = std::function<void(int32_t width, int32_t height, int32_t bits, bool full_screen)>;
ScreenModeRequest set_request_screen_mode(ScreenModeRequest hook);
void              request_screen_mode(int32_t width, int32_t height, int32_t bits, bool full_screen);

// The sound library's effect and music volumes (0-100).
using VolumeSetter = std::function<void(int32_t volume)>;
VolumeSetter set_effect_volume_setter(VolumeSetter hook);
VolumeSetter set_music_volume_setter(VolumeSetter hook);
void         set_effect_volume(int32_t volume);
void         set_music_volume(int32_t volume);

// The translated text of a key; without a translator a key is its own text.
using Translator = std::function<std::string(const std::string& key)>;
Translator  set_translator(Translator hook);
std::string translate(const std::string& key);

// The screen system's receiver of one logic step's input messages.
using InputMessageSink = std::function<void(uint32_t message, uint32_t wparam, int32_t lparam)>;
InputMessageSink        set_input_message_sink(InputMessageSink hook);
const InputMessageSink& input_message_sink();

}  // namespace orvel::ek
