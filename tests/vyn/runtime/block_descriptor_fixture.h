// A block descriptor laid out by hand for the tests of the block words and release services.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "vyn/runtime/block_descriptor.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_heap.h"

namespace vyn::test {

// Up to four slots, each (byte offset from EBP, attributes); the frame takes cells after its
// size cell.
struct TestBlock {
    TestBlock(const BlockDescriptor* outer, int level, std::initializer_list<std::pair<std::int32_t, std::uint16_t>> slots,
              std::uint32_t cells = 0)
    {
        d.outer = outer;
        d.level = level;
        d.cells = cells;
        for (auto [offset, attributes] : slots) {
            names[d.count] = "x";
            offsets[d.count] = offset;
            this->attributes[d.count++] = attributes;
            if (attributes & SLOT_STRONG) d.flags |= BLOCK_DESC_STRONG;
        }
        names[d.count] = "";
        d.names = names;
        d.types = types;
        d.attributes = this->attributes;
        d.offsets = offsets;
    }
    TestBlock(const TestBlock&) = delete;
    TestBlock& operator=(const TestBlock&) = delete;

    BlockDescriptor d{};
    const char*     names[5] = {};
    std::uint32_t   types[5] = {};
    std::uint16_t   attributes[5] = {};
    std::int32_t    offsets[5] = {};
};

// A level-1 descriptor of one slot in the script heap (where saves and the debugger read it).
inline BlockDescriptor* heap_block_descriptor(const char* name, std::uint32_t type, std::int32_t offset)
{
    auto* block = static_cast<BlockDescriptor*>(mem_alloc_zero(sizeof(BlockDescriptor)));
    auto* names = static_cast<const char**>(mem_alloc_zero(2 * sizeof(char*)));
    auto* types = static_cast<std::uint32_t*>(mem_alloc_zero(2 * sizeof(std::uint32_t)));
    auto* offsets = static_cast<std::int32_t*>(mem_alloc_zero(2 * sizeof(std::int32_t)));
    names[0] = name_intern(name);
    names[1] = "";
    types[0] = type;
    offsets[0] = offset;
    block->level = 1;
    block->count = 1;
    block->cells = 1;
    block->names = names;
    block->types = types;
    block->offsets = offsets;
    block->attributes = static_cast<std::uint16_t*>(mem_alloc_zero(2 * sizeof(std::uint16_t)));
    return block;
}

}  // namespace vyn::test
