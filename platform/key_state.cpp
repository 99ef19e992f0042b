// Key states reported by the window layer.
#include "platform/key_state.h"

#include <atomic>
#include <mutex>

namespace orvel::platform {

namespace {

// Indexed by the numeric value of Key, so the size has to grow with that enumeration.
std::atomic<bool> keys[3];

struct Pump {
    std::mutex            mutex;
    std::function<void()> pump;
};
Pump& pump()
{
    static Pump p;
    return p;
}

}  // namespace

bool key_down(Key key)
{
    return keys[int(key)].load();
}

void report_key(Key key, bool down)
{
    keys[int(key)].store(down);
}

void set_key_pump(std::function<void()> function)
{
    std::lock_guard lock(pump().mutex);
    pump().pump = std::move(function);
}

void poll_keys()
{
    std::function<void()> function;
    {
        std::lock_guard lock(pump().mutex);
        // Copied under the lock but called after its release, so the pump may itself call
        // set_key_pump without deadlocking.
        function = pump().pump;
    }
    if (function) function();
}

}  // namespace orvel::platform
