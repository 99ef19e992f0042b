// Processor facts: the identification instruction and the time-stamp counter, guarded.
#include "platform/cpu.h"

#include <csetjmp>
#include <csignal>
#include <cstring>
#include <atomic>
#include <mutex>

namespace orvel::platform {

namespace {

// Jump target of the fault guard on this thread; null outside a guarded instruction.
thread_local sigjmp_buf* guard_target_ = nullptr;

const int guarded_signals_[] = {SIGILL, SIGSEGV, SIGBUS};

struct sigaction saved_actions_[3];

void on_fault_(int sig) {
    if (guard_target_) siglongjmp(*guard_target_, 1);
    // A fault outside a guard (another thread): hand it to whoever handled it before us.
    for (int i = 0; i < 3; ++i)
        if (guarded_signals_[i] == sig) sigaction(sig, &saved_actions_[i], nullptr);
    raise(sig);
}

// Serialises the guards: the fault handlers and the saved actions are process-wide.
std::mutex guard_lock_;

// Runs op with the fault signals redirected to a jump back here; false when op faulted.
template <typename Op>
bool guarded_(Op op) {
    std::lock_guard<std::mutex> lock(guard_lock_);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_fault_;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_NODEFER;
    for (int i = 0; i < 3; ++i) sigaction(guarded_signals_[i], &action, &saved_actions_[i]);

    sigjmp_buf target;
    volatile bool ok = false;
    if (sigsetjmp(target, 1) == 0) {
        guard_target_ = &target;
        // The handler reads the target: keep the store before op and the clearing after it.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        op();
        std::atomic_signal_fence(std::memory_order_seq_cst);
        ok = true;
    }
    guard_target_ = nullptr;
    for (int i = 0; i < 3; ++i) sigaction(guarded_signals_[i], &saved_actions_[i], nullptr);
    return ok;
}

// Whether the EFLAGS bit can be inverted; the original flags are restored at once, since a
// set AC bit turns on alignment checking.
bool eflags_bit_toggles_(uint32_t bit) {
    uint32_t changed;
    __asm__ __volatile__(
        "pushfl\n\t"
        "popl %%eax\n\t"
        "movl %%eax, %%ecx\n\t"
        "xorl %1, %%eax\n\t"
        "pushl %%eax\n\t"
        "popfl\n\t"
        "pushfl\n\t"
        "popl %%eax\n\t"
        "pushl %%ecx\n\t"
        "popfl\n\t"
        "xorl %%ecx, %%eax\n\t"
        : "=&a"(changed)
        : "ri"(bit)
        : "ecx", "cc");
    return (changed & bit) != 0;
}

}  // namespace

bool cpuid_supported() {
    return eflags_bit_toggles_(1u << 18) && eflags_bit_toggles_(1u << 21);
}

bool cpuid(uint32_t leaf, CpuidRegisters& out) {
    CpuidRegisters r{};
    bool ok = guarded_([&] {
        // EBX may be the PIC register; save it around the instruction.
        __asm__ __volatile__(
            "xchgl %%ebx, %1\n\t"
            "cpuid\n\t"
            "xchgl %%ebx, %1\n\t"
            : "=a"(r.eax), "=&r"(r.ebx), "=c"(r.ecx), "=d"(r.edx)
            : "0"(leaf), "2"(0u));
    });
    if (ok) out = r;
    return ok;
}

bool read_time_stamp_guarded(uint64_t& ticks) {
    uint64_t t = 0;
    bool ok = guarded_([&] { t = read_time_stamp(); });
    if (ok) ticks = t;
    return ok;
}

}  // namespace orvel::platform
