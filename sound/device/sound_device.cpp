/*
 * Opens and closes the audio device and plays, stops and adjusts sounds on a fixed table of
 * channels. A play picks a slot in that table, and sound_buffer_start creates its buffer, fills it
 * once through the source's fill routine and starts it; longer sounds are then left to the
 * streaming pass. The state lives in one DeviceState, whose channel lock covers changes to the
 * table, while a separate fill lock tracks the decode that runs outside it. Where both are needed,
 * the channel lock is taken first. The device must be open before a play, and closing joins the
 * streaming thread before any buffer goes.
 */
#include <algorithm>
#include <cstring>

#include "sound/device/device_state.h"

namespace orvel::sound {

using namespace platform::audio;
using detail::state;

namespace detail {

DeviceState& state()
{
    static DeviceState s;
    return s;
}

namespace {

// The fill running on this thread: its channel and whether it loops.
struct RunningFill_ {
    // -1 while no fill runs on this thread.
    int  channel = -1;
    bool loops = false;
};
// Per thread, because a play may fill one channel while the streaming pass decodes for another.
thread_local RunningFill_ running_fill_;

}  // namespace

void clear_channel(SoundChannel& c)
{
    auto& s = state();
    // The address gives the index, so clearing channels[3] raises serials[3]. A refill decoded for
    // the old sound then finds its serial changed and is dropped instead of landing in the next
    // sound's buffer.
    if (&c >= s.channels && &c < s.channels + sound_channel_count) ++s.serials[&c - s.channels];
    c.state = 0;
    c.play_flags = 0;
    c.buffer = nullptr;
    c.buffer_size = 0;
    c.end_mark = 0;
    c.source = nullptr;
    c.position = 0;
    c.volume = 0;
    c.pan = 0;
    c.priority = 0;
    c.format = SoundFormat{};
    c.fill = nullptr;
    c.fill_context = nullptr;
    c.last_play_cursor = 0;
    c.stall_count = 0;
    c.started.store(0);
}

// Clearing comes last, since it drops the only buffer pointer in the record without releasing it.
void free_channel(SoundChannel& c)
{
    if (c.buffer) {
        c.buffer->stop();
        c.buffer->release();
    }
    clear_channel(c);
}

uint32_t run_fill(SoundFillRoutine fill, void* context, int index, bool loops, void* destination,
                  uint32_t position, uint32_t count)
{
    // Saved and put back, so a fill started from within another fill on this thread leaves the
    // outer one's answers intact.
    RunningFill_ outer = running_fill_;
    running_fill_ = {index, loops};
    uint32_t result = fill(context, destination, position, count, index);
    running_fill_ = outer;
    return result;
}

void wait_fill(void* context)
{
    auto& s = state();
    std::unique_lock<std::mutex> lock(s.fill_lock);
    // Only a fill from the same context holds the caller up; a decode for another source does not.
    s.fill_done.wait(lock, [&] { return s.filling != context; });
}

void fill_silence(const SoundChannel& c, void* region, uint32_t n)
{
    // 8-bit PCM is unsigned and rests at its midpoint, 0x80; wider samples are signed and rest at
    // zero.
    if (region && n) std::memset(region, c.format.bits == 8 ? 0x80 : 0, n);
}

static WaveFormat wave_format_(uint16_t channels, uint32_t rate, uint16_t bits)
{
    WaveFormat f;
    f.channels = channels;
    f.rate = rate;
    f.bits = bits;
    // Stereo 16-bit gives 2 * 16 / 8 = 4 bytes a frame, and at 22050 Hz 88200 bytes per second.
    f.block_align = uint16_t(uint32_t(channels) * bits / 8);  // fields from files may be huge
    f.bytes_per_second = f.block_align * rate;
    return f;
}

/*
==================
sound_buffer_start

A streamed sound that its first fill exhausts (an MP3 shorter than the buffer learns its end only
while decoding) plays once to the buffer's end, the rest having been silenced, instead of looping
forever without an end mark.
==================
*/
int32_t sound_buffer_start(SoundChannel& c, int index)
{
    c.end_mark = sound_open_length;
    // Matches no position inside the buffer, so the first streaming pass does not count a stall.
    c.last_play_cursor = -1;
    // A sound no longer than the wanted buffer is held whole: 30000 bytes with 88200 wanted makes
    // a 30000-byte buffer that is never refilled. With 500000 bytes the buffer is 88200 and is
    // refilled by halves.
    c.buffer_size = std::min(c.format.buffer_size, c.format.data_length);
    bool whole = c.buffer_size == c.format.data_length;
    uint32_t flags = buffer_ctrl_volume | buffer_ctrl_pan | buffer_ctrl_frequency | buffer_software |
                     (whole ? buffer_static : buffer_position2);
    WaveFormat wf = wave_format_(c.format.channels, c.format.rate, c.format.bits);
    AudioBuffer* buffer = nullptr;
    if (int32_t r = state().device->create_buffer(flags, c.buffer_size, &wf, &buffer)) return r;
    // Stored before the calls that can still fail, so that the caller's free_channel releases it
    // after an early return.
    c.buffer = buffer;
    if (whole) c.play_flags |= play_static;

    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    if (int32_t r = buffer->lock(0, c.buffer_size, &p1, &n1, &p2, &n2)) return r;
    bool loop = c.play_flags & play_loop;
    bool exhausted = false;
    // No new streaming fill can start after this wait, because a pass announces its fill under the
    // channel lock, which the play holds.
    wait_fill(c.fill_context);  // a pass may be decoding from this source for another play
    for (auto [p, n] : {std::pair{p1, n1}, std::pair{p2, n2}}) {
        if (!p || !n) continue;
        // Silence goes in first, so a source that ends inside the region leaves a quiet tail.
        if (!loop) fill_silence(c, p, n);
        if (c.position < c.format.data_length)
            c.position = run_fill(c.fill, c.fill_context, index, loop, p, c.position, n);
        if (c.position >= c.format.data_length) exhausted = true;
    }
    if (int32_t r = buffer->unlock(p1, n1, p2, n2)) return r;
    if (int32_t r = buffer->set_volume(c.volume)) return r;
    if (int32_t r = buffer->set_pan(c.pan)) return r;
    // A streamed sound with data left must play looping even when it is a one-shot, since the
    // buffer is a ring whose halves are refilled behind the cursor.
    bool once = !loop && (whole || exhausted);
    if (int32_t r = buffer->play(once ? 0u : uint32_t(play_looping))) return r;
    // Set only after every call has succeeded; the streaming pass skips a channel without this
    // bit.
    c.state |= channel_active;
    c.started.store(1);
    return 0;
}

}  // namespace detail

namespace {

// Carries the first failure out of open_device_, which returns nothing because run_guarded calls
// it through a plain function pointer.
struct OpenWork {
    int32_t failure = 0;
};

// Reports a failing call; true when the set-up must stop (the report returned instead of
// unwinding).
bool failed_(int32_t result, OpenWork& work)
{
    if (!result) return false;
    work.failure = result;
    detail::report(result);
    return true;
}

// Runs inside an error frame and stops at the first failure. Whatever was created by then stays in
// the state for tear_down_ to release.
void open_device_(void* argument)
{
    auto& work = *static_cast<OpenWork*>(argument);
    auto& s = state();
    int32_t result = 0;
    s.device = AudioDevice::create(&result);
    if (failed_(result, work)) return;
    uint32_t caps = 0;
    if (failed_(s.device->get_caps(&caps), work)) return;
    if (failed_(s.device->create_buffer(buffer_primary, 0, nullptr, &s.primary), work)) return;
    uint16_t channels = caps & caps_primary_stereo ? 2 : 1;
    uint16_t bits = caps & caps_primary_16bit ? 16 : 8;
    if (failed_(s.primary->set_format(detail::wave_format_(channels, 22050, bits)), work)) return;
    failed_(s.primary->play(play_looping), work);
}

// Copes with a half-finished open by testing each pointer. The primary buffer goes before the
// device that made it.
void tear_down_()
{
    auto& s = state();
    if (s.primary) {
        s.primary->stop();
        s.primary->release();
        s.primary = nullptr;
    }
    if (s.device) {
        s.device->release();
        s.device = nullptr;
    }
}

// Null for an index out of range or an idle channel. Call it under the channel lock and keep that
// lock while using the result, or the channel may be freed meanwhile.
SoundChannel* active_channel_(int channel)
{
    if (channel < 0 || channel >= sound_channel_count) return nullptr;
    SoundChannel& c = state().channels[channel];
    return c.state & channel_active ? &c : nullptr;
}

}  // namespace

// Returns 0 even when the set-up fails and is torn down; sound_device_is_open tells the outcome.
// Opening an open device changes nothing.
int32_t sound_device_open(void*)
{
    auto& s = state();
    if (s.device) return 0;
    for (SoundChannel& c : s.channels) detail::clear_channel(c);
    OpenWork work;
    if (!detail::run_guarded(open_device_, &work) || work.failure) tear_down_();
    return 0;
}

int32_t sound_device_close()
{
    auto& s = state();
    if (!s.device) return 0;
    // Must come before the channel lock is taken: a streaming pass needs that lock, so joining the
    // thread while holding it could wait forever.
    detail::stop_thread();
    platform::LockGuard guard(s.channel_lock);
    for (SoundChannel& c : s.channels)
        if (c.state & channel_active) detail::free_channel(c);
    tear_down_();
    return 0;
}

bool sound_device_is_open() { return state().device != nullptr; }

int32_t sound_channel_play(const SoundFormat* format, int priority, int32_t play_flags,
                           int32_t volume, int32_t pan, int first, int last,
                           SoundFillRoutine fill, void* context)
{
    auto& s = state();
    if (!s.device || !format || !fill) return sound_no_device;
    platform::LockGuard guard(s.channel_lock);
    // Bounds outside the table are widened to its ends, so -1 and 12 search 0 to 9. A first above
    // last finds no slot and ends in sound_no_channel.
    if (first < 0) first = 0;
    if (last < 0 || last > 9) last = 9;
    if (!s.test_mode) {
        if (!detail::ensure_thread()) return -1;
        detail::wake_thread();
    }
    int free_index = -1;
    int copies = 0;
    for (int i = first; i <= last; ++i) {
        SoundChannel& c = s.channels[i];
        if (!(c.state & channel_active)) {
            if (free_index < 0) free_index = i;
        } else if (c.fill_context == context && c.priority == priority) {
            ++copies;
        }
    }
    // Six copies with the same context and priority may play within the range; a seventh is
    // refused even if a slot is free.
    if (copies > 5) return -1;
    if (free_index < 0) {
        int lowest = -1;
        // The lowest priority loses its slot, and the lower index wins a tie. With 5, 3, 3 the
        // second slot is chosen, and only a newcomer above 3 takes it; an equal one is turned
        // away.
        for (int i = first; i <= last; ++i)
            if (lowest < 0 || s.channels[i].priority < s.channels[lowest].priority) lowest = i;
        if (lowest < 0 || priority <= s.channels[lowest].priority) return sound_no_channel;
        detail::free_channel(s.channels[lowest]);
        free_index = lowest;
    }
    // The slot was cleared by the open or by free_channel, so the position starts at 0 without
    // being set here.
    SoundChannel& c = s.channels[free_index];
    c.priority = uint8_t(priority);
    c.volume = volume;
    c.pan = pan;
    c.play_flags = play_flags;
    c.source = context;
    c.fill = fill;
    c.fill_context = context;
    c.format = *format;
    if (detail::sound_buffer_start(c, free_index) != 0) detail::free_channel(c);  // stays inactive
    // The index comes back even if the start failed; sound_channel_status then shows the channel
    // inactive.
    return free_index;
}

int32_t sound_channel_play_pcm(const WavRecord* record, int priority, int32_t play_flags,
                               int32_t volume, int32_t pan, int first, int last)
{
    if (!record) return sound_no_device;
    // The wanted buffer holds two seconds: 2 channels * 16 bits * 22050 / 8 * 2 = 176400 bytes.
    // The product is taken in 64 bits because it can exceed 32.
    SoundFormat f{record->channels, record->rate, record->bits, record->data_size,
                  uint32_t(uint64_t(record->channels) * record->bits * record->rate / 8 * 2)};
    // Only the pointer is kept, so the record and its data must outlive the sound.
    return sound_channel_play(&f, priority, play_flags, volume, pan, first, last, sound_pcm_copy,
                              const_cast<WavRecord*>(record));
}

uint32_t sound_pcm_copy(void* context, void* destination, uint32_t position, uint32_t count, int)
{
    auto* record = static_cast<const WavRecord*>(context);
    const uint8_t* data = record->data ? record->data : reinterpret_cast<const uint8_t*>(record + 1);
    // Never past the data: a caller asking beyond it gets what is there.
    uint32_t n = position < record->data_size ? std::min(count, record->data_size - position) : 0;
    std::memcpy(destination, data + position, n);
    // Advances by the full count even after a short copy, which is how the end shows: with 1000
    // bytes, position 900 and count 400, it copies 100 and returns 1300, past the data length.
    return position + count;
}

int32_t sound_channel_stop(int channel)
{
    auto& s = state();
    if (!s.device) return sound_no_device;
    platform::LockGuard guard(s.channel_lock);
    // Stopping an idle or out-of-range channel is not an error.
    if (SoundChannel* c = active_channel_(channel)) detail::free_channel(*c);
    return 0;
}

int32_t sound_channel_set_volume(int channel, int32_t volume)
{
    auto& s = state();
    if (!s.device) return sound_no_device;
    platform::LockGuard guard(s.channel_lock);
    SoundChannel* c = active_channel_(channel);
    if (!c) return sound_no_channel;
    int32_t result = 0;
    if (c->buffer) {
        // Always differs from the wanted volume, so the buffer is given a change before the final
        // value: -500 goes by way of -501, 0 by -1 and -10000 by -9999.
        int32_t nearby = volume > -10000 && volume < 0 ? volume - 1 : volume == 0 ? -1 : -9999;
        if (int32_t r = c->buffer->set_volume(nearby)) detail::report(r);
        result = c->buffer->set_volume(volume);
        if (result) detail::report(result);
    }
    // Recorded even when the buffer refused it; the caller learns of that from the result.
    c->volume = volume;
    return result;
}

int32_t sound_channel_set_pan(int channel, int32_t pan)
{
    auto& s = state();
    if (!s.device) return sound_no_device;
    platform::LockGuard guard(s.channel_lock);
    SoundChannel* c = active_channel_(channel);
    if (!c) return sound_no_channel;
    int32_t result = 0;
    if (c->buffer) {
        result = c->buffer->set_pan(pan);
        if (result) detail::report(result);
    }
    c->pan = pan;
    return result;
}

int32_t sound_channel_set_priority(int channel, int priority)
{
    auto& s = state();
    if (!s.device) return sound_no_device;
    platform::LockGuard guard(s.channel_lock);
    SoundChannel* c = active_channel_(channel);
    if (!c) return sound_no_channel;
    // Counts from the next play on, both for which channel gives way and for which sounds are
    // copies.
    c->priority = uint8_t(priority);
    return 0;
}

int32_t sound_channel_status(int channel, int32_t* active)
{
    auto& s = state();
    if (!s.device) return sound_no_device;
    if (channel < 0 || channel >= sound_channel_count) return sound_no_channel;
    platform::LockGuard guard(s.channel_lock);
    // An idle channel is a valid answer here, 0, not sound_no_channel as in the setters.
    if (active) *active = s.channels[channel].state & channel_active;
    return 0;
}

bool sound_channel_started(int channel)
{
    return channel >= 0 && channel < sound_channel_count &&
           state().channels[channel].started.load() != 0;
}

bool sound_channel_loops(int channel)
{
    // During a fill the answer comes from the thread's own note, as the record may be cleared
    // while a pass decodes without the lock.
    if (channel >= 0 && channel == detail::running_fill_.channel) return detail::running_fill_.loops;
    return channel >= 0 && channel < sound_channel_count &&
           (state().channels[channel].play_flags & play_loop);
}

void sound_fill_wait(void* context) { detail::wait_fill(context); }

void sound_device_set_test_mode(bool on) { state().test_mode = on; }
void sound_device_set_pace_ms(uint32_t ms) { state().pace_ms = ms; }

// The index is not checked; it must be 0 to 9.
const SoundChannel& sound_channel_record(int channel) { return state().channels[channel]; }
AudioDevice* sound_audio_device() { return state().device; }

// f must not close the device, which would join the streaming thread while this lock is held.
void sound_with_channel_lock(void (*f)(void*), void* argument)
{
    platform::LockGuard guard(state().channel_lock);
    f(argument);
}

}  // namespace orvel::sound
