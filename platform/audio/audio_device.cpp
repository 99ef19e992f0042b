#include "platform/audio/audio_device.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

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

// One side's product: the sample times the 16.16 gain, rounded half up. A gain is at most 65536
// (volumes and pans only attenuate) and a sample lies in -32768..32767, so 32 bits hold it.
inline int32_t scale_(int32_t sample, int32_t gain)
{
    return (sample * gain + 0x8000) >> 16;
}

template <int Channels, int Bits>
inline int32_t sample_(const uint8_t* data, uint32_t frame, int channel)
{
    uint32_t at = frame * Channels + (Channels == 2 ? channel : 0);
    if constexpr (Bits == 8) {
        return (int32_t(data[at]) - 128) * 256;
    } else {
        int16_t v;
        std::memcpy(&v, data + 2 * at, 2);  // little-endian, as the data
        return v;
    }
}

// a + ((b - a) x t + 2^15) >> 16 for a 16-bit fraction t; t = 0 gives a. The product needs 33
// bits, so it is taken in two 8-bit halves of t: floor((256 h + l) / 2^16) is
// floor((h + floor(l / 256)) / 256), every term within 32 bits.
inline int32_t lerp_(int32_t a, int32_t b, int32_t t)
{
    const int32_t d = b - a;
    return a + ((d * (t >> 8) + ((d * (t & 0xFF) + 0x8000) >> 8)) >> 8);
}

/*
==================
resample_run_

n output frames from the cursor (frame, fraction), every frame read and the one after it lying
inside the buffer (the caller bounds n so). Without Interpolate the fraction is known to stay 0.
The cursor is kept as two 32-bit words: the frame and the fraction carry into each other.
==================
*/
template <int Channels, int Bits, bool Interpolate>
uint64_t resample_run_(const uint8_t* data, int32_t* acc, uint32_t n, uint64_t pos, uint64_t step,
                       int32_t gl, int32_t gr)
{
    uint32_t frame = uint32_t(pos >> 32), fraction = uint32_t(pos);
    const uint32_t step_frames = uint32_t(step >> 32), step_fraction = uint32_t(step);
    for (uint32_t k = 0; k < n; ++k, acc += 2) {
        int32_t left = sample_<Channels, Bits>(data, frame, 0);
        int32_t right = Channels == 2 ? sample_<Channels, Bits>(data, frame, 1) : left;
        if constexpr (Interpolate) {
            const int32_t t = int32_t(fraction >> 16);
            left = lerp_(left, sample_<Channels, Bits>(data, frame + 1, 0), t);
            right = Channels == 2 ? lerp_(right, sample_<Channels, Bits>(data, frame + 1, 1), t) : left;
            const uint32_t next = fraction + step_fraction;
            frame += step_frames + (next < fraction);
            fraction = next;
        } else {
            frame += step_frames;
        }
        acc[0] += scale_(left, gl);
        acc[1] += scale_(right, gr);
    }
    return uint64_t(frame) << 32 | fraction;
}

}  // namespace

/*
==================
AudioDevice::resample_

Runs of frames whose neighbour lies inside the buffer take the tight loop; the last frame, whose
neighbour is the first (looping) or itself, takes one step at a time. A cursor that passes the
end wraps by whole buffer lengths (a step may exceed a tiny buffer).
==================
*/
template <int Channels, int Bits>
void AudioDevice::resample_(AudioBuffer& b, int32_t* acc, uint32_t frames, uint64_t step)
{
    const uint8_t* data = b.data_.data();
    const int32_t gl = b.gain_left_q_, gr = b.gain_right_q_;
    const uint64_t end = uint64_t(b.frames_) << 32;
    const uint64_t inner = uint64_t(b.frames_ - 1) << 32;  // below it a frame has its next
    const bool whole_steps = uint32_t(step) == 0;
    uint64_t pos = b.position_;
    uint32_t i = 0;
    while (i < frames) {
        if (pos < inner) {
            const uint64_t left = (inner - pos + step - 1) / step;
            const uint32_t n = uint32_t(std::min<uint64_t>(frames - i, left));
            if (whole_steps && uint32_t(pos) == 0)
                pos = resample_run_<Channels, Bits, false>(data, acc + 2 * i, n, pos, step, gl, gr);
            else
                pos = resample_run_<Channels, Bits, true>(data, acc + 2 * i, n, pos, step, gl, gr);
            i += n;
        } else {
            const uint32_t frame = uint32_t(pos >> 32);
            const int32_t t = int32_t(uint32_t(pos) >> 16);
            const uint32_t next = b.looping_ ? 0 : frame;
            int32_t left = sample_<Channels, Bits>(data, frame, 0);
            int32_t right = Channels == 2 ? sample_<Channels, Bits>(data, frame, 1) : left;
            left = lerp_(left, sample_<Channels, Bits>(data, next, 0), t);
            right = Channels == 2 ? lerp_(right, sample_<Channels, Bits>(data, next, 1), t) : left;
            acc[2 * i] += scale_(left, gl);
            acc[2 * i + 1] += scale_(right, gr);
            pos += step;
            ++i;
        }
        if (pos >= end) {
            if (!b.looping_) {
                b.playing_ = false;
                b.position_ = 0;
                return;
            }
            pos %= end;
        }
    }
    b.position_ = pos;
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
    // Saturating packs clip four sums at a time.
    size_t i = 0, n = accumulator_.size();
    for (; i + 8 <= n; i += 8) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, b));
    }
    for (; i < n; ++i) out[i] = int16_t(std::clamp(acc[i], -32768, 32767));
}

}  // namespace orvel::platform::audio
