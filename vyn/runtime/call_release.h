// Releasing the strong references a script function call holds when its blocks and the call end.
#pragma once

#include <cstdint>

#include "vyn/runtime/block_descriptor.h"
#include "vyn/runtime/object_areas.h"

namespace vyn {

// A local variable of a function or block, as the compiler describes it. offset is the local's
// cell relative to the call's frame pointer (EBP): block locals live in block frames below the
// function frame, at offsets the compiler knows.
struct LocalSlot {
    const LocalSlot* next;
    std::uint32_t    flags;
    std::int32_t     offset;
    // Read by the debugger's variable windows and the save's slot descriptions; none when unknown.
    const char*      name = nullptr;   // interned
    std::uint32_t    type = 0;         // the type record
};
enum : std::uint32_t { LOCAL_STRONG = 0x40 };   // holds a strong reference

// The running call as the machine's frame words see it.
struct CallState {
    std::uint32_t          function;      // the function record (the task's fnc_word)
    std::uint32_t          frame;         // EBP of the call
    const BlockDescriptor* block;         // innermost entered block, or none
    std::int32_t           block_level;   // open block frames (negative counts as none)
    bool                   suspended;     // the call is parked: nothing is released
    TaskAreas*             areas;         // the task's areas; fnc_area is the call's own
};

// Drops the strong reference a local holds on the object whose handle (first field) it holds,
// deleting the object when its count reaches zero without keep.
void local_release(std::uint32_t handle);

void function_exit_release(const CallState& call);
void blocks_release(const CallState& call, int level);   // blocks deeper than level
// The descriptor of the innermost block of the chain at or below the level, or none.
const BlockDescriptor* block_at_level(const BlockDescriptor* head, int level);

// Where an object that escapes the running call goes: the hook answers the cell that holds the
// calling frame's function area when that frame asks for one (its pool made on first use and
// stored there), or none for the global area.
using EscapeAreaHook = std::uint32_t* (*)();
EscapeAreaHook set_escape_area_hook(EscapeAreaHook hook);
EscapeAreaHook escape_area_hook();

}  // namespace vyn
