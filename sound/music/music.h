// One music track: a file played as an unpositioned music sound, with its volume and fade level.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace orvel::sound {
struct Sound;
}

namespace orvel::music {

// Milliseconds of the game clock.
int64_t music_now_ms();

class Music {
public:
    Music(const std::string& name, uint32_t length, int32_t volume, int32_t index);
    virtual ~Music();

    void     play();
    void     stop();
    void     close();
    void     set_volume(int32_t volume);
    void     set_fade(int32_t fade);
    int64_t  position_ms() const;
    bool     is_playing() const;
    // Called by the play list's worker thread.
    void     on_length(uint32_t ms) { length_.store(ms); }

    const std::string& name() const { return name_; }
    uint32_t           length() const { return length_.load(); }
    int32_t            volume() const { return volume_; }
    int32_t            fade() const { return fade_; }
    int64_t            fade_length() const { return fade_length_; }
    int32_t            index() const { return index_; }
    sound::Sound*      sound() const { return sound_; }
    // The sound volume (0..100) a track volume and fade level give.
    static int32_t     sound_volume(int32_t volume, int32_t fade);

private:
    void free_sound_();

    std::string           name_;
    sound::Sound*         sound_ = nullptr;
    std::atomic<uint32_t> length_;
    int64_t               start_time_ = 0;
    int32_t               volume_;
    int32_t               fade_ = 0;
    int64_t               fade_length_ = 4000;
    int32_t               index_;
};

}  // namespace orvel::music
