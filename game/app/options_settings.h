// The options screen's working copy of the settings, and the two restart notices it leaves.
#pragma once

#include <cstdint>

namespace orvel::ek {

class OptionsSettings {
public:
    // Reads every setting (a missing key gets its fallback written first), then applies the
    // two volumes to the sound library.
    OptionsSettings();

    // Writes the settings back. A changed width, height, depth, full-screen flag or graphics
    // quality also requests that display mode (a depth other than 32 becomes 16).
    void store();
    // Reads the volumes again and applies them (undoing volumes tried out on the screen).
    void reload_volumes();

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t bits_per_pixel() const { return bits_per_pixel_; }
    bool    full_screen() const { return full_screen_; }
    bool    subject_shadows() const { return subject_shadows_; }
    bool    decor_shadows() const { return decor_shadows_; }
    int32_t graphics_quality() const { return graphics_quality_; }
    bool    animated_menu_background() const { return animated_menu_background_; }
    int32_t sound_volume() const { return sound_volume_; }
    int32_t music_volume() const { return music_volume_; }
    bool    auto_camera_orientation() const { return !no_auto_orientation_; }
    bool    blood() const { return blood_; }
    bool    subjects_translucent() const { return subjects_translucent_; }

    void set_width(int32_t value) { width_ = value; }
    void set_height(int32_t value) { height_ = value; }
    void set_bits_per_pixel(int32_t value) { bits_per_pixel_ = value; }
    void set_full_screen(bool value) { full_screen_ = value; }
    void set_subject_shadows(bool value) { subject_shadows_ = value; }
    void set_decor_shadows(bool value) { decor_shadows_ = value; }
    void set_graphics_quality(int32_t value) { graphics_quality_ = value; }
    void set_animated_menu_background(bool value) { animated_menu_background_ = value; }
    void set_sound_volume(int32_t value) { sound_volume_ = value; }
    void set_music_volume(int32_t value) { music_volume_ = value; }
    void set_auto_camera_orientation(bool value) { no_auto_orientation_ = !value; }
    void set_blood(bool value) { blood_ = value; }
    void set_subjects_translucent(bool value) { subjects_translucent_ = value; }

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t bits_per_pixel_ = 0;
    bool    full_screen_ = false;
    bool    subject_shadows_ = false;
    bool    decor_shadows_ = false;
    int32_t graphics_quality_ = 0;
    bool    animated_menu_background_ = false;
    int32_t sound_volume_ = 0;
    int32_t music_volume_ = 0;
    bool    no_auto_orientation_ = false;
    bool    blood_ = false;
    bool    subjects_translucent_ = false;
};

// Restart notices: set by the options screen, false at start; the game screen clears the first
// when it builds a new session, nothing clears the second.
bool need_restart_level();
void set_need_restart_level(bool value);
bool need_restart_game();
void set_need_restart_game(bool value);

}  // namespace orvel::ek
