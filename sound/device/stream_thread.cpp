// The streaming thread: a pass, then a wait on one condition variable, either the pace (while a
// channel is active) or until a play wakes it. A play sets the wake flag under the thread lock;
// the thread clears it before each pass and sleeps only when it is still clear afterwards, so a
// play arriving while the thread goes to sleep is never lost.
#include <cerrno>
#include <chrono>

#include "sound/device/device_state.h"

namespace orvel::sound::detail {

namespace {

uint32_t sound_stream_thread(void*)
{
    auto& s = state();
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(s.thread_lock);
            if (s.stop) break;
            s.wake = false;
        }
        bool active = sound_stream_pass();
        std::unique_lock<std::mutex> lock(s.thread_lock);
        if (active) {
            s.thread_wake.wait_for(lock, std::chrono::milliseconds(s.pace_ms),
                                   [&] { return s.stop; });
        } else if (!s.wake) {
            s.sleeping = true;
            s.thread_wake.wait(lock, [&] { return s.wake || s.stop; });
            s.sleeping = false;
        }
    }
    return 0;
}

}  // namespace

bool ensure_thread()
{
    auto& s = state();
    if (s.thread) return true;
    {
        std::lock_guard<std::mutex> lock(s.thread_lock);
        s.sleeping = false;
        s.stop = false;
    }
    platform::ThreadHandle thread =
        platform::create_thread(0, sound_stream_thread, nullptr, false, nullptr);
    if (!thread) {
        report(errno);
        return false;
    }
    // The priority is a hint: a refused raise leaves the thread as it is.
    platform::set_thread_priority(thread, platform::thread_priority_highest);
    s.thread = thread;
    return true;
}

void wake_thread()
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.thread_lock);
    s.wake = true;
    if (s.sleeping) s.thread_wake.notify_one();
}

void stop_thread()
{
    auto& s = state();
    if (!s.thread) return;
    {
        std::lock_guard<std::mutex> lock(s.thread_lock);
        s.stop = true;
    }
    s.thread_wake.notify_one();
    platform::wait_thread(s.thread);
    platform::close_thread(s.thread);
    s.thread = nullptr;
}

}  // namespace orvel::sound::detail
