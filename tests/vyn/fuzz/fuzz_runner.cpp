#include "tests/vyn/fuzz/fuzz_runner.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "vyn/compiler/declarations/compile_entry.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/declarations/runtime_startup.h"
#include "vyn/compiler/expressions/operators/operator_table.h"
#include "vyn/compiler/source/lexer.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/startup/vyn_api.h"

extern "C" {
extern char __executable_start[], etext[];
}

namespace orvel::fuzz {

const char kFixedOutput[] = "t-71 fixed 55 42 ok\n";

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kBatchMax = 4096;
constexpr int kInterruptsMax = 40;

// How a child ends.
enum ChildExit : int { EXIT_DONE = 0, EXIT_HANG = 70, EXIT_ENDLESS = 71, EXIT_FIXED = 72, EXIT_REINIT = 73 };
enum Phase : std::int32_t { PHASE_TEXT, PHASE_REINIT, PHASE_FIXED };

// What parent and child share: where the child is, each text's result, and why it stopped.
struct Shared {
    volatile std::int32_t index;
    volatile std::int32_t phase;
    volatile std::int32_t beat;   // counts up at every step: the watchdog's sign of life
    std::int32_t          results[kBatchMax];
    std::uint8_t          interrupted[kBatchMax];
    std::uint8_t          checked[kBatchMax];
    std::uint8_t          reinit[kBatchMax];
    char                  detail[4096];
};

/*
================
The child
================
*/

struct Watch {
    double          script_seconds, native_seconds;
    double          budget;   // script time of the running step
    Clock::time_point started;
    int             interrupts, arena_samples, own_samples, running_samples;
    bool            armed, exit_asked;
};
Watch       g_watch;
Shared*     g_shared;
std::size_t g_first;   // the child's first text: slot 0

void arm_(double seconds)
{
    itimerval t{};
    t.it_value.tv_sec = static_cast<time_t>(seconds);
    t.it_value.tv_usec = static_cast<suseconds_t>((seconds - static_cast<double>(t.it_value.tv_sec)) * 1e6);
    if (!t.it_value.tv_sec && !t.it_value.tv_usec) t.it_value.tv_usec = 1;
    setitimer(ITIMER_REAL, &t, nullptr);
}

// The fixed program and vynReinit are never interrupted before the native budget: on a loaded
// machine a fresh child's first steps alone may take seconds of wall time.
void watch_start_(bool own_code = false)
{
    g_watch.budget = own_code ? g_watch.native_seconds : g_watch.script_seconds;
    g_watch.started = Clock::now();
    g_watch.interrupts = g_watch.arena_samples = g_watch.own_samples = g_watch.running_samples = 0;
    g_watch.armed = true;
    g_watch.exit_asked = false;
    arm_(g_watch.budget);
}

void watch_stop_()
{
    g_watch.armed = false;
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
}

void detail_(const char* text)
{
    std::snprintf(g_shared->detail, sizeof g_shared->detail, "%s", text);
}

// Where the interrupted code lies: compiled script code in the arena belongs to no loaded object.
enum Place { PLACE_ARENA, PLACE_OWN, PLACE_LIBRARY };
Place place_(std::uint32_t eip)
{
    auto* p = reinterpret_cast<char*>(static_cast<std::uintptr_t>(eip));
    if (p >= __executable_start && p < etext) return PLACE_OWN;
    Dl_info info;
    return dladdr(p, &info) ? PLACE_LIBRARY : PLACE_ARENA;
}

// The timer: script code past its time resumes at the machine's error route (as a fault would);
// time spent in native code only, past the native budget, is a hang.
void on_timer_(int, siginfo_t*, void* context)
{
    if (!g_watch.armed) return;
    auto* regs = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    std::uint32_t eip = static_cast<std::uint32_t>(regs[REG_EIP]);
    Place place = place_(eip);
    if (place == PLACE_ARENA) ++g_watch.arena_samples;
    if (place == PLACE_OWN) ++g_watch.own_samples;
    if (vyn_entry_level) ++g_watch.running_samples;   // threaded code runs (a top-level loop runs through the compiler)
    if (place == PLACE_ARENA && vyn_entry_level && g_watch.interrupts < kInterruptsMax) {
        ++g_watch.interrupts;
        if (g_shared->phase == PHASE_TEXT) g_shared->interrupted[std::size_t(g_shared->index) - g_first] = 1;
        regs[REG_EAX] = static_cast<greg_t>(vyn::VYN_ERR_UNWOUND);
        regs[REG_EDX] = 0;
        regs[REG_EIP] = static_cast<greg_t>(reinterpret_cast<std::uintptr_t>(&vyn_raise_machine_error));
        arm_(0.1);
        return;
    }
    // A top-level loop runs in the compiler, outside script code (an empty body runs none): it
    // is asked to end as `exit` ends it, at its next pass. Compiler code that never gets there
    // is still a hang.
    if (place == PLACE_OWN && !vyn_entry_level && g_shared->phase == PHASE_TEXT && !g_watch.exit_asked) {
        g_watch.exit_asked = true;
        g_shared->interrupted[std::size_t(g_shared->index) - g_first] = 1;
        vyn::machine().requests |= vyn::REQUEST_EXIT;
        arm_(0.1);
        return;
    }
    double elapsed = std::chrono::duration<double>(Clock::now() - g_watch.started).count();
    if (elapsed < g_watch.budget + g_watch.native_seconds) {
        arm_(0.05);
        return;
    }
    if (g_watch.arena_samples || g_watch.running_samples || !g_watch.own_samples) {
        detail_("a script loop that catches its interruptions or runs at top level, or a wait in the C library");
        _exit(EXIT_ENDLESS);
    }
    char text[160];
    std::snprintf(text, sizeof text, "%d samples in native code, none in script code; stopped at 0x%08x", g_watch.own_samples, eip);
    detail_(text);
    void* frames[40];
    backtrace_symbols_fd(frames, backtrace(frames, 40), 2);
    _exit(EXIT_HANG);
}

// The fixed program, its names made unique so that it runs again without a restart.
std::string fixed_text_(int n)
{
    std::string p = "fz" + std::to_string(n) + "_";
    return "Int32 " + p + "sum(Int32 n) { Int32 s = 0; for (Int32 i = 1; i <= n; i++) { s = s + i; } return s; }\n"
           "class " + p + "C { Int32 v; Int32 twice() { return v * 2; } }\n" +
           p + "C " + p + "o = new " + p + "C; " + p + "o.v = 21;\n"
           "String " + p + "s = \"o\"; " + p + "s = " + p + "s + \"k\";\n"
           "void " + p + "t() { Int32 k = 0; try { k = 1 / k; } catch (int c) { printf(\"t%d \", c); } }\n" +
           p + "t();\n"
           "printf(\"fixed %d %d %s\\n\", " + p + "sum(10), " + p + "o.twice(), " + p + "s);\n";
}

// Standard output since the mark.
std::string output_since_(off_t mark)
{
    std::fflush(stdout);
    off_t end = lseek(1, 0, SEEK_END);
    std::string out(static_cast<std::size_t>(end > mark ? end - mark : 0), '\0');
    if (!out.empty() && pread(1, out.data(), out.size(), mark) < 0) out.clear();
    return out;
}

void step_(Phase phase)
{
    g_shared->phase = phase;
    g_shared->beat = g_shared->beat + 1;
}

// The position after a backslash that joins two lines at i ("\\\n", "\\\r\n"), else i.
std::size_t past_join_(const char* text, std::size_t n, std::size_t i)
{
    if (i >= n || text[i] != '\\') return i;
    std::size_t j = i + 1;
    if (j < n && text[j] == '\r') ++j;
    return j < n && text[j] == '\n' ? j + 1 : i;
}

// Whether the text holds a directive whose effect outlives it (any but the conditional ones), read
// as the lexer reads one: a '#' not followed by '#' (that is the paste), anywhere in a line; blanks
// up to a line end; then blanks, line ends and line joins; then a word of the directive table,
// line joins within it ("# undef", "x #undef} f();", "#macro", "#\\\nundef"). A '#' in a string
// or comment counts too: a restart too many costs only time.
bool changes_later_texts_(const std::string& text)
{
    const char* t = text.c_str();
    const std::size_t n = std::strlen(t);   // the compiler reads to the first NUL
    auto blank = [](char c) { return c == ' ' || (c >= 8 && c <= 31); };
    for (std::size_t i = 0; i < n; ++i) {
        if (t[i] != '#') continue;
        if (i + 1 < n && t[i + 1] == '#') {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < n && (t[j] == ' ' || t[j] == '\t' || t[j] == '\r')) ++j;
        if (j == n || t[j] == '\n') continue;   // a '#' alone: an error
        for (;;) {
            std::size_t k = past_join_(t, n, j);
            if (k == j && j < n && blank(t[j])) k = j + 1;
            if (k == j) break;
            j = k;
        }
        std::string word;
        for (;;) {
            std::size_t k = past_join_(t, n, j);
            if (k == j && j < n && vyn::lex_word_char(static_cast<unsigned char>(t[j]))) word += t[k++];
            if (k == j) break;
            j = k;
        }
        const vyn::DirectiveEntry* d = word.empty() ? nullptr : vyn::directive_find(word.c_str(), static_cast<int>(word.size()));
        if (d && (d->value < vyn::TK_DIR_IF || d->value > vyn::TK_DIR_IFNDEF)) return true;
    }
    return false;
}

// Whether a text gave a built-in operator a variant of its own (`int op + (String a, b)`): later
// texts' operators may take it, the fixed program's too, which then needs a restart. An operator
// of a new sign (`op max2`) leaves the fixed program as it was.
bool built_in_operator_overloaded_()
{
    const vyn::OperatorLevels& table = vyn::operator_levels();
    std::set<std::int32_t> built_in, script;
    for (int i = 0; i < table.count; ++i)
        for (const vyn::OperatorSlot& s : table.levels[i].slots)
            for (const vyn::OperatorVariant* v = s.variants; v; v = v->next) (v->flags & vyn::VAR_BUILT_IN ? built_in : script).insert(s.token);
    for (std::int32_t token : script)
        if (built_in.count(token)) return true;
    return false;
}

// What the fixed program's own words name. A text may declare one of them again (an enumeration
// named "printf" hides the function): the fixed program then needs a restart, as after #define.
struct NameMeaning {
    const vyn::IdentRecord* record;
    std::uint32_t           kind, meaning;
    bool operator==(const NameMeaning&) const = default;
};

std::vector<NameMeaning> fixed_names_()
{
    static const char* const names[] = {"Int32", "int", "String", "class", "new", "void", "for", "return",
                                        "try", "catch", "printf"};
    std::vector<NameMeaning> seen;
    for (const char* name : names) {
        vyn::IdentRecord* r = vyn::ident_lookup(vyn::literal_intern(name, static_cast<int>(std::strlen(name))));
        seen.push_back({r, r ? r->kind : 0u, r ? vyn::ident_meaning(r) : 0u});
    }
    return seen;
}

[[noreturn]] void child_(const std::vector<std::string>& texts, std::size_t first, std::size_t last,
                         const FuzzOptions& options, std::uint32_t seed, const std::string& folder)
{
    if (chdir(folder.c_str()) != 0) _exit(EXIT_REINIT);
    int in = open("/dev/null", O_RDONLY);
    int out = open("out.txt", O_RDWR | O_CREAT | O_TRUNC | O_APPEND, 0644);   // read back for the fixed program
    int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    setenv("PATH", "", 1);   // a mutated `system` finds no command
    g_watch.script_seconds = options.script_seconds;
    g_watch.native_seconds = options.native_seconds;
    struct sigaction action{};
    action.sa_sigaction = on_timer_;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigaction(SIGALRM, &action, nullptr);

    vyn::runtime_startup_install();
    if (vyn::vynInit() != 0) {
        detail_("vynInit failed");
        _exit(EXIT_REINIT);
    }
    static int fixed_runs = 0;
    std::vector<NameMeaning> names = fixed_names_();
    for (std::size_t i = first; i < last; ++i) {
        std::size_t slot = i - first;
        // The choices for a text are its own: the same when it runs alone.
        std::mt19937 rng(seed * 7919u + static_cast<std::uint32_t>(i));
        g_shared->index = static_cast<std::int32_t>(i);
        step_(PHASE_TEXT);
        watch_start_();
        int r = vyn::vynExecStr(texts[i].c_str());
        watch_stop_();
        g_shared->results[slot] = r;
        // A main task left suspended would take the next text's call (it is resumed instead).
        bool busy = vyn::vynTskIsBusy(nullptr) != 0;
        bool reinit = r == 3 || r == 4 || busy || changes_later_texts_(texts[i]) || fixed_names_() != names || built_in_operator_overloaded_() ||
                      options.restart == RESTART_ALWAYS ||
                      (options.restart == RESTART_RANDOM && rng() % 2);
        bool check = options.fixed && (r != 0 || (options.check_successes && rng() % unsigned(options.check_successes) == 0));
        if (reinit) {
            step_(PHASE_REINIT);
            g_shared->reinit[slot] = 1;
            watch_start_(true);
            int restarted = vyn::vynReinit();
            watch_stop_();
            if (restarted != 0) {
                std::snprintf(g_shared->detail, sizeof g_shared->detail, "vynReinit gave %d", restarted);
                _exit(EXIT_REINIT);
            }
            names = fixed_names_();
        }
        if (check) {
            step_(PHASE_FIXED);
            std::fflush(stdout);
            off_t mark = lseek(1, 0, SEEK_END);
            watch_start_(true);
            int fixed = vyn::vynExecStr(fixed_text_(++fixed_runs).c_str());
            watch_stop_();
            std::string seen = output_since_(mark);
            if (fixed != 0 || seen != kFixedOutput) {
                std::snprintf(g_shared->detail, sizeof g_shared->detail, "%s, result %d, output:\n%s",
                              reinit ? "after vynReinit" : "without vynReinit", fixed, seen.substr(0, 3000).c_str());
                _exit(EXIT_FIXED);
            }
            g_shared->checked[slot] = 1;
        }
        std::fflush(stdout);
        if (!options.echo && ftruncate(1, 0) != 0) lseek(1, 0, SEEK_SET);
    }
    vyn::vynDone();
    _exit(EXIT_DONE);
}

/*
================
The parent
================
*/

struct ChildEnd {
    std::size_t stopped;   // the text running when the child ended (last when it ran them all)
    int         status;
    bool        killed;
};

std::string tail_(const fs::path& file, std::size_t bytes)
{
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return {};
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    long from = size > long(bytes) ? size - long(bytes) : 0;
    std::fseek(f, from, SEEK_SET);
    std::string text(static_cast<std::size_t>(size - from), '\0');
    std::size_t n = std::fread(text.data(), 1, text.size(), f);
    std::fclose(f);
    text.resize(n);
    return text;
}

// The child's last standard error lines; a sanitizer's report from its start, its stack in full.
std::string errors_seen_(const fs::path& file)
{
    std::string text = tail_(file, 1u << 16);
    std::size_t report = text.rfind("AddressSanitizer:DEADLYSIGNAL");
    if (report == std::string::npos) report = text.rfind("ERROR: AddressSanitizer");
    if (report != std::string::npos) return text.substr(report, 6000);
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

ChildEnd run_child_(const std::vector<std::string>& texts, std::size_t first, std::size_t last, const FuzzOptions& options,
                    std::uint32_t seed, const std::string& folder, Shared* shared)
{
    std::memset(shared, 0, sizeof *shared);
    shared->index = static_cast<std::int32_t>(first);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        g_shared = shared;
        g_first = first;
        child_(texts, first, last, options, seed, folder);
    }
    // The child's own timer ends hangs; this one ends children that cannot run it.
    double limit = 2 * (options.script_seconds + options.native_seconds) + 120;
    std::int32_t beat = -1;
    Clock::time_point seen = Clock::now();
    ChildEnd end{last, 0, false};
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            end.status = status;
            break;
        }
        if (shared->beat != beat) {
            beat = shared->beat;
            seen = Clock::now();
        } else if (std::chrono::duration<double>(Clock::now() - seen).count() > limit) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            end.status = status;
            end.killed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!(WIFEXITED(end.status) && WEXITSTATUS(end.status) == EXIT_DONE)) end.stopped = static_cast<std::size_t>(shared->index);
    return end;
}

