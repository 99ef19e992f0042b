// Threads: suspended start, resume, priorities, affinity, waiting and closing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvel::platform {

using ThreadRoutine = uint32_t (*)(void* argument);
struct ThreadControl;
using ThreadHandle = ThreadControl*;  // null: no thread

// Priority levels, in the values callers pass through unchanged.
enum ThreadPriority : int {
    thread_priority_idle = -15,
    thread_priority_lowest = -2,
    thread_priority_below_normal = -1,
    thread_priority_normal = 0,
    thread_priority_above_normal = 1,
    thread_priority_highest = 2,
    thread_priority_time_critical = 15,
};

// Starts routine(argument) on a new thread; when suspended, the routine runs only after
// resume_thread. stack_size 0 takes the default. Null on failure, with errno set; *id (when
// given) receives the thread's system identifier.
ThreadHandle create_thread(std::size_t stack_size, ThreadRoutine routine, void* argument,
                           bool suspended, uint32_t* id);
// Lets a suspended thread run; true also when it was running already.
bool         resume_thread(ThreadHandle thread);
// Maps the level onto the thread's nice value. A raise that the process may not make leaves
// the thread as it is and still succeeds: the level is a hint. An unknown level fails (EINVAL).
bool         set_thread_priority(ThreadHandle thread, int priority);
// Restricts the thread to the processors of the mask (bit n = processor n).
bool         set_thread_affinity(ThreadHandle thread, uint32_t mask);
// Waits without time-out until the routine has returned; *exit_code receives its result.
bool         wait_thread(ThreadHandle thread, uint32_t* exit_code = nullptr);
// Releases the handle. A thread still suspended then ends without running its routine; a
// running thread goes on, detached.
bool         close_thread(ThreadHandle thread);

}  // namespace orvel::platform
