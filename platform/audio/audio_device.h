// Audio output: a device with secondary buffers that are mixed into one stereo stream.
//
// Back ends, chosen before a device is created: SDL2 (a real or dummy output driver pulls the
// mix from its own thread) and capture (nothing is played; render(n) mixes n frames into a
// recording and moves the play cursors, for tests and benchmarks).
//
// Mixing rule, the same for both back ends:
// - the output is signed 16-bit stereo at the primary rate (22050 Hz unless set otherwise);
// - a side's gain is 10^(a / 2000) in 16.16 fixed point (rounded to nearest), where the
//   attenuation a is the volume (hundredths of a decibel, 0 = unchanged) lowered on the left by a
//   positive pan and on the right by a negative one (pan / 100 dB); an attenuation of -10000 or
//   below is silence (gain 0);
// - mono feeds both sides; an 8-bit sample b counts as (b - 128) x 256;
// - a buffer whose rate differs from the output's is resampled linearly: between frames a and b
//   at the fraction t (16 bits), a + (((b - a) x t + 2^15) >> 16);
// - each product is (sample x gain + 2^15) >> 16, the sums of all buffers are clipped to
//   -32768..32767;
// - formats: 1 or 2 channels, 8 or 16 bits, 100..100000 Hz.
// Writes reach a buffer through lock / unlock: lock hands out regions of a private copy, unlock
// commits them to the mixed data under the device's lock, so the mixer never reads a region
// half-written.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace orvel::platform::audio {

struct WaveFormat {
    uint16_t format_tag = 1;  // PCM
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint32_t bytes_per_second = 0;
    uint16_t block_align = 0;
    uint16_t bits = 0;
};

// Buffer description flags.
enum : uint32_t {
    buffer_primary = 0x1,
    buffer_static = 0x2,
    buffer_software = 0x8,
    buffer_ctrl_frequency = 0x20,
    buffer_ctrl_pan = 0x40,
    buffer_ctrl_volume = 0x80,
    buffer_position2 = 0x10000,
};

enum : uint32_t { play_looping = 1 };                                  // play flags
enum : uint32_t { status_playing = 1, status_lost = 2, status_looping = 4 };  // status bits
enum : uint32_t { caps_primary_mono = 1, caps_primary_stereo = 2, caps_primary_8bit = 4,
                  caps_primary_16bit = 8 };

// Results: 0 success, otherwise one of these (negative as 32-bit values).
inline constexpr int32_t audio_invalid_param = int32_t(0x80070057);
inline constexpr int32_t audio_out_of_memory = int32_t(0x8007000E);
inline constexpr int32_t audio_no_driver = int32_t(0x88780078);
inline constexpr int32_t audio_bad_format = int32_t(0x88780064);
inline constexpr int32_t audio_invalid_call = int32_t(0x88780032);

inline constexpr int32_t volume_min = -10000;
inline constexpr uint32_t default_output_rate = 22050;

enum class Backend { sdl, capture };
// Takes effect for devices created afterwards.
void    select_backend(Backend backend);
Backend selected_backend();

class AudioDevice;

// The 16.16 gain of an attenuation in hundredths of a decibel (0 at -10000 and below).
int32_t gain_q16(int32_t attenuation);

class AudioBuffer {
public:
    // Regions of the buffer from offset (wrapping at its end); bytes 0 locks the whole buffer.
    int32_t lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* size1, void** part2,
                 uint32_t* size2);
    int32_t unlock(void* part1, uint32_t size1, void* part2, uint32_t size2);
    int32_t play(uint32_t flags);  // from the current position
    int32_t stop();                // keeps the position
    int32_t set_volume(int32_t volume);
    int32_t set_pan(int32_t pan);
    int32_t set_frequency(uint32_t rate);
    int32_t set_current_position(uint32_t offset);
    int32_t get_status(uint32_t* status);
    int32_t get_current_position(uint32_t* play, uint32_t* write);
    // Primary buffer only: the output format (16-bit stereo is what the mixer produces).
    int32_t set_format(const WaveFormat& format);
    // Removes the buffer from the mix and frees it.
    void release();

    uint32_t          flags() const { return flags_; }
    uint32_t          size() const { return size_; }
    const WaveFormat& format() const { return format_; }
    int32_t           volume() const;
    int32_t           pan() const;
    // Capture back end: every value passed to set_volume, in order.
    std::vector<int32_t> volume_calls() const;

private:
    friend class AudioDevice;
    friend class Mixer;
    AudioBuffer(AudioDevice* device, uint32_t flags, uint32_t size, const WaveFormat& format);
    void update_gains_();

    AudioDevice*         device_;
    uint32_t             flags_;
    uint32_t             size_;
    WaveFormat           format_;
    uint32_t             frames_;
    std::vector<uint8_t> data_;     // what the mixer reads (under the device lock)
    std::vector<uint8_t> staging_;  // what lock hands out; equal to data_ after every unlock
    // Under the device lock:
    uint64_t             position_ = 0;  // frames, 32.32 fixed point
    bool                 playing_ = false;
    bool                 looping_ = false;
    int32_t              volume_ = 0;
    int32_t              pan_ = 0;
    uint32_t             rate_;
    int32_t              gain_left_q_ = 65536;  // 16.16
    int32_t              gain_right_q_ = 65536;
    std::vector<int32_t> volume_calls_;
};

class AudioDevice {
public:
    // The DirectSoundCreate stand-in: opens the selected back end's output. Null with *result
    // set on failure.
    static AudioDevice* create(int32_t* result);

    int32_t get_caps(uint32_t* flags);
    int32_t create_buffer(uint32_t flags, uint32_t bytes, const WaveFormat* format,
                          AudioBuffer** out);
    // Closes the output and frees every buffer still made.
    void    release();

    Backend  backend() const { return backend_; }
    uint32_t output_rate() const { return output_rate_; }

    // Capture back end: mixes frames into the recording (stereo, interleaved); no-op otherwise.
    void                        render(uint32_t frames);
    const std::vector<int16_t>& recording() const { return recording_; }
    void                        clear_recording() { recording_.clear(); }

    // Mixes frames of stereo 16-bit output; called by the SDL callback and by render.
    void mix(int16_t* out, uint32_t frames);

private:
    friend class AudioBuffer;
    explicit AudioDevice(Backend backend);
    ~AudioDevice();
    template <int Channels, int Bits>
    static void resample_(AudioBuffer& buffer, int32_t* acc, uint32_t frames, uint64_t step);

    Backend                   backend_;
    uint32_t                  output_rate_ = default_output_rate;
    std::mutex                lock_;
    std::vector<AudioBuffer*> buffers_;  // mixed ones (not the primary)
    std::vector<int32_t>      accumulator_;
    std::vector<int16_t>      recording_;
    uint32_t                  sdl_device_ = 0;
};

}  // namespace orvel::platform::audio
