/*
 * Plays one named piece of music through the sound library. Each play() creates a new sound
 * handle, which the object owns until stop(), close(), the next play() or destruction frees it.
 * Volume and fade outlive the handle and are applied again on the next play().
 */
#include "sound/music/music.h"

#include "foundation/core/log_channel.h"
#include "foundation/time/stopwatch.h"
#include "sound/library/sound_library.h"

namespace orvel::music {

namespace {

const LogChannel& log_()
{
    static LogChannel channel("Music", log_message_bit);
    return channel;
}

}  // namespace

int64_t music_now_ms() { return int64_t(global_timer().elapsed_ms()); }

Music::Music(const std::string& name, uint32_t length, int32_t volume, int32_t index)
    : name_(name), length_(length), volume_(volume), index_(index)
{
}

Music::~Music() { free_sound_(); }

// Can be called repeatedly, as the handle is cleared after release.
void Music::free_sound_()
{
    if (sound_) sound::sound_free(sound_);
    sound_ = nullptr;
    start_time_ = 0;
}

void Music::play()
{
    free_sound_();
    try {
        sound_ = sound::sound_create(name_.c_str(), 0);
        sound::sound_play_music(sound_);
        start_time_ = music_now_ms();
        set_volume(volume_);
    } catch (...) {
        // A failed start is swallowed and leaves no handle, so is_playing() then returns false.
        free_sound_();
    }
    log_().begin_entry("Music") << static_cast<const void*>(this) << " play " << name_ << std::endl;
}

void Music::stop()
{
    log_().begin_entry("Music") << static_cast<const void*>(this) << " stop" << std::endl;
    if (sound_) sound::sound_stop(sound_);
    free_sound_();
}

void Music::close()
{
    log_().begin_entry("Music") << static_cast<const void*>(this) << "Music::close()" << std::endl;
    free_sound_();
}

int32_t Music::sound_volume(int32_t v, int32_t fade)
{
    if (v == 0) return 1;
    // Maps non-zero volumes into roughly 70 to 100: v = 50 with fade 50 gives 0.35 * 30 + 70, cut
    // to 80.
    return int32_t((((100 - fade) * double(0.6f) + 40) * v * double(0.01f) * double(0.01f)) * 30 + 70);
}

void Music::set_volume(int32_t volume)
{
    volume_ = volume;
    sound::sound_set_volume(sound_, sound_volume(volume, fade_));
}

void Music::set_fade(int32_t fade)
{
    // Without a sound the new fade is dropped, not remembered.
    if (!sound_) return;
    fade_ = fade;
    set_volume(volume_);
}

int64_t Music::position_ms() const
{
    // Measured by the clock since play(), not read from the sound.
    return sound::sound_is_playing(sound_) ? music_now_ms() - start_time_ : 0;
}

bool Music::is_playing() const { return sound_ && sound::sound_is_playing(sound_); }

}  // namespace orvel::music
