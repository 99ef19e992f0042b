// The device's process-wide state, shared by the files of the device layer.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/lock.h"
#include "platform/thread.h"
#include "sound/device/sound_device.h"

namespace orvel::sound::detail {

struct DeviceState {
    platform::audio::AudioDevice* device = nullptr;
    platform::audio::AudioBuffer* primary = nullptr;
    SoundChannel                  channels[sound_channel_count]{};
    platform::RecursiveLock       channel_lock;

    // Thread lock: the wake flag, the sleeping flag and the stop request.
    std::mutex                    thread_lock;
    std::condition_variable       thread_wake;
    bool                          wake = false;      // a play since the thread's pass began
    bool                          sleeping = false;  // waiting for a play
    bool                          stop = false;
    platform::ThreadHandle        thread = nullptr;  // touched under the channel lock

    bool                          test_mode = false;
    uint32_t                      pace_ms = 50;

    // Streaming passes run one at a time; a refill decodes into `staging` outside the channel
    // lock (only the pass touches it).
    std::mutex                    pass_lock;
    std::vector<uint8_t>          staging;
    // Raised whenever a channel is cleared, under the channel lock: a refill decoded outside
    // the lock is committed only while its channel's serial is unchanged.
    uint32_t                      serials[sound_channel_count]{};
    // Fill lock: the context of the fill running outside the channel lock (null: none). It is
    // set under the channel lock too, so a holder of that lock sees every fill that may start.
    std::mutex                    fill_lock;
    std::condition_variable       fill_done;
    void*                         filling = nullptr;
};

DeviceState& state();

void clear_channel(SoundChannel& channel);
// Calls a fill routine for channel index; sound_channel_loops answers from `loops` for that
// channel on the calling thread meanwhile (the record may change while a pass fills outside the
// lock).
uint32_t run_fill(SoundFillRoutine fill, void* context, int index, bool loops, void* destination,
                  uint32_t position, uint32_t count);
// Waits while a fill from this context runs outside the channel lock.
void wait_fill(void* context);
// Releases the buffer (when any) and clears the record.
void free_channel(SoundChannel& channel);
// Creates, fills and starts the channel's buffer; the first failing call's result.
int32_t sound_buffer_start(SoundChannel& channel, int index);
// Fills [0, n) of a region with silence for the channel's format.
void fill_silence(const SoundChannel& channel, void* region, uint32_t n);

// The streaming thread: started when missing (false on failure), woken, stopped and joined.
bool ensure_thread();
void wake_thread();
void stop_thread();

// Reporting to RXLIB (replaced in the ThreadSanitizer build): reports the code, breaking into the
// debugger when the report answers so; and a run of work inside an error frame, false when an
// error unwound to it.
void report(int32_t code);
bool run_guarded(void (*work)(void*), void* argument);

}  // namespace orvel::sound::detail
