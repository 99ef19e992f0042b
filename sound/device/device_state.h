// The device's process-wide state, shared by the files of the device layer.
#pragma once

#include <condition_variable>
#include <mutex>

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
};

DeviceState& state();

void clear_channel(SoundChannel& channel);
// Releases the buffer (when any) and clears the record.
void free_channel(SoundChannel& channel);
// Creates, fills and starts the channel's buffer; the first failing call's result.
int32_t buffer_start(SoundChannel& channel, int index);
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
