// The segment through which a thread reaches its thread-local storage, across the return from a
// signal handler.
#pragma once

namespace orvel::platform {

// Called by a signal handler that returns to the interrupted code, just before it returns. The
// return loads the thread's segment again from its descriptor; a user-mode emulator that keeps one
// descriptor table for all threads gives back the base the newest thread wrote there, and the
// thread would go on with another thread's storage. When the descriptor differs from the calling
// thread's own storage, it is written back. Async-signal-safe.
void keep_thread_descriptor();

}  // namespace orvel::platform
