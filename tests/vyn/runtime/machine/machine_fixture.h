// A started machine with one bare task record current, for the primitives' tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/vyn/runtime/machine/code_buffer.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/task.h"

namespace vyn::test {

// Each test starts with an empty data stack on a fresh task. The stack grows downwards from
// dp_top, so vyn_saved_dp equal to dp_top means no cells.
class MachineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(machine_start());
        block_.assign(256, 0);
        task_ = Task{};
        task_.stack_block = CodeBuffer::address(block_.data());
        // One past the block's end: 256 cells of 4 bytes are 1024 bytes.
        task_.dp_top = task_.stack_block + 1024;
        previous_task_ = vyn_current_task;
        previous_dp_ = vyn_saved_dp;
        vyn_current_task = CodeBuffer::address(&task_);
        vyn_saved_dp = task_.dp_top;
        vyn_saved_fp = 0;
        machine().result = 0;
    }
    // The globals would otherwise keep pointing into a destroyed fixture, and a hook set by one
    // test would fire in the next.
    void TearDown() override
    {
        vyn_current_task = previous_task_;
        vyn_saved_dp = previous_dp_;
        hook_clear();
    }

    // The data stack, top first.
    std::vector<std::uint32_t> stack() const
    {
        std::vector<std::uint32_t> cells;
        for (std::uint32_t p = vyn_saved_dp; p < task_.dp_top; p += 4)
            cells.push_back(*reinterpret_cast<const std::uint32_t*>(p));
        return cells;
    }
    // Bytes to cells: a pointer 8 below dp_top gives 2.
    std::uint32_t depth() const { return (task_.dp_top - vyn_saved_dp) / 4; }

    std::vector<std::uint32_t> block_;
    Task                       task_{};
    std::uint32_t              previous_task_ = 0;
    std::uint32_t              previous_dp_ = 0;
};

}  // namespace vyn::test
