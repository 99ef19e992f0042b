#include "platform/audio/audio_device.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/audio/sdl_output.h"

namespace orvel::platform::audio {
namespace {

std::atomic<Backend> g_backend{Backend::sdl};

bool valid_format_(const WaveFormat* f)
{
    return f && f->format_tag == 1 && (f->channels == 1 || f->channels == 2) &&
           (f->bits == 8 || f->bits == 16) && f->rate >= 100 && f->rate <= 100000 &&
           f->block_align == f->channels * f->bits / 8;
}

}  // namespace

void select_backend(Backend backend) { g_backend = backend; }
Backend selected_backend() { return g_backend; }

AudioDevice::AudioDevice(Backend backend) : backend_(backend) {}

AudioDevice::~AudioDevice()
{
    for (AudioBuffer* b : buffers_) delete b;
}

AudioDevice* AudioDevice::create(int32_t* result)
{
    auto* device = new AudioDevice(g_backend);
    if (device->backend_ == Backend::sdl) {
        device->sdl_device_ = sdl_output_open(device, device->output_rate_);
        if (!device->sdl_device_) {
            delete device;
            if (result) *result = audio_no_driver;
            return nullptr;
        }
    }
    if (result) *result = 0;
    return device;
}

int32_t AudioDevice::get_caps(uint32_t* flags)
{
    if (!flags) return audio_invalid_param;
    *flags = caps_primary_mono | caps_primary_stereo | caps_primary_8bit | caps_primary_16bit;
    return 0;
}

int32_t AudioDevice::create_buffer(uint32_t flags, uint32_t bytes, const WaveFormat* format,
                                   AudioBuffer** out)
{
    if (!out) return audio_invalid_param;
    *out = nullptr;
    if (flags & buffer_primary) {
        WaveFormat primary{1, 2, output_rate_, output_rate_ * 4, 4, 16};
        *out = new AudioBuffer(this, flags, 0, primary);
        return 0;
    }
    if (!valid_format_(format) || bytes < format->block_align)
        return audio_invalid_param;
    auto* buffer = new AudioBuffer(this, flags, bytes, *format);
    std::lock_guard<std::mutex> guard(lock_);
    buffers_.push_back(buffer);
    *out = buffer;
    return 0;
}

void AudioDevice::release()
{
    if (sdl_device_) sdl_output_close(sdl_device_);
    delete this;
}

void AudioDevice::render(uint32_t frames)
{
    if (backend_ != Backend::capture) return;
    size_t at = recording_.size();
    recording_.resize(at + size_t(frames) * 2);
    mix(recording_.data() + at, frames);
}

namespace {

// One side's product: the sample times the 16.16 gain, rounded half up.
inline int32_t scale_(int32_t sample, int32_t gain)
{
    return int32_t((int64_t(sample) * gain + 0x8000) >> 16);
}

}  // namespace

// Resampling loop of one format: the cursor advances by step, interpolating between frames.
template <int Channels, int Bits>
void AudioDevice::resample_(AudioBuffer& b, int32_t* acc, uint32_t frames, uint64_t step)
{
    const uint8_t* data = b.data_.data();
    const int32_t gl = b.gain_left_q_, gr = b.gain_right_q_;
    const uint64_t end = uint64_t(b.frames_) << 32;
    auto sample = [data](uint32_t frame, int channel) -> int32_t {
        uint32_t at = frame * Channels + (Channels == 2 ? channel : 0);
        if constexpr (Bits == 8) return (int32_t(data[at]) - 128) * 256;
        else return int16_t(uint16_t(data[2 * at] | (data[2 * at + 1] << 8)));
    };
    for (uint32_t i = 0; i < frames; ++i) {
        uint32_t frame = uint32_t(b.position_ >> 32);
        int32_t t = int32_t(uint32_t(b.position_) >> 16);
        int32_t left = sample(frame, 0), right = Channels == 2 ? sample(frame, 1) : left;
        if (t) {
            uint32_t next = frame + 1 < b.frames_ ? frame + 1 : (b.looping_ ? 0 : frame);
            int32_t nl = sample(next, 0), nr = Channels == 2 ? sample(next, 1) : nl;
            left += int32_t((int64_t(nl - left) * t + 0x8000) >> 16);
            right += int32_t((int64_t(nr - right) * t + 0x8000) >> 16);
        }
        acc[2 * i] += scale_(left, gl);
        acc[2 * i + 1] += scale_(right, gr);
        b.position_ += step;
        if (b.position_ >= end) {
            if (!b.looping_) {
                b.playing_ = false;
                b.position_ = 0;
                return;
            }
            b.position_ -= end;
        }
    }
}

/*
==================
AudioDevice::mix

Buffers are visited in creation order; each one's cursor advances by rate / output rate frames
per output frame (32.32 fixed point) and interpolates between the frame under it and the next.
16-bit stereo at the output rate, the common case, takes a loop of its own.
==================
*/
void AudioDevice::mix(int16_t* out, uint32_t frames)
{
    std::lock_guard<std::mutex> guard(lock_);
    accumulator_.assign(size_t(frames) * 2, 0);
    int32_t* acc = accumulator_.data();
    for (AudioBuffer* b : buffers_) {
        if (!b->playing_ || !b->frames_) continue;
        const WaveFormat& f = b->format_;
        const uint8_t* data = b->data_.data();
        const int32_t gl = b->gain_left_q_, gr = b->gain_right_q_;
        uint64_t step = (uint64_t(b->rate_) << 32) / output_rate_;
        uint64_t end = uint64_t(b->frames_) << 32;
        uint32_t i = 0;
        if (step == (uint64_t(1) << 32) && f.channels == 2 && f.bits == 16) {
            while (i < frames) {
                uint32_t frame = uint32_t(b->position_ >> 32);
                uint32_t n = std::min(frames - i, b->frames_ - frame);
                const int16_t* src = reinterpret_cast<const int16_t*>(data) + size_t(frame) * 2;
                for (uint32_t k = 0; k < n; ++k) {
                    acc[2 * (i + k)] += scale_(src[2 * k], gl);
                    acc[2 * (i + k) + 1] += scale_(src[2 * k + 1], gr);
                }
                i += n;
                b->position_ += uint64_t(n) << 32;
                if (b->position_ >= end) {
                    if (!b->looping_) {
                        b->playing_ = false;
                        b->position_ = 0;
                        break;
                    }
                    b->position_ -= end;
                }
            }
            continue;
        }
        using Loop = void (*)(AudioBuffer&, int32_t*, uint32_t, uint64_t);
        static const Loop loops[2][2] = {{resample_<1, 8>, resample_<1, 16>},
                                         {resample_<2, 8>, resample_<2, 16>}};
        loops[f.channels - 1][f.bits / 8 - 1](*b, acc, frames, step);
    }
    for (size_t i = 0; i < accumulator_.size(); ++i)
        out[i] = int16_t(std::clamp(acc[i], -32768, 32767));
}

}  // namespace orvel::platform::audio
