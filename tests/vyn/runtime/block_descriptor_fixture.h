// A block descriptor laid out by hand for the tests of the block words and release services.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "vyn/runtime/block_descriptor.h"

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

}  // namespace vyn::test
