/*
 * Routes four fault signals through one handler, which offers each to the filter in filter_ and,
 * when that declines, to the action saved in previous_ or else the default one. The handler is
 * installed once, while the filter can be replaced by later calls. Alternate stacks belong to
 * single threads, so a thread that needs one has to call ensure_signal_stack itself.
 */
#include "platform/fault_signals.h"

#include "platform/thread_descriptor.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <signal.h>
#include <sys/mman.h>

namespace orvel::platform {
namespace {

const int fault_signals_[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int fault_signal_count_ = 4;
constexpr std::size_t signal_stack_size_ = 64 * 1024;

// Entry i holds the action that fault_signals_[i] had before install_ ran; pass_on_ relies on the
// two arrays sharing their index.
struct sigaction previous_[fault_signal_count_];
volatile FaultFilter filter_ = nullptr;
std::once_flag installed_;

void pass_on_(int sig, siginfo_t* info, void* ucontext)
{
    for (int i = 0; i < fault_signal_count_; ++i) {
        if (fault_signals_[i] != sig) continue;
        const struct sigaction& before = previous_[i];
        if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction) {
            before.sa_sigaction(sig, info, ucontext);
            return;
        }
        if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN && before.sa_handler) {
            before.sa_handler(sig);
            return;
        }
    }
    // Default action: the fault recurs on return and now kills the process with its signal.
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    if (info->si_code <= 0) raise(sig);   // sent, not a fault: it would not recur by itself
}

void handler_(int sig, siginfo_t* info, void* ucontext)
{
    if (run_fault_filter(sig, info, ucontext)) return;
    pass_on_(sig, info, ucontext);
}

void install_()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = handler_;
    // SA_ONSTACK lets the handler run after a stack overflow, when the normal stack has no room
    // for its frame.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < fault_signal_count_; ++i) sigaction(fault_signals_[i], &action, &previous_[i]);
}

// The alternate stack this layer gave the thread: disabled and unmapped when the thread ends.
struct OwnSignalStack {
    void* memory = nullptr;
    ~OwnSignalStack()
    {
        if (!memory) return;
        stack_t off;
        std::memset(&off, 0, sizeof off);
        off.ss_flags = SS_DISABLE;
        // The kernel has to let go of the stack before its pages are unmapped, or a later signal
        // would be delivered onto missing memory.
        sigaltstack(&off, nullptr);
        munmap(memory, signal_stack_size_);
    }
};
thread_local OwnSignalStack own_stack_;

}  // namespace

void ensure_signal_stack()
{
    stack_t current;
    // A stack already in place is kept, whoever set it, so repeated calls map nothing new.
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_sp) return;
    void* memory = mmap(nullptr, signal_stack_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t stack;
    stack.ss_sp = memory;
    stack.ss_size = signal_stack_size_;
    stack.ss_flags = 0;
    if (sigaltstack(&stack, nullptr) != 0) munmap(memory, signal_stack_size_);
    else own_stack_.memory = memory;
}

void set_fault_filter(FaultFilter filter)
{
    ensure_signal_stack();
    // Stored before the handler goes in, so that the first fault to reach it already finds the
    // filter.
    filter_ = filter;
    std::call_once(installed_, install_);
}

bool run_fault_filter(int signal, siginfo_t* info, void* ucontext)
{
    // Read once into a local, so that the null test and the call use the same pointer even if the
    // filter is replaced in between.
    FaultFilter filter = filter_;
    if (!filter || !filter(signal, info, ucontext)) return false;
    keep_thread_descriptor();   // the handler returns to the redirected context
    return true;
}

}  // namespace orvel::platform
