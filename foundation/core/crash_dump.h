// Crash dumps: the handler installed at start-up and the dump file "<executable>.dmp".
#pragma once

#include <csignal>
#include <string>

namespace orvel {

// "<executable base name>.dmp", or "minidump.dmp" when the name cannot be had.
std::string crash_dump_file_name();
// Installs the crash handler with the dump placed like the log: the executable's folder, then
// the temporary folder, then the working folder; a previous dump is kept as "<name>.prev.dmp".
// Runs at start-up, before the entry point.
bool install_crash_handler();
// Writes a dump now (opened through the fallback opener, truncated); the signal and context may
// be absent. Not for use inside a signal handler.
bool write_minidump(const char* file_name, int sig = 0, const siginfo_t* info = nullptr,
                    const void* context = nullptr);

}  // namespace orvel

// Referenced by the link of every program, so that the start-up installation is linked in.
extern "C" char orvel_crash_handler_anchor;
