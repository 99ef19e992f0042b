// Locks: a re-entrant lock (the critical section of the layers above).
#pragma once

#include <mutex>

namespace orvel::platform {

// Re-entrant for the thread that holds it; usable with std::lock_guard and std::unique_lock.
class RecursiveLock {
public:
    void lock()     { mutex_.lock(); }
    void unlock()   { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

using LockGuard = std::lock_guard<RecursiveLock>;

}  // namespace orvel::platform
