// Script objects and the object areas they are allocated in (global, task, function).
#pragma once

#include <cstdint>

#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"

namespace vyn {

// Flags-and-count word (the first word of an object's payload; the type word follows, and the
// object's fields, whose address is the object handle, come 8 bytes in).
enum : std::uint32_t {
    OBJ_COUNT_MASK   = 0xFFFF,       // 0xFFFF: a damaged count
    OBJ_INITIAL_REF  = 0x800000,     // the creator's reference, not yet taken by a strong reference
    OBJ_FINALISE     = 0x1000000,    // holds members that need finalising
    OBJ_OWN_STORAGE  = 0x2000000,    // an element holder with storage of its own
    OBJ_KEEP         = 0x4000000,    // survives the end of its area
    OBJ_ELEMENT      = 0x8000000,
    OBJ_STATIC       = 0x10000000,   // never finalised
    OBJ_STRONG       = 0x20000000,   // strong references are counted
    OBJ_COUNTED_ELEM = 0x40000000,
};

// Type word: type record address in bits 2..30; bit 0 function area, bit 1 task area, bit 31
// passed through from the creating request.
enum : std::uint32_t {
    TYPE_AREA_FUNCTION = 0x1,
    TYPE_AREA_TASK     = 0x2,
    TYPE_ADDRESS_MASK  = 0x7FFFFFFC,
    TYPE_DELETED       = 0xDEADBEAF,
};

// A task's two areas (pool numbers, 0 = not made yet); the task engine keeps one per task and
// names the running task's through current_areas.
struct TaskAreas {
    int task_area = 0;
    int fnc_area  = 0;
};
TaskAreas* current_areas();
TaskAreas* set_current_areas(TaskAreas* areas);   // none: the runtime's own; returns the old

// What releasing and finalising need of object deletion and of type records, by payload. The
// defaults are the runtime's deletion (object_deletion.h): destructors run, references held are
// released, storage is freed by kind.
struct ObjectServices {
    std::uint32_t (*type_flags)(std::uint32_t type_record);
    void (*delete_storage)(std::uint32_t payload, int mode);
    void (*delete_contents)(std::uint32_t payload, int mode);
    void (*delete_object)(std::uint32_t payload);
    bool delete_unreferenced;
};
ObjectServices& object_services();

// The flags word and the type word.
inline std::uint32_t* obj_words(std::uint32_t payload) { return reinterpret_cast<std::uint32_t*>(payload); }
// The flags word of a new object of the area (at most one area bit): the creator's reference, a
// count of 1, strong-counted in a task's area.
inline std::uint32_t obj_flags_word(std::uint32_t area_bits) { return area_bits & TYPE_AREA_TASK ? 0x20800001u : 0x800001u; }
std::uint32_t  obj_alloc(std::uint32_t size, std::uint32_t area_bits);   // payload, cleared
// The same block with only its flags word and type word written: the caller writes the other
// size - 8 bytes. Inline: a String is made with a single call into the heap.
inline std::uint32_t obj_alloc_words(std::uint32_t size, std::uint32_t area_bits);
void           obj_release_block(std::uint32_t payload, std::uint32_t area_bits, int mode);
void           obj_add_strong(std::uint32_t payload);
void           obj_escape(std::uint32_t payload);
void           obj_keep(std::uint32_t payload);
void           obj_static(std::uint32_t payload);
bool           obj_deletable(std::uint32_t payload);   // count 0 and not kept
std::uint32_t  area_for_new();
int            area_pool(std::uint32_t area_bits, bool make);   // the area's pool, made on first use

void pool_delete(int pool, int target, int mode);
void pool_finalise(int pool, bool all);
void task_areas_release(TaskAreas* task);
void global_area_finalise();

[[gnu::always_inline]] inline std::uint32_t obj_alloc_words(std::uint32_t size, std::uint32_t area_bits)
{
    area_bits &= TYPE_AREA_FUNCTION | TYPE_AREA_TASK;
    if (area_bits == (TYPE_AREA_FUNCTION | TYPE_AREA_TASK)) area_bits = TYPE_AREA_FUNCTION;
    int pool = area_bits || !global_area() ? area_pool(area_bits, true) : global_area();
    std::uint32_t payload = pool_alloc_tracked(pool, size < 8 ? 8 : size);
    if (!payload) vyn_no_memory();
    std::uint32_t* w = obj_words(payload);
    w[0] = obj_flags_word(area_bits);
    w[1] = area_bits;
    return payload;
}

}  // namespace vyn

// current_areas() under the name the task words' switching code sets it by.
extern "C" vyn::TaskAreas* vyn_current_areas;
