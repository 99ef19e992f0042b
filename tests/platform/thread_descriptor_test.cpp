#include "platform/fault_signals.h"
#include "platform/terminal_signals.h"
#include "platform/thread_descriptor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using namespace orvel::platform;

namespace {

// The base of the calling thread's storage, read afresh through its segment every time.
unsigned thread_base()
{
    unsigned base = 0;
    __asm__ __volatile__("movl %%gs:0, %0" : "=r"(base));
    return base;
}

bool take_every_fault(int, siginfo_t*, void*) { return true; }

}  // namespace

// A handled signal returns to the thread's own storage, also after another thread (started and
// ended before it) wrote its descriptor last.
TEST(ThreadDescriptor, HandledSignalsReturnToTheThreadsOwnStorage)
{
    struct Case {
        const char* name;
        void (*setup)();
        int signal;
        void (*done)();
    };
    const Case cases[] = {
        {"resize", [] { terminal_watch_signals(); }, SIGWINCH, [] { terminal_take_resize(); }},
        {"caught break", [] { terminal_catch_break(true); }, SIGINT,
         [] {
             terminal_clear_break();
             terminal_catch_break(false);
         }},
        {"filtered fault", [] { set_fault_filter(take_every_fault); }, SIGSEGV,
         [] { set_fault_filter(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        unsigned own = thread_base();
        unsigned other = 0;
        std::thread([&] { other = thread_base(); }).join();
        ASSERT_NE(other, own);
        std::raise(c.signal);
        EXPECT_EQ(thread_base(), own);
        c.done();
    }
}
