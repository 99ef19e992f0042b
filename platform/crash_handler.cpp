/*
 * Writes a text dump when a fatal signal arrives, then lets that signal kill the process.
 * Installation does the preparatory work: it builds the file names in static storage, opens a pipe
 * for probing memory, sets an alternate stack and only then registers the handler. In the handler,
 * one thread claims the crash through an atomic state, runs the cleanup routine, opens the first
 * target that can be created and writes signal, registers, stack and modules through a small
 * buffered writer. Other crashing threads wait a limited time for it. Code reached from the
 * handler must stay async-signal-safe, so it uses raw system calls and fixed buffers.
 */
#include "platform/crash_handler.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

namespace orvel::platform {

namespace {

// Everything the handler touches is static: it may run with a broken heap or stack.
constexpr size_t max_targets = 4;
constexpr size_t path_capacity = 512;
constexpr int    signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

struct Target {
    char   path[path_capacity];    // folder + name + extension
    char   backup[path_capacity];  // folder + name + ".prev" + extension
    // Holds the prefix up to the stem; the handler writes the counter and extension behind it.
    char   numbered[path_capacity];
    size_t stem;                   // length of folder + name + "_" in numbered
    char   extension[32];
};

Target           targets_[max_targets];
size_t           target_count_ = 0;
// Same order as signals, so one index serves both.
struct sigaction previous_[4];
int              stack_pipe_[2] = {-1, -1};  // probes memory: write() answers EFAULT, never faults
std::atomic<int> crashing_{0};  // 0 no crash yet, 1 a dump is being written, 2 written
std::atomic<void (*)()> cleanup_{nullptr};  // runs first: puts devices such as the terminal back
// Tells a repeated installation that previous_ is already filled.
bool             installed_ = false;

constexpr size_t alt_stack_size = 64 * 1024;
alignas(16) char main_alt_stack_[alt_stack_size];

// --- async-signal-safe output --------------------------------------------------------------

struct Out {
    // The descriptor is borrowed and there is no destructor, so whoever writes must call flush()
    // at the end or the last bytes stay in the buffer.
    explicit Out(int file) : fd(file) {}

    int    fd;
    char   buffer[512];
    size_t used = 0;
    bool   ok = true;

    // Continues after short writes and interruptions. On failure the buffered bytes are discarded,
    // which keeps room for put(), and ok stays false from then on.
    void flush()
    {
        size_t done = 0;
        while (done < used) {
            ssize_t n = ::write(fd, buffer + done, used - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            done += static_cast<size_t>(n);
        }
        used = 0;
    }
    void put(char c)
    {
        if (used == sizeof buffer) flush();
        buffer[used++] = c;
    }
    void text(const char* s)
    {
        while (*s) put(*s++);
    }
    // Prints the lowest digits * 4 bits with leading zeros; digits may be at most 8, the width of
    // v.
    void hex(uint32_t v, int digits = 8)
    {
        static const char d[] = "0123456789abcdef";
        for (int i = digits - 1; i >= 0; --i) put(d[(v >> (i * 4)) & 15]);
    }
    void dec(long v)
    {
        char tmp[24];
        int n = 0;
        // Negating as unsigned also works for the smallest long, whose positive value does not fit
        // in a long.
        unsigned long u = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
        // Digits come out lowest first and are printed backwards below; the do loop makes 0 print
        // as "0".
        do tmp[n++] = char('0' + u % 10);
        while ((u /= 10) && n < 23);
        if (v < 0) put('-');
        while (n) put(tmp[--n]);
    }
};

const char* signal_name_(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS:  return "SIGBUS";
    case SIGFPE:  return "SIGFPE";
    case SIGILL:  return "SIGILL";
    default:      return "signal";
    }
}

// Joins three texts. The capacity includes the terminating null, which the last memcpy brings
// along; when they do not fit, nothing is written.
bool copy_text_(char* to, size_t capacity, const char* a, const char* b, const char* c)
{
    size_t la = std::strlen(a), lb = std::strlen(b), lc = std::strlen(c);
    if (la + lb + lc >= capacity) return false;
    std::memcpy(to, a, la);
    std::memcpy(to + la, b, lb);
    std::memcpy(to + la + lb, c, lc + 1);
    return true;
}

void write_registers_(Out& out, const void* context)
{
#if defined(__i386__)
    const mcontext_t& m = static_cast<const ucontext_t*>(context)->uc_mcontext;
    struct {
        const char* name;
        int         index;
    } const regs[] = {{"eax", REG_EAX}, {"ebx", REG_EBX}, {"ecx", REG_ECX}, {"edx", REG_EDX},
                      {"esi", REG_ESI}, {"edi", REG_EDI}, {"ebp", REG_EBP}, {"esp", REG_ESP},
                      {"eip", REG_EIP}, {"eflags", REG_EFL}};
    out.text("registers:\n");
    for (const auto& r : regs) {
        out.text(r.name);
        out.put('=');
        out.hex(static_cast<uint32_t>(m.gregs[r.index]));
        // Breaks the list into rows of four, four and two registers.
        bool row_end = r.index == REG_EDX || r.index == REG_ESP || r.index == REG_EFL;
        out.put(row_end ? '\n' : ' ');
    }
#else
    (void)out;
    (void)context;
#endif
}

uintptr_t stack_pointer_(const void* context)
{
#if defined(__i386__)
    return static_cast<uintptr_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_ESP]);
#elif defined(__x86_64__)
    return static_cast<uintptr_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RSP]);
