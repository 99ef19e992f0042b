// The runtime library's release services behind the machine's frame words, and the escape area of
// the running call, read from the current task and its function frame.
#include <cstddef>
#include <vector>

#include "vyn/runtime/call_release.h"
#include "vyn/runtime/object_deletion.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/machine/call_tasks.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/task.h"
#include "vyn/runtime/machine/task_engine.h"

namespace vyn {

namespace {

Task* task_() { return reinterpret_cast<Task*>(std::uintptr_t(vyn_current_task)); }

CallState call_of_(Task* t)
{
    return {t->fnc_word, vyn_saved_fp, reinterpret_cast<const BlockDescriptor*>(std::uintptr_t(t->dyn_blk_hd)),
            t->blk_lev, t->rs_saved != 0, reinterpret_cast<TaskAreas*>(&t->task_area)};
}

// The function frame's cells below EBP: -12 the caller's fnc_word, -8 the caller's fnc_area. A
// calling script function asks for an escape area: its function area, restored when this call
// returns; a call from native code has none.
std::uint32_t* escape_area_()
{
    Task* t = task_();
    if (!t || !t->fnc_word || !vyn_saved_fp) return nullptr;
    std::uint32_t* frame = reinterpret_cast<std::uint32_t*>(std::uintptr_t(vyn_saved_fp));
    return frame[-3] ? &frame[-2] : nullptr;
}

// A destructor runs as a subroutine of the machine with its object on the data stack.
void run_destructor_(std::uint32_t code, std::uint32_t object)
{
    push_cell(object);
    run_word(code);
}

// A task object's handle is its task record.
void delete_task_(std::uint32_t object) { vynTskDelete(reinterpret_cast<Task*>(object)); }
std::uint32_t task_ext_block_(std::uint32_t object) { return reinterpret_cast<const Task*>(object)->ext_block; }

// A live object of the heap whose count can take one more hold (never an interned name).
bool held_object_(std::uint32_t handle)
{
    if (handle <= 0x100000 + 8 || (handle & 3) || obj_pool_id(handle - 8) == HEAP_NO_POOL) return false;
    if (names_pool() >= 0 && obj_pool_id(handle - 8) == std::uint32_t(names_pool())) return false;
    return (obj_words(handle - 8)[0] & OBJ_COUNT_MASK) < OBJ_COUNT_MASK - 1;
}

// The objects a throw carries: the exception code when the type's values are objects (a thrown
// object or string is the code) and the exception object cell when the type says it carries one.
// Only live objects of the heap.
int thrown_objects_(std::uint32_t out[2])
{
    int n = 0;
    const TypeRecord* type = vyn_exception_type == vyn_error_type ? nullptr : type_record(vyn_exception_type);
    std::uint32_t cells[2] = {type && (type->flags & TYPE_OBJECT) ? vyn_exception_code : 0u,
                              vyn_exception_has_object() ? vyn_exception_object : 0u};
    for (std::uint32_t handle : cells)
        if (held_object_(handle) && (n == 0 || out[0] != handle)) out[n++] = handle;
    return n;
}

// The object a returning call gives back: its one result, of an object type, on top of the data
// stack (the exit service runs with the results in place).
std::uint32_t returned_object_(const Task* t, std::uint32_t function)
{
    const auto* f = function > 0x100000 ? reinterpret_cast<const FunctionRecord*>(std::uintptr_t(function)) : nullptr;
    if (!f || f->result_count != 1 || !f->results) return 0;
    const TypeRecord* type = type_record(f->results->type);
    if (!type || !(type->flags & TYPE_OBJECT) || vyn_saved_dp + 4 > t->dp_top || (vyn_saved_dp & 3)) return 0;
    std::uint32_t handle = *reinterpret_cast<const std::uint32_t*>(std::uintptr_t(vyn_saved_dp));
    return held_object_(handle) ? handle : 0;
}

// Moves a tracked object into the area whose pool the cell holds (made on first use), or into the
// global area without a cell. Untracked blocks stay where they are.
void move_to_area_(std::uint32_t payload, std::uint32_t* cell)
{
    std::uint32_t pool = obj_pool_id(payload);
    if (pool == 0 || pool == HEAP_NO_POOL) return;
    if (cell && !*cell) {
        int made = pool_new(POOL_FUNCTION);
        if (made > 0) *cell = std::uint32_t(made);
    }
    int target = cell && *cell ? int(*cell) : global_area();
    if (std::uint32_t(target) != pool) pool_move(target, int(pool), payload, true);
}

/*
================
thrown_hold_

The exception holds what it carries while the throw releases the calls and blocks it leaves, so
a strong local that named the object does not delete it (step +1 before, -1 after, never deleting:
the catch still has it). An object of a left call's function area, or one that only strong locals
held (count 0 once the hold is dropped), moves to the catching call's area (the global area when
the try belongs to no function): it lives until that call ends, whose release deletes it.
================
*/
void thrown_hold_(const std::uint32_t* objects, int n, int step, const std::vector<std::uint32_t>& left_areas, std::uint32_t* catcher_area,
                  bool catcher_is_function)
{
    for (int i = 0; i < n; ++i) {
        std::uint32_t payload = objects[i] - 8;
        std::uint32_t& flags = obj_words(payload)[0];
        if (step > 0) ++flags;
        else if (flags & OBJ_COUNT_MASK) --flags;
        std::uint32_t pool = obj_pool_id(payload);
        bool move = false;
        if (step > 0) {
            for (std::uint32_t a : left_areas) move = move || (a && a == pool);
        } else {
            move = catcher_is_function && (flags & OBJ_STRONG) && !(flags & (OBJ_KEEP | OBJ_COUNT_MASK));
        }
        if (move) move_to_area_(payload, catcher_is_function ? catcher_area : nullptr);
    }
}

}  // namespace

}  // namespace vyn

