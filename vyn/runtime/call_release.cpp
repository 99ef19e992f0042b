#include "vyn/runtime/call_release.h"

#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/script_heap.h"

namespace vyn {

namespace {

EscapeAreaHook g_escape_hook = nullptr;

// Descriptors are compiler data, never in the first megabyte: a low value marks a block without one.
bool below_(const BlockDescriptor* b) { return reinterpret_cast<std::uintptr_t>(b) <= 0x100000; }

void release_locals_(const LocalSlot* locals, std::uint32_t frame)
{
    for (const LocalSlot* l = locals; l; l = l->next)
        if (l->flags & LOCAL_STRONG) local_release(*reinterpret_cast<const std::uint32_t*>(frame + l->offset));
}

}  // namespace

EscapeAreaHook set_escape_area_hook(EscapeAreaHook hook)
{
    EscapeAreaHook old = g_escape_hook;
    g_escape_hook = hook;
    return old;
}

EscapeAreaHook escape_area_hook() { return g_escape_hook; }

/*
================
local_release

Only a live, strong-counted object is touched: a local may hold 0, a name or a stale address.
================
*/
void local_release(std::uint32_t handle)
{
    if (handle <= 0x100000 + 8) return;
    std::uint32_t payload = handle - 8;
    if (obj_pool_id(payload) == HEAP_NO_POOL) return;
    if (names_pool() >= 0 && obj_pool_id(payload) == static_cast<std::uint32_t>(names_pool())) return;
    std::uint32_t& flags = obj_words(payload)[0];
    if (!(flags & OBJ_STRONG)) return;
    std::uint32_t count = flags & OBJ_COUNT_MASK;
    if (!count || count == OBJ_COUNT_MASK) return;
    --flags;
    if (obj_deletable(payload)) object_services().delete_object(payload);
}

/*
================
blocks_release

Descriptors are matched by level, not by position: the frame words leave dyn_blk_hd on the
innermost block while they drop several frames, so the chain from it still holds every open block.
================
*/
void blocks_release(const CallState& call, int level)
{
    if (call.suspended || call.block_level <= 0) return;
    for (const BlockDescriptor* b = call.block; !below_(b); b = b->outer)
        if (b->level > level && b->level <= call.block_level && (b->flags & BLOCK_DESC_STRONG))
            for (std::uint32_t i = 0; i < b->count; ++i)
                if (b->attributes[i] & SLOT_STRONG) local_release(*reinterpret_cast<const std::uint32_t*>(call.frame + b->offsets[i]));
}

const BlockDescriptor* block_at_level(const BlockDescriptor* head, int level)
{
    const BlockDescriptor* b = head;
    while (!below_(b) && b->level > level) b = b->outer;
    return below_(b) ? nullptr : b;
}

void function_exit_release(const CallState& call)
{
    if (call.suspended) return;
    blocks_release(call, 0);
    if (call.function) release_locals_(compiler_services().function_locals(call.function), call.frame);
    if (call.areas && call.areas->fnc_area) {
        int pool = call.areas->fnc_area;
        pool_finalise(pool, false);
        pool_delete(pool, global_area(), 1);
        call.areas->fnc_area = 0;
    }
}

}  // namespace vyn