#else
    (void)context;
    // Zero makes write_stack_ stop after its heading.
    return 0;
#endif
}

// 64 words from the stack pointer, as far as they can be read.
void write_stack_(Out& out, uintptr_t sp)
{
    out.text("stack:\n");
    if (stack_pipe_[0] < 0 || sp == 0) return;
    for (int row = 0; row < 16; ++row) {
        uint32_t words[4];
        const char* at = reinterpret_cast<const char*>(sp + row * sizeof words);
        // The kernel reads the memory on our behalf, so an unmapped address gives an error instead
        // of a second fault. Each row of 16 bytes is read back at once, so the pipe does not fill;
        // a short count ends the excerpt.
        if (::write(stack_pipe_[1], at, sizeof words) != sizeof words) break;
        if (::read(stack_pipe_[0], words, sizeof words) != sizeof words) break;
        out.hex(static_cast<uint32_t>(sp + row * sizeof words));
        out.put(':');
        for (uint32_t w : words) {
            out.put(' ');
            out.hex(w);
        }
        out.put('\n');
    }
}

void write_modules_(Out& out)
{
    out.text("modules:\n");
    int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    // Without /proc the section keeps only its heading.
    if (maps < 0) return;
    char chunk[512];
    for (;;) {
        ssize_t n = ::read(maps, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) out.put(chunk[i]);
    }
    ::close(maps);
}

int open_dump_(const Target& t)
{
    struct stat st;
    // Only a regular file is moved aside. If the rename fails, the open below truncates the old
    // dump.
    if (::stat(t.path, &st) == 0 && S_ISREG(st.st_mode)) ::rename(t.path, t.backup);
    return ::open(t.path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// name_1 ... name_2t (the counter in base 36).
int open_numbered_(Target& t)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (unsigned counter = 1; counter <= 101; ++counter) {
        char* p = t.numbered + t.stem;
        // 35 gives "z", 36 gives "10" and 101 gives "2t" (2 * 36 + 29).
        if (counter >= 36) *p++ = digits[counter / 36];
        *p++ = digits[counter % 36];
        // Installation left 8 bytes plus the extension's length free behind the stem, enough for
        // two digits, the extension and the null.
        std::strcpy(p, t.extension);
        int fd = ::open(t.numbered, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) return fd;
    }
    return -1;
}

}  // namespace

// Without info the code and address are left out, without context the registers and stack; the
// modules are written in either case. False when a write failed.
bool write_crash_dump(int fd, int sig, const siginfo_t* info, const void* context)
{
    Out out(fd);
    out.text("crash dump 1\nsignal: ");
    out.dec(sig);
    out.put(' ');
    out.text(signal_name_(sig));
    if (info) {
        out.text(" code: ");
        out.dec(info->si_code);
        out.text(" address: ");
        out.hex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info->si_addr)));
    }
    out.text("\npid: ");
    out.dec(::getpid());
    out.put('\n');
    if (context) {
        write_registers_(out, context);
        write_stack_(out, stack_pointer_(context));
    }
    write_modules_(out);
    out.flush();
    return out.ok;
}

