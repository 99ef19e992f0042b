/*
 * Objects live in function, task or global pools, and this code picks the pool for an area, moves
 * objects that must outlive theirs, and empties pools at the end. vyn_current_areas selects the
 * running task's pool slots, which area_pool fills on first use. An object's first word holds its
 * flags with the reference count in the low bits, and those decide whether it is moved, finalised
 * or deleted. Ending an area takes two steps in order: pool_finalise clears the contents of
 * objects due for it, then pool_delete disposes of the blocks or hands them to another pool.
 */
#include "vyn/runtime/object_areas.h"

#include <cstddef>
#include <cstring>

#include "vyn/runtime/call_release.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/machine/machine_layout.h"
#include "vyn/runtime/object_deletion.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"

namespace vyn {
namespace {
TaskAreas g_own_areas;
}  // namespace
}  // namespace vyn

// The running task's areas; the task words' switching code sets it too.
vyn::TaskAreas* vyn_current_areas = &vyn::g_own_areas;

namespace vyn {

namespace {

// A reference, not a copy: assigning through it changes the pointer the switching code also sets.
TaskAreas*& g_areas = vyn_current_areas;
// The TA_ offsets must follow the struct's layout; moving either field without them stops the
// build.
static_assert(offsetof(TaskAreas, task_area) == TA_TASK_AREA && offsetof(TaskAreas, fnc_area) == TA_FNC_AREA);

std::uint32_t count_(std::uint32_t flags) { return flags & OBJ_COUNT_MASK; }

// Strong-counted with no count left: every strong reference let it go.
bool released_strong_(std::uint32_t flags) { return (flags & OBJ_STRONG) && !(flags & (OBJ_KEEP | OBJ_COUNT_MASK)); }

// object_services hands this table out by reference, so replacing an entry changes what the pool
// functions below call.
ObjectServices g_services = {deletion_type_flags, deletion_storage, deletion_contents, deletion_object, true};

std::uint32_t pool_kind_bits_(int pool)
{
    const PoolRecord* p = pool > 0 ? pool_record(pool) : nullptr;
    if (!p) return 0;
    if (p->kind == POOL_FUNCTION) return TYPE_AREA_FUNCTION;
    return p->kind == POOL_TASK ? TYPE_AREA_TASK : 0u;
}

}  // namespace

TaskAreas* current_areas() { return g_areas; }

// Null selects g_own_areas; the answer is the previous setting, for the caller to restore.
TaskAreas* set_current_areas(TaskAreas* areas)
{
    TaskAreas* old = g_areas;
    g_areas = areas ? areas : &g_own_areas;
    return old;
}

ObjectServices& object_services() { return g_services; }

bool obj_deletable(std::uint32_t payload)
{
    return (obj_words(payload)[0] & (OBJ_KEEP | OBJ_COUNT_MASK)) == 0;
}

/*
================
area_pool
================
*/
int area_pool(std::uint32_t area_bits, bool make)
{
    if (!global_area()) heap_start();
    int* slot = nullptr;
    std::uint32_t kind = POOL_GLOBAL;
    // The function bit is tested first and wins if both area bits are set.
    if (area_bits & TYPE_AREA_FUNCTION) {
        slot = &g_areas->fnc_area;
        kind = POOL_FUNCTION;
    } else if (area_bits & TYPE_AREA_TASK) {
        slot = &g_areas->task_area;
        kind = POOL_TASK;
    } else {
        return global_area();
    }
    if (!*slot && make) {
        int pool = pool_new(kind);
        if (pool < 0) vyn_no_memory();
        *slot = pool;
    }
    // Without make, an area that has no pool yet answers 0, which obj_release_block takes as
    // nothing to free.
    return *slot;
}

std::uint32_t area_for_new() { return kept_answers().area_bits; }

/*
================
obj_alloc
================
*/
std::uint32_t obj_alloc(std::uint32_t size, std::uint32_t area_bits)
{
    std::uint32_t payload = obj_alloc_words(size, area_bits);
    // The first eight bytes are the flags and type words and are left as obj_alloc_words set them:
    // size 24 clears 16 bytes. The size test also keeps the subtraction from wrapping.
    if (size > 8) std::memset(reinterpret_cast<void*>(payload + 8), 0, size - 8);
    return payload;
}

void obj_release_block(std::uint32_t payload, std::uint32_t area_bits, int mode)
{
    std::uint32_t& flags = obj_words(payload)[0];
    // Bit 2 drops a reference, bit 1 spares an object still counted: mode 3 takes a count of 2 to
    // 1 and stops, but takes 1 to 0 and frees. The zero test matters because a decrement would
    // borrow from the flag bits.
    if ((mode & 2) && count_(flags)) --flags;
    if ((mode & 1) && count_(flags)) return;
    int pool = area_pool(area_bits, false);
    if (pool) pool_free(pool, payload, true);
}

void obj_add_strong(std::uint32_t payload)
{
    // Interned names are not counted.
    if (names_pool() >= 0 && obj_pool_id(payload) == static_cast<std::uint32_t>(names_pool())) return;
    std::uint32_t& flags = obj_words(payload)[0];
    // One more increment would carry out of the count into the flag bits.
    if (count_(flags) == OBJ_COUNT_MASK) {
        vyn_throw_fmt("incorrect reference count (%u) of object 0x%08x", count_(flags), payload);
        return;
    }
    // The first strong reference takes over the initial one: a count of 1 with OBJ_INITIAL_REF
    // stays 1, and the next call makes it 2.
    if (flags & OBJ_INITIAL_REF) flags &= ~OBJ_INITIAL_REF;
    else ++flags;
    flags |= OBJ_STRONG;
}

void obj_escape(std::uint32_t payload)
{
    std::uint32_t pool = obj_pool_id(payload);
    if (pool == HEAP_NO_POOL || !(pool_kind_bits_(static_cast<int>(pool)) & TYPE_AREA_FUNCTION)) return;
    // The hook answers a function that gives the slot of the area to escape to; with no hook, no
    // slot or a pool not in use, the object goes to the global area and is kept.
    std::uint32_t* slot = escape_area_hook() ? escape_area_hook()() : nullptr;
    if (slot && !*slot) {
        int made = pool_new(POOL_FUNCTION);
        if (made < 0) vyn_no_memory();
        *slot = static_cast<std::uint32_t>(made);
    }
    if (slot && pool_in_use(static_cast<int>(*slot))) {
        // Already in the caller's area (an object the caller passed in): it stays there.
        if (*slot != pool) pool_move(static_cast<int>(*slot), static_cast<int>(pool), payload, true);
        return;
    }
    pool_move(global_area(), static_cast<int>(pool), payload, true);
    obj_words(payload)[0] |= OBJ_KEEP;
}

void obj_keep(std::uint32_t payload)
{
    obj_words(payload)[0] |= OBJ_KEEP;
    // The keep flag is set in any case, but only objects in function or task pools need to move.
    std::uint32_t pool = obj_pool_id(payload);
    if (pool != HEAP_NO_POOL && pool_kind_bits_(static_cast<int>(pool)))
        pool_move(global_area(), static_cast<int>(pool), payload, true);
}

void obj_static(std::uint32_t payload) { obj_words(payload)[0] |= OBJ_STATIC; }

/*
================
pool_delete

Each list is taken whole first, so moving or freeing an object never walks a list it changes.
================
*/
void pool_delete(int pool, int target, int mode)
{
    if (pool <= 0 || !pool_in_use(pool)) return;
    if (!pool_in_use(target)) target = 0;
    for (std::uint32_t b = pool_take_list(pool, true); b;) {
        // Read first, because adopting or freeing the block changes its link.
        std::uint32_t next = block_header(b + 8)->link;
        std::uint32_t payload = b + 8;
        std::uint32_t& flags = obj_words(payload)[0];
        pool_adopt(0, payload, true);   // off every list; from here on a pool-0 block
        if (mode == 0) {
            // Mode 0 deletes without regard to references: it clears the low sixteen bits and
            // 0x04000000, then frees the storage.
            flags &= 0xFBFF0000u;
            g_services.delete_storage(payload, 1);
        } else if (mode == 1) {
            // Every strong reference let it go (finalising ran its destructor): its storage goes
            // too, as in mode 2. Other objects leave tracking alive.
            if (flags & OBJ_KEEP) pool_adopt(target, payload, true);
            else if (released_strong_(flags)) g_services.delete_storage(payload, 1);
        } else {
            std::uint32_t n = count_(flags);
            // The pool's own end lets go of one reference on an object that is not strong: a count
            // of 1 falls to 0 and the object is deleted, 2 falls to 1 and it moves to target. A
            // full count is left alone, so that object moves too.
            if (!(flags & OBJ_STRONG) && n && n != OBJ_COUNT_MASK) --flags;
            if (count_(flags)) pool_adopt(target, payload, true);
            else if (flags & 0x68000000u) g_services.delete_storage(payload, 1);
            else if (g_services.delete_unreferenced) g_services.delete_object(payload);
        }
        b = next;
    }
    for (std::uint32_t b = pool_take_list(pool, false); b;) {
        std::uint32_t next = block_header(b + 8)->link;
        // The header must name pool 0 before the block is freed there; untracked blocks have no
        // flags to consult.
        block_header(b + 8)->pool = 0;
        pool_free(0, b + 8, false);
        b = next;
    }
    pool_forget(pool);
}

/*
================
pool_finalise
================
*/
void pool_finalise(int pool, bool all)
{
    const PoolRecord* p = pool > 0 && pool_in_use(pool) ? pool_record(pool) : nullptr;
    if (!p) return;
    for (int list = 0; list < 8; ++list) {
        for (std::uint32_t b = pool_record(pool)->tracked[list]; b;) {
            std::uint32_t next = block_header(b + 8)->link;
            std::uint32_t payload = b + 8;
            std::uint32_t flags = obj_words(payload)[0];
            std::uint32_t type = obj_words(payload)[1] & TYPE_ADDRESS_MASK;
            // Static objects and full counts are passed over even with all. Otherwise all admits
            // kept and still counted objects, while without it only those with no keep flag and a
            // zero count qualify. The type's 0x800 bit or OBJ_FINALISE must also ask for it, and
            // the object must be marked as strong or as a counted element.
            bool wanted = !(flags & OBJ_STATIC) && (all || !(flags & OBJ_KEEP)) &&
                          ((type && (g_services.type_flags(type) & 0x800)) || (flags & OBJ_FINALISE)) &&
                          count_(flags) != OBJ_COUNT_MASK && (all || count_(flags) == 0) &&
                          (flags & (OBJ_STRONG | OBJ_COUNTED_ELEM));
            if (wanted) g_services.delete_contents(payload, 2);
            b = next;
        }
    }
}

/*
================
task_areas_release
================
*/
void task_areas_release(TaskAreas* task)
{
    // Made current so that area lookups during finalising resolve to this task's pools.
    TaskAreas* old = set_current_areas(task);
    if (task->fnc_area) {
        pool_finalise(task->fnc_area, false);
        // Mode 1 saves kept objects: those of the function area move to the global area, those of
        // the task area below to pool 0.
        pool_delete(task->fnc_area, global_area(), 1);
    }
    if (task->task_area) {
        pool_finalise(task->task_area, false);
        pool_delete(task->task_area, 0, 1);
    }
    task->fnc_area = task->task_area = 0;
    // If the released task was the current one, the runtime's own areas take over, so the pointer
    // does not stay on it.
    set_current_areas(old == task ? nullptr : old);
}

void global_area_finalise()
{
    // Only contents are cleared here; the global pool and its blocks remain.
    if (global_area()) pool_finalise(global_area(), true);
}

}  // namespace vyn
