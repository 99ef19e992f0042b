// The threaded-code machine: state cells, entries from native code, traps, the machine stack.
#pragma once

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "vyn/runtime/machine/machine_layout.h"
#include "vyn/runtime/machine_state.h"

extern "C" {

// State cells (machine_cells.S; the flags and the result are the runtime's machine()). Inside
// threaded code the registers are authoritative; while native code runs the saved cells describe
// the current task.
extern std::uint32_t vyn_saved_dp, vyn_saved_fp, vyn_native_sp;   // vyn_here: machine_state.h
extern std::uint32_t vyn_current_task, vyn_main_task;
extern std::uint32_t vyn_abort_cont, vyn_entry_level;
extern std::uint32_t vyn_execute_depth, vyn_current_location, vyn_debug_hook;
extern std::uint32_t vyn_trap_null_vector, vyn_trap_divide_vector;
extern std::uint32_t vyn_exception_type, vyn_exception_code, vyn_exception_object;
// vyn_error_type: the built-in error type record that machine errors and thrown plain codes
// carry; 0 until the type system sets it.
extern std::uint32_t vyn_exception_argument, vyn_error_type;
extern std::uint32_t vyn_pending_jump;   // compiler record {.., .., instruction, flags}, or 0
extern std::uint32_t vyn_dstack_size, vyn_task_capacity;
// How far below dp_top a frame may be entered: the data stack may run on into the image room of
// its block while the task runs, short of a reserve for the cells a body pushes between frame
// entries (a suspension refuses an image that would reach its cells); never less than the size.
extern std::uint32_t vyn_dstack_reach;
extern std::uint32_t vyn_mstack_low, vyn_mstack_high;
extern std::uint32_t vyn_fnc_exit_service, vyn_block_release_service, vyn_blocks_release_service;
// blk: releases the strong locals of the blocks a throw leaves; its argument is the catching try frame.
extern std::uint32_t vyn_unwind_release_service;
// Where a function record keeps its function bits (FNC_STRONG_LOCALS): a byte offset, that of
// FunctionRecord::flags (type_records.h) from install_call_services on.
extern std::uint32_t vyn_fnc_bits_offset;

// The dynamic array the element words addressed last: it stays one while vyn_heap_stamp is
// `stamp` and its type word is `word`, so "[D" addresses its elements within its count and
// storage without a call (element_words.S).
struct LastDynamicArray {
    std::uint32_t array, stamp, word;
};
extern LastDynamicArray vyn_last_array;

// Native entry: mode is ENTER_WORD, ENTER_TOKEN or ENTER_TASK; returns the machine result.
int  vyn_machine_enter(std::uint32_t code, std::uint32_t mode);
void vyn_throw_native(std::uint32_t type, std::uint32_t code);

// Called by the primitives.
void vyn_machine_reset_native(void);
void vyn_machine_abort_native(void);   // the reset of vyn_machine_abort, which marks the entry aborted
void vyn_report_uncaught(std::uint32_t type, std::uint32_t code, std::uint32_t argument);
int  vyn_exception_has_object(void);
int  vyn_exception_uncaught_result(void);
void vyn_unknown_member_context(std::uint32_t kind, std::uint32_t context);
void vyn_code_room_check(void);
void vyn_request(std::uint32_t step_result);
void vyn_guards_trim(std::uint32_t live_sp);

// Primitives and runtime routines (code addresses; reached from threaded code only).
void _vy_EXECUTE(void);
void vyn_native_call0(void);
void vyn_native_call1(void);
void vyn_native_call2(void);
void vyn_native_call3(void);
void vyn_machine_abort(void);
void vyn_machine_reset_word(void);
void vyn_trap_null(void);
void vyn_trap_null_here(void);
void vyn_trap_zero_divide(void);
void vyn_trap_zero_divide_here(void);
void vyn_trap_unresolved(void);
void vyn_trap_dictionary_full(void);
void vyn_trap_stack_mismatch(void);
void vyn_trap_data_overflow(void);   // -254: a frame entered with the data stack past its size
void vyn_trap_unknown_member(void);
void vyn_trap_unknown_word(void);
void vyn_raise_machine_error(void);
void vyn_check_underflow(void);
void vyn_check_stack(void);
void vyn_check_stack_code(void);
void vyn_hook_gate(void);
void vyn_hook_gate_located(void);
void _vynRtDebLineP(void);
void _vynRtXtTypeP(void);
void _vynRtXtAddrP(void);
void _vynRtDebXtAddrP(void);
void _vynRtXtGlob32Val(void);
void _vynRtDebXtGlob32Val(void);
void _vynRtXtGlob64Val(void);
void _vynRtDebXtGlob64Val(void);
void _vynRtFncEnter(void);
void _vynRtFncLocsEnter(void);
void _vynRtDebFncLocsEnter(void);
void _vynRtFncExit(void);
void _vynRtDebEnter(void);
void _vynRtDebExit(void);
void _vynRtBlkEnter(void);
void _vynRtBlkExit(void);
void _vynRtNBlksExit(void);
void _vynRtTryBeg(void);
void _vynRtTryEnd(void);
void _vynRtChkTryEnd(void);
void _vy_THROW(void);
void _vy_EXCEPT(void);
void _vy_errNo(void);
void _vy_EXIT(void);
void _vy_REINIT(void);
void _vynRtXtSetVocP(void);
void _vy_SET_CURRENT(void);
void _vy_ROOT(void);
void _vy_SYSTEM(void);
void _vy_COMPILER(void);
void _vy_USER(void);

}  // extern "C"

