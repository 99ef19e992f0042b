// Temporary tasks a function call makes: deleted once the call has ended when nothing else refers
// to them, kept when the call handed them on. Scripts run in-process; the heap is read directly.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/compiler/decl_fixture.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/runtime/machine/call_tasks.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_heap.h"

namespace vyn::test {
namespace {

class CallTasks : public DeclTest {
protected:
    static std::int32_t global(const char* name)
    {
        IdentRecord* r = ident_lookup(name_intern(name));
        if (!r || !r->value) return -1;
        return *reinterpret_cast<std::int32_t*>(word_data_cell(reinterpret_cast<WordRecord*>(r->value)));
    }
};

// Tasks left unstarted, suspended, suspended two calls deep or in a block's local, 10^5 calls in
// all: once the free list holds as many tasks as wait for a check, the heap no longer grows.
TEST_F(CallTasks, TasksLeftInAFunctionsLocalsAreReleased)
{
    ASSERT_EQ(vynExecStr("Int32 runs = 0;"
                         "void deep() { suspend; } void job(Int32 k) { runs++; if (k % 4 == 2) { deep(); } else { suspend; } }"
                         "void go(Int32 k) {"
                         "  if (k % 4 == 3) { for (Int32 j = 0; j < 1; j++) { Task b = new Task(&job, k); exec b; } return; }"
                         "  Task t = new Task(&job, k); if (k % 4 != 0) { exec t; } }"
                         "void calls(Int32 n) { for (Int32 i = 0; i < n; i++) { go(i); } }"),
              0);
    ASSERT_EQ(vynExecStr("calls(20000);"), 0);
    std::uint32_t before = heap_stats().in_use;
    ASSERT_EQ(vynExecStr("calls(80000);"), 0);
    EXPECT_LT(std::int64_t(heap_stats().in_use) - std::int64_t(before), 16 * 1024);
    EXPECT_EQ(global("runs"), 75000);
    EXPECT_LT(call_tasks_waiting(), 80000u);
}

// Each form of handing a task on keeps it through the checks that thousands of dropped tasks set
// off: each kept task resumes afterwards and adds its number.
TEST_F(CallTasks, TasksHandedOnLiveOn)
{
    ASSERT_EQ(vynExecStr("Int32 sum = 0; Int32 ran = 0;"
                         "class H { Int8 pad; Task t; }"
                         "Task g; H h = new H; Task[] arr = new Task[4]; Table tb = new Table; TaskStack st = new TaskStack;"
                         "Task holder; Task owner_end;"
                         "void job(Int32 k) { ran++; suspend; sum += k; }"
                         "void drop(Int32 k) { Task t = new Task(&job, 0); exec t; }"
                         "Task made(Int32 k) { Task t = new Task(&job, k); exec t; return t; }"
                         "void hold(Int32 k) { Task x = made(k); suspend; exec x; }"
                         "void keep_global() { g = made(1); }"
                         "void keep_object() { Task t = new Task(&job, 2); exec t; h.t = t; }"
                         "void keep_array() { Task t = new Task(&job, 4); exec t; arr[2] = t; }"
                         "void keep_table() { Task t = new Task(&job, 8); exec t; tb[\"x\"] = t; }"
                         "void keep_sched() { Task t = new Task(&job, 16); t.sched_append(0); }"
                         "void keep_stack() { Task t = new Task(&job, 32); exec t; st.push(t); }"
                         "void keep_image() { Task t = new Task(&hold, 64); exec t; holder = t; }"
                         "Task keep_returned() { return made(128); }"),
              0);
    ASSERT_EQ(vynExecStr("keep_global(); keep_object(); keep_array(); keep_table(); keep_sched(); keep_stack();"
                         "keep_image(); Task r = keep_returned();"
                         "for (Int32 i = 0; i < 3000; i++) { drop(i); }"
                         "exec g; exec h.t; exec arr[2]; Task x = tb[\"x\"]; exec x; exec all; exec all; exec st.top();"
                         "exec holder; exec r;"),
              0);
    EXPECT_LT(call_tasks_waiting(), 3000u);   // checks ran
    EXPECT_EQ(global("sum"), 255);
    EXPECT_EQ(global("ran"), 3000 + 8);
}

}  // namespace
}  // namespace vyn::test