void crash_signal_handler(int sig, siginfo_t* info, void* context)
{
    // The calls below change errno, which belongs to the interrupted code.
    int saved = errno;
    int expected = 0;
    // Only the thread that changes 0 to 1 writes a dump, so two crashes cannot mix their output.
    if (crashing_.compare_exchange_strong(expected, 1)) {
        if (void (*cleanup)() = cleanup_.load()) cleanup();
        int fd = -1;
        // Every plain name is tried before the first numbered one, so a later folder is preferred
        // to a numbered file in an earlier one.
        for (size_t i = 0; i < target_count_ && fd < 0; ++i) fd = open_dump_(targets_[i]);
        for (size_t i = 0; i < target_count_ && fd < 0; ++i) fd = open_numbered_(targets_[i]);
        if (fd >= 0) {
            write_crash_dump(fd, sig, info, context);
            ::close(fd);
        }
        // Releases the waiting threads, also when no file could be opened.
        crashing_.store(2);
    } else {
        // Another thread is writing its dump: give it time to finish before this one ends all.
        timespec pause{0, 10 * 1000 * 1000};
        // At most 200 pauses of 10 ms, about 2 seconds. The limit matters when the dump hangs, or
        // when the dumping thread itself raises a different signal and would wait for itself.
        for (int i = 0; i < 200 && crashing_.load() == 1; ++i) ::nanosleep(&pause, nullptr);
    }
    // Die by the signal: with the default action restored, the pending signal ends the process
    // when the handler returns (a fault would also recur at the faulting instruction).
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
    errno = saved;
}

void set_crash_cleanup(void (*cleanup)())
{
    // Atomic because a crash on another thread may load the pointer at the same moment.
    cleanup_.store(cleanup);
}

bool install_crash_stack_for_thread()
{
    static thread_local char* stack = nullptr;
    if (stack) return true;
    stack_t ss;
    std::memset(&ss, 0, sizeof ss);
    // Keeps an alternate stack the thread already has, including the static one of the installing
    // thread.
    if (::sigaltstack(nullptr, &ss) == 0 && !(ss.ss_flags & SS_DISABLE)) return true;
    stack = new char[alt_stack_size];
    ss.ss_sp = stack;
    ss.ss_size = alt_stack_size;
    ss.ss_flags = 0;
    return ::sigaltstack(&ss, nullptr) == 0;
}

bool install_crash_handler(const CrashDumpTarget* targets, size_t count)
{
    target_count_ = 0;
    for (size_t i = 0; i < count && target_count_ < max_targets; ++i) {
        Target& t = targets_[target_count_];
        const CrashDumpTarget& in = targets[i];
        std::string_view ext(in.extension);
        // A target too long for its buffers is passed over and its slot reused by the next, since
        // target_count_ has not advanced. Targets beyond max_targets are ignored.
        if (ext.size() >= sizeof t.extension) continue;
        std::memcpy(t.extension, in.extension, ext.size() + 1);
        char prev_ext[40];
        if (!copy_text_(prev_ext, sizeof prev_ext, ".prev", in.extension, "")) continue;
        if (!copy_text_(t.path, path_capacity, in.folder, in.name, in.extension) ||
            !copy_text_(t.backup, path_capacity, in.folder, in.name, prev_ext) ||
            !copy_text_(t.numbered, path_capacity - 8 - ext.size(), in.folder, in.name, "_"))
            continue;
        t.stem = std::strlen(t.numbered);
        ++target_count_;
    }
    // The pipe is created once and kept by later installations. Without it the dump merely lacks
    // the stack words.
    if (stack_pipe_[0] < 0 && ::pipe2(stack_pipe_, O_CLOEXEC) != 0) stack_pipe_[0] = stack_pipe_[1] = -1;

    stack_t ss;
    std::memset(&ss, 0, sizeof ss);
    ss.ss_sp = main_alt_stack_;
    ss.ss_size = alt_stack_size;
    ::sigaltstack(&ss, nullptr);

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = crash_signal_handler;
    // SA_ONSTACK moves the handler to the alternate stack: after a stack overflow the normal one
    // has no room for its frame.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    bool ok = target_count_ > 0;
    // Only the first installation records the old actions; a second would store this handler as
    // its own predecessor.
    for (size_t i = 0; i < 4; ++i)
        if (::sigaction(signals[i], &action, installed_ ? nullptr : &previous_[i]) != 0) ok = false;
    installed_ = true;
    return ok;
}

// Null for a signal outside the four; before the first installation the entry is all zeros.
const struct sigaction* previous_crash_action(int sig)
{
    for (size_t i = 0; i < 4; ++i)
        if (signals[i] == sig) return &previous_[i];
    return nullptr;
}

}  // namespace orvel::platform
