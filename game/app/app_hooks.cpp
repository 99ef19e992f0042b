/*
 * Keeps process-wide slots through which the code below the application calls upwards without
 * depending on it. A setter swaps its hook in and hands back the previous one, so a temporary
 * owner can restore it afterwards. The request functions test their slot and do nothing while it
 * is empty, except translate, which then returns the key itself.
 */
#include "game/app/app_hooks.h"

#include <utility>

namespace orvel::ek {

namespace {

ScreenModeRequest g_screen_mode;
VolumeSetter      g_effect_volume;
VolumeSetter      g_music_volume;
Translator        g_translator;
InputMessageSink  g_input_sink;
StartupProgress   g_startup_progress;
LoadingStatus     g_loading_status;
// Only stored and returned here; the window's lifetime stays with whoever set it.
void*             g_app_window = nullptr;

template <class Hook>
Hook exchange_(Hook& slot, Hook hook)
{
    return std::exchange(slot, std::move(hook));
}

}  // namespace

ScreenModeRequest set_request_screen_mode(ScreenModeRequest hook) { return exchange_(g_screen_mode, std::move(hook)); }

void request_screen_mode(int32_t width, int32_t height, int32_t bits, bool full_screen)
{
    // Calling an empty std::function throws std::bad_function_call, so this test, repeated in the
    // functions below, is what lets callers run before an owner has set the hook.
    if (g_screen_mode) g_screen_mode(width, height, bits, full_screen);
}

VolumeSetter set_effect_volume_setter(VolumeSetter hook) { return exchange_(g_effect_volume, std::move(hook)); }
VolumeSetter set_music_volume_setter(VolumeSetter hook) { return exchange_(g_music_volume, std::move(hook)); }

void set_effect_volume(int32_t volume)
{
    if (g_effect_volume) g_effect_volume(volume);
}

void set_music_volume(int32_t volume)
{
    if (g_music_volume) g_music_volume(volume);
}

Translator set_translator(Translator hook) { return exchange_(g_translator, std::move(hook)); }

std::string translate(const std::string& key)
{
    return g_translator ? g_translator(key) : key;
}

InputMessageSink        set_input_message_sink(InputMessageSink hook) { return exchange_(g_input_sink, std::move(hook)); }
// Returns the slot itself, not a copy: a reference kept by the caller sees later changes of the
// sink, and it may be empty.
const InputMessageSink& input_message_sink() { return g_input_sink; }

StartupProgress set_startup_progress(StartupProgress hook) { return exchange_(g_startup_progress, std::move(hook)); }
void            startup_progress()
{
    if (g_startup_progress) g_startup_progress();
}

LoadingStatus set_loading_status(LoadingStatus hook) { return exchange_(g_loading_status, std::move(hook)); }
void          loading_status()
{
    if (g_loading_status) g_loading_status();
}

void  set_app_window(void* window) { g_app_window = window; }
void* app_window() { return g_app_window; }

}  // namespace orvel::ek