const char* phase_name_(std::int32_t phase)
{
    return phase == PHASE_REINIT ? "during vynReinit after it" : phase == PHASE_FIXED ? "in the fixed program after it" : "";
}

}  // namespace

FuzzReport fuzz_texts(const std::vector<std::string>& texts, const FuzzOptions& options, std::uint32_t seed)
{
    FuzzReport report;
    report.result_of.assign(texts.size(), kNoResult);
    fs::path folder = options.scratch;
    bool own_folder = folder.empty();
    if (own_folder) {
        char pattern[] = "/tmp/vyn_fuzz.XXXXXX";
        folder = mkdtemp(pattern) ? fs::path(pattern) : fs::temp_directory_path();
    }
    fs::create_directories(folder);
    void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    auto* shared = static_cast<Shared*>(memory);
    int batch = options.batch < 1 ? 1 : options.batch > kBatchMax ? kBatchMax : options.batch;
    std::size_t next = std::min(options.first, texts.size());
    while (next < texts.size()) {
        std::size_t last = std::min(texts.size(), next + std::size_t(batch));
        ChildEnd end = run_child_(texts, next, last, options, seed, folder.string(), shared);
        if (options.echo) std::fputs(tail_(folder / "out.txt", 1u << 20).c_str(), stderr);
        for (std::size_t i = next; i < end.stopped && i < last; ++i) {
            std::size_t slot = i - next;
            int r = shared->results[slot];
            report.result_of[i] = r;
            ++report.texts;
            ++report.results[r];
            report.errors += r != 0;
            report.interrupted += shared->interrupted[slot];
            report.fixed_checks += shared->checked[slot];
            report.reinits += shared->reinit[slot];
        }
        if (end.stopped >= last) {
            next = last;
        } else {
            std::size_t k = end.stopped;
            int code = WIFEXITED(end.status) ? WEXITSTATUS(end.status) : -1;
            if (code == EXIT_ENDLESS) {
                ++report.endless;
            } else {
                FuzzFault fault{k, next, "", "", false};
                std::int32_t phase = shared->phase;
                if (end.killed) fault.kind = "hang";
                else if (WIFSIGNALED(end.status)) fault.kind = "crash";
                else if (code == EXIT_HANG) fault.kind = "hang";
                else if (code == EXIT_FIXED) fault.kind = "fixed program";
                else if (code == EXIT_REINIT) fault.kind = "reinit";
                else fault.kind = "exit";
                char head[160];
                std::snprintf(head, sizeof head, "%s%s%s (status 0x%x)\n", WIFSIGNALED(end.status) ? "signal " : "",
                              WIFSIGNALED(end.status) ? std::to_string(WTERMSIG(end.status)).c_str() : "", phase_name_(phase),
                              unsigned(end.status));
                fault.detail = std::string(head) + shared->detail + "\n" + errors_seen_(folder / "err.txt");
                // Alone, in a fresh process: does the text fault without the texts before it?
                if (k > next) {
                    ChildEnd alone = run_child_(texts, k, k + 1, options, seed, folder.string(), shared);
                    fault.alone = alone.stopped == k;
                } else {
                    fault.alone = true;
                }
                if (options.progress)
                    std::fprintf(stderr, "fault: text %zu, %s%s\n%s\n--\n%s\n", k, fault.kind.c_str(),
                                 fault.alone ? "" : " (not alone)", texts[k].c_str(), fault.detail.c_str());
                report.faults.push_back(std::move(fault));
            }
            next = k + 1;
        }
        if (options.progress)
            std::fprintf(stderr, "%zu/%zu texts, %zu faults\n", next, texts.size(), report.faults.size());
    }
    munmap(memory, sizeof(Shared));
    if (own_folder) {
        std::error_code error;
        fs::remove_all(folder, error);
    }
    return report;
}

}  // namespace orvel::fuzz
