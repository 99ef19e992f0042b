// Thread: a system thread for the program's workers, started suspended on request.
#include "foundation/time/thread.h"

#include <cerrno>

#include "foundation/core/exception.h"

namespace orvel {

namespace {

// Reads errno at the moment of the call, so it must directly follow the failed platform call,
// before anything else can overwrite the value.
[[noreturn]] void throw_system_(int line, const char* function) {
    report_and_throw(SourceLocation{__FILE__, line, function}, SystemException(errno));
}

}  // namespace

platform::ThreadHandle Thread::create(uint32_t stack_size, platform::ThreadRoutine routine,
                                      void* argument, uint32_t flags) {
    if (handle_) {
        // The wait comes first, so the old thread has ended before its handle goes. If either step
        // fails, the throw leaves handle_ and id_ set and the object still attached.
        if (!platform::wait_thread(handle_) || !platform::close_thread(handle_))
            throw_system_(__LINE__, "orvel::Thread::create");
        handle_ = nullptr;
        id_ = 0;
    }
    uint32_t id = 0;
    platform::ThreadHandle h = platform::create_thread(stack_size, routine, argument,
                                                       (flags & create_suspended) != 0, &id);
    // Until this test passes only locals hold the result, so a failed start leaves the object
    // empty.
    if (!h) throw_system_(__LINE__, "orvel::Thread::create");
    handle_ = h;
    id_ = id;
    return h;
}

void Thread::resume() {
    if (!platform::resume_thread(handle_)) throw_system_(__LINE__, "orvel::Thread::resume");
}

void Thread::set_priority(int priority) {
    if (!platform::set_thread_priority(handle_, priority))
        throw_system_(__LINE__, "orvel::Thread::set_priority");
}

bool Thread::join() {
    // A failed wait returns before close, so the handle stays attached.
    if (!handle_ || !platform::wait_thread(handle_)) return false;
    return close();
}

bool Thread::close() {
    if (!handle_ || !platform::close_thread(handle_)) return false;
    handle_ = nullptr;
    id_ = 0;
    return true;
}

}  // namespace orvel
