// Threads on pthreads: suspended start, resume, priorities, affinity, waiting and closing.
#include "platform/thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>

namespace orvel::platform {

// Shared by the handle and the thread; freed by whichever lets go last.
// Invariant: state only moves forward (starting -> suspended|running -> finished, or
// suspended -> discarded); references counts the handle and the live thread.
struct ThreadControl {
    enum class State { starting, suspended, running, discarded, finished };

    std::mutex              mutex;
    std::condition_variable changed;
    // Guarded by mutex; each change that another thread may wait for is followed by a notify on
    // changed.
    State                   state = State::starting;
    bool                    start_suspended = false;
    ThreadRoutine           routine = nullptr;
    void*                   argument = nullptr;
    // Zero until the thread has stored its identifier, which is what create_thread waits for.
    pid_t                   tid = 0;
    // Meaningful once state is finished; a discarded thread leaves 0 here.
    uint32_t                exit_code = 0;
    int                     references = 2;
};

namespace {

// The count is decided under the lock, but the delete comes after the unlock because the mutex is
// part of the object. With both sides letting go, the count runs 2, 1, 0 and the second one
// deletes.
void release_(ThreadControl* control) {
    bool last;
    {
        std::lock_guard<std::mutex> lock(control->mutex);
        last = --control->references == 0;
    }
    if (last) delete control;
}

void* thread_main_(void* raw) {
    auto* control = static_cast<ThreadControl*>(raw);
    bool run;
    {
        std::unique_lock<std::mutex> lock(control->mutex);
        // The kernel's thread number, not the pthread_t, is what setpriority and sched_setaffinity
        // accept.
        control->tid = pid_t(syscall(SYS_gettid));
        control->state = control->start_suspended ? ThreadControl::State::suspended
                                                  : ThreadControl::State::running;
        control->changed.notify_all();
        // Passes at once for a thread started running. A suspended one sleeps until resume_thread
        // sets running or close_thread sets discarded.
        control->changed.wait(lock, [control] {
            return control->state != ThreadControl::State::suspended;
        });
        run = control->state == ThreadControl::State::running;
    }
    // The routine runs without the lock, so that other threads can meanwhile wait on the handle,
    // close it or change its priority.
    uint32_t code = run ? control->routine(control->argument) : 0;
    {
        std::lock_guard<std::mutex> lock(control->mutex);
        control->exit_code = code;
        control->state = ThreadControl::State::finished;
        control->changed.notify_all();
    }
    // The control block must not be touched after this: if the handle is closed already, this
    // frees it.
    release_(control);
    return nullptr;
}

int nice_of_(int priority) {
    switch (priority) {
    case thread_priority_idle: return 19;
    case thread_priority_lowest: return 10;
    case thread_priority_below_normal: return 5;
    case thread_priority_normal: return 0;
    case thread_priority_above_normal: return -5;
    case thread_priority_highest: return -10;
    case thread_priority_time_critical: return -20;
    // Marks an unknown level; nice values lie between -20 and 19, so it cannot be mistaken for
    // one.
    default: return 100;
    }
}

}  // namespace

ThreadHandle create_thread(std::size_t stack_size, ThreadRoutine routine, void* argument,
                           bool suspended, uint32_t* id) {
    if (!routine) {
        errno = EINVAL;
        return nullptr;
    }
    auto* control = new ThreadControl;
    control->start_suspended = suspended;
    control->routine = routine;
    control->argument = argument;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // No one joins the thread. wait_thread uses state and changed instead, so closing the handle
    // needs no join either.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stack_size) {
        std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
        std::size_t least = std::size_t(PTHREAD_STACK_MIN);
        // Rounds up to whole pages: with 4096-byte pages, 5000 becomes 9095 / 4096 = 2 pages, or
        // 8192 bytes. A result below the system minimum is raised to it.
        std::size_t size = (stack_size + page - 1) / page * page;
        pthread_attr_setstacksize(&attr, size < least ? least : size);
    }
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, thread_main_, control);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // No thread exists to drop the second reference, so the block is deleted directly and not
        // through release_.
        delete control;
        errno = rc;
        return nullptr;
    }
    {
        // The identifier exists only once the thread runs; it publishes it before any wait.
        std::unique_lock<std::mutex> lock(control->mutex);
        // The thread sets tid and state under one lock, so after this wait the state has left
        // starting and an immediate resume_thread finds the suspended state. It also keeps tid 0,
        // which the kernel takes as the calling thread, out of the later calls.
        control->changed.wait(lock, [control] { return control->tid != 0; });
        if (id) *id = uint32_t(control->tid);
    }
    return control;
}

bool resume_thread(ThreadHandle thread) {
    if (!thread) {
        errno = EINVAL;
        return false;
    }
    std::lock_guard<std::mutex> lock(thread->mutex);
    // In other states nothing changes, so a repeated resume is harmless and a finished thread is
    // not revived.
    if (thread->state == ThreadControl::State::suspended) {
        thread->state = ThreadControl::State::running;
        thread->changed.notify_all();
    }
    return true;
}

bool set_thread_priority(ThreadHandle thread, int priority) {
    int nice = nice_of_(priority);
    if (!thread || nice == 100) {
        errno = EINVAL;
        return false;
    }
    pid_t tid;
    {
        std::lock_guard<std::mutex> lock(thread->mutex);
        // The kernel may give the number of an ended thread to another one, so it is not used
        // here.
        if (thread->state == ThreadControl::State::finished) return true;
        tid = thread->tid;
    }
    // On Linux, PRIO_PROCESS with a thread number changes that one thread and not the whole
    // process.
    if (setpriority(PRIO_PROCESS, id_t(tid), nice) == 0) return true;
    if (errno == EPERM || errno == EACCES) return true;  // a raise we may not make
    if (errno == ESRCH) return true;                     // it has just ended
    return false;
}

bool set_thread_affinity(ThreadHandle thread, uint32_t mask) {
    if (!thread || mask == 0) {
        errno = EINVAL;
        return false;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    // Mask 5, for example, selects processors 0 and 2.
    for (int cpu = 0; cpu < 32; ++cpu)
        if (mask & (1u << cpu)) CPU_SET(cpu, &set);
    pid_t tid;
    {
        std::lock_guard<std::mutex> lock(thread->mutex);
        tid = thread->tid;
    }
    return sched_setaffinity(tid, sizeof set, &set) == 0;
}

bool wait_thread(ThreadHandle thread, uint32_t* exit_code) {
    if (!thread) {
        errno = EINVAL;
        return false;
    }
    std::unique_lock<std::mutex> lock(thread->mutex);
    // A finished state is final, so a later wait on the same open handle returns at once with the
    // same code.
    thread->changed.wait(lock, [thread] {
        return thread->state == ThreadControl::State::finished;
    });
    if (exit_code) *exit_code = thread->exit_code;
    return true;
}

bool close_thread(ThreadHandle thread) {
    if (!thread) {
        errno = EINVAL;
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(thread->mutex);
        // Without this a thread that was never resumed would sleep for good and its reference
        // would keep the block alive.
        if (thread->state == ThreadControl::State::suspended) {
            thread->state = ThreadControl::State::discarded;
            thread->changed.notify_all();
        }
    }
    release_(thread);
    return true;
}

}  // namespace orvel::platform
