#include "vyn/runtime/machine/task_engine.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <unordered_set>

#include "vyn/runtime/code_space.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/machine/call_tasks.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/object_words.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/object_deletion.h"
#include "vyn/runtime/object_types.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/runtime_logs.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/type_records.h"
#include "vyn/support/vyn_print.h"
#include "vyn/runtime/word_maker.h"

extern "C" {
std::uint32_t vyn_task_type = 0;
std::uint32_t vyn_pending_instance = 0;
std::uint32_t vyn_task_general = 0;
std::uint32_t vyn_task_last_operand = 0;
void vyn_task_term_ret(void);
void vyn_task_switch_ret(void);
}

namespace vyn {
namespace {

constexpr std::uint32_t object_header_bytes_ = 8;
constexpr std::uint32_t task_header_word_ = 0x10000001;
constexpr std::uint32_t minimum_size_ = 128;
constexpr std::uint32_t name_kind_ = 1;   // a global holding an object: its cell is the task
constexpr std::uint32_t low_address_ = MACHINE_LOW_ADDRESS;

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
    std::unordered_set<std::uint32_t> live;   // every task record, for checking script operands
};
Engine engine_;

RuntimeStarter         starter_ = nullptr;
const RestoredTaskMap* restored_ = nullptr;
TaskClassFields        class_fields_ = nullptr;
Task*                  debugger_task_ = nullptr;

std::uint32_t cell_(const void* p) { return std::uint32_t(reinterpret_cast<std::uintptr_t>(p)); }
Task* task_at_(std::uint32_t address) { return reinterpret_cast<Task*>(std::uintptr_t(address)); }
std::uint32_t* cells_(std::uint32_t address) { return reinterpret_cast<std::uint32_t*>(std::uintptr_t(address)); }
TaskAreas* areas_(Task* task) { return reinterpret_cast<TaskAreas*>(&task->task_area); }

bool busy_(const Task* task) { return task->rs_saved != 0; }

bool dictionary_ready_() { return dictionary_code_state().first != nullptr; }

// The script system is started (or starts now); false when it fails to start.
bool started_()
{
    if (engine_.started) return true;
    if (starter_ && !error_state().starting) return starter_() == 0 && engine_.started;
    return tasks_start();
}

// A host's task handle: none is the main task; restored tasks go through the map.
Task* host_task_(Task* task)
{
    if (task && restored_ && restored_->translate)
        if (Task* loaded = restored_->translate(task)) task = loaded;
    return task ? task : engine_.main;
}

void forget_restored_(Task* task)
{
    if ((task->flags & TASK_LOADED) && restored_ && restored_->forget) restored_->forget(task->saved_identity);
}

void forget_debugged_(Task* task)
{
    if (debugger_task_ == task) debugger_task_ = nullptr;
}

// The name of a function record (its third word is the interned name), none for no record.
const char* function_name_(std::uint32_t record)
{
    if (record <= low_address_) return nullptr;
    std::uint32_t name = reinterpret_cast<const std::uint32_t*>(std::uintptr_t(record))[2];
    return name > low_address_ ? reinterpret_cast<const char*>(std::uintptr_t(name)) : nullptr;
}

// The name enters the dictionary as a global of type Task whose cell is the task, in a free
// word slot when one is large enough; none while there is no dictionary.
std::uint32_t name_word_(const char* name, Task* task)
{
    if (!dictionary_ready_()) return 0;
    WordRecord* w = reuse_word_slot(name, name_kind_, cell_(task), vyn_task_type, 4, 4);
    if (!w) w = add_variable_word(name, name_kind_, cell_(task), vyn_task_type, 4, 4);
    return cell_(w);
}

// A task record behind its object header, and its stack block; null without memory.
Task* allocate_(bool is_main)
{
    std::uint32_t payload = cell_(mem_alloc_zero(object_header_bytes_ + sizeof(Task)));
    std::uint32_t* header = cells_(payload);
    header[0] = task_header_word_;
    header[1] = vyn_task_type;
    Task* task = task_at_(payload + object_header_bytes_);
    std::uint32_t block = cell_(mem_alloc_chk(vyn_dstack_size + vyn_task_capacity + 16));
    if (is_main) vyn_task_capacity = block_payload_size(block) - vyn_dstack_size - 16;
    task->stack_block = block;
    task->dp_top = task->saved_dp = block + vyn_dstack_size + vyn_task_capacity;
    engine_.live.insert(cell_(task));
    return task;
}

// A record that is no task: the task words' last operand while switches need the planner, so
// that their lean path never takes it (it has no owner) and the lookup decides.
const Task no_operand_{};

// The operand the task words may take without a lookup from now on.
void remember_operand_(std::uint32_t cell) { vyn_task_last_operand = vyn_task_general ? cell_(&no_operand_) : cell; }

void free_(Task* task)
{
    engine_.live.erase(cell_(task));
    if (vyn_parked_in_place == cell_(task)) vyn_parked_in_place = 0;   // its image goes with it
    if (vyn_task_last_operand == cell_(task)) remember_operand_(cell_(engine_.main));
    if (task->name_word && dictionary_ready_())
        forget_word(reinterpret_cast<WordRecord*>(std::uintptr_t(task->name_word)));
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
    vyn_current_areas = areas_(task);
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

// The data level of the innermost function frame of a task just parked (EBP in vyn_saved_fp,
// relative to rs_sp), or dp_top when it has none in its image. The cells from that level up are
// the operands its callers left pending under their calls: they belong to the parked image.
std::uint32_t frames_level_(const Task* task)
{
    constexpr std::uint32_t frame_below_lp = 24;   // EBP points this far above a frame's first cell
    std::uint32_t low = task->rs_sp, high = task->rs_sp + task->rs_saved;
    std::uint32_t first = task->rs_sp + vyn_saved_fp - frame_below_lp;
    if (!task->rs_saved || first < low || first + 8 > high) return task->dp_top;
    std::uint32_t cell = first + cells_(first)[0] + 4;   // the cell holding the saved data level
    if (cell < first || cell + 4 > high) return task->dp_top;
    std::uint32_t level = cells_(cell)[0];
    if (level < vyn_saved_dp || level > task->dp_top || (task->dp_top - level) % 4) return task->dp_top;
    return level;
}

// An array object whose elements are words: a rest argument list or an Array.
bool word_array_(std::uint32_t value)
{
    std::uint32_t kind = type_kind(type_record(obj_class(value)));
    return kind == KIND_REST32 || kind == KIND_ARRAY;
}

// Moves the current data stack (the running task's) onto the target's, keeping its order. A task
// parked inside its functions keeps, at their addresses, the cells its frames hold: only those
// pushed since its innermost frame's entry travel.
void move_data_stack_(Task* from, Task* to)
{
    if (from == to) return;
    bool parked = busy_(from) && !(from->flags & (TASK_TERMINATED | TASK_ABORT_PENDING));
    std::uint32_t kept = parked ? frames_level_(from) : from->dp_top;
    // A task that took more cells than its data stack held (a damaged image's data level) hands
    // nothing on.
    std::uint32_t count = vyn_saved_dp <= kept ? (kept - vyn_saved_dp) / 4 : 0;
    to->saved_dp -= count * 4;
    std::uint32_t* into = cells_(to->saved_dp);
    const std::uint32_t* cells = cells_(vyn_saved_dp);
    for (std::uint32_t i = 0; i < count; ++i) into[i] = cells[i];   // different stack blocks
    vyn_saved_dp = kept;
}

// A task whose routine ended or that was aborted, as control leaves it. An abort applied while
// it ran is carried out now: the task ends as an aborted task does, terminated with no routine.
void leave_ended_(Task* task)
{
    if ((task->flags & TASK_ABORT_PENDING) && task != engine_.main) {
        task->flags = (task->flags & ~TASK_SUSPENDED) | TASK_TERMINATED;
        task->routine = 0;
    }
    if (task->routine == task->running_routine) task->routine = 0;
    task->running_routine = 0;
    task->owner = nullptr;
    task->rs_saved = 0;
    task->flags &= ~TASK_ABORT_PENDING;
    forget_debugged_(task);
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

void set_pick_(Task* pick)
{
    engine_.pick = pick;
    task_general_set(TASK_GENERAL_PASS, pick != nullptr);
}

// Tests a task of a pass: picked when its countdown has run down to the level.
bool due_(Task* task)
{
    if (!task->routine) return false;
    if (task->countdown <= engine_.level) {
        task->countdown = task->prior;
        set_pick_(task);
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
            set_pick_(PASS_OVER);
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
        set_pick_(PASS_OVER);
        return nullptr;
    }
    engine_.first = task;
    if (due_(task)) return task;
    return next_due_();
}

// An owner takes control back from its task only while it waits: parked, or not yet started. An
// owner that runs in an outer entry (the host ran the task from a nested one) or has ended gets
// nothing: the task goes back to the host that ran it.
bool owner_waits_(const Task* owner)
{
    return owner && (busy_(owner) || (owner->routine && !owner->running_routine));
}

// Control goes from the running task (already parked, or ended) to the target. A target parked
// with native frames in its image resumes only below the innermost entry; else the switch is
// refused and the running task resumes with -102. A run request (exec, a pass) hands a parked
// target nothing: it continues after its suspension, which left nothing to take.
int switch_to_(Task* target, std::uint32_t routine, Task* owner, bool run = false)
{
    Task* running = current_task();
    if (busy_(target) && (target->flags & TASK_C_SUSPENDED) && target->rs_base > vyn_entry_level && running != target)
        return SWITCH_REFUSED;
    if (!(run && busy_(target))) move_data_stack_(running, target);
    running->saved_dp = vyn_saved_dp;
    running->saved_fp = vyn_saved_fp;
    running->saved_cp = vyn_native_sp;
    bool trace = task_trace();
    if (trace) task_trace_dump(running, "Parent");
    if (running != target && (running->flags & (TASK_TERMINATED | TASK_ABORT_PENDING))) leave_ended_(running);
    make_current_(target);
    if (trace) task_trace_dump(target, "Child");
    // A parked task whose owner no longer waits (none: one loaded from a save) suspends back to
    // the task that runs it, or in a pass to the pass's starter.
    if (busy_(target) && target != running && !owner_waits_(target->owner)) target->owner = owner;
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
    if (!owner_waits_(owner)) return leave_(STEP_SUSPENDED);
    if (engine_.pick == PASS_OVER) {
        set_pick_(nullptr);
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


}  // namespace

bool tasks_start(std::uint32_t data_bytes, std::uint32_t image_bytes)
{
    if (engine_.started) return true;
    if (!machine_start()) return false;
    vyn_dstack_size = data_bytes < minimum_size_ ? minimum_size_ : (data_bytes + 3) & ~3u;
    vyn_task_capacity = image_bytes < minimum_size_ ? minimum_size_ : (image_bytes + 3) & ~3u;
    Task* main = allocate_(true);
    if (!main) return false;
    constexpr std::uint32_t pushed_between_frames = 256;
    vyn_dstack_reach = vyn_task_capacity > pushed_between_frames ? vyn_dstack_size + vyn_task_capacity - pushed_between_frames
                                                                  : vyn_dstack_size;
    engine_.main = main;
    vyn_main_task = cell_(main);
    remember_operand_(cell_(main));
    vyn_current_task = 0;
    make_current_(main);
    task_append(engine_.ready, main);
    main->flags |= TASK_POOLED;
    engine_.started = true;
    main->name_word = name_word_("_main_task", main);
    return true;
}

void tasks_stop()
{
    if (!engine_.started) return;
    for (TaskList* list : {&engine_.ready, &engine_.sched, &engine_.free}) {
        for (Task* task = list->head; task;) {
            Task* next = task->next;
            if (task != engine_.main) {
                task->flags &= ~TASK_POOLED;
                vynTskDelete(task);
            }
            task = next;
        }
    }
    Task* main = engine_.main;
    task_release_objects(main);
    task_unlink(main);
    set_current_areas(nullptr);
    free_(main);
    engine_ = Engine{};
    set_pick_(nullptr);
    vyn_task_last_operand = 0;
    call_tasks_reset();
    debugger_task_ = nullptr;
    vyn_task_type = 0;   // the type record goes with the compiler's types
    vyn_main_task = vyn_current_task = 0;
    vyn_saved_dp = vyn_saved_fp = vyn_native_sp = 0;
}

bool tasks_started() { return engine_.started; }

Task* main_task() { return engine_.main; }
Task* current_task() { return task_at_(vyn_current_task); }
TaskList& ready_list() { return engine_.ready; }
TaskList& sched_list() { return engine_.sched; }
TaskList& free_list() { return engine_.free; }

void task_general_set(std::uint32_t reason, bool on)
{
    if (on) {
        vyn_task_flush_parked();   // a task parked in place is resumed only while none is needed
        vyn_task_general |= reason;
        remember_operand_(0);
    } else {
        vyn_task_general &= ~reason;
    }
}

Task* schedule_pick() { return engine_.pick; }

bool task_held_by_engine(const Task* task)
{
    return task == engine_.main || task == current_task() || task == engine_.call_task || task == debugger_task_ ||
           task == engine_.starter || task == engine_.first || task == engine_.pick;
}

void tasks_each(void (*visit)(Task* task, void* context), void* context)
{
    for (std::uint32_t cell : engine_.live) visit(task_at_(cell), context);
}

RuntimeStarter set_runtime_starter(RuntimeStarter starter)
{
    RuntimeStarter old = starter_;
    starter_ = starter;
    return old;
}

void set_restored_task_map(const RestoredTaskMap* map) { restored_ = map; }

void task_type_set(std::uint32_t type)
{
    vyn_task_type = type;
    if (engine_.main) {
        std::uint32_t* header = cells_(cell_(engine_.main) - object_header_bytes_);
        if (!header[1]) header[1] = type;
        // "_main_task" was entered before the type existed: it is a global of type Task too.
        auto* name = reinterpret_cast<WordRecord*>(std::uintptr_t(engine_.main->name_word));
        if (name && !name->data) name->data = type;
    }
}

const char* task_name(const Task* task)
{
    if (!task || !task->name_word) return nullptr;
    return word_name(reinterpret_cast<const WordRecord*>(std::uintptr_t(task->name_word)));
}

Task*& debugger_task() { return debugger_task_; }

void task_auto_name(std::uint32_t number, char out[16])
{
    std::snprintf(out, 16, "_tsk%06X", number);
}

std::uint32_t task_name_counter() { return engine_.names; }

Task* vynTskNew() { return task_new_named(nullptr); }

// Whether a word has the name, other than the name word of a task that was deleted.
bool name_taken_(const char* name)
{
    if (!dictionary_ready_()) return false;
    WordRecord* w = word_lookup(name);
    if (!w) return false;
    std::uint32_t cell = word_data_cell(w);
    Task* holder = cell ? *reinterpret_cast<Task* const*>(std::uintptr_t(cell)) : nullptr;
    return !(holder && holder->name_word == cell_(w) && holder->list == &engine_.free);
}

// A name that another word already has gives way to an automatic one.
Task* task_new_named(const char* name)
{
    if (!started_()) return nullptr;
    Task* task = allocate_(false);
    char automatic[16];
    if (!name || !*name || name_taken_(name)) {
        task_auto_name(++engine_.names, automatic);
        name = automatic;
    }
    task->name_word = name_word_(name, task);
    task_append(engine_.ready, task);
    task->flags |= TASK_POOLED;
    return task;
}

Task* vynTskSetCurrent(Task* task)
{
    if (!started_()) return nullptr;
    Task* before = current_task();
    make_current_(host_task_(task));
    return before;
}

std::uint32_t vynTskSetCall(Task* task, std::uint32_t routine, int count, const std::uint32_t* args)
{
    started_();
    if (!engine_.started) return 0;
    task = host_task_(task);
    if (count < 0) count = 0;
    if (count > 8) count = 8;   // eight argument slots; further words are cut
    task->routine = routine;
    for (int i = 0; i < count; ++i) task->args[i] = args[i];
    task->flags = (task->flags & ~(TASK_ARG_COUNT | TASK_SUSPENDED | TASK_TERMINATED)) |
                  std::uint32_t(count) | TASK_TO_START;
    task->rs_saved = 0;
    return task->flags;
}

namespace {

int task_run_(Task* task)
{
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
        machine().result = 0;
        task->fnc_word = 0;
        task->rs_saved = 0;
        task->flags &= ~(TASK_TERMINATED | TASK_C_SUSPENDED);
    }
    task->running_routine = task->routine;
    if (task_trace()) task_trace_dump(task, "Task");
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
    forget_debugged_(task);
    if (task != engine_.main) task->flags |= TASK_TERMINATED;
    if (task->flags & TASK_TEMP) task_recycle(task);
    else task_release_objects(task);
    task->rs_saved = 0;
    task->flags &= ~TASK_ABORT_PENDING;
    return 0;
}

}  // namespace

int vynTskRun(Task* task)
{
    if (!started_()) return 0;
    task = host_task_(task);
    if (!vyn_entry_level) return task_run_(task);
    // Reported, then the run goes on: the report unwinds to a guard of its own. The outer run's
    // registers belong to the task current now, which is current again afterwards.
    Task* outer = current_task();
    std::int32_t result = machine().result;
    const char* running = function_name_(outer->fnc_word);
    run_guarded([&] {
        if (running)
            vyn_error("attempt to run two or more VYN programs simultaneoslytask main funcion is %'s", running);
        else
            vyn_error("attempt to run two or more VYN programs simultaneosly");
    });
    machine().result = result;
    int step = task_run_(task);
    make_current_(outer);
    return step;
}

int vynCallFnc(std::uint32_t routine, int count, const std::uint32_t* args)
{
    if (!started_()) return 0;
    // No routine (a lookup that found none): reported, nothing is entered.
    if (!routine) {
        run_guarded([] { vyn_fail(ERR_NULL_POINTER); });
        return ERR_NULL_POINTER;
    }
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

int vynTskIsBusy(Task* task) { return engine_.started && busy_(host_task_(task)) ? 1 : 0; }

int vynTskIsAlive(Task* task)
{
    if (!engine_.started) return 0;
    return (host_task_(task)->flags & TASK_TERMINATED) ? 0 : 1;
}

const char* vynTskFncName(Task* task)
{
    if (!engine_.started) return nullptr;
    return function_name_(host_task_(task)->fnc_word);
}

int vynTskDelete(Task* task)
{
    if (!task || !engine_.started) return 0;
    task = host_task_(task);
    if (task == engine_.main) return 0;
    call_task_forget(task);
    task_release_objects(task);
    forget_debugged_(task);
    if (current_task() == task) make_current_(engine_.main);
    if (engine_.call_task == task) engine_.call_task = nullptr;
    task_unlink(task);
    forget_restored_(task);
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
        task = task_new_named(nullptr);   // a new one gets an automatic name as from vynTskNew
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
    call_task_forget(task);
    task_release_objects(task);
    forget_restored_(task);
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
    if (engine_.pick == task) set_pick_(PASS_OVER);
}

void task_unwound(Task* entry_task)
{
    Task* running = current_task();
    if (!entry_task || !running || running == entry_task || busy_(running) || !engine_.live.count(cell_(entry_task)))
        return;
    if (running != engine_.main) running->flags |= TASK_TERMINATED;
    running->flags &= ~(TASK_SUSPENDED | TASK_TO_START);
    running->routine = running->running_routine;   // leave_ended_ clears both
    leave_ended_(running);
    if (engine_.pick == running) set_pick_(PASS_OVER);
    make_current_(entry_task);
    entry_task->rs_saved = 0;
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
    if (task->fnc_area) call_tasks_end(task->fnc_area, nullptr);   // its innermost call is dropped
    Task* running = current_task();
    make_current_(task);
    task_areas_release(areas_(task));
    task->task_area = task->fnc_area = 0;
    task->ext_block = 0;   // its block went with the task's area
    if (running) make_current_(running);
}

namespace {
const char not_task_object_[] =
    "object of type %'T is being associated with task but was not allocated with 'in task new' or was deleted";
}  // namespace

void task_add_object(Task* task, std::uint32_t object)
{
    Task* running = current_task();
    if (!task || task == running || object <= low_address_) return;
    std::uint32_t payload = object - object_header_bytes_;
    std::uint32_t* words = obj_words(payload);
    // A freed object (or none of the heap) has no header to mark, nor a type to name.
    if (obj_pool_id(payload) == HEAP_NO_POOL || words[1] == TYPE_DELETED) {
        vyn_error(not_task_object_, compiler_services().type_named("Univ"));
        return;
    }
    if (!task->task_area) {
        int pool = pool_new(POOL_TASK);
        if (pool < 0) vyn_no_memory();
        task->task_area = std::uint32_t(pool);
    }
    words[0] |= OBJ_STRONG;   // the task-object mark of the header
    if (!(words[0] & OBJ_COUNT_MASK))
        vyn_error(not_task_object_, words[1] & TYPE_ADDRESS_MASK);
    int target = int(task->task_area);
    std::uint32_t pool = obj_pool_id(payload);
    if (running && running->task_area && pool == running->task_area) pool_move(target, int(pool), payload, true);
    else if (running && running->fnc_area && pool == running->fnc_area) pool_move(target, int(pool), payload, true);
}

void set_task_class_fields(TaskClassFields fields) { class_fields_ = fields; }

bool task_routine_usable(std::uint32_t routine)
{
    if (!routine || code_word_find(routine)) return true;
    vyn_throw_fmt("task routine (0x%08x) is not a function", routine);
    return false;
}

void task_prepare_from_script(Task* task, std::uint32_t routine, std::uint32_t array, bool only_if_changed)
{
    if (!task_routine_usable(routine)) return;
    std::uint32_t words[8];
    std::uint32_t k = 0;
    std::uint32_t flags = task->flags;
    // The this-object of a method started as a task: the object "$THIS" left ahead of the
    // method's address, or one the host set.
    std::uint32_t& pending = vyn_pending_instance ? vyn_pending_instance : vyn_pending_object;
    if (pending) {
        words[k++] = pending;
        pending = 0;
        flags |= TASK_THIS_ARG;
    }
    std::uint32_t n = 0;
    if (array > low_address_) {
        const std::uint32_t* body = cells_(array);   // buffer, element count, capacity, flags
        n = body[1];
        if (k + n > 8) n = 8 - k;   // eight argument slots; further words are cut
        for (std::uint32_t i = 0; i < n; ++i) words[k + i] = cells_(body[0])[i];
    }
    std::uint32_t count = k + n;
    bool same = only_if_changed && (task->flags & TASK_ARG_COUNT) == count && task->routine == routine &&
                std::memcmp(task->args, words, count * 4) == 0;
    if (!same) {
        std::memcpy(task->args, words, count * 4);
        task->routine = routine;
        task->flags = (flags & 0xBBFFFF00u) | count | TASK_TO_START;
        task->rs_saved = 0;
    }
    if (array > low_address_) {
        // The argument array is released: its reference is dropped, and it goes when none is left.
        std::uint32_t payload = array - object_header_bytes_;
        std::uint32_t& head = obj_words(payload)[0];
        std::uint32_t refs = head & OBJ_COUNT_MASK;
        if (refs && refs != OBJ_COUNT_MASK) --head;
        head &= ~OBJ_INITIAL_REF;
        if (obj_deletable(payload)) object_services().delete_object(payload);
    }
}

Task* task_prep_temporary(std::uint32_t type, std::uint32_t routine, std::uint32_t array)
{
    if (!task_routine_usable(routine)) return nullptr;
    Task* task = task_take_temporary();
    task->flags |= TASK_TEMP;
    std::uint32_t* header = cells_(cell_(task) - object_header_bytes_);
    header[0] &= ~std::uint32_t(OBJ_NO_DESTRUCTOR);   // a reused task's contents are new
    if (type > low_address_) {
        // The fields follow the block's object header: ext_block is their address.
        if (std::uint32_t size = class_fields_ ? class_fields_(type) : 0) {
            TaskAreas* old = set_current_areas(areas_(task));
            task->ext_block = obj_alloc(object_header_bytes_ + size, TYPE_AREA_TASK) + object_header_bytes_;
            set_current_areas(old);
        }
        header[1] = (header[1] & ~TYPE_ADDRESS_MASK) | (type & TYPE_ADDRESS_MASK);
    }
    task_prepare_from_script(task, routine, array, false);
    call_task_made(task);
    return task;
}

const char* task_function_name(const Task* task) { return task ? function_name_(task->fnc_word) : nullptr; }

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
    case OP_EXECUTE:
    case OP_START: {
        Task* target = task_at_(operand);
        if (!target) return SWITCH_RESUME;
        if (request == OP_EXECUTE) {   // a start runs at once
            if (target->suspend_count) {
                --target->suspend_count;
                target->flags |= TASK_SKIPED;
                return SWITCH_RESUME;
            }
            target->flags &= ~TASK_SKIPED;
        }
        if (!target->routine && !busy_(target)) return SWITCH_RESUME;   // nothing to run
        return switch_to_(target, target->routine, running, true);
    }
    case OP_PASS: {
        Task* picked = start_pass_(std::uint8_t(operand > 255 ? 255 : operand));
        if (!picked || picked == running) return SWITCH_RESUME;
        return switch_to_(picked, picked->routine, engine_.starter, true);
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
    if (!owner_waits_(owner)) {
        leave_ended_(ended);
        return leave_(STEP_DONE);
    }
    return switch_to_(owner, owner->routine, owner->owner);
}

// ( args routine task -- ) of the start word: the task (a temporary one for none) gets the
// routine afresh, with the words of the argument array (none: no arguments) prepared as its
// arguments; returns it, or 0 when the operand is not a task or the arguments are no array.
std::uint32_t vyn_task_start_prepare(std::uint32_t task_cell, std::uint32_t routine, std::uint32_t args)
{
    if ((task_cell && !vyn_task_operand(task_cell)) || (args && !word_array_(args))) return 0;
    if (!task_routine_usable(routine)) return 0;
    Task* task = task_at_(task_cell);
    if (!task) {
        task = task_take_temporary();
        task->flags |= TASK_TEMP;
        call_task_made(task);
    }
    task->rs_saved = 0;
    task->saved_dp = task->dp_top;   // its runs still to skip stay: the start itself runs at once
    task_prepare_from_script(task, routine, args, false);
    return cell_(task);
}

// A task operand of a task word: the task when the value is a live task, else 0.
std::uint32_t vyn_task_operand(std::uint32_t cell)
{
    if (cell && cell == vyn_task_last_operand && !vyn_task_general) return cell;
    if (!engine_.live.count(cell)) return 0;
    remember_operand_(cell);
    return cell;
}

// A suspension word while suspending is forbidden: nothing happens; the warning "suspend" tells.
void vyn_task_suspend_refused(void)
{
    constexpr std::uint32_t warn_suspend = 0x100;
    if (!(compiler_services().warning_option() & warn_suspend)) return;
    char text[320];
    if (const char* running = task_function_name(current_task()))
        vyn_snprintf(text, sizeof text,
                     "attempt to suspend task while suspend is forbiden,  task main funcion is %'s\n", running);
    else
        vyn_snprintf(text, sizeof text, "attempt to suspend task while suspend is forbiden\n");
    task_print(text);
}

// A task suspended with native frames cannot resume from an entry that lies below its image.
int vyn_task_resume_refused(void)
{
    run_guarded([] { vyn_fail(ERR_SUSPEND_OVERFLOW); });
    return ERR_SUSPEND_OVERFLOW;
}

// ( task -- ) of the word that makes a task current.
void vyn_task_make_current(std::uint32_t task) { make_current_(task_at_(task)); }

}  // extern "C"
