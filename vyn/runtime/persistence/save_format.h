// The layout of a task save: a heap image whose root record is the save header, with the side
// store (slot strings, code images, target names) and the task records in the same image.
#pragma once

#include <cstdint>

namespace vyn::persistence {

// Root record: the save header, nine words (36 bytes). The 16 bytes right after it hold the side
// store's root (string table, head of the code-image list, target-name table) and the identity of
// the run that wrote the save (objects keep their address only in it).
// Header words: 1 lowest application address, 2 the machine stack's top, 3 a native stack address
// at the save's start, 4 the first word record of the static word image, 5 the script heap's lowest
// payload address, 6 reserved, 7 the terminated-task continuation, 8 the entry's routine-call
// return address, 9 the offset of the save's first task record (0: none yet).
struct SaveRoot {
    uint32_t header[9];
    uint32_t side[3];
    uint32_t run_identity;
};
static_assert(sizeof(SaveRoot) == 52);
enum : uint32_t { SAVE_HEADER_BYTES = 36, SAVE_SIDE_BYTES = sizeof(SaveRoot) - SAVE_HEADER_BYTES };

enum : uint32_t {
    HDR_LOW_ADDRESS, HDR_STACK_TOP, HDR_NATIVE_SP, HDR_STATIC_IMAGE, HDR_HEAP_LOW, HDR_RESERVED,
    HDR_TERMINATED, HDR_ENTRY_RETURN, HDR_FIRST_RECORD,
};
enum : uint32_t { SIDE_STRINGS, SIDE_IMAGES, SIDE_TARGETS };

// Task records follow one another from header word 9 to the end of the image, written when the
// file closes (the side store's blocks lie before them). A task written before in the same save is
// written again as its identity alone; an owner written ahead of its task carries
// RECORD_SAVED_AHEAD in its flags, so that the loader takes it as a task of its own and reads on.
enum : uint32_t { RECORD_SAVED_AHEAD = 0x8000 };

// The record of a task: u32 identity (0: none, the record ends there), this block, the name
// (u32 length, characters and NUL, also when empty), the data stack (dp_top - saved_dp bytes), the function name
// (u32 length, then characters, NUL and u32 word flags when not 0), the class name (u32 length,
// characters, NUL when not 0), and for a busy task the return-stack image (rs_saved bytes) and
// its description (one entry per image word).
struct TaskBlock {
    uint32_t dp_top, ep, owner, name_word, blk_lev, fnc_code;
    uint32_t flags, rs_base, rs_saved, rs_sp, entry_sp;
    int32_t  entry_shift;
    uint32_t task_area, fnc_area;
    uint32_t dyn_blk_hd;   // the number plus one of the innermost open block of the function, 0 none
    uint32_t saved_dp, saved_fp;
    uint8_t  prior, countdown, suspend_count, list;   // list: 1 free, 2 ready, 3 sched, 0 none
};
static_assert(sizeof(TaskBlock) == 72);

// One word of the image: the kind byte in bits 0-7 of type_flags, the slot flags, the offset of a
// string of the side store (0 none) and the type record. A frame's entry holds instead the function
// record's first word, its code-image offset, the record's address and 0.
struct ImageEntry {
    uint32_t type_flags;
    uint32_t slot_flags;
    uint32_t text;
    uint32_t type;
};
static_assert(sizeof(ImageEntry) == 16);

enum : uint32_t { KIND_CSTRING = 22, KIND_AGGREGATE_FIRST = 24, KIND_AGGREGATE_LAST = 33 };

// Limits of a record that the loader accepts whatever the image says.
enum : uint32_t { SAVE_NAME_MAX = 4096 };

}  // namespace vyn::persistence
