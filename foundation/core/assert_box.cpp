/*
 * Shows a failed assertion in an error box with its source location and turns the chosen button
 * into continue, debug or stop. One recursive lock is held for the whole call, so other threads
 * wait while a box is open. The same thread can enter again, which the nesting counter detects;
 * such an assertion is logged and continued without a second box.
 */
#include "foundation/core/assert_box.h"

#include "foundation/core/error_box.h"
#include "foundation/core/exception.h"
#include "foundation/core/log_channel.h"
#include "platform/lock.h"

#include <sstream>

namespace orvel {

namespace {

platform::RecursiveLock& assertion_lock_()
{
    // Never deleted, so assertions that fail during exit still find the lock.
    static platform::RecursiveLock* lock = new platform::RecursiveLock;
    return *lock;
}

int nesting_ = -1;  // -1 while no assertion box is open; guarded by the assertion lock

}  // namespace

int show_assertion_message(SourceLocation where, const char* text)
{
    platform::LockGuard guard(assertion_lock_());
    // The outermost call raises -1 to 0, a nested one 0 to 1. Every path out must undo this, or
    // later assertions would count as nested.
    if (++nesting_ > 0) {
        --nesting_;
        assertion_log().entry() << "Nested failed assertion: \n" << log_indent << where
                                << (text ? text : "") << std::endl;
        return assertion_continue;
    }
    int answer;
    try {
        std::ostringstream details;
        if (where.file && *where.file) details << "File:     " << where.file << "\n";
        if (where.line != 0) details << "Line:     " << where.line << "\n";
        if (where.function) details << "Function: " << where.function << "\n";
        details << "\nPress 'Abort'  to stop program execution\n"
                   "Press 'Retry'  to debug program\n"
                   "Press 'Ignore' to continue program execution\n";
        answer = report_error(text, "Assertion failed!", error_box_abort_retry_ignore, nullptr,
                              details.str().c_str());
    } catch (...) {
        --nesting_;
        assertion_log().entry() << "\n" << log_indent << where << std::endl
                                << log_indent << "Unexpected exception within o::show_assertion_message()"
                                << std::endl;
        return assertion_stop;
    }
    --nesting_;
    if (answer == error_box_ignore) return assertion_continue;
    if (answer == error_box_retry) return assertion_debug;
    // Abort, and any answer other than ignore or retry, stops.
    return assertion_stop;
}

}  // namespace orvel
