#include "vyn/runtime/machine/machine.h"

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <ucontext.h>

#include "platform/fault_signals.h"
#include "platform/memory_probe.h"
#include "platform/virtual_memory.h"
#include "vyn/arena/script_arena.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine/error_context_source.h"
#include "vyn/runtime/machine/primitive_words.h"
#include "vyn/runtime/machine/task.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_strings.h"

extern "C" {
extern char __start_vyn_prims[];
extern char __stop_vyn_prims[];
}

namespace vyn {
namespace {

namespace vm = orvel::platform;

static_assert(offsetof(MachineState, error_class) == 16, "the primitives address the cell at +16");

constexpr std::uint32_t guard_bytes_ = 4096;
constexpr int           code_range_slots_ = 8;

struct CodeRange {
    std::uint32_t low, high;
};

std::uint32_t       stack_base_ = 0;   // the reservation: guard page, then the stack
thread_local bool   machine_thread_ = false;   // this thread has entered the machine
CodeRange           code_ranges_[code_range_slots_];
int                 code_range_count_ = 0;
void report_through_runtime_(std::uint32_t type, std::uint32_t code, std::uint32_t argument);
UncaughtReporter    reporter_ = report_through_runtime_;
FaultResumeHook     fault_resume_ = nullptr;
bool                aborted_ = false;   // the innermost entry was left by the machine's abort

constexpr std::uint32_t deleted_type_word_ = 0xDEADBEAF;
constexpr std::uint8_t  kind_c_string_ = 22;
constexpr std::uint8_t  kind_string_ = 23;

// Hints below 2 GB for the machine stack, clear of the executable and the arena's first hints.
constexpr std::uint32_t stack_hints_[] = {0x0E000000, 0x0C000000, 0x0A000000, 0x06000000,
                                          0x04000000, 0x30000000, 0x50000000, 0x70000000};

bool in_(std::uint32_t address, std::uint32_t low, std::uint32_t high)
{
    return address >= low && address < high;
}

// The word at a script address, when the address is one a checked word accepts and readable.
bool read_word_(std::uint32_t address, std::uint32_t* word)
{
    if (address < MACHINE_LOW_ADDRESS || address > 0xFFFFFFFFu - 4) return false;
    const void* at = reinterpret_cast<const void*>(std::uintptr_t(address));
    if (!vm::memory_readable(at, 4)) return false;
    std::memcpy(word, at, 4);
    return true;
}

// The text an exception of a string type shows: a C string (kind 22) is the code itself; a
// String (kind 23) holds its terminated buffer in its first field, or is, after a plain store of
// a literal, the interned text itself.
const char* exception_text_(std::uint32_t type, std::uint32_t code)
{
    std::uint32_t flags = 0;
    if (!read_word_(type, &flags)) return nullptr;
    std::uint32_t text = code;
    if ((flags & 0xFF) == kind_string_) {
        const char* chars = nullptr;
        if (is_string_object(code)) return string_chars(code, &chars) >= 0 ? chars : nullptr;
        if (code <= 0x100000 || !name_is_interned(reinterpret_cast<const char*>(std::uintptr_t(code))))
            if (!read_word_(code, &text)) return nullptr;
    } else if ((flags & 0xFF) != kind_c_string_) {
        return nullptr;
    }
    std::uint32_t probe = 0;
    return read_word_(text, &probe) ? reinterpret_cast<const char*>(std::uintptr_t(text)) : nullptr;
}

// Script code: the primitives, every region of the arena as far as it has grown, and ranges
// registered by the host.
bool script_code_(std::uint32_t eip)
{
    if (in_(eip, std::uint32_t(reinterpret_cast<std::uintptr_t>(__start_vyn_prims)),
            std::uint32_t(reinterpret_cast<std::uintptr_t>(__stop_vyn_prims))))
        return true;
    for (int i = 0; i < code_range_count_; ++i)
        if (in_(eip, code_ranges_[i].low, code_ranges_[i].high)) return true;
    return script_arena().contains(eip);
}

// A fault of the stack itself: the machine stack's guard page, or an unmapped page at ESP on
// whatever stack runs the machine (pushes fault a word below ESP, new frames at or above it).
bool stack_fault_(std::uint32_t address, std::uint32_t esp)
{
    if (stack_base_ && in_(address, stack_base_, vyn_mstack_low)) return true;
    if (stack_base_ && in_(esp, stack_base_, vyn_mstack_low + 64)) return true;
    return address + 64 >= esp && address < esp + 4096;
}

// Runs on the alternate signal stack of the thread that runs the machine. A fault in script code
// while threaded code runs resumes at the machine's error route with the error in EAX and its
// argument in EDX. A fault of the stack (in script code, or in native code that script code
// called) first moves ESP to where the error route finds room: the innermost try frame, whose
// cells stay intact, or the entry level. Native code loses its frames then, and the machine
// registers come back from the cells the native call stored.
bool fault_filter_(int signal, siginfo_t* info, void* context)
{
    if (!vyn_entry_level || !machine_thread_) return false;
    auto* uc = static_cast<ucontext_t*>(context);
    greg_t* regs = uc->uc_mcontext.gregs;
    std::uint32_t eip = std::uint32_t(regs[REG_EIP]);
    std::uint32_t esp = std::uint32_t(regs[REG_ESP]);
    std::uint32_t address = std::uint32_t(reinterpret_cast<std::uintptr_t>(info->si_addr));
    bool memory = signal == SIGSEGV || signal == SIGBUS;
    bool stack = memory && stack_fault_(address, esp);
    bool script = script_code_(eip);
    // A call from script code to an address with no code (an extern bound to a number): the fault
    // is the call's, at its return address.
    std::uint32_t back = 0;
    if (!script && !stack && memory && address == eip && read_word_(esp, &back) && script_code_(back)) {
        eip = back;
        regs[REG_ESP] = greg_t(esp + 4);
        script = true;
    }
    if (!script && !stack) return false;

    std::int32_t  code = ERR_ACCESS_VIOLATION;
    std::uint32_t argument = memory ? address : 0;
    if (signal == SIGFPE) code = ERR_DIVISION_BY_ZERO;
    if (stack) {
        std::uint32_t room = vyn_entry_level;
        if (vyn_current_task) {
            std::uint32_t ep = reinterpret_cast<const std::uint32_t*>(vyn_current_task)[T_EP / 4];
            if (ep && ep < room && ep > esp) room = ep;
        }
        regs[REG_ESP] = greg_t(room & ~15u);
        if (!script) {
            regs[REG_EBX] = greg_t(vyn_saved_dp);
            regs[REG_EDI] = greg_t(vyn_here);
            regs[REG_EBP] = greg_t(vyn_saved_fp);
        }
    }
    std::uint32_t resume = !stack && fault_resume_ ? fault_resume_(eip) : 0;
    regs[REG_EAX] = greg_t(code);
    regs[REG_EDX] = greg_t(argument);
    regs[REG_EIP] = resume ? greg_t(resume) : greg_t(reinterpret_cast<std::uintptr_t>(&vyn_raise_machine_error));
    return true;
}

// The thread that enters the machine gets its alternate signal stack, and its faults go to the
// filter, on its first entry.
void machine_thread_enter_()
{
    if (machine_thread_) return;
    vm::ensure_signal_stack();
    machine_thread_ = true;
}

// A type whose thrown value is the one cell itself (numbers, characters, truth values, enums; the
// built-in error type is Int32): such a value is offered to the catch functions of its type.
bool plain_value_type_(std::uint32_t type)
{
    std::uint32_t flags = 0;
    if (!type || !read_word_(type, &flags)) return false;
    std::uint32_t kind = flags & 0xFF;
    return kind >= 1 && kind <= 15;
}

// The runtime's report of an uncaught exception, run under a guard of its own: the report's
// unwinding ends here, and the machine leaves threaded code its own way. A string type shows its
// text; a plain value goes to the catch functions of its type first; any other type shows the
// message of its code.
__attribute__((noinline)) void report_guarded_(std::uint32_t type, const char* text, std::uint32_t code,
                                               std::uint32_t argument)
{
    ErrorGuard guard;
    if (VYN_GUARD(GUARD_RUN, guard)) return;
    if (text) vyn_error("%s", text);
    else if (plain_value_type_(type)) vyn_error_kind(std::int32_t(type), code, argument);
    else vyn_fail(std::int32_t(code), argument);
    vyn_guard_pop(GUARD_RUN, &guard);
}

void report_through_runtime_(std::uint32_t type, std::uint32_t code, std::uint32_t argument)
{
    report_guarded_(type, type && type != vyn_error_type ? exception_text_(type, code) : nullptr, code, argument);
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
    primitive_words_register();
    if (stack_base_) return true;
    stack_bytes = (stack_bytes + guard_bytes_ - 1) & ~(guard_bytes_ - 1);
    if (!map_stack_(stack_bytes)) return false;
    vm::set_fault_filter(fault_filter_);
    machine_thread_ = true;
    install_call_services();
    error_context_install();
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

namespace {

// The try-frame and call state of the task current at an entry, with the frame pointer. The
// frames it names lie on the return stack above the entry (an outer run's) or, for a task parked
// at entry, in its image.
struct FrameState {
    Task*         task;
    bool          parked;
    std::uint32_t fp, ep, fnc_word, fnc_area, dyn_blk_hd;
    std::int32_t  blk_lev;
};

void frame_state_save_(volatile FrameState& s)
{
    Task* task = reinterpret_cast<Task*>(std::uintptr_t(vyn_current_task));
    s.task = task;
    if (!task) return;
    s.parked = task->rs_saved != 0;
    s.fp = vyn_saved_fp;
    s.ep = task->ep;
    s.fnc_word = task->fnc_word;
    s.fnc_area = task->fnc_area;
    s.dyn_blk_hd = task->dyn_blk_hd;
    s.blk_lev = task->blk_lev;
}

// Once the entry is over, frames it left open (an error, an abort or a request unwound them) went
// with its part of the return stack: the task gets its state at entry back, and a task whose
// image the entry resumed and abandoned has none left. After a run that ended normally the state
// is that of entry already, except a function area made lazily for the call that was running at
// entry: the area stays while that call does. A task parked again keeps the state of its image; a
// task no longer current is left alone (it may be gone).
void frame_state_restore_(const volatile FrameState& s)
{
    Task* task = s.task;
    if (!task || vyn_current_task != std::uint32_t(reinterpret_cast<std::uintptr_t>(task)) || task->rs_saved) return;
    if (s.parked) {
        vyn_saved_fp = 0;
        task->ep = task->fnc_word = task->fnc_area = task->dyn_blk_hd = 0;
        task->blk_lev = 0;
        return;
    }
    if (vyn_saved_fp != s.fp || task->fnc_word != s.fnc_word) task->fnc_area = s.fnc_area;
    vyn_saved_fp = s.fp;
    task->ep = s.ep;
    task->fnc_word = s.fnc_word;
    task->dyn_blk_hd = s.dyn_blk_hd;
    task->blk_lev = s.blk_lev;
}

}  // namespace

// An error (or an exit or reinit request) that the runtime unwinds from native code called by a
// primitive lands in this guard, past the entry's own exit: the entry's cells are put back from
// the copies kept here, and a nested entry gives the outer run its own result back, as the
// entry's exit does.
int enter_guarded(std::uint32_t code, std::uint32_t mode)
{
    machine_thread_enter_();
    // The outermost entry starts on a machine stack with no live frame.
    if (!vyn_entry_level) machine_stack_left(vyn_mstack_low);
    volatile FrameState frames{};
    frame_state_save_(frames);
    volatile std::uint32_t level = vyn_entry_level;
    volatile std::uint32_t abort = vyn_abort_cont;
    volatile std::uint32_t depth = vyn_execute_depth;
    volatile std::int32_t  outer_result = machine().result;
    volatile std::uint16_t control = 0;
    asm volatile("fnstcw %0" : "=m"(control));
    ErrorGuard guard;
    if (int error = VYN_GUARD(GUARD_RUN, guard)) {
        vyn_entry_level = level;
        vyn_abort_cont = abort;
        vyn_execute_depth = depth;
        if (level) machine().result = outer_result;
        std::uint16_t word = control;
        asm volatile("fldcw %0" : : "m"(word));
        aborted_ = false;
        task_unwound(frames.task);
        frame_state_restore_(frames);
        if (!level) deferred_error_offer();
        return error;
    }
    int result = vyn_machine_enter(code, mode);
    vyn_guard_pop(GUARD_RUN, &guard);
    // An abort leaves the threaded code as an error does: a task switched to inside the entry
    // has ended there, and the entry's task is current again.
    bool aborted = std::exchange(aborted_, false);
    if (result < 0 || aborted) task_unwound(frames.task);
    frame_state_restore_(frames);
    // The outermost run has unwound: a catch function may now take its error.
    if (!level) deferred_error_offer();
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

bool stack_reset_if_past_base()
{
    const Task* task = reinterpret_cast<const Task*>(std::uintptr_t(vyn_current_task));
    if (!task || vyn_saved_dp <= task->dp_top) return false;
    vyn_saved_dp = task->dp_top;
    return true;
}

void hook_set(DebugHook hook) { vyn_debug_hook = std::uint32_t(reinterpret_cast<std::uintptr_t>(hook)); }
void hook_clear() { vyn_debug_hook = 0; }
DebugHook hook_get() { return reinterpret_cast<DebugHook>(std::uintptr_t(vyn_debug_hook)); }

void set_uncaught_reporter(UncaughtReporter reporter) { reporter_ = reporter; }

void code_resolve_pending()
{
    if (!vyn_pending_jump) return;
    auto* record = reinterpret_cast<std::uint32_t*>(std::uintptr_t(vyn_pending_jump));
    std::uint32_t at = record[2];
    std::int32_t distance = std::int32_t(vyn_here - (at + 5));
    std::memcpy(reinterpret_cast<void*>(std::uintptr_t(at + 1)), &distance, 4);
    record[3] = (record[3] & ~0x800u) | 0x100u;
    vyn_pending_jump = 0;
}

void machine_reset()
{
    machine().result = 0;
    vyn_compile_state = 0;
    if (std::uint32_t start = code_state().definition) here_set(start);
    if (vyn_current_task) {
        auto* task = reinterpret_cast<std::uint32_t*>(vyn_current_task);
        task[T_RS_SAVED / 4] = 0;
        vyn_saved_dp = task[T_DP_TOP / 4];
    }
    if (search_order()[0]) search_order_front(static_vocabulary(VOC_SYSTEM));
}

void set_fault_resume_hook(FaultResumeHook hook) { fault_resume_ = hook; }

void machine_add_code_range(std::uint32_t low, std::uint32_t high)
{
    if (code_range_count_ < code_range_slots_) code_ranges_[code_range_count_++] = {low, high};
}

}  // namespace vyn

extern "C" {

void vyn_machine_reset_native(void) { vyn::machine_reset(); }

void vyn_machine_abort_native(void)
{
    vyn::aborted_ = true;
    vyn::machine_reset();
}

void vyn_report_uncaught(std::uint32_t type, std::uint32_t code, std::uint32_t argument)
{
    if (vyn::reporter_) vyn::reporter_(type, code, argument);
}

// The object decision of a throw: a type of 0 is a plain error code and becomes the built-in
// error type; -1 (true) when the type record's flags say its exceptions carry an object.
int vyn_exception_has_object(void)
{
    if (vyn_exception_type == 0) {
        vyn_exception_type = vyn_error_type;
        return 0;
    }
    if (vyn_exception_type == vyn_error_type) return 0;   // machine errors and plain codes
    std::uint32_t flags = 0;
    return vyn::read_word_(vyn_exception_type, &flags) && (flags & vyn::TYPE_EXCEPTION_OBJECT) ? -1 : 0;
}

// The class that the report of an unknown member names: the class record itself (kind 1), or the
// class in an object's header (kind 2); none when it cannot be read.
void vyn_unknown_member_context(std::uint32_t kind, std::uint32_t context)
{
    std::uint32_t cls = context, word = 0;
    if (kind == 2) cls = vyn::read_word_(context - 4, &word) && word != vyn::deleted_type_word_ ? word & 0x7FFFFFFCu : 0;
    vyn::machine().error_class = vyn::read_word_(cls, &word) ? cls : 0;
}

// Room for the next statement's code in the current segment.
void vyn_code_room_check(void)
{
    vyn::CodeSpaceState& state = vyn::code_state();
    if (!state.current) return;
    if (vyn_here + CODE_STATEMENT_ROOM - std::uint32_t(reinterpret_cast<std::uintptr_t>(state.current)) >= state.capacity)
        vyn::code_space_next_segment();
}

// A throw caught with the stack pointer at live_sp abandoned the native frames below it: error
// guards and support-library error frames set up there (by nested entries, or native code that
// threw) are dropped, each guard's frame putting back what it would have restored.
void vyn_guards_trim(std::uint32_t live_sp)
{
    constexpr std::uint32_t stack_reach = 64u << 20;
    bool on_machine_stack = vyn::in_(live_sp, vyn_mstack_low, vyn_mstack_high);
    auto abandoned = [&](const void* p) {
        std::uint32_t at = std::uint32_t(reinterpret_cast<std::uintptr_t>(p));
        return at < live_sp && (on_machine_stack ? at >= vyn_mstack_low : live_sp - at < stack_reach);
    };
    for (vyn::GuardSlot slot : {vyn::GUARD_RUN, vyn::GUARD_API, vyn::GUARD_COMPILER})
        while (vyn::ErrorGuard* guard = vyn::vyn_guard(slot)) {
            if (!abandoned(guard)) break;
            vyn::vyn_guard_pop(slot, guard);
            if (guard->abandoned) guard->abandoned(guard);
        }
    RxContext* context = rx_context();
    while (context->frame && abandoned(context->frame)) rx_frame_pop(context, context->frame);
}

// An exit or reinit request: the first of the run, API and compiler guards takes the step result.
// Returns only when there is none.
void vyn_request(std::uint32_t step_result)
{
    vyn::machine().requests |= step_result == STEP_EXIT ? vyn::REQUEST_EXIT : vyn::REQUEST_REINIT;
    vyn::machine().result = std::int32_t(step_result);
    for (vyn::GuardSlot slot : {vyn::GUARD_RUN, vyn::GUARD_API, vyn::GUARD_COMPILER}) {
        if (!vyn::vyn_guard(slot)) continue;
        if (slot == vyn::GUARD_API) vyn::error_state().propagate = std::int32_t(step_result);
        vyn::vyn_guard_jump(slot, std::int32_t(step_result));
    }
}

// The machine result of a thrown exception that no try frame caught, once it was reported: the
// error code the report left (a negative code of the built-in error type when none did); any other
// exception ends the run as a run-time error (-101). A code of 0 or above is no result of its own:
// 3 and 4 would read as the script's exit or reinit.
int vyn_exception_uncaught_result(void)
{
    std::int32_t reported = vyn::machine().result;
    if (reported < 0) return reported;
    std::int32_t code = std::int32_t(vyn_exception_code);
    if (vyn_exception_type == vyn_error_type && code < 0) return code;
    return vyn::VYN_ERR_UNWOUND;
}

}  // extern "C"
