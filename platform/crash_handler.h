// The crash handler: on a fatal signal it writes a dump file, then lets the signal end the process.
#pragma once

#include <csignal>
#include <cstddef>

namespace orvel::platform {

// Where a dump goes: tried in order; an existing regular file at `path` is first moved to
// `backup`. When no path can be created, numbered names (name_1 ... name_2t) are tried in each
// folder. The texts are copied at installation, so that the handler needs no heap.
struct CrashDumpTarget {
    const char* folder;     // ends in '/'
    const char* name;       // "game"
    const char* extension;  // ".dmp"
};

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE and SIGILL on an alternate stack of the
// calling thread. The handlers installed before are kept, not called. False when the targets do
// not fit or sigaction fails.
bool install_crash_handler(const CrashDumpTarget* targets, size_t count);
// Gives the calling thread an alternate signal stack, so that a stack overflow still reaches
// the handler. The installing thread gets one by install_crash_handler.
bool install_crash_stack_for_thread();
// The handler itself, for a signal layer of its own that passes on the faults it does not own.
// Async-signal-safe: it writes with open/write/close only, no locks, no heap, no log.
void crash_signal_handler(int sig, siginfo_t* info, void* context);
// An async-signal-safe routine the handler runs before the dump (null: none), such as the one
// that puts the terminal back.
void set_crash_cleanup(void (*cleanup)());
// The action that was installed for sig before the crash handler (not called by it).
const struct sigaction* previous_crash_action(int sig);

// Writes a dump to an open file descriptor: the signal, the registers and a stack excerpt of
// the context (when given), and the loaded modules. Async-signal-safe.
bool write_crash_dump(int fd, int sig, const siginfo_t* info, const void* context);

}  // namespace orvel::platform
