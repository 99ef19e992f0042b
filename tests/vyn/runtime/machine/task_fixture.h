// A started task engine, optionally over a dictionary, and helpers to read task stacks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/vyn/runtime/machine/code_buffer.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/word_maker.h"

namespace vyn::test {

using Cells = std::vector<std::uint32_t>;

class TaskFixture : public ::testing::Test {
protected:
    // with_dictionary: tasks get their names entered as words.
    void start(bool with_dictionary)
    {
        dictionary_ = with_dictionary;
        // The machine first: the platform's page records must outlive the script arena, which
        // releases its pages at exit.
        ASSERT_TRUE(machine_start());
        if (dictionary_) {
            dict_init();
            code_space_init(4096);
        }
        ASSERT_TRUE(tasks_start());
    }
    void SetUp() override { start(false); }
    void TearDown() override
    {
        tasks_stop();
        set_task_printer(nullptr);
        set_task_trace(false);
        if (dictionary_) {
            code_space_free();
            dict_forget_table();
            names_free();
        }
    }

    // A routine as scripts hand it to tasks: the code of a word (here a word of no other use).
    static std::uint32_t routine_of(const CodeBuffer& code)
    {
        static WordRecord word{};
        code_word_register(code.start(), &word);
        return code.start();
    }

    // The task's data stack, top first.
    static Cells stack_of(const Task* task)
    {
        std::uint32_t sp = task == current_task() ? vyn_saved_dp : task->saved_dp;
        Cells cells;
        for (; sp < task->dp_top; sp += 4) cells.push_back(*reinterpret_cast<const std::uint32_t*>(sp));
        return cells;
    }

    // Everything printed by the engine while the test runs.
    static std::string& printed()
    {
        static std::string text;
        return text;
    }
    static void capture(const char* text) { printed() += text; }
    void capture_printing()
    {
        printed().clear();
        set_task_printer(&capture);
    }

    bool dictionary_ = false;
};

// A step run from a native frame made deeper by depth KB.
inline int run_deep(Task* task, int depth)
{
    volatile char room[1024];
    room[0] = char(depth);
    if (depth > 0) return run_deep(task, depth - 1) + room[0] * 0;
    return vynTskRun(task);
}

// Runs a step of the task from a native call of a word the main task runs: an entry deeper on the
// machine stack than a step the host makes. Answers the step's result; the main run must end well.
inline int run_step_nested(Task* task)
{
    static Task* nested = nullptr;
    static int   result = 0;
    nested = task;
    result = -1000;
    CodeBuffer host;
    host.native(&vyn_native_call0, +[] {
        Task* before = current_task();
        result = vynTskRun(nested);
        vynTskSetCurrent(before);
    }).ret();
    vynTskSetCall(nullptr, host.start(), 0, nullptr);
    EXPECT_EQ(vynTskRun(nullptr), 0);
    return result;
}

// A function that opens a frame over one argument, suspends inside it, then pushes that argument
// (read through the frame, so a moved image must have moved the frame) and returns.
inline void emit_framed_suspension(CodeBuffer& function)
{
    function.mov(EDX, 0x99).mov(EAX, std::uint32_t(-1)).mov(ESI, 1).mov(ECX, 1)
        .call(&_vynRtFncLocsEnter)
        .call(&_vy_SUSPG)
        .bytes({0x8B, 0x45, 0x00})   // mov eax, [ebp]: the argument, through the moved frame
        .literal(0).bytes({0x89, 0x03})
        .jmp(&_vynRtFncExit);
}

// A function record as the frame words see one: its third word is the interned name.
struct FunctionRecord {
    std::uint32_t words[3];
    explicit FunctionRecord(const char* name) : words{0, 0, CodeBuffer::address(name)} {}
    std::uint32_t address() const { return CodeBuffer::address(this); }
};

}  // namespace vyn::test
