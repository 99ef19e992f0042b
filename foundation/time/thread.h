// Thread: a system thread for the program's workers, started suspended on request.
#pragma once

#include <cstdint>

#include "platform/thread.h"

namespace orvel {

// Attached to at most one system thread at a time. The object never closes the handle by
// itself: owners call join or close. Failures of create, resume and set_priority are reported
// and thrown as SystemException.
class Thread {
public:
    static constexpr uint32_t create_suspended = 4;  // the only flag create passes on

    Thread() = default;

    // Waits for an attached thread to end and closes it first; then starts routine(argument).
    // stack_size 0 takes the default.
    platform::ThreadHandle create(uint32_t stack_size, platform::ThreadRoutine routine,
                                  void* argument, uint32_t flags = 0);
    void resume();
    // A priority level of platform/thread.h, passed unchanged.
    void set_priority(int priority);
    // Waits without time-out, then closes; true when both succeeded (the object is then empty).
    bool join();
    // Closes the handle; true on success (the object is then empty), false without a handle.
    bool close();

    platform::ThreadHandle handle() const { return handle_; }
    uint32_t               id() const { return id_; }

private:
    platform::ThreadHandle handle_ = nullptr;
    uint32_t               id_ = 0;
};

}  // namespace orvel
