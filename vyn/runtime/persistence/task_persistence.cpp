#include "vyn/runtime/persistence/task_persistence.h"

#include "vyn/runtime/call_release.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/persistence/code_images.h"
#include "vyn/runtime/persistence/frame_description.h"
#include "vyn/runtime/persistence/image_check.h"
#include "vyn/runtime/persistence/persistence_context.h"
#include "vyn/runtime/persistence/record_io.h"
#include "vyn/runtime/persistence/script_callbacks.h"
#include "vyn/runtime/persistence/sys_files.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/word_maker.h"
#include "vyn/runtime/type_records.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <unordered_map>
#include <vector>

extern "C" void vyn_task_term_ret(void);
extern "C" void vyn_entry_call_ret(void);

namespace vyn::persistence {

namespace {

PersistenceServices g_services{};

// Tasks of the save in progress (2: written, 1: being written), and the tasks loaded by the load
// in progress, by their identity. Restored tasks of other runs stay mapped for the host's handles
// until the engine forgets them.
std::unordered_map<const Task*, int>   g_saved;
std::unordered_map<uint32_t, Task*>    g_loaded;
std::unordered_map<uint32_t, Task*>    g_restored;
std::string                            g_message;

uint32_t cell_(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }
uint32_t code_(void (*f)()) { return uint32_t(reinterpret_cast<uintptr_t>(f)); }

// Distinguishes this run from every other: objects keep their saved address only in it.
uint32_t run_identity_()
{
    static uint32_t identity = [] {
        auto ticks = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        uint32_t value = uint32_t(ticks ^ (ticks >> 32)) ^ (uint32_t(::getpid()) << 16) ^ 0x9E3779B9u;
        return value ? value : 1u;
    }();
    return identity;
}

// A written file that fails loses its temporary file at once: a script that stops on the error
// never closes it.
int32_t fail_(SaveFile* file, int32_t code)
{
    if (file && !file->error) file->error = code;
    save_discard(file);
    return code;
}

uint8_t list_number_(const Task* task)
{
    if (task->list == &free_list()) return 1;
    if (task->list == &ready_list()) return 2;
    if (task->list == &sched_list()) return 3;
    return 0;
}

uint32_t saved_dp_(const Task* task)
{
    return task == current_task() ? vyn_saved_dp : task->saved_dp;
}

Task* translate_(Task* handle)
{
    auto it = g_restored.find(cell_(handle));
    return it == g_restored.end() ? nullptr : it->second;
}

const RestoredTaskMap kRestoredMap = {&translate_, &forget_identity};

// The records of a written file are kept until it closes, so that they follow one another in
// the image whatever the side store takes in between.
int32_t append_record_(SaveFile* file, const std::vector<uint8_t>& bytes)
{
    file->records.insert(file->records.end(), bytes.begin(), bytes.end());
    return 0;
}

// The task's current function record (its fnc_word), none at or below the lowest address.
const FunctionRecord* function_record_(const Task* task)
{
    if (task->fnc_word <= MACHINE_LOW_ADDRESS) return nullptr;
    return reinterpret_cast<const FunctionRecord*>(uintptr_t(task->fnc_word));
}

TaskBlock block_of_(const Task* task)
{
    TaskBlock b{};
    b.dp_top = task->dp_top;
    b.ep = task->ep;
    b.owner = cell_(task->owner);
    b.name_word = task->name_word;
    b.blk_lev = uint32_t(task->blk_lev);
    const FunctionRecord* function = function_record_(task);
    b.fnc_code = function ? function->code : 0;
    b.flags = task->flags;
    b.rs_base = task->rs_base;
    b.rs_saved = task->rs_saved;
    b.rs_sp = task->rs_sp;
    b.entry_sp = task->entry_sp;
    b.entry_shift = task->entry_shift;
    b.task_area = task->task_area;
    b.fnc_area = task->fnc_area;
    b.dyn_blk_hd = function ? block_number(task->dyn_blk_hd) : 0;
    b.saved_dp = saved_dp_(task);
    b.saved_fp = task == current_task() ? vyn_saved_fp : task->saved_fp;
    b.prior = task->prior;
    b.countdown = task->countdown;
    b.suspend_count = task->suspend_count;
    b.list = list_number_(task);
    return b;
}

int32_t save_task_(SaveFile* file, Task* task, bool ahead);

int32_t refuse_(SaveFile* file, const Task* task, const std::string& why)
{
    char unnamed[16];
    std::snprintf(unnamed, sizeof unnamed, "%08X", cell_(task));
    const char* name = task_name(task);
    g_message = std::string("cannot save task '") + (name ? name : unnamed) + "' " + why;
    return fail_(file, ERR_SAVE);
}

/*
==================
save_record_

What a record cannot carry is refused: a task suspended from native code holds native frames that
no description covers; the routine and arguments of a task prepared but not started, and the
fields of an instance of a class derived from Task, are no part of the record.
==================
*/
int32_t save_record_(SaveFile* file, Task* task, bool ahead)
{
    if (task->flags & TASK_C_SUSPENDED) return refuse_(file, task, "suspended in native code");
    if (!task->rs_saved && (task->flags & TASK_TO_START) && task->routine)
        return refuse_(file, task, "prepared but not started");
    uint32_t type = reinterpret_cast<const uint32_t*>(task)[-1] & TYPE_ADDRESS_MASK;
    if (vyn_task_type && type && type != (vyn_task_type & TYPE_ADDRESS_MASK)) {
        const TypeRecord* t = type_record(type);
        return refuse_(file, task, std::string("of class '") + (t && t->name ? t->name : "?") + "' derived from Task");
    }
    g_saved[task] = 1;
    if (task->rs_saved && task->owner && task->owner != task && !g_saved.count(task->owner))
        if (int32_t r = save_task_(file, task->owner, true)) return r;

    RecordWriter out;
    out.word(cell_(task));
    TaskBlock block = block_of_(task);
    if (ahead) block.flags |= RECORD_SAVED_AHEAD;
    out.bytes(&block, sizeof block);
    out.text(task_name(task), true);
    uint32_t dp = saved_dp_(task);
    out.bytes(reinterpret_cast<const void*>(uintptr_t(dp)), task->dp_top - dp);
    const char* function = task_function_name(task);
    out.text(function);
    if (function && *function) out.word(function_record_(task)->flags);
    out.text(nullptr);   // the class: methods are found by the compiler's records
    vyn_task_flush_parked();
    if (task->rs_saved) {
        const auto* image = reinterpret_cast<const uint32_t*>(uintptr_t(task->stack_block));
        uint32_t words = task->rs_saved / 4;
        std::vector<ImageEntry> entries(words);
        auto describe = g_services.describe ? g_services.describe : &describe_frames;
        SaveContext context{file};
        std::string message;
        if (int32_t r = describe(task, image, words, entries.data(), &context, message)) {
            g_message = message;
            return fail_(file, r);
        }
        // The words no frame describes that return into the machine go by their kind.
        for (uint32_t i = 1; i < words; ++i) {
            const ImageEntry& e = entries[i];
            if (e.type_flags || e.slot_flags || e.text || e.type) continue;
            if (uint32_t kind = continuation_kind(image[i])) entries[i] = {0, ENTRY_CONTINUATION, 0, kind};
        }
        out.bytes(image, task->rs_saved);
        out.bytes(entries.data(), words * sizeof(ImageEntry));
    }
    if (int32_t r = append_record_(file, out.data)) return r;
    g_saved[task] = 2;
    return 0;
}

// None is a zero identity; a task written before in this save is its identity alone, which the
// loader answers with the task it loaded for it.
int32_t save_task_(SaveFile* file, Task* task, bool ahead)
{
    if (!task || g_saved.count(task)) {
        RecordWriter out;
        out.word(cell_(task));
        return append_record_(file, out.data);
    }
    return save_record_(file, task, ahead);
}

// The function of a saved name in this run: its word's code, and its descriptor as the task's
// function. Methods (a class name) are not found here.
uint32_t function_by_name_(const char* name, const char* class_name, uint32_t* word)
{
    uint32_t descriptor = 0;
    uint32_t code = class_name ? 0 : function_code_by_name(name, &descriptor);
    if (!code || descriptor <= MACHINE_LOW_ADDRESS) return 0;
    *word = descriptor;
    return code;
}

/*
==================
find_function_

A function by its saved name: this run's, when it has one of that name and, where both sizes are
known, of the saved code's size; else the code image the save holds, placed and relinked. Its code
and descriptor; 0 with the reason in the message when neither serves.
==================
*/
uint32_t find_function_(LoadContext& context, const char* name, uint32_t* word)
{
    if (!name) return 0;
    auto find = g_services.function_code ? g_services.function_code : &function_by_name_;
    uint32_t code = find(name, nullptr, word);
    uint32_t size = 0;
    uint32_t image = code_image_find(&context, name, &size);
    if (!code && image && !g_services.function_code && word_lookup(name)) {
        g_message = std::string("cannot load task: '") + name + "' is no longer a function";
        return 0;
    }
    if (code) {
        const FunctionRecord* run = *word > MACHINE_LOW_ADDRESS ? reinterpret_cast<const FunctionRecord*>(uintptr_t(*word)) : nullptr;
        if (!image || !run) return code;
        std::string why;
        int same = code_image_compare(&context, image, run, why);
        if (same < 0) {
            g_message = std::string("cannot load task: function '") + name + "' changed since the save: " + why;
            return 0;
        }
        if (same > 0) return code;
    }
    if (!image) {
        g_message = std::string("cannot load task: function '") + name + "' is neither defined nor saved with it";
        return 0;
    }
    std::string error;
    code = code_image_load(&context, image, word, error);
    if (!code) g_message = "cannot load task: " + error;
    return code;
}

// A record as read, checked against the image and the task capacity before any task changes.
struct TaskRecord {
    uint32_t              identity = 0;
    TaskBlock             block{};
    std::string           name, function, class_name;
    uint32_t              function_flags = 0;
    std::vector<uint32_t> data;
    std::vector<uint32_t> image;
    std::vector<ImageEntry> entries;
    std::vector<CellRole>   roles;   // of each image cell, as the check found them
    uint32_t                blocks = 0;   // this run's innermost open block of a busy task
};

constexpr uint32_t kKnownFlags = TASK_ARG_COUNT | TASK_TO_START | TASK_TEMP | TASK_POOLED | TASK_ABORT_PENDING |
                                 TASK_DEBUG_OFF | TASK_LOADED | TASK_SKIPED | TASK_THIS_ARG | TASK_SUSPENDED |
                                 TASK_REBASE | TASK_TERMINATED;

// The record after its identity (read by the caller, neither 0 nor a task loaded already).
bool parse_record_(RecordReader& in, TaskRecord& r)
{
    in.bytes(&r.block, sizeof r.block);
    r.name = in.text(true);
    const TaskBlock& b = r.block;
    if (!in.ok || b.saved_dp > b.dp_top || (b.dp_top - b.saved_dp) % 4 || b.dp_top - b.saved_dp > vyn_dstack_size)
        return false;
    r.data.resize((b.dp_top - b.saved_dp) / 4);
    in.bytes(r.data.data(), uint32_t(r.data.size() * 4));
    r.function = in.text();
    if (!r.function.empty()) r.function_flags = in.word();
    r.class_name = in.text();
    if (b.flags & ~(kKnownFlags | RECORD_SAVED_AHEAD)) return false;
    if (b.rs_saved) {
        if (b.rs_saved % 4 || b.rs_saved > vyn_task_capacity ||
            b.rs_saved + (b.dp_top - b.saved_dp) > vyn_task_capacity + vyn_dstack_size ||
            b.rs_base - b.rs_sp != b.rs_saved || (b.ep && (b.ep < b.rs_sp || b.ep > b.rs_base)))
            return false;
        r.image.resize(b.rs_saved / 4);
        r.entries.resize(b.rs_saved / 4);
        in.bytes(r.image.data(), b.rs_saved);
        in.bytes(r.entries.data(), uint32_t(r.entries.size() * sizeof(ImageEntry)));
    }
    return in.ok && b.list <= 3;
}

// Moves one cell of a loaded image by its role: continuations and code to this run's, data-stack
// addresses to the new stack, function areas of the saving run to none, described values through
// the callback or, for objects, kept only in the run that saved them while they still live.
uint32_t rebase_word_(LoadContext& context, const TaskRecord& r, Task* task, uint32_t value, const ImageEntry& entry,
                      CellRole role)
{
    uint32_t kind = entry.type_flags & 0xFF;
    switch (role) {
    case CELL_CONTINUATION: return continuation_address(entry.type);
    case CELL_AREA: return 0;
    case CELL_KEPT: return value;
    case CELL_CODE: case CELL_FUNCTION: case CELL_BLOCKS: {
        uint32_t word = 0;
        uint32_t code = find_function_(context, load_string(&context, entry.text), &word);   // checked before
        if (role == CELL_BLOCKS) return block_numbered(word, entry.type, INT32_MAX);
        return role == CELL_FUNCTION ? word : code + entry.type;
    }
    case CELL_DATA: break;
    case CELL_SLOT:
        if (entry.type_flags && kind >= KIND_BIT && kind <= KIND_DISCR) return value;   // numbers are never addresses
        break;
    }
    // Data-stack pointers, the empty stack's (dp_top itself, kept by a frame entered with no
    // words left) included.
    if (value >= r.block.saved_dp && value <= r.block.dp_top && r.block.dp_top) return value - r.block.dp_top + task->dp_top;
    if (!entry.type_flags) return value;
    if (kind == KIND_CSTRING) {
        const char* text = load_string(&context, entry.text);   // checked before
        return text ? cell_(text) : 0;
    }
    // Function pointers: the function of the saved code's image (by name in this run, or the
    // image placed), else kept in the run that saved them when it is still a function's code.
    if (kind == KIND_FNC_PTR && value > MACHINE_LOW_ADDRESS) {
        std::string name = code_image_name_at(&context, value);
        uint32_t word = 0;
        if (uint32_t code = name.empty() ? 0 : find_function_(context, name.c_str(), &word)) return code;
        const WordRecord* w = load_same_run(&context) ? code_word_find(value) : nullptr;
        return w && w->code == value ? value : 0;
    }
    auto callback = g_services.load_callback ? g_services.load_callback
                                              : load_callback_bound() ? &load_callback_call : nullptr;
    if (callback)
        if (uint32_t replaced = callback(value, load_string(&context, entry.text), entry)) return replaced;
    if (value < MACHINE_LOW_ADDRESS) return value;
    bool keep = load_same_run(&context) && g_services.live_object && g_services.live_object(value, entry.type);
    return keep ? value : 0;
}

/*
==================
apply_record_

The task takes the record: a busy one gets its image at the start of its stack block, moved word
by word, and the rebase bit so that it is re-based where it first resumes.
==================
*/
Task* apply_record_(LoadContext& context, const TaskRecord& r, Task* task)
{
    const SaveFile& file = *context.file;
    const TaskBlock& b = r.block;
    int32_t stack_shift = int32_t(vyn_mstack_high - file.root.header[HDR_STACK_TOP]);
    bool busy = b.rs_saved != 0;
    task->flags = b.flags & ~RECORD_SAVED_AHEAD;
    task->rs_saved = b.rs_saved;
    task->blk_lev = int32_t(b.blk_lev);
    task->owner = nullptr;
    if (busy && b.owner) {
        auto it = g_loaded.find(b.owner);
        if (it != g_loaded.end()) task->owner = it->second;
    }
    task->rs_base = b.rs_base + uint32_t(stack_shift);
    task->rs_sp = b.rs_sp + uint32_t(stack_shift);
    task->entry_sp = b.entry_sp ? b.entry_sp + uint32_t(stack_shift) : 0;
    task->entry_shift = b.entry_shift;
    // Function and task areas are the saving run's pools: the loaded task starts with none.
    task->task_area = 0;
    task->fnc_area = 0;
    task->dyn_blk_hd = r.blocks;
    task->ep = b.ep ? b.ep + uint32_t(stack_shift) : 0;
    task->prior = b.prior;
    task->countdown = b.countdown;
    task->suspend_count = b.suspend_count;
    task->saved_fp = busy ? b.saved_fp : b.saved_fp + uint32_t(stack_shift);
    task->saved_dp = task->dp_top - uint32_t(r.data.size() * 4);
    if (!r.data.empty()) std::memcpy(reinterpret_cast<void*>(uintptr_t(task->saved_dp)), r.data.data(), r.data.size() * 4);
    task->fnc_word = 0;
    uint32_t new_code = 0;
    auto find = g_services.function_code ? g_services.function_code : &function_by_name_;
    if (!r.function.empty())
        new_code = r.class_name.empty() ? find_function_(context, r.function.c_str(), &task->fnc_word)
                                        : find(r.function.c_str(), r.class_name.c_str(), &task->fnc_word);
    if (busy) {
        std::vector<uint32_t> image = r.image;
        int32_t image_shift = 0;   // the static image does not move between runs of one program
        image[0] += (new_code && b.fnc_code) ? new_code - b.fnc_code : uint32_t(image_shift);
        for (size_t i = 1; i < image.size(); ++i) image[i] = rebase_word_(context, r, task, image[i], r.entries[i], r.roles[i]);
        std::memcpy(reinterpret_cast<void*>(uintptr_t(task->stack_block)), image.data(), b.rs_saved);
        task->flags |= TASK_REBASE | TASK_SUSPENDED | TASK_LOADED;
        // The routine it runs is the one its end clears, as for a task started in this run.
        if (new_code) task->routine = task->running_routine = new_code;
    }
    // The routine is not part of the record: a task to start keeps that state only with one.
    if (!busy && !task->routine) task->flags &= ~TASK_TO_START;
    if (b.list == 2) task_append(ready_list(), task);
    else if (b.list == 3) task_append(sched_list(), task);   // keeps the saved countdown
    task->saved_identity = r.identity;
    g_loaded[r.identity] = task;
    if (!load_same_run(&context)) g_restored[r.identity] = task;
    return task;
}

// The most bytes of task records a load takes in.
constexpr uint32_t kRecordsMax = 64u << 20;

bool refused_(const std::string& why)
{
    g_message = "cannot load task: " + why;
    return false;
}

// A busy image whose functions this run has under no name (a routine that is no script function)
// holds no frames the check can follow: it resumes only in the run that saved it, whose code it
// returns into, its callers found by name as far as it names them.
bool unchecked_same_run_(LoadContext& context, TaskRecord& r)
{
    r.roles.assign(r.image.size(), CELL_SLOT);
    for (size_t i = 0; i < r.entries.size(); ++i) {
        const ImageEntry& e = r.entries[i];
        uint32_t word = 0;
        if (e.slot_flags & ENTRY_CONTINUATION) {
            if (e.slot_flags != ENTRY_CONTINUATION || !continuation_address(e.type))
                return refused_("a return into the machine of an unknown kind");
            r.roles[i] = CELL_CONTINUATION;
        } else if (e.slot_flags & (ENTRY_FRAME_MARK | ENTRY_BLOCK_HEAD)) {
            r.roles[i] = CELL_KEPT;
        } else if (e.slot_flags & (ENTRY_FUNCTION_CELL | ENTRY_CODE_IN_FUNCTION)) {
            if (!find_function_(context, load_string(&context, e.text), &word)) return false;
            r.roles[i] = e.slot_flags & ENTRY_FUNCTION_CELL ? CELL_FUNCTION : CELL_CODE;
        }
    }
    return true;
}

/*
==================
callers_found_

A busy image is resumed only as the frames it holds: the suspended function and every function
it returns into exist in this run, every code address is a return point or instruction of the
function named, every frame cell is what the machine put there (see image_check).
==================
*/
bool callers_found_(LoadContext& context, TaskRecord& r)
{
    if (!r.block.rs_saved) return true;
    uint32_t word = 0;
    uint32_t code = r.function.empty() || !r.class_name.empty() ? 0 : find_function_(context, r.function.c_str(), &word);
    if ((!code || !r.block.fnc_code) && load_same_run(&context)) {
        g_message.clear();
        return unchecked_same_run_(context, r);
    }
    if (r.function.empty() || !r.class_name.empty()) return refused_("the suspended function is unknown");
    if (!code) return false;
    if (!r.block.fnc_code || !code_point(word, code, r.image[0] - r.block.fnc_code, true))
        return refused_("its resume point is no return point of '" + r.function + "'");
    std::string why;
    if (!image_check(context, r.block, r.image, r.entries, word, &find_function_, r.roles, why))
        return why.empty() ? false : refused_(why);
    if (r.block.dyn_blk_hd && !(r.blocks = block_numbered(word, r.block.dyn_blk_hd, int32_t(r.block.blk_lev))))
        return refused_("a block head of another function");
    return true;
}

// A variable's value that is a task record: in the heap, its data stack's top where every task
// has it in its stack block. Anything else (an empty instance, a stale address) is not loaded into.
bool task_record_(const Task* task)
{
    uint32_t at = cell_(task);
    if (!mem_valid(at) || !mem_valid(at + sizeof(Task) - 4)) return false;
    return task->stack_block && task->dp_top == task->stack_block + vyn_dstack_size + vyn_task_capacity;
}

// Loads the record at the reader: the task, none, or false for a damaged record. An identity
// loaded already is that task and ends the record. ahead: an owner written ahead of its task.
bool load_record_(LoadContext& context, RecordReader& in, Task* target, Task*& out, bool& ahead)
{
    out = nullptr;
    ahead = false;
    TaskRecord r;
    r.identity = in.word();
    if (!in.ok) return false;
    if (!r.identity) return true;
    if (auto it = g_loaded.find(r.identity); it != g_loaded.end()) {
        out = it->second;
        return true;
    }
    if (!parse_record_(in, r)) return false;
    ahead = (r.block.flags & RECORD_SAVED_AHEAD) != 0;
    if (ahead) target = nullptr;
    if (target == current_task() || !callers_found_(context, r)) return false;
    Task* task = target ? target : task_new_named(r.name.c_str());
    if (!task) return false;
    vyn_task_flush_parked();   // the record's image replaces whatever the task parked
    out = apply_record_(context, r, task);
    return true;
}

}  // namespace

uint32_t save_string(SaveContext* context, const char* text)
{
    SaveFile* file = context->file;
    int32_t at = heap_intern_name(file->image, file->root.side[SIDE_STRINGS], text ? text : "", -1, 0);
    return at > 0 ? uint32_t(at) : 0;
}

const char* load_string(LoadContext* context, uint32_t offset)
{
    if (!offset) return nullptr;
    uint32_t length = 0;
    HeapImage* image = context->file->image;
    if (heap_read_at(image, offset, &length, 4) != 4 || length > SAVE_NAME_MAX) return nullptr;
    context->text.assign(length + 1, 0);
    if (heap_read_at(image, offset + 4, context->text.data(), length) != int32_t(length)) return nullptr;
    return name_intern(context->text.data(), int(length));
}

bool load_same_run(const LoadContext* context) { return context->file->root.run_identity == run_identity_(); }

/*
==================
sys_save_beg
==================
*/
int32_t sys_save_beg(SaveFile* file)
{
    if (!file || !(file->mode & SAVE_WRITE)) return ERR_OUTPUT_NULL;
    if (file->mode & SAVE_ACTIVE) return 0;
    int local = 0;
    SaveRoot& root = file->root;
    root.header[HDR_LOW_ADDRESS] = MACHINE_LOW_ADDRESS;
    root.header[HDR_STACK_TOP] = vyn_mstack_high;
    root.header[HDR_NATIVE_SP] = cell_(&local);
    root.header[HDR_STATIC_IMAGE] = cell_(static_image_start());
    root.header[HDR_HEAP_LOW] = heap_stats().low;
    root.header[HDR_TERMINATED] = code_(&vyn_task_term_ret);
    root.header[HDR_ENTRY_RETURN] = code_(&vyn_entry_call_ret);
    root.run_identity = run_identity_();
    g_saved.clear();
    code_images_save_reset();
    save_callback_bind();
    // The root goes first, right after the image's header; the side store's blocks follow it.
    if (save_root_write(file) < 0) return fail_(file, SAVE_ERR_WRITE);
    root.side[SIDE_STRINGS] = heap_new_name_table(file->image, 128);
    root.side[SIDE_TARGETS] = 0;
    if (!root.side[SIDE_STRINGS] || save_root_write(file) < 0) return fail_(file, SAVE_ERR_WRITE);
    file->mode |= SAVE_ACTIVE;
    return 0;
}

int32_t sys_save_end(SaveFile* file)
{
    if (!file) return ERR_OUTPUT_NULL;
    if (!(file->mode & SAVE_ACTIVE)) return 0;
    file->mode &= ~SAVE_ACTIVE;
    g_saved.clear();
    if (save_root_write(file) < 0) return fail_(file, SAVE_ERR_WRITE);
    return 0;
}

int32_t save_root_write(SaveFile* file)
{
    HeapImage* image = file->image;
    int32_t at = heap_root_write(image, file->root.header, SAVE_HEADER_BYTES);
    if (at < 0 || heap_write_at(image, uint32_t(at) + SAVE_HEADER_BYTES, file->root.side, SAVE_SIDE_BYTES) !=
                      int32_t(SAVE_SIDE_BYTES))
        return -1;
    return 0;
}

int32_t save_records_flush(SaveFile* file)
{
    if (file->records.empty()) return 0;
    uint32_t at = file->image->header.end;
    uint32_t size = uint32_t(file->records.size());
    if (heap_write_at(file->image, at, file->records.data(), size) != int32_t(size)) return fail_(file, SAVE_ERR_WRITE);
    file->records.clear();
    if (!file->root.header[HDR_FIRST_RECORD]) {
        file->root.header[HDR_FIRST_RECORD] = at;
        if (save_root_write(file) < 0) return fail_(file, SAVE_ERR_WRITE);
    }
    return 0;
}

/*
==================
sys_load_beg

A root of another size, or records that do not lie inside the image, make the file damaged.
==================
*/
int32_t sys_load_beg(SaveFile* file)
{
    if (!file || !(file->mode & SAVE_READ)) return ERR_INPUT_NULL;
    if (file->mode & SAVE_ACTIVE) return 0;
    g_loaded.clear();
    code_image_blocks_begin();
    file->read_position = 0;
    file->records.clear();
    HeapImage* image = file->image;
    int32_t root = image->header.root_size == SAVE_HEADER_BYTES ? heap_root_read(image, file->root.header) : -1;
    if (root <= 0 || heap_read_at(image, uint32_t(root) + SAVE_HEADER_BYTES, file->root.side, SAVE_SIDE_BYTES) !=
                         int32_t(SAVE_SIDE_BYTES))
        return fail_(file, SAVE_ERR_DATA);
    uint32_t first = file->root.header[HDR_FIRST_RECORD], end = image->header.end;
    if (first) {
        if (first < uint32_t(root) + sizeof(SaveRoot) || first >= end || end - first > kRecordsMax)
            return fail_(file, SAVE_ERR_DATA);
        file->records.resize(end - first);
        if (heap_read_at(image, first, file->records.data(), end - first) != int32_t(end - first))
            return fail_(file, SAVE_ERR_DATA);
    }
    load_callback_bind();
    file->mode |= SAVE_ACTIVE;
    return 0;
}

int32_t sys_load_end(SaveFile* file)
{
    if (!file) return ERR_INPUT_NULL;
    if (!(file->mode & SAVE_ACTIVE)) return 0;
    file->mode &= ~SAVE_ACTIVE;
    g_loaded.clear();
    return 0;
}

int32_t save_task_word(SaveFile* file, Task* task)
{
    if (!file || !(file->mode & SAVE_WRITE)) return ERR_OUTPUT_NULL;
    if (file->error) return file->error;
    if (int32_t r = sys_save_beg(file)) return r;
    g_message.clear();
    return save_task_(file, task, false);
}

/*
==================
load_task_word

Owner records ahead of the task are loaded as tasks of their own. Every record read takes bytes,
so the walk ends at the records' end.
==================
*/
int32_t load_task_word(SaveFile* file, Task** variable)
{
    if (!file || !(file->mode & SAVE_READ)) return ERR_INPUT_NULL;
    if (!variable) return ERR_READ_NULL;
    Task* target = *variable && task_record_(*variable) ? *variable : nullptr;
    *variable = nullptr;
    g_message.clear();
    if (int32_t r = sys_load_beg(file)) return r;
    if (file->error) return file->error;
    LoadContext context{file, {}};
    const std::vector<uint8_t>& bytes = file->records;
    for (;;) {
        if (file->read_position >= bytes.size()) return fail_(file, SAVE_ERR_READ);   // no record left
        RecordReader in(bytes.data() + file->read_position, uint32_t(bytes.size() - file->read_position));
        Task* task = nullptr;
        bool ahead = false;
        if (!load_record_(context, in, target, task, ahead)) return fail_(file, SAVE_ERR_DATA);
        file->read_position += in.consumed();
        if (!ahead) {
            *variable = task;
            return 0;
        }
    }
}

const char* persistence_message() { return g_message.c_str(); }

Task* loaded_task(uint32_t identity)
{
    auto it = g_loaded.find(identity);
    if (it != g_loaded.end()) return it->second;
    auto restored = g_restored.find(identity);
    return restored == g_restored.end() ? nullptr : restored->second;
}

void forget_identity(uint32_t key)
{
    g_loaded.erase(key);
    g_restored.erase(key);
}

void set_persistence_services(const PersistenceServices* services)
{
    g_services = services ? *services : PersistenceServices{};
}

void persistence_hooks_install()
{
    set_restored_task_map(&kRestoredMap);
    sys_files_install(true);
}

void persistence_reset()
{
    save_files_abandon();
    set_restored_task_map(nullptr);
    sys_files_install(false);
    callbacks_reset();
    code_images_reset();
    g_saved.clear();
    g_loaded.clear();
    g_restored.clear();
    g_message.clear();
}

}  // namespace vyn::persistence
