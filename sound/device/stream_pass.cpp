#include <algorithm>

#include "sound/device/device_state.h"

namespace orvel::sound {

using namespace platform::audio;

namespace {

enum class Service { keep, free };

// Plays the buffer again from where it stands, looping as at its start.
int32_t restart_(SoundChannel& c)
{
    c.buffer->stop();
    bool looping = (c.play_flags & play_loop) || !(c.play_flags & play_static);
    return c.buffer->play(looping ? uint32_t(play_looping) : 0u);
}

/*
==================
end_reached_

The end mark belongs to the half that holds the byte before it: a mark at exactly half ends the
first half, so a cursor in the second half has not reached it yet.
==================
*/
bool end_reached_(SoundChannel& c, uint32_t cursor, uint32_t half)
{
    bool mark_in_second = c.end_mark > half;
    if (c.state & channel_before_end_mark)
        return cursor >= c.end_mark || (cursor < half && mark_in_second);
    bool cursor_in_second = cursor >= half;
    if (cursor_in_second != mark_in_second) return false;
    if (cursor < c.end_mark) {
        c.state |= channel_before_end_mark;
        return false;
    }
    return true;
}

// Refills n bytes at offset o; false when a call failed.
bool refill_(SoundChannel& c, int index, uint32_t o, uint32_t n, uint32_t cursor, uint32_t half)
{
    bool loop = c.play_flags & play_loop;
    uint32_t m = std::min(n, c.format.data_length - c.position);
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (c.buffer->lock(o, n, &p1, &n1, &p2, &n2)) return false;
    // Silence first, so a source that ends before it fills the region leaves no stale sound.
    if (!loop) detail::fill_silence(c, p1, n1);
    auto* bytes = static_cast<uint8_t*>(p1);
    uint32_t first = std::min(m, n1);
    c.position = c.fill(c.fill_context, bytes, c.position, first, index);
    if (c.position >= c.format.data_length) {
        c.end_mark = o + m;
        // A loop goes on from its start; ending exactly at the region's end it starts the next.
        if (loop) c.position = m < n1 ? c.fill(c.fill_context, bytes + m, 0, n1 - m, index) : 0;
    }
    if (p2 && n2) {
        if (!loop) detail::fill_silence(c, p2, n2);
        if (c.position < c.format.data_length)
            c.position = c.fill(c.fill_context, p2, c.position, n2, index);
    }
    if (c.buffer->unlock(p1, n1, p2, n2)) return false;
    c.state ^= channel_second_half_next;
    if (c.position >= c.format.data_length && !loop) {
        if (cursor > half) c.play_flags |= play_second_half_stale;
        if (o >= half && c.buffer->play(0)) return false;
    }
    return true;
}

Service service_(SoundChannel& c, int index)
{
    uint32_t status = 0;
    uint32_t cursor = 0;
    if (c.buffer->get_status(&status) || (status & status_lost) ||
        c.buffer->get_current_position(&cursor, nullptr))
        return Service::free;
    uint32_t half = c.buffer_size / 2;

    if (status & status_playing) {
        if (int32_t(cursor) == c.last_play_cursor) {
            ++c.stall_count;
        } else {
            c.stall_count = 0;
        }
        c.last_play_cursor = int32_t(cursor);
        if (c.stall_count >= 10) {
            c.stall_count = 0;
            if (restart_(c)) return Service::free;
        }
    }

    if (c.end_mark < c.buffer_size && end_reached_(c, cursor, half)) {
        if (!(c.play_flags & play_loop)) return Service::free;
        c.state &= ~channel_before_end_mark;
        c.end_mark = sound_open_length;
    }

    if (c.position >= c.format.data_length) {
        if (!(status & status_playing)) return Service::free;
        if (!(c.play_flags & play_second_half_stale)) return Service::keep;
    }

    if (c.play_flags & play_static) return Service::keep;
    if ((c.play_flags & play_second_half_stale) && cursor < half) {
        void* p1 = nullptr;
        uint32_t n1 = 0;
        if (c.buffer->lock(half, c.buffer_size - half, &p1, &n1, nullptr, nullptr)) return Service::free;
        detail::fill_silence(c, p1, n1);
        if (c.buffer->unlock(p1, n1, nullptr, 0)) return Service::free;
        c.play_flags &= ~play_second_half_stale;
        return Service::keep;
    }
    if (c.position >= c.format.data_length) return Service::keep;

    bool second_next = c.state & channel_second_half_next;
    if (!second_next && cursor >= half)
        return refill_(c, index, 0, half, cursor, half) ? Service::keep : Service::free;
    if (second_next && cursor < half)
        return refill_(c, index, half, c.buffer_size - half, cursor, half) ? Service::keep
                                                                             : Service::free;
    return Service::keep;
}

}  // namespace

bool sound_stream_pass()
{
    auto& s = detail::state();
    platform::LockGuard guard(s.channel_lock);
    bool active = false;
    for (int i = 0; i < sound_channel_count; ++i) {
        SoundChannel& c = s.channels[i];
        if (!(c.state & channel_active)) continue;
        active = true;
        if (service_(c, i) == Service::free) detail::free_channel(c);
    }
    return active;
}

}  // namespace orvel::sound
