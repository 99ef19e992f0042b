#include <algorithm>
#include <cstring>

#include "sound/device/device_state.h"

namespace orvel::sound {

using namespace platform::audio;

namespace {

enum class Service { keep, free, refill };

// Plays the buffer again from where it stands, looping as at its start: a sound that does not
// loop plays once when static, or when its first fill exhausted the source (no end mark was ever
// set), so a stall never turns a one-shot into a loop.
int32_t restart_(SoundChannel& c)
{
    c.buffer->stop();
    bool exhausted_at_start =
        c.position >= c.format.data_length && c.end_mark == sound_open_length;
    bool looping = (c.play_flags & play_loop) ||
                   (!(c.play_flags & play_static) && !exhausted_at_start);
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

// A refill of n bytes at buffer offset o, decided under the channel lock and decoded outside it.
struct Refill_ {
    uint32_t o = 0, n = 0, cursor = 0, half = 0;
    uint32_t serial = 0;
    bool     loop = false;
    SoundFillRoutine fill = nullptr;  // the play's, copied: the record may be cleared meanwhile
    void*    context = nullptr;
    uint32_t length = 0;
    uint32_t position = 0;  // the channel's position after the region
    bool     ended = false; // the source ended inside the region: the end mark is o + m
    uint32_t m = 0;
};

// Under the channel lock: the region's snapshot. A looping sound keeps what the buffer holds
// where a source delivers less than asked, so the block starts as the buffer's bytes.
bool refill_begin_(SoundChannel& c, int index, Refill_& r)
{
    auto& s = detail::state();
    r.serial = s.serials[index];
    r.loop = c.play_flags & play_loop;
    r.fill = c.fill;
    r.context = c.fill_context;
    r.length = c.format.data_length;
    r.position = c.position;
    r.m = std::min(r.n, c.format.data_length - c.position);
    if (s.staging.size() < r.n) s.staging.resize(r.n);
    if (r.loop) {
        void* p1 = nullptr;
        void* p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        if (c.buffer->lock(r.o, r.n, &p1, &n1, &p2, &n2)) return false;
        std::memcpy(s.staging.data(), p1, n1);
        if (p2 && n2) std::memcpy(s.staging.data() + n1, p2, n2);
    } else {
        // Silence first, so a source that ends before it fills the region leaves no stale sound.
        detail::fill_silence(c, s.staging.data(), r.n);
    }
    std::lock_guard<std::mutex> lock(s.fill_lock);
    s.filling = c.fill_context;
    return true;
}

// Outside the channel lock: the fill routine writes the region into the staging block.
void refill_decode_(int index, Refill_& r)
{
    auto& s = detail::state();
    uint8_t* bytes = s.staging.data();
    r.position = detail::run_fill(r.fill, r.context, index, r.loop, bytes, r.position, r.m);
    if (r.position >= r.length) {
        r.ended = true;
        // A loop goes on from its start; ending exactly at the region's end it starts the next.
        if (r.loop)
            r.position = r.m < r.n ? detail::run_fill(r.fill, r.context, index, true, bytes + r.m, 0, r.n - r.m)
                                   : 0;
    }
    {
        std::lock_guard<std::mutex> lock(s.fill_lock);
        s.filling = nullptr;
    }
    s.fill_done.notify_all();
}

// Under the channel lock again: the block into the buffer; false when a call failed.
bool refill_commit_(SoundChannel& c, const Refill_& r)
{
    auto& s = detail::state();
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (c.buffer->lock(r.o, r.n, &p1, &n1, &p2, &n2)) return false;
    std::memcpy(p1, s.staging.data(), n1);
    if (p2 && n2) std::memcpy(p2, s.staging.data() + n1, n2);
    if (r.ended) c.end_mark = r.o + r.m;
    c.position = r.position;
    if (c.buffer->unlock(p1, n1, p2, n2)) return false;
    c.state ^= channel_second_half_next;
    if (c.position >= c.format.data_length && !r.loop) {
        if (r.cursor > r.half) c.play_flags |= play_second_half_stale;
        if (r.o >= r.half && c.buffer->play(0)) return false;
    }
    return true;
}

Service service_(SoundChannel& c, Refill_& refill)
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
    if (second_next ? cursor >= half : cursor < half) return Service::keep;
    refill.o = second_next ? half : 0;
    refill.n = second_next ? c.buffer_size - half : half;
    refill.cursor = cursor;
    refill.half = half;
    return Service::refill;
}

}  // namespace

/*
==================
sound_stream_pass

Each channel is serviced under the channel lock; a refill then decodes with the lock released
and is committed under it, unless the channel was stopped or replaced meanwhile (its serial
moved), when the block is dropped. Channels are visited, and filled, in order.
==================
*/
bool sound_stream_pass()
{
    auto& s = detail::state();
    std::lock_guard<std::mutex> pass(s.pass_lock);
    bool active = false;
    for (int i = 0; i < sound_channel_count; ++i) {
        SoundChannel& c = s.channels[i];
        Refill_ refill;
        {
            platform::LockGuard guard(s.channel_lock);
            if (!(c.state & channel_active)) continue;
            active = true;
            Service service = service_(c, refill);
            if (service == Service::refill && !refill_begin_(c, i, refill)) service = Service::free;
            if (service == Service::free) detail::free_channel(c);
            if (service != Service::refill) continue;
        }
        refill_decode_(i, refill);
        platform::LockGuard guard(s.channel_lock);
        if (s.serials[i] != refill.serial) continue;
        if (!refill_commit_(c, refill)) detail::free_channel(c);
    }
    return active;
}

}  // namespace orvel::sound
