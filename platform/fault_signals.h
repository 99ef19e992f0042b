// Processor faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL): one process-wide handler on an alternate
// signal stack that offers each fault to a filter before passing it on.
#pragma once

#include <csignal>

namespace orvel::platform {

// A filter sees the fault first. It returns true when it has redirected the interrupted context
// (ucontext, a ucontext_t*) so that execution may continue; false passes the fault on to the
// handler that was installed before (the crash dump) or, failing that, to the default action.
// It runs on the alternate stack inside the signal handler: async-signal-safe work only.
using FaultFilter = bool (*)(int signal, siginfo_t* info, void* ucontext);

// Installs the handler once (later calls only replace the filter) and gives the calling thread
// an alternate signal stack when it has none. A null filter passes every fault on.
void set_fault_filter(FaultFilter filter);

// Gives the calling thread an alternate signal stack when it has none.
void ensure_signal_stack();

// For a crash handler installed after the filter: offers the fault to the filter.
bool run_fault_filter(int signal, siginfo_t* info, void* ucontext);

}  // namespace orvel::platform
