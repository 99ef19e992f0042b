/*
 * Holds the player's options between the configuration and the settings' users. The constructor
 * reads the keys, creating missing ones, and sends the volumes to the sound hooks. store() writes
 * the fields back and requests a screen mode only when a display setting differs from the
 * configuration. reload_volumes() takes the two volumes from the configuration again, discarding
 * values that were not stored.
 */
#include "game/app/options_settings.h"

#include "foundation/config/ek_config.h"
#include "game/app/app_hooks.h"

namespace orvel::ek {

namespace {

// Plain process-wide flags: nothing in the options code sets or clears them except the setters at
// the end, so whoever acts on one must reset it.
bool g_restart_level = false;
bool g_restart_game = false;

// Writes the fallback when the key is missing, then reads the key.
template <class T>
T read_(const char* key, T fallback)
{
    EkConfig& config = game_config();
    if (!config.has_key(key)) config.set(key, fallback);
    return config.get(key, fallback);
}

template <class T>
bool differs_(const char* key, T value)
{
    // The value is also the fallback of get(), so a missing key would look unchanged; the has_key
    // test makes it count as a difference.
    return game_config().get(key, value) != value || !game_config().has_key(key);
}

constexpr const char* key_width = "screen/@lx";
constexpr const char* key_height = "screen/@ly";
constexpr const char* key_bpp = "screen/@bpp";
constexpr const char* key_full_screen = "screen/@is_full_screen";
constexpr const char* key_subject_shadows = "screen/@subject_shadows";
constexpr const char* key_decor_shadows = "screen/@decor_shadows";
constexpr const char* key_quality = "options/@gfx-quality";
constexpr const char* key_menu_background = "options/@animated_menu_background";
constexpr const char* key_sound_volume = "options/@sound-volume";
constexpr const char* key_music_volume = "options/@music-volume";
constexpr const char* key_no_auto_orientation = "camera/@disable_auto_orientation";
constexpr const char* key_blood = "options/@blood";
constexpr const char* key_translucent = "screen/@subjects_translucent";

}  // namespace

OptionsSettings::OptionsSettings()
{
    // The fallbacks matter only for keys still missing. Once set_config_defaults has run,
    // screen/@lx exists, so its 800 or the user's value is read and not 1024.
    width_ = read_(key_width, 1024);
    height_ = read_(key_height, 768);
    bits_per_pixel_ = read_(key_bpp, 16);
    full_screen_ = read_(key_full_screen, true);
    subject_shadows_ = read_(key_subject_shadows, true);
    decor_shadows_ = read_(key_decor_shadows, true);
    graphics_quality_ = read_(key_quality, 3);
    animated_menu_background_ = read_(key_menu_background, true);
    sound_volume_ = read_(key_sound_volume, 100);
    music_volume_ = read_(key_music_volume, 70);
    no_auto_orientation_ = read_(key_no_auto_orientation, false);
    blood_ = read_(key_blood, false);
    subjects_translucent_ = read_(key_translucent, true);
    // The qualified name reaches the free hook function even if the class has a member of that
    // name. The hook has to be set by now to receive the value.
    ek::set_effect_volume(sound_volume_);
    ek::set_music_volume(music_volume_);
}

void OptionsSettings::store()
{
    EkConfig& config = game_config();
    // Compared before anything is written, since the old values exist only in the configuration.
    // Quality is part of the test although the request does not carry it, so changing it alone
    // also triggers a request.
    if (differs_(key_width, width_) || differs_(key_height, height_) || differs_(key_bpp, bits_per_pixel_) ||
        differs_(key_full_screen, full_screen_) || differs_(key_quality, graphics_quality_)) {
        // Only 32 and 16 bits are stored here; 24, for example, becomes 16.
        if (bits_per_pixel_ != 32) bits_per_pixel_ = 16;
        config.set(key_width, width_);
        config.set(key_height, height_);
        config.set(key_bpp, bits_per_pixel_);
        config.set(key_full_screen, full_screen_);
        config.set(key_quality, graphics_quality_);
        // Comes after the writes, so the hook finds the new values in the configuration.
        request_screen_mode(width_, height_, bits_per_pixel_, full_screen_);
    }
    // From here on the keys are written on every call and cause no screen request. The volumes are
    // only saved, not sent to the sound hooks.
    config.set(key_subject_shadows, subject_shadows_);
    config.set(key_decor_shadows, decor_shadows_);
    config.set(key_menu_background, animated_menu_background_);
    config.set(key_sound_volume, sound_volume_);
    config.set(key_music_volume, music_volume_);
    config.set(key_no_auto_orientation, no_auto_orientation_);
    config.set(key_blood, blood_);
    config.set(key_translucent, subjects_translucent_);
}

void OptionsSettings::reload_volumes()
{
    EkConfig& config = game_config();
    // Unlike read_, this leaves a missing key missing and just uses the fallback.
    sound_volume_ = config.get(key_sound_volume, 100);
    music_volume_ = config.get(key_music_volume, 70);
    ek::set_effect_volume(sound_volume_);
    ek::set_music_volume(music_volume_);
}

bool need_restart_level() { return g_restart_level; }
void set_need_restart_level(bool value) { g_restart_level = value; }
bool need_restart_game() { return g_restart_game; }
void set_need_restart_game(bool value) { g_restart_game = value; }

}  // namespace orvel::ek
