#include "vyn/runtime/machine/task_engine.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/script_heap.h"

namespace vyn {
namespace {

constexpr std::uint32_t object_header_bytes_ = 8;
constexpr std::uint32_t task_header_word_ = 0x10000001;
constexpr std::uint32_t minimum_size_ = 128;

// Engine state, one per process.
struct Engine {
    Task*         main = nullptr;
    TaskList      ready{}, sched{}, free{};
    std::uint32_t names = 0;
    Task*         call_task = nullptr;
    bool          started = false;
    // scheduling pass
    Task*         starter = nullptr;
    Task*         first = nullptr;
    std::uint8_t  level = 0;
    Task*         pick = nullptr;
};
Engine engine_;

std::uint32_t cell_(const void* p) { return std::uint32_t(reinterpret_cast<std::uintptr_t>(p)); }
Task* task_at_(std::uint32_t address) { return reinterpret_cast<Task*>(std::uintptr_t(address)); }
std::uint32_t* cells_(std::uint32_t address) { return reinterpret_cast<std::uint32_t*>(std::uintptr_t(address)); }
TaskAreas* areas_(Task* task) { return reinterpret_cast<TaskAreas*>(&task->task_area); }

bool busy_(const Task* task) { return task->rs_saved != 0; }

// A task record behind its object header, and its stack block; null without memory.
Task* allocate_(bool is_main)
{
    std::uint32_t payload = cell_(mem_alloc_zero(object_header_bytes_ + sizeof(Task)));
    std::uint32_t* header = cells_(payload);
    header[0] = task_header_word_;
    header[1] = 0;   // the Task type record, once the type system names it
    Task* task = task_at_(payload + object_header_bytes_);
    std::uint32_t block = cell_(mem_alloc_chk(vyn_dstack_size + vyn_task_capacity + 16));
    if (is_main) vyn_task_capacity = block_payload_size(block) - vyn_dstack_size - 16;
    task->stack_block = block;
    task->dp_top = task->saved_dp = block + vyn_dstack_size + vyn_task_capacity;
    return task;
}

void free_(Task* task)
{
    mem_free(reinterpret_cast<void*>(std::uintptr_t(task->stack_block)));
    mem_free(reinterpret_cast<char*>(task) - object_header_bytes_);
}

void make_current_(Task* task)
{
    Task* old = current_task();
    if (old == task) return;
    if (old) {
        old->saved_dp = vyn_saved_dp;
        old->saved_fp = vyn_saved_fp;
        old->saved_cp = vyn_native_sp;
    }
    vyn_saved_dp = task->saved_dp;
    vyn_saved_fp = task->saved_fp;
    vyn_native_sp = task->saved_cp;
    vyn_current_task = cell_(task);
    set_current_areas(areas_(task));
}

// Pushes the prepared words so that slot 0 ends on top, as all the current data stack holds.
void push_prepared_(Task* task)
{
    std::uint32_t count = task->flags & TASK_ARG_COUNT;
    vyn_saved_dp = task->dp_top;
    for (std::uint32_t i = count; i-- > 0;) push_cell(task->args[i]);
    task->flags &= ~TASK_TO_START;
}

void clear_run_fields_(Task* task)
{
    task->saved_dp = task->dp_top;
    task->ep = task->routine = task->running_routine = task->saved_fp = 0;
    task->owner = nullptr;
    task->fnc_word = task->ext_block = task->dyn_blk_hd = 0;
    task->task_area = task->fnc_area = 0;
    task->rs_saved = 0;
    task->suspend_count = 0;
    task->blk_lev = 0;
}

// Moves the current data stack (the running task's) onto the target's, keeping its order.
void move_data_stack_(Task* from, Task* to)
{
    if (from == to) return;
    std::uint32_t count = (from->dp_top - vyn_saved_dp) / 4;
    to->saved_dp -= count * 4;
    std::memmove(cells_(to->saved_dp), cells_(vyn_saved_dp), count * 4);
    vyn_saved_dp = from->dp_top;
}

// A task whose routine ended or that was aborted, as control leaves it.
void leave_ended_(Task* task)
{
    if (task->routine == task->running_routine) task->routine = 0;
    task->running_routine = 0;
    task->owner = nullptr;
    task->rs_saved = 0;
    task->flags &= ~TASK_ABORT_PENDING;
    if (task->flags & TASK_TEMP) task_recycle(task);
}

// Moves the head of the sched list to its tail and returns it.
Task* rotate_()
{
    Task* head = engine_.sched.head;
    if (head && head != engine_.sched.tail) {
        task_unlink(head);
        task_append(engine_.sched, head);
    }
    return head;
}

// Tests a task of a pass: picked when its countdown has run down to the level.
bool due_(Task* task)
{
    if (!task->routine) return false;
    if (task->countdown <= engine_.level) {
        task->countdown = task->prior;
        engine_.pick = task;
        return true;
    }
    if (task->countdown > 0) --task->countdown;
    return false;
}

// The next due task of the running pass, or null when the pass is over.
Task* next_due_()
{
    for (;;) {
        Task* task = rotate_();
        if (!task || task == engine_.first) {
            engine_.pick = PASS_OVER;
            return nullptr;
        }
        if (due_(task)) return task;
    }
}

Task* start_pass_(std::uint8_t level)
{
    engine_.starter = current_task();
    engine_.level = level;
    Task* task = rotate_();
    if (!task) {
        engine_.pick = PASS_OVER;
        return nullptr;
    }
    engine_.first = task;
    if (due_(task)) return task;
    return next_due_();
}

// Control goes from the running task (already parked, or ended) to the target.
int switch_to_(Task* target, std::uint32_t routine, Task* owner)
{
    Task* running = current_task();
    move_data_stack_(running, target);
    running->saved_dp = vyn_saved_dp;
    running->saved_fp = vyn_saved_fp;
    running->saved_cp = vyn_native_sp;
    if (running != target && (running->flags & (TASK_TERMINATED | TASK_ABORT_PENDING))) leave_ended_(running);
    make_current_(target);
    if (busy_(target)) return SWITCH_RESUME;
    if (target->flags & TASK_TO_START) {
        std::uint32_t count = target->flags & TASK_ARG_COUNT;
        for (std::uint32_t i = count; i-- > 0;) push_cell(target->args[i]);
        target->flags &= ~TASK_TO_START;
    }
    if (!target->routine) target->routine = routine;
    target->running_routine = target->routine;
    target->flags &= ~(TASK_SUSPENDED | TASK_TERMINATED);
    target->owner = owner;
    return SWITCH_START;
}

int leave_(std::int32_t result)
{
    machine().result = result;
    return SWITCH_LEAVE;
}

// After a suspension of the running task (already parked) towards its owner.
int suspend_to_owner_()
{
    Task* running = current_task();
    Task* owner = running->owner;
    if (!owner) return leave_(STEP_SUSPENDED);
    if (engine_.pick == PASS_OVER) {
        engine_.pick = nullptr;
        return switch_to_(owner, owner->routine, owner->owner);
    }
    if (engine_.pick) {
        if (Task* next = next_due_(); next && next != running)
            return switch_to_(next, next->routine, engine_.starter);
        return switch_to_(engine_.starter, engine_.starter->routine, engine_.starter->owner);
    }
    return switch_to_(owner, owner->routine, owner->owner);
}

void link_(TaskList& list, Task* task, bool front)
{
    task->list = &list;
    if (front) {
        task->prev = nullptr;
        task->next = list.head;
        if (list.head) list.head->prev = task; else list.tail = task;
        list.head = task;
    } else {
        task->next = nullptr;
        task->prev = list.tail;
        if (list.tail) list.tail->next = task; else list.head = task;
        list.tail = task;
    }
}

void delete_record_(Task* task)
{
    task_release_objects(task);
    if (current_task() == task) make_current_(engine_.main);
    task_unlink(task);
    free_(task);
}

}  // namespace

bool tasks_start(std::uint32_t data_bytes, std::uint32_t image_bytes)
{
    if (engine_.started) return true;
    if (!machine_start()) return false;
    vyn_dstack_size = data_bytes < minimum_size_ ? minimum_size_ : (data_bytes + 3) & ~3u;
    vyn_task_capacity = image_bytes < minimum_size_ ? minimum_size_ : (image_bytes + 3) & ~3u;
    Task* main = allocate_(true);
    if (!main) return false;
    engine_.main = main;
    vyn_main_task = cell_(main);
    vyn_current_task = 0;
    make_current_(main);
    task_append(engine_.ready, main);
    engine_.started = true;
    return true;
}

void tasks_stop()
{
    if (!engine_.started) return;
    for (TaskList* list : {&engine_.ready, &engine_.sched, &engine_.free}) {
        for (Task* task = list->head; task;) {
            Task* next = task->next;
            if (task != engine_.main) delete_record_(task);
            task = next;
        }
    }
    Task* main = engine_.main;
    task_release_objects(main);
    task_unlink(main);
    set_current_areas(nullptr);
    free_(main);
    engine_ = Engine{};
    vyn_main_task = vyn_current_task = 0;
    vyn_saved_dp = vyn_saved_fp = vyn_native_sp = 0;
}

bool tasks_started() { return engine_.started; }

Task* main_task() { return engine_.main; }
Task* current_task() { return task_at_(vyn_current_task); }
TaskList& ready_list() { return engine_.ready; }
TaskList& sched_list() { return engine_.sched; }
TaskList& free_list() { return engine_.free; }
Task* schedule_pick() { return engine_.pick; }

void task_auto_name(std::uint32_t number, char out[16])
{
    std::snprintf(out, 16, "_tsk%06X", number);
}

std::uint32_t task_name_counter() { return engine_.names; }

Task* vynTskNew()
{
    if (!tasks_start()) return nullptr;
    Task* task = allocate_(false);
    ++engine_.names;
    task_append(engine_.ready, task);
    task->flags |= TASK_POOLED;
    return task;
}

Task* vynTskSetCurrent(Task* task)
{
    if (!tasks_start()) return nullptr;
    Task* before = current_task();
    make_current_(task ? task : engine_.main);
    return before;
}

std::uint32_t vynTskSetCall(Task* task, std::uint32_t routine, int count, const std::uint32_t* args)
{
    tasks_start();
    if (!task) task = engine_.main;
    if (count < 0) count = 0;
    if (count > 8) count = 8;   // eight argument slots; further words are cut
    task->routine = routine;
    for (int i = 0; i < count; ++i) task->args[i] = args[i];
    task->flags = (task->flags & ~(TASK_ARG_COUNT | TASK_SUSPENDED | TASK_TERMINATED)) |
                  std::uint32_t(count) | TASK_TO_START;
    task->rs_saved = 0;
    return task->flags;
}

int vynTskRun(Task* task)
{
    if (!tasks_start()) return 0;
    if (!task) task = engine_.main;
    if (task->suspend_count) {
        --task->suspend_count;
        task->flags |= TASK_SKIPED;
        return 0;
    }
    task->flags &= ~TASK_SKIPED;
    if (!task->routine && !busy_(task)) return 0;
    make_current_(task);
    if (task->flags & TASK_TO_START) {
        push_prepared_(task);
        task->fnc_word = 0;
        task->rs_saved = 0;
        task->flags &= ~(TASK_TERMINATED | TASK_C_SUSPENDED);
    }
    task->running_routine = task->routine;
    std::uint32_t step_flag = machine().flags & MF_STEP_RUNNING;
    machine().flags |= MF_STEP_RUNNING;
    int result = enter_guarded(task->running_routine, ENTER_TASK);
    machine().flags = (machine().flags & ~MF_STEP_RUNNING) | step_flag;
    if (result == 1 || result == 2) {
        if (!(task->flags & TASK_ABORT_PENDING)) return result;
        result = 0;
    }
    if (result != 0) {
        task->suspend_count = 0;
        return result;
    }
    if (task->running_routine == task->routine) task->routine = 0;
    task->running_routine = 0;
    if (task != engine_.main) task->flags |= TASK_TERMINATED;
    if (task->flags & TASK_TEMP) task_recycle(task);
    else task_release_objects(task);
    task->rs_saved = 0;
    task->flags &= ~TASK_ABORT_PENDING;
    return 0;
}

int vynCallFnc(std::uint32_t routine, int count, const std::uint32_t* args)
{
    if (!tasks_start()) return 0;
    if (!(machine().flags & MF_DEBUG) && busy_(current_task())) {
        Task* call = engine_.call_task;
        if (!call) {
            call = engine_.call_task = task_take_temporary();
            call->flags &= ~TASK_POOLED;
        } else {
            task_release_objects(call);
            clear_run_fields_(call);
        }
        call->routine = call->running_routine = routine;
        make_current_(call);
    }
    for (int i = count; i-- > 0;) push_cell(args[i]);
    std::uint32_t forbidden = machine().flags & MF_NATIVE_CALL;
    machine().flags |= MF_NATIVE_CALL;
    int result = enter_guarded(routine, ENTER_WORD);
    machine().flags = (machine().flags & ~MF_NATIVE_CALL) | forbidden;
    return result;
}

int vynTskIsBusy(Task* task) { return busy_(task ? task : engine_.main) ? 1 : 0; }

int vynTskIsAlive(Task* task) { return ((task ? task : engine_.main)->flags & TASK_TERMINATED) ? 0 : 1; }

int vynTskDelete(Task* task)
{
    if (!task || !engine_.started || task == engine_.main) return 0;
    task_release_objects(task);
    if (current_task() == task) make_current_(engine_.main);
    if (engine_.call_task == task) engine_.call_task = nullptr;
    task_unlink(task);
    if (task->flags & TASK_POOLED) {
        clear_run_fields_(task);
        task_append(engine_.free, task);
    } else {
        free_(task);
    }
    return 0;
}

Task* task_take_temporary()
{
    Task* task = engine_.free.head;
    if (!task) {
        task = allocate_(false);
        task_append(engine_.ready, task);
    } else {
        task_unlink(task);
        task_append(engine_.ready, task);
        clear_run_fields_(task);
    }
    task->flags = TASK_POOLED;
    return task;
}

void task_recycle(Task* task)
{
    if (!task || task == engine_.main || task->list == &engine_.free) return;
    task_release_objects(task);
    task_unlink(task);
    task_append(engine_.free, task);
    if (current_task() == task) make_current_(engine_.main);
}

void task_abort(Task* task)
{
    if (!task) return;
    if (task == current_task() && vyn_entry_level) {
        task->flags |= TASK_ABORT_PENDING;
        return;
    }
    task_unlink(task);
    task->flags &= ~TASK_SUSPENDED;
    if (task->flags & TASK_TEMP) task_recycle(task);
    else task_append(engine_.ready, task);
    task->flags |= TASK_TERMINATED;
    task->routine = task->running_routine = task->rs_saved = 0;
    if (engine_.pick == task) engine_.pick = PASS_OVER;
}

void task_unlink(Task* task)
{
    TaskList* list = task->list;
    if (!list) return;
    if (task->prev) task->prev->next = task->next; else list->head = task->next;
    if (task->next) task->next->prev = task->prev; else list->tail = task->prev;
    task->next = task->prev = nullptr;
    task->list = nullptr;
}

void task_append(TaskList& list, Task* task) { task_unlink(task); link_(list, task, false); }
void task_push_front(TaskList& list, Task* task) { task_unlink(task); link_(list, task, true); }

void task_set_prior(Task* task, std::uint8_t prior) { task->prior = task->countdown = prior; }

void task_sched_append(Task* task, std::uint8_t prior)
{
    task_append(engine_.sched, task);
    task_set_prior(task, prior);
}

void task_sched_insert(Task* task, std::uint8_t prior)
{
    task_push_front(engine_.sched, task);
    task_set_prior(task, prior);
}

void task_release_objects(Task* task)
{
    if (!task->task_area && !task->fnc_area) return;
    Task* running = current_task();
    make_current_(task);
    task_areas_release(areas_(task));
    task->task_area = task->fnc_area = 0;
    if (running) make_current_(running);
}

}  // namespace vyn

