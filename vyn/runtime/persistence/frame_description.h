// The description of a busy task's return-stack image from the function frames it holds: the
// default "describe" service of task persistence.
#pragma once

#include "vyn/runtime/persistence/task_persistence.h"

namespace vyn::persistence {

enum : uint32_t {
    FUNC_SAVEABLE       = 0x4000000,    // compiled under "#pragma saveable(on)"
    ENTRY_FRAME_MARK    = 0x80000000,   // slot flags of a frame's first word: kept as saved
    // A frame's caller function cell: the text names the function (its descriptor after the load).
    ENTRY_FUNCTION_CELL = 0x40000000,
    // A frame's return address into its caller: the text names the function, `type` holds the
    // offset from the function's code.
    ENTRY_CODE_IN_FUNCTION = 0x20000000,
    // A continuation of the machine the image returns into: `type` holds its kind.
    ENTRY_CONTINUATION  = 0x10000000,
    // A block head (a frame's or try frame's dyn_blk_hd): the text names the function, `type`
    // holds the block's number plus one.
    ENTRY_BLOCK_HEAD    = 0x08000000,
};
// The number plus one of the block descriptor at the address, 0 when none is readable there.
uint32_t block_number(uint32_t address);

// The machine's continuations a task image may return into, stored by kind: the end of a task
// run by the host, the return of an entry's routine call, the end of a task started by a switch.
enum : uint32_t { CONTINUATION_TERMINATED = 1, CONTINUATION_ENTRY_CALL, CONTINUATION_SWITCH };
uint32_t continuation_kind(uint32_t address);   // 0: none
uint32_t continuation_address(uint32_t kind);   // this run's, 0 for no kind

// Walks the frames from the innermost (the task's saved frame pointer, relative to the image)
// outwards: each function must be saveable, else the refusal naming it; each frame's first word
// gets the frame entry, each named local slot its type, slot flags and type name (for a C string
// its text). The save callback, when bound, sees every slot that holds an address.
int32_t describe_frames(const Task* task, const uint32_t* image, uint32_t words, ImageEntry* entries,
                        SaveContext* context, std::string& message);

// "TskSaveCb": called for each slot value above 0x100000 as (value, type name, kind type, counted
// flag); none while the script defines no such function.
using SaveCallback = void (*)(uint32_t value, const char* type_name, const ImageEntry& entry);
void set_save_callback(SaveCallback callback);

}  // namespace vyn::persistence