using namespace vyn;

extern "C" {

/*
================
exit_release_

The object a call returns survives the return: held while the call's strong locals and area are
released, it moves out of the call's area into the caller's (made on first use in the caller's
frame cell; the global area when a native or the top level called), and so does one that only the
call's strong locals held (count 0 once the hold is dropped). The caller's end releases it unless
something took it.
================
*/
static void exit_release_(Task* t, const CallState& call)
{
    std::uint32_t result = call.suspended ? 0 : returned_object_(t, call.function);
    if (!result) {
        function_exit_release(call);
        return;
    }
    std::uint32_t payload = result - 8;
    std::uint32_t& flags = obj_words(payload)[0];
    ++flags;
    std::uint32_t* caller_area = escape_area_();
    if (t->fnc_area && obj_pool_id(payload) == t->fnc_area && !(flags & OBJ_KEEP)) move_to_area_(payload, caller_area);
    function_exit_release(call);
    if (flags & OBJ_COUNT_MASK) --flags;
    if ((flags & OBJ_STRONG) && !(flags & (OBJ_KEEP | OBJ_COUNT_MASK)) && caller_area) move_to_area_(payload, caller_area);
}

// The tasks the call made are checked once it has released what it holds (its frame still there).
static void vyn_fnc_exit_release_(void)
{
    Task* t = task_();
    if (!t) return;
    CallState call = call_of_(t);
    std::uint32_t area = t->fnc_area;
    exit_release_(t, call);
    if (!call.suspended) call_tasks_end(area, &call);
}

// The innermost block, whose level is the argument.
static void vyn_block_release_(std::uint32_t level)
{
    if (Task* t = task_()) blocks_release(call_of_(t), std::int32_t(level) - 1);
}

// Every block deeper than the level that stays open; the innermost block that stays open heads
// the chain again (the word drops the deeper frames next).
static void vyn_blocks_release_(std::uint32_t level)
{
    Task* t = task_();
    if (!t) return;
    CallState call = call_of_(t);
    blocks_release(call, std::int32_t(level));
    if (!call.suspended) t->dyn_blk_hd = std::uint32_t(reinterpret_cast<std::uintptr_t>(block_at_level(call.block, std::int32_t(level))));
}

/*
================
vyn_unwind_release_

A throw leaves the calls from the running one out to the call that opened the catching try frame
(cell 3 its EBP as an offset, cell 4 its block level). Each call left is released as its exit
would release it (open blocks, strong locals, function area), innermost first; the try call's
blocks deeper than the try's level release their strong locals. The callers come from each
function frame's header: cell 2 the caller's EBP offset, 3 its blk_lev, 4 its fnc_word, 5 its
fnc_area, 6 its dyn_blk_hd. The try call keeps the function area it has now (one made inside the
try body included): the try frame's fnc_area cell, which the throw restores, is brought up to
date. Nothing is released unless the chain reaches the try's call.
================
*/
static void vyn_unwind_release_(std::uint32_t try_frame)
{
    Task* t = task_();
    if (!t || t->rs_saved || !try_frame) return;
    std::uint32_t* f = reinterpret_cast<std::uint32_t*>(std::uintptr_t(try_frame));
    std::uint32_t target = try_frame + f[2];
    struct Left {
        CallState call;
        std::uint32_t area;
    };
    std::vector<Left> left;
    CallState call = call_of_(t);
    std::uint32_t area = t->fnc_area;
    for (;;) {
        if (call.frame == target) break;
        if (!call.frame || call.frame > target || left.size() >= 65536) return;
        left.push_back({call, area});
        const std::uint32_t* header = reinterpret_cast<const std::uint32_t*>(std::uintptr_t(call.frame - 24));
        std::uint32_t caller = call.frame - 24 + header[1];
        if (caller <= call.frame || (header[5] && !mem_valid(header[5]))) return;
        call.function = header[3];
        call.block_level = std::int32_t(header[2]);
        call.block = reinterpret_cast<const BlockDescriptor*>(std::uintptr_t(header[5]));
        area = header[4];
        call.frame = caller;
    }
    std::uint32_t thrown[2];
    int held = thrown_objects_(thrown);
    std::vector<std::uint32_t> left_areas;
    for (const Left& l : left) left_areas.push_back(l.area);
    thrown_hold_(thrown, held, 1, left_areas, &area, f[4] != 0);
    for (const Left& l : left) {
        t->fnc_area = l.area;
        function_exit_release(l.call);
        call_tasks_end(l.area, nullptr);
    }
    t->fnc_area = area;
    blocks_release(call, std::int32_t(f[3]));
    thrown_hold_(thrown, held, -1, left_areas, &area, f[4] != 0);
    t->fnc_area = area;
    f[5] = t->fnc_area;
}

}  // extern "C"

namespace vyn {

void install_call_services()
{
    vyn_fnc_exit_service = std::uint32_t(reinterpret_cast<std::uintptr_t>(&vyn_fnc_exit_release_));
    vyn_block_release_service = std::uint32_t(reinterpret_cast<std::uintptr_t>(&vyn_block_release_));
    vyn_blocks_release_service = std::uint32_t(reinterpret_cast<std::uintptr_t>(&vyn_blocks_release_));
    vyn_unwind_release_service = std::uint32_t(reinterpret_cast<std::uintptr_t>(&vyn_unwind_release_));
    set_escape_area_hook(&escape_area_);
    set_destructor_runner(&run_destructor_);
    set_task_services({&delete_task_, &task_ext_block_});
    vyn_fnc_bits_offset = offsetof(FunctionRecord, flags);
}

}  // namespace vyn