using namespace vyn;

extern "C" {

// The running task is parked; returns what the switching code does next.
int vyn_task_switch_plan(int request, std::uint32_t operand)
{
    Task* running = current_task();
    switch (request) {
    case OP_SUSPEND_HOST:
        return leave_(STEP_SUSPENDED);
    case OP_SUSPEND:
        return suspend_to_owner_();
    case OP_EXECUTE: {
        Task* target = task_at_(operand);
        if (!target) return SWITCH_RESUME;
        if (target->suspend_count) {
            --target->suspend_count;
            target->flags |= TASK_SKIPED;
            return SWITCH_RESUME;
        }
        target->flags &= ~TASK_SKIPED;
        return switch_to_(target, target->routine, running);
    }
    case OP_PASS: {
        Task* picked = start_pass_(std::uint8_t(operand > 255 ? 255 : operand));
        if (!picked || picked == running) return SWITCH_RESUME;
        return switch_to_(picked, picked->routine, engine_.starter);
    }
    }
    return SWITCH_RESUME;
}

// The routine of a task started by a switch has returned (its stack is back at rs_base).
int vyn_task_end_plan(void)
{
    Task* ended = current_task();
    ended->flags |= TASK_TERMINATED;
    Task* owner = ended->owner;
    if (!owner) {
        leave_ended_(ended);
        return leave_(STEP_DONE);
    }
    return switch_to_(owner, owner->routine, owner->owner);
}

// ( routine task -- ) of the start word: the task (a temporary one for none) gets the routine
// afresh; returns it.
std::uint32_t vyn_task_start_prepare(std::uint32_t task_cell, std::uint32_t routine)
{
    Task* task = task_at_(task_cell);
    if (!task) {
        task = task_take_temporary();
        task->flags |= TASK_TEMP;
    }
    task->rs_saved = 0;
    task->saved_dp = task->dp_top;
    task->routine = routine;
    task->suspend_count = 0;
    return cell_(task);
}

// A suspension word while suspending is forbidden: nothing happens.
void vyn_task_suspend_refused(void) {}

}  // extern "C"