namespace vyn {

// Starts the machine once: the machine stack (below 2 GB, a guard page under it) and the fault
// filter that turns faults in primitives and script code, and stack faults in native code that
// scripts called, into machine errors. Each thread that enters the machine gets its alternate
// signal stack on its first entry. False when the stack cannot be mapped.
bool machine_start(std::uint32_t stack_bytes = 1024 * 1024);
// Points the frame words' release services and the escape area at the runtime (machine_start).
void install_call_services();
void machine_stop();
bool machine_started();

// Entries from native code; each returns the machine result (0, or the error code). Each runs
// under an error guard of the runtime, so errors reported by native code end the entry too.
int enter_guarded(std::uint32_t code, std::uint32_t mode);
int run_word(std::uint32_t code);
int execute_token(std::uint32_t execution_address);
// Native frames on the machine stack from `low` up, left without a return by an unwinding, lose
// the redzones AddressSanitizer gave them (else a later frame there meets stale ones); a no-op
// in other builds.
inline void machine_stack_left([[maybe_unused]] std::uint32_t low)
{
#if defined(__SANITIZE_ADDRESS__)
    if (low >= vyn_mstack_high) return;
    if (low < vyn_mstack_low) low = vyn_mstack_low;
    __asan_unpoison_memory_region(reinterpret_cast<void*>(std::uintptr_t(low)), vyn_mstack_high - low);
#endif
}

// Cells of the current data stack, for native code (moves the saved data-stack pointer).
void          push_cell(std::uint32_t value);
std::uint32_t pop_cell();
// The current data stack from its top cell, and how many cells the current task holds there.
// Inline: every native word that reads its arguments from the stack asks.
inline const std::uint32_t* stack_cells(std::uint32_t* depth)
{
    std::uint32_t task = vyn_current_task;
    std::uint32_t top = task ? *reinterpret_cast<const std::uint32_t*>(std::uintptr_t(task + T_DP_TOP)) : 0;
    *depth = task && top >= vyn_saved_dp ? (top - vyn_saved_dp) / 4 : 0;
    return reinterpret_cast<const std::uint32_t*>(std::uintptr_t(vyn_saved_dp));
}
// Whether the current data stack is past its base (more cells were taken than it held); it is
// then set back to its base.
bool stack_reset_if_past_base();

// Debug hook: the debugger's event function (event code, argument) -> 1 to abort.
using DebugHook = std::uint32_t (*)(std::uint32_t event, std::uint32_t argument);
void      hook_set(DebugHook hook);
void      hook_clear();
DebugHook hook_get();

// Report of an error or exception that no try frame caught; by default the runtime's error report
// for machine errors.
using UncaughtReporter = void (*)(std::uint32_t type, std::uint32_t code, std::uint32_t argument);
void set_uncaught_reporter(UncaughtReporter reporter);
// Flag of a type record's first word: thrown exceptions of the type carry an object.
constexpr std::uint32_t TYPE_EXCEPTION_OBJECT = 0x2000;

// Patches the pending jump of the compiler (vyn_pending_jump) to reach here, marks it resolved
// and forgets it.
void code_resolve_pending();

// Empties the current data stack, clears the result, the compiler's state word and the parked
// return stack, drops a half-made definition (here goes back to its start), and brings SYSTEM to
// the front of the search order once the dictionary is set up.
void machine_reset();

// Address ranges of script code besides the primitives and the arena (faults there are traps).
void machine_add_code_range(std::uint32_t low, std::uint32_t high);

// Where a fault in script code at eip goes instead of the error route, 0 for the route itself;
// EAX holds the error and EDX its argument there, as on the route. Not asked for faults of the
// stack.
using FaultResumeHook = std::uint32_t (*)(std::uint32_t eip);
void set_fault_resume_hook(FaultResumeHook hook);

}  // namespace vyn
