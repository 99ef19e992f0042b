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

// The script start's progress: called once per finished start-up step (the loading screen).
using StartupProgress = std::function<void()>;
StartupProgress set_startup_progress(StartupProgress hook);
void            startup_progress();

// The loading screen's redraw, which level scripts ask for while a level loads.
using LoadingStatus = std::function<void()>;
LoadingStatus set_loading_status(LoadingStatus hook);
void          loading_status();

// The application's window, handed to the script system at its start (none without a window).
void  set_app_window(void* window);
void* app_window();

}  // namespace orvel::ek
