#include "vyn/runtime/persistence/frame_description.h"

#include "vyn/runtime/persistence/code_images.h"

#include "vyn/runtime/call_release.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/machine_layout.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/name_printing.h"
#include "vyn/runtime/type_records.h"

#include "platform/memory_probe.h"

#include <cstring>

extern "C" void vyn_task_term_ret(void);
extern "C" void vyn_entry_call_ret(void);
extern "C" void vyn_task_switch_ret(void);

namespace vyn::persistence {

namespace {

// A function frame from its first cell: size, caller frame pointer (offset from this cell),
// caller block level, caller function, caller function area, caller block head; the frame
// pointer is the cell after them.
enum : uint32_t { FRAME_HEADER = 6, FRAME_CALLER_FP = 1, FRAME_CALLER_FUNCTION = 3 };
enum : uint32_t { FRAME_CALLER_BLOCK_LEVEL = 2, FRAME_CALLER_BLOCK_HEAD = 5 };   // blk

SaveCallback g_save_callback = nullptr;

const FunctionRecord* record_(uint32_t address)
{
    if (address <= MACHINE_LOW_ADDRESS ||
        !orvel::platform::memory_readable(reinterpret_cast<const void*>(uintptr_t(address)), sizeof(FunctionRecord)))
        return nullptr;
    return reinterpret_cast<const FunctionRecord*>(uintptr_t(address));
}

bool readable_text_(uint32_t address)
{
    return address > MACHINE_LOW_ADDRESS && orvel::platform::memory_readable(reinterpret_cast<const void*>(uintptr_t(address)), 1);
}

void describe_slot_(const LocalSlot& slot, uint32_t value, ImageEntry& entry, SaveContext* context)
{
    const TypeRecord* type = type_record(slot.type);
    if (!type) return;
    entry.type_flags = type->flags;
    entry.slot_flags = slot.flags & ~ENTRY_FRAME_MARK;
    entry.type = slot.type;
    bool cstring = type_kind(type) == KIND_CSTRING;
    const char* text = cstring ? (readable_text_(value) ? reinterpret_cast<const char*>(uintptr_t(value)) : nullptr)
                               : type->name;
    entry.text = text ? save_string(context, text) : 0;
    // A function pointer to a saveable function: its code image goes with the save.
    if (type_kind(type) == KIND_FNC_PTR)
        if (const FunctionRecord* f = saveable_function_at(value)) code_image_save(context, f);
    // Numbers are never addresses: only slots that may hold an object reach the callback.
    uint32_t kind = type_kind(type);
    bool number = kind >= KIND_BIT && kind <= KIND_DISCR;
    if (!cstring && !number && g_save_callback && value > MACHINE_LOW_ADDRESS) g_save_callback(value, type->name, entry);
}

// The caller's function cell and the return address into the caller's code, by the caller's
// name, so that a later run finds them in its own code. The return address lies two cells above
// the frame's size (past the declared results and the data level).
void describe_caller_(const uint32_t* image, uint32_t words, uint32_t first, ImageEntry* entries, SaveContext* context)
{
    const FunctionRecord* caller = record_(image[first + FRAME_CALLER_FUNCTION]);
    if (!caller || !caller->name || !readable_text_(uint32_t(reinterpret_cast<uintptr_t>(caller->name)))) return;
    uint32_t name = save_string(context, caller->name);
    if (!name) return;
    entries[first + FRAME_CALLER_FUNCTION] = {0, ENTRY_FUNCTION_CELL, name, 0};
    uint32_t size = image[first];
    uint64_t at = uint64_t(first) + size / 4 + 2;
    if (size % 4 || at >= words || image[at] < caller->code) return;
    entries[at] = {0, ENTRY_CODE_IN_FUNCTION, name, image[at] - caller->code};
    if (uint32_t number = block_number(image[first + FRAME_CALLER_BLOCK_HEAD]))
        entries[first + FRAME_CALLER_BLOCK_HEAD] = {0, ENTRY_BLOCK_HEAD, name, number};
}

// The locals of a call's open blocks (the descriptor chain from its head, levels up to its
// blk_lev) whose names do not begin with '$' (blk).
void describe_blocks_(uint32_t head, int32_t level, const uint32_t* image, uint32_t words, uint32_t fp, ImageEntry* entries,
                      SaveContext* context)
{
    int guard = 0;
    for (uint32_t at = head; at > MACHINE_LOW_ADDRESS && guard < 256 &&
                             orvel::platform::memory_readable(reinterpret_cast<const void*>(uintptr_t(at)), sizeof(BlockDescriptor));
         ++guard) {
        const auto* b = reinterpret_cast<const BlockDescriptor*>(uintptr_t(at));
        for (uint32_t i = 0; b->level <= level && i < b->count && i < 4096; ++i) {
            const char* name = b->names[i];
            int64_t cell = int64_t(fp) + b->offsets[i] / 4;
            if (!name || name[0] == '$' || b->offsets[i] % 4 || cell < 0 || cell >= int64_t(words)) continue;
            LocalSlot slot{nullptr, (b->attributes[i] & SLOT_STRONG) ? uint32_t(LOCAL_STRONG) : 0u, b->offsets[i], name, b->types[i]};
            describe_slot_(slot, image[cell], entries[cell], context);
        }
        at = uint32_t(reinterpret_cast<uintptr_t>(b->outer));
    }
}

// Each try frame's function cell and catch address, by the function's name (the chain from the
// task's ep: cell 1 the enclosing frame's offset, 4 the function, 8 the catch address).
void describe_tries_(const Task* task, const uint32_t* image, uint32_t words, ImageEntry* entries, SaveContext* context)
{
    if (!task->ep || task->ep < task->rs_sp || (task->ep - task->rs_sp) % 4) return;
    for (uint32_t at = (task->ep - task->rs_sp) / 4, guard = 0; at + 9 <= words && guard < words; ++guard) {
        const FunctionRecord* f = record_(image[at + 4]);
        uint32_t name = f && f->name && readable_text_(uint32_t(reinterpret_cast<uintptr_t>(f->name))) ? save_string(context, f->name) : 0;
        if (name) {
            entries[at + 4] = {0, ENTRY_FUNCTION_CELL, name, 0};
            if (image[at + 8] >= f->code) entries[at + 8] = {0, ENTRY_CODE_IN_FUNCTION, name, image[at + 8] - f->code};
            if (uint32_t number = block_number(image[at + 6])) entries[at + 6] = {0, ENTRY_BLOCK_HEAD, name, number};
        }
        uint32_t enclosing = image[at + 1];
        if (!enclosing || enclosing % 4) break;
        at += enclosing / 4;
    }
}

}  // namespace

void set_save_callback(SaveCallback callback) { g_save_callback = callback; }

uint32_t block_number(uint32_t address)
{
    if (address <= MACHINE_LOW_ADDRESS ||
        !orvel::platform::memory_readable(reinterpret_cast<const void*>(uintptr_t(address)), sizeof(BlockDescriptor)))
        return 0;
    return reinterpret_cast<const BlockDescriptor*>(uintptr_t(address))->number + 1;
}

uint32_t continuation_address(uint32_t kind)
{
    switch (kind) {
    case CONTINUATION_TERMINATED: return uint32_t(reinterpret_cast<uintptr_t>(&vyn_task_term_ret));
    case CONTINUATION_ENTRY_CALL: return uint32_t(reinterpret_cast<uintptr_t>(&vyn_entry_call_ret));
    case CONTINUATION_SWITCH:     return uint32_t(reinterpret_cast<uintptr_t>(&vyn_task_switch_ret));
    default:                      return 0;
    }
}

uint32_t continuation_kind(uint32_t address)
{
    for (uint32_t kind = CONTINUATION_TERMINATED; kind <= CONTINUATION_SWITCH; ++kind)
        if (address == continuation_address(kind)) return kind;
    return 0;
}

int32_t describe_frames(const Task* task, const uint32_t* image, uint32_t words, ImageEntry* entries,
                        SaveContext* context, std::string& message)
{
    uint32_t function = task->fnc_word;
    // The frame pointer's word in the image (a busy task keeps it relative to its image).
    uint32_t fp = (task == current_task() ? vyn_saved_fp : task->saved_fp) / 4;
    uint32_t block_head = task->dyn_blk_hd;
    int32_t block_level = task->blk_lev;
    for (uint32_t guard = 0; guard < words && function > MACHINE_LOW_ADDRESS; ++guard) {
        if (fp < FRAME_HEADER || fp > words) break;
        uint32_t first = fp - FRAME_HEADER;
        const FunctionRecord* record = record_(function);
        if (!record) break;
        if (!(record->flags & FUNC_SAVEABLE)) {
            char name[512];
            print_function(name, name + sizeof name, function);
            message = std::string("attempt to save non saveable function '") + name +
                      "', use '#pragma saveable(on)' before function definition";
            return ERR_SAVE;
        }
        entries[first] = {record->kind, ENTRY_FRAME_MARK, code_image_save(context, record), function};
        int guard_slots = 0;
        for (const LocalSlot* slot = record->locals; slot && guard_slots < 4096; slot = slot->next, ++guard_slots) {
            int64_t at = int64_t(fp) + slot->offset / 4;
            if (slot->offset % 4 || at < 0 || at >= int64_t(words) || !slot->name || slot->name[0] == '$') continue;
            describe_slot_(*slot, image[at], entries[at], context);
        }
        describe_blocks_(block_head, block_level, image, words, fp, entries, context);
        block_head = image[first + FRAME_CALLER_BLOCK_HEAD];
        block_level = int32_t(image[first + FRAME_CALLER_BLOCK_LEVEL]);
        describe_caller_(image, words, first, entries, context);
        uint32_t caller = first + image[first + FRAME_CALLER_FP] / 4;
        function = image[first + FRAME_CALLER_FUNCTION];
        if (image[first + FRAME_CALLER_FP] % 4 || caller <= fp) break;   // no frame further out
        fp = caller;
    }
    describe_tries_(task, image, words, entries, context);
    return 0;
}

}  // namespace vyn::persistence
