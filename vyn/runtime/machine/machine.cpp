#include "vyn/runtime/machine/machine.h"

#include <csignal>
#include <cstdint>
#include <ucontext.h>

#include "platform/fault_signals.h"
#include "platform/virtual_memory.h"
#include "vyn/arena/script_arena.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/runtime_errors.h"

extern "C" {
extern char __start_vyn_prims[];
extern char __stop_vyn_prims[];
}

namespace vyn {
namespace {

namespace vm = orvel::platform;

constexpr std::uint32_t guard_bytes_ = 4096;
constexpr int           code_range_slots_ = 8;

struct CodeRange {
    std::uint32_t low, high;
};

std::uint32_t       stack_base_ = 0;   // the reservation: guard page, then the stack
CodeRange           code_ranges_[code_range_slots_];
int                 code_range_count_ = 0;
void report_through_runtime_(std::uint32_t type, std::uint32_t code, std::uint32_t argument);
UncaughtReporter    reporter_ = report_through_runtime_;
ExceptionObjectTest object_test_ = nullptr;

// Hints below 2 GB for the machine stack, clear of the executable and the arena's first hints.
constexpr std::uint32_t stack_hints_[] = {0x0E000000, 0x0C000000, 0x0A000000, 0x06000000,
                                          0x04000000, 0x30000000, 0x50000000, 0x70000000};

bool in_(std::uint32_t address, std::uint32_t low, std::uint32_t high)
{
    return address >= low && address < high;
}

// Script code: the primitives, the arena's regions (the current one exactly, older ones through
// the links in their first words), and ranges registered by the host.
bool script_code_(std::uint32_t eip)
{
    if (in_(eip, std::uint32_t(reinterpret_cast<std::uintptr_t>(__start_vyn_prims)),
            std::uint32_t(reinterpret_cast<std::uintptr_t>(__stop_vyn_prims))))
        return true;
    for (int i = 0; i < code_range_count_; ++i)
        if (in_(eip, code_ranges_[i].low, code_ranges_[i].high)) return true;
    const ScriptArena& arena = script_arena();
    std::uint32_t region = arena.region();
    if (!region) return false;
    if (in_(eip, region, region + arena.size())) return true;
    std::uint32_t older = arena.fresh() ? arena.previous() : *reinterpret_cast<const std::uint32_t*>(region);
    for (int hops = 0; older && hops < 64; ++hops) {
        if (in_(eip, older, older + ScriptArena::region_step)) return true;
        older = *reinterpret_cast<const std::uint32_t*>(older);
    }
    return false;
}

// Runs on the alternate signal stack. A fault in script code while threaded code runs resumes
// at the machine's error route with the error in EAX and its argument in EDX; a fault on the
// guard page first moves ESP to where the error route finds room (the innermost try frame, whose
// cells stay intact, or the entry level).
bool fault_filter_(int signal, siginfo_t* info, void* context)
{
    if (!vyn_entry_level) return false;
    auto* uc = static_cast<ucontext_t*>(context);
    greg_t* regs = uc->uc_mcontext.gregs;
    std::uint32_t eip = std::uint32_t(regs[REG_EIP]);
    if (!script_code_(eip)) return false;

    std::int32_t  code = ERR_ACCESS_VIOLATION;
    std::uint32_t argument = 0;
    if (signal == SIGFPE) {
        code = ERR_DIVISION_BY_ZERO;
    } else if (signal == SIGSEGV || signal == SIGBUS) {
        std::uint32_t address = std::uint32_t(reinterpret_cast<std::uintptr_t>(info->si_addr));
        std::uint32_t esp = std::uint32_t(regs[REG_ESP]);
        argument = address;
        if (stack_base_ && (in_(address, stack_base_, vyn_mstack_low) ||
                            in_(esp, stack_base_, vyn_mstack_low + 64))) {
            std::uint32_t room = vyn_entry_level;
            if (vyn_current_task) {
                std::uint32_t ep = reinterpret_cast<const std::uint32_t*>(vyn_current_task)[T_EP / 4];
                if (ep && ep < room) room = ep;
            }
            regs[REG_ESP] = greg_t(room & ~15u);
        }
    }
    regs[REG_EAX] = greg_t(code);
    regs[REG_EDX] = greg_t(argument);
    regs[REG_EIP] = greg_t(reinterpret_cast<std::uintptr_t>(&vyn_raise_machine_error));
    return true;
}

// The runtime's report of an error of the built-in type, run under a guard of its own: the
// report's unwinding ends here, and the machine leaves threaded code its own way.
void report_through_runtime_(std::uint32_t type, std::uint32_t code, std::uint32_t argument)
{
    if (type != vyn_error_type || std::int32_t(code) >= 0) return;
    ErrorGuard guard;
    if (VYN_GUARD(GUARD_RUN, guard)) return;
    vyn_fail(std::int32_t(code), argument);
    vyn_guard_pop(GUARD_RUN, &guard);
}

bool map_stack_(std::uint32_t bytes)
{
    std::uint32_t total = bytes + guard_bytes_;
    for (std::uint32_t hint : stack_hints_) {
        void* base = vm::reserve_pages(reinterpret_cast<void*>(std::uintptr_t(hint)), total);
        if (!base) continue;
        if (!vm::commit_pages(static_cast<char*>(base) + guard_bytes_, bytes, vm::PageAccess::read_write)) {
            vm::release_pages(base);
            continue;
        }
        stack_base_ = hint;
        vyn_mstack_low = hint + guard_bytes_;
        vyn_mstack_high = hint + total;
        return true;
    }
    return false;
}

}  // namespace

bool machine_start(std::uint32_t stack_bytes)
{
    if (stack_base_) return true;
    stack_bytes = (stack_bytes + guard_bytes_ - 1) & ~(guard_bytes_ - 1);
    if (!map_stack_(stack_bytes)) return false;
    vm::set_fault_filter(fault_filter_);
    install_call_services();
    return true;
}

void machine_stop()
{
    if (!stack_base_ || vyn_entry_level) return;
    vm::release_pages(reinterpret_cast<void*>(std::uintptr_t(stack_base_)));
    stack_base_ = 0;
    vyn_mstack_low = vyn_mstack_high = 0;
}

bool machine_started() { return stack_base_ != 0; }

// An error that the runtime unwinds from native code called by a primitive lands in this guard,
// past the entry's own exit: the entry's cells are put back from the copies kept here.
int enter_guarded(std::uint32_t code, std::uint32_t mode)
{
    volatile std::uint32_t level = vyn_entry_level;
    volatile std::uint32_t abort = vyn_abort_cont;
    volatile std::uint32_t depth = vyn_execute_depth;
    volatile std::uint16_t control = 0;
    asm volatile("fnstcw %0" : "=m"(control));
    ErrorGuard guard;
    if (int error = VYN_GUARD(GUARD_RUN, guard)) {
        vyn_entry_level = level;
        vyn_abort_cont = abort;
        vyn_execute_depth = depth;
        std::uint16_t word = control;
        asm volatile("fldcw %0" : : "m"(word));
        return error;
    }
    int result = vyn_machine_enter(code, mode);
    vyn_guard_pop(GUARD_RUN, &guard);
    return result;
}

int run_word(std::uint32_t code) { return enter_guarded(code, ENTER_WORD); }

int execute_token(std::uint32_t execution_address) { return enter_guarded(execution_address, ENTER_TOKEN); }

void push_cell(std::uint32_t value)
{
    vyn_saved_dp -= 4;
    *reinterpret_cast<std::uint32_t*>(vyn_saved_dp) = value;
}

std::uint32_t pop_cell()
{
    std::uint32_t value = *reinterpret_cast<const std::uint32_t*>(vyn_saved_dp);
    vyn_saved_dp += 4;
    return value;
}

void hook_set(DebugHook hook) { vyn_debug_hook = std::uint32_t(reinterpret_cast<std::uintptr_t>(hook)); }
void hook_clear() { vyn_debug_hook = 0; }
DebugHook hook_get() { return reinterpret_cast<DebugHook>(std::uintptr_t(vyn_debug_hook)); }

void set_uncaught_reporter(UncaughtReporter reporter) { reporter_ = reporter; }
void set_exception_object_test(ExceptionObjectTest test) { object_test_ = test; }

std::uint32_t code_align()
{
    vyn_here = (vyn_here + 3) & ~3u;
    return vyn_here;
}

std::uint32_t code_align_header()
{
    vyn_here += (4 - (vyn_here + 10) % 4) % 4;
    return vyn_here;
}

void machine_reset()
{
    machine().result = 0;
    if (vyn_current_task) {
        auto* task = reinterpret_cast<std::uint32_t*>(vyn_current_task);
        task[T_RS_SAVED / 4] = 0;
        vyn_saved_dp = task[T_DP_TOP / 4];
    }
    if (search_order()[0]) search_order_front(static_vocabulary(VOC_SYSTEM));
}

void machine_add_code_range(std::uint32_t low, std::uint32_t high)
{
    if (code_range_count_ < code_range_slots_) code_ranges_[code_range_count_++] = {low, high};
}

}  // namespace vyn

extern "C" {

void vyn_machine_reset_native(void) { vyn::machine_reset(); }

void vyn_report_uncaught(std::uint32_t type, std::uint32_t code, std::uint32_t argument)
{
    if (vyn::reporter_) vyn::reporter_(type, code, argument);
}

// The object decision of a throw: a type of 0 is a plain error code and becomes the built-in
// error type; -1 (true) when exceptions of the type carry an object.
int vyn_exception_has_object(void)
{
    if (vyn_exception_type == 0) {
        vyn_exception_type = vyn_error_type;
        return 0;
    }
    if (vyn_exception_type == vyn_error_type) return 0;
    return vyn::object_test_ && vyn::object_test_(vyn_exception_type) ? -1 : 0;
}

// The machine result of a thrown exception that no try frame caught: a numeric code of the
// built-in error type is the result itself; anything else is reported as an unknown error (-1).
int vyn_exception_uncaught_result(void)
{
    std::int32_t code = std::int32_t(vyn_exception_code);
    if (vyn_exception_type == vyn_error_type && code < 0) return code;
    return -1;
}

}  // extern "C"
