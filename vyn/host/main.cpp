// vyn FILE.vyn...   compiles and runs each file in turn until one does not end with result 0
// vyn -e 'TEXT'     compiles and runs the text
// vyn -h, --help    prints the usage; any other argument starting with "-" is refused
// A file the debugger is asked to run (Alt+R, Ctrl+R) runs after the script it stopped ends.
// Script output and reports go to standard output; a result other than 0 is written to standard
// error as "result N". Exit status 0 for result 0 (done) or 3 (the script's exit), else 1.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/crash_handler.h"
#include "platform/process.h"
#include "platform/terminal_backend.h"
#include "vyn/compiler/declarations/compile_entry.h"
#include "vyn/compiler/declarations/runtime_startup.h"
#include "vyn/debugger/debugger.h"
#include "vyn/runtime/startup/vyn_api.h"

namespace {

// Shift+F5 in the debugger: the exit request it made ends the script as `exit;` does, and the
// host ends as after it (result 3).
void end_by_exit_request_(int) {}

// A crash writes "vyn.dmp" (to the temporary folder, else the working one) after the terminal is
// put back as it was: the console may have it raw.
void crash_handler_install_()
{
    static const std::string temp = orvel::platform::temp_folder();
    const orvel::platform::CrashDumpTarget targets[] = {{temp.c_str(), "vyn", ".dmp"}, {"./", "vyn", ".dmp"}};
    orvel::platform::install_crash_handler(targets, 2);
    orvel::platform::set_crash_cleanup(orvel::platform::terminal_restore_all);
}

const char kUsage[] = "usage: vyn FILE.vyn...\n       vyn -e 'TEXT'\n       vyn -h | --help\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

bool is_(const char* arg, const char* option) { return std::strcmp(arg, option) == 0; }

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return usage();
    if (is_(argv[1], "-h") || is_(argv[1], "--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    bool text = is_(argv[1], "-e");
    if (text && argc != 3) return usage();
    // Options come first; a file name never starts with "-".
    for (int i = 1; !text && i < argc; ++i)
        if (argv[i][0] == '-') {
            std::fprintf(stderr, "vyn: unknown option '%s'\n", argv[i]);
            return usage();
        }
    crash_handler_install_();   // before the machine's fault filter, which passes it other faults
    vyn::runtime_startup_install();
    vyn::debugger::debugger_install();   // stops open the debugger only on a terminal
    vyn::debugger::debugger_set_process_end(&end_by_exit_request_);
    int result = vyn::vynInit();
    if (result == 0) {
        if (text) {
            result = vyn::vynExecStr(argv[2]);
        } else {
            for (int i = 1; i < argc && result == 0; ++i) result = vyn::vynInclude(argv[i]);
        }
    }
    // A file picked in the debugger (Alt+R; Ctrl+R restarts the script system first) ends the
    // running script and runs in its place.
    std::string file;
    bool restart = false;
    while ((result == 3 || result == 4) && vyn::debugger::debugger_take_run_request(file, restart)) {
        result = restart ? vyn::vynReinit() : 0;
        if (result == 0) result = vyn::vynInclude(file.c_str());
    }
    // The script system stops here, before the process's static objects are destroyed.
    vyn::vynDone();
    std::fflush(stdout);
    if (result != 0) std::fprintf(stderr, "result %d\n", result);
    return result == 0 || result == 3 ? 0 : 1;
}
