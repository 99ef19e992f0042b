/*
 * Holds one sound's bytes, cursor, gains and rate for the device's mixer, which runs under the
 * device's mutex. Callers fill a staging copy through lock, and unlock moves it into the data
 * being mixed. The setters and play check or convert their arguments, then change state under that
 * same mutex, so a change takes effect between two mixes. The cursor counts frames in 32.32 fixed
 * point, while callers see byte offsets.
 */
#include <cmath>
#include <cstring>

#include "platform/audio/audio_device.h"

namespace orvel::platform::audio {

// A trailing partial frame is not played: 10 bytes at 4 per frame give 2 frames. Both copies start
// zeroed, which is silence in 16 bits but the lowest level in 8.
AudioBuffer::AudioBuffer(AudioDevice* device, uint32_t flags, uint32_t size,
                         const WaveFormat& format)
    : device_(device), flags_(flags), size_(size), format_(format),
      frames_(format.block_align ? size / format.block_align : 0), data_(size), staging_(size),
      rate_(format.rate)
{
}

int32_t AudioBuffer::lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* size1,
                          void** part2, uint32_t* size2)
{
    if (!part1 || !size1 || (flags_ & buffer_primary)) return audio_invalid_param;
    if (bytes == 0) bytes = size_;
    if (offset >= size_ || bytes > size_) return audio_invalid_param;
    // With size 1000, offset 900 and 300 bytes, part 1 is 100 bytes at 900 and part 2 is 200 bytes
    // at 0.
    uint32_t first = std::min(bytes, size_ - offset);
    *part1 = staging_.data() + offset;
    *size1 = first;
    if (part2) *part2 = bytes > first ? staging_.data() : nullptr;
    if (size2) *size2 = bytes - first;
    return 0;
}

int32_t AudioBuffer::unlock(void* part1, uint32_t size1, void* part2, uint32_t size2)
{
    auto inside = [&](void* p, uint32_t n) {
        auto* b = static_cast<uint8_t*>(p);
        // Testing n against the size first keeps size_ - n from wrapping below zero.
        return !p || (b >= staging_.data() && n <= size_ && uint32_t(b - staging_.data()) <= size_ - n);
    };
    // Both regions are checked before either is copied, so a refused call commits nothing.
    if (!inside(part1, size1) || !inside(part2, size2)) return audio_invalid_param;
    std::lock_guard<std::mutex> guard(device_->lock_);
    for (auto [p, n] : {std::pair{part1, size1}, std::pair{part2, size2}}) {
        if (!p || !n) continue;
        size_t at = static_cast<uint8_t*>(p) - staging_.data();
        std::memcpy(data_.data() + at, p, n);
    }
    return 0;
}

int32_t AudioBuffer::play(uint32_t flags)
{
    std::lock_guard<std::mutex> guard(device_->lock_);
    if (!(flags_ & buffer_primary)) {
        playing_ = frames_ > 0;
        looping_ = (flags & play_looping) != 0;
    }
    return 0;
}

int32_t AudioBuffer::stop()
{
    std::lock_guard<std::mutex> guard(device_->lock_);
    playing_ = false;
    return 0;
}

// The caller holds the device lock. Volume -600 with pan 1000 gives -1600 on the left (gain 10387)
// and -600 on the right (32846).
void AudioBuffer::update_gains_()
{
    gain_left_q_ = gain_q16(volume_ - (pan_ > 0 ? pan_ : 0));
    gain_right_q_ = gain_q16(volume_ + (pan_ < 0 ? pan_ : 0));
}

int32_t gain_q16(int32_t attenuation)
{
    // The formula alone would give 0.66 at -10000, which rounds to 1 rather than silence.
    if (attenuation <= volume_min) return 0;
    return int32_t(std::lround(std::pow(10.0, attenuation / 2000.0) * 65536.0));
}

int32_t AudioBuffer::set_volume(int32_t volume)
{
    if (volume > 0 || volume < volume_min) return audio_invalid_param;
    std::lock_guard<std::mutex> guard(device_->lock_);
    volume_ = volume;
    if (device_->backend_ == Backend::capture) volume_calls_.push_back(volume);
    update_gains_();
    return 0;
}

int32_t AudioBuffer::set_pan(int32_t pan)
{
    if (pan > -volume_min || pan < volume_min) return audio_invalid_param;
    std::lock_guard<std::mutex> guard(device_->lock_);
    pan_ = pan;
    update_gains_();
    return 0;
}

int32_t AudioBuffer::set_frequency(uint32_t rate)
{
    if (rate < 100 || rate > 100000) return audio_invalid_param;
    std::lock_guard<std::mutex> guard(device_->lock_);
    rate_ = rate;
    return 0;
}

int32_t AudioBuffer::set_current_position(uint32_t offset)
{
    if (offset >= size_ || !format_.block_align) return audio_invalid_param;
    std::lock_guard<std::mutex> guard(device_->lock_);
    // Rounds down to a whole frame and clears the fraction: byte 10 at 4 per frame becomes frame
    // 2, read back as byte 8.
    position_ = uint64_t(offset / format_.block_align) << 32;
    return 0;
}

int32_t AudioBuffer::get_status(uint32_t* status)
{
    if (!status) return audio_invalid_param;
    std::lock_guard<std::mutex> guard(device_->lock_);
    *status = (playing_ ? uint32_t(status_playing) : 0u) |
              (playing_ && looping_ ? uint32_t(status_looping) : 0u);
    return 0;
}

int32_t AudioBuffer::get_current_position(uint32_t* play, uint32_t* write)
{
    std::lock_guard<std::mutex> guard(device_->lock_);
    uint32_t at = uint32_t(position_ >> 32) * format_.block_align;
    if (play) *play = at;
    if (write) *write = at;
    return 0;
}

int32_t AudioBuffer::set_format(const WaveFormat& format)
{
    if (!(flags_ & buffer_primary)) return audio_invalid_call;
    if (format.format_tag != 1 || format.channels < 1 || format.channels > 2 ||
        (format.bits != 8 && format.bits != 16) || format.rate < 100 || format.rate > 100000)
        return audio_bad_format;
    std::lock_guard<std::mutex> guard(device_->lock_);
    format_ = format;
    // The SDL output keeps the rate it was opened with.
    if (device_->backend_ == Backend::capture) device_->output_rate_ = format.rate;
    return 0;
}

// Call this before the device's own release, which deletes the buffers still listed. The primary
// is never listed, so for it the search finds nothing and only the delete applies.
void AudioBuffer::release()
{
    {
        std::lock_guard<std::mutex> guard(device_->lock_);
        auto& list = device_->buffers_;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == this) {
                // Once unlisted under the lock, the buffer can't be reached by a mix, so deleting
                // it afterwards is sound.
                list.erase(list.begin() + i);
                break;
            }
    }
    delete this;
}

int32_t AudioBuffer::volume() const
{
    std::lock_guard<std::mutex> guard(device_->lock_);
    return volume_;
}

int32_t AudioBuffer::pan() const
{
    std::lock_guard<std::mutex> guard(device_->lock_);
    return pan_;
}

std::vector<int32_t> AudioBuffer::volume_calls() const
{
    std::lock_guard<std::mutex> guard(device_->lock_);
    return volume_calls_;
}

}  // namespace orvel::platform::audio
