// Runs script texts through the compiler, many in one process: a child process per batch runs
// each text with vynExecStr, then (at random, and always after a directive other than the
// conditional ones, exit, reinit, a main task left suspended and a declaration that hides a word
// the fixed program uses) vynReinit, and after every error a fixed program whose output must be
// its own. The parent watches: a child that dies, hangs in native code, or sees the fixed
// program fail names the text it was running, and the next child goes on after it.
//
// Script code that runs past its time is interrupted through the machine's error route (the run
// then ends with -101); a top-level loop running in the compiler past its time is asked to end as
// `exit` ends it (result 3); a script loop that catches every interruption is abandoned, not
// counted as a fault. Children run in a scratch folder, with standard input empty and PATH empty.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvel::fuzz {

// When the script system restarts after a text: at random (and where it must, as above), after
// every text, or only where it must.
enum FuzzRestart { RESTART_RANDOM, RESTART_ALWAYS, RESTART_NEEDED };

struct FuzzOptions {
    int         batch = 100;            // texts per child process
    double      script_seconds = 3;     // running time after which script code is interrupted
    double      native_seconds = 30;    // further time without script code: a hang
    int         check_successes = 8;    // the fixed program also after 1 in N texts that succeed (0: never)
    FuzzRestart restart = RESTART_RANDOM;
    bool        fixed = true;           // the fixed program after errors (and 1 in check_successes others)
    std::string scratch;                // the children's folder (default: a new temporary one)
    bool        progress = false;       // a line per batch and each fault as found on standard error
    bool        echo = false;           // the texts' output (the fixed programs' too) on standard error
    std::size_t first = 0;              // the first text run (those before it are passed over)
};

struct FuzzFault {
    std::size_t index;    // of the text
    std::size_t first;    // the first text its child process ran
    std::string kind;     // "crash", "hang", "fixed program", "reinit", "exit"
    std::string detail;   // signal, output seen, the child's last standard error lines
    bool        alone;    // the text faults alone too, in a fresh process
};

struct FuzzReport {
    long                   texts = 0;          // run to their result
    long                   errors = 0;         // ended with a result other than 0
    long                   interrupted = 0;    // script code interrupted
    long                   endless = 0;        // abandoned script loops
    long                   fixed_checks = 0;   // fixed programs run and right
    long                   reinits = 0;
    std::map<int, long>    results;            // result code, texts
    std::vector<int>       result_of;          // by text: its result, kNoResult when it had none
    std::vector<FuzzFault> faults;
    bool clean() const { return faults.empty(); }
};

constexpr int kNoResult = 0x7FFFFFFF;

// The output the fixed program prints.
extern const char kFixedOutput[];

FuzzReport fuzz_texts(const std::vector<std::string>& texts, const FuzzOptions& options, std::uint32_t seed);

}  // namespace orvel::fuzz
