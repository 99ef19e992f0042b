// The machine's side of the runtime's error reports: the running task, the functions on its
// return stack, and the debug hook as the debugger's event function.
#include <cstdint>

#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/error_context.h"
#include "vyn/runtime/machine/error_context_source.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/task.h"

namespace vyn {

namespace {

// Function frame cells, from the frame's first cell: size, caller EBP as an offset from the
// frame, caller blk_lev, caller fnc_word, ...; EBP points 24 bytes in.
constexpr std::uint32_t kFrameToFp = 24;

// The current task while threaded code runs (an entry is open); none otherwise, when a function
// the task names may be one an error left behind.
Task* task_() { return vyn_entry_level ? reinterpret_cast<Task*>(std::uintptr_t(vyn_current_task)) : nullptr; }

bool running_(const char** name, std::uint32_t* function, bool* record)
{
    Task* t = task_();
    if (!t || !t->fnc_word) return false;
    *name = t->name_word ? word_name(reinterpret_cast<const WordRecord*>(std::uintptr_t(t->name_word))) : nullptr;
    *function = t->fnc_word;
    *record = true;
    return true;
}

// The frame pointer saved when the machine last left threaded code leads through the callers'
// frames; a frame outside the machine stack, or one not above the last, ends the walk.
int last_functions_(std::uint32_t* functions, int max)
{
    Task* t = task_();
    if (!t || !t->fnc_word || max <= 0) return 0;
    int n = 0;
    functions[n++] = t->fnc_word;
    std::uint32_t fp = vyn_saved_fp;
    while (n < max && fp >= vyn_mstack_low + kFrameToFp && fp <= vyn_mstack_high - 4) {
        const std::uint32_t* frame = reinterpret_cast<const std::uint32_t*>(std::uintptr_t(fp - kFrameToFp));
        std::uint32_t caller = frame[3];
        if (frame[0] < kFrameToFp || !caller) break;
        functions[n++] = caller;
        std::uint32_t next = fp - kFrameToFp + frame[1];
        if (next <= fp) break;
        fp = next;
    }
    return n;
}

// While threaded code runs, vyn_throw_native does not return: a try block takes the exception, or
// it is reported and threaded code is left.
bool throw_value_(std::uint32_t type, std::uint32_t value)
{
    if (!vyn_entry_level) return false;
    // This frame and its callers' are left: from below this frame's locals up.
    std::uint32_t here = 0;
    machine_stack_left(reinterpret_cast<std::uintptr_t>(&here) - 256);
    vyn_throw_native(type, value);
    return true;
}

std::uint32_t debugger_event_(std::uint32_t event, std::uint32_t argument)
{
    DebugHook hook = hook_get();
    return hook ? hook(event, argument) : 0;
}

}  // namespace

void error_context_install()
{
    ErrorContext& x = error_context();
    x.running = running_;
    x.last_functions = last_functions_;
    x.throw_value = throw_value_;
    x.debugger_event = debugger_event_;
}

}  // namespace vyn
