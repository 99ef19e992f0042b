// Task names, types, deletion, the host calls' start and handle translation, aborts and restarts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/vyn/runtime/machine/task_fixture.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/word_maker.h"

namespace vyn::test {
namespace {

// Follows the task's name word to its data cell, which for a named task holds the task's own
// address. The task must have a name word: a zero name_word would be dereferenced here, so only
// tests that start with the dictionary may call it.
std::uint32_t name_cell_(const Task* task)
{
    const auto* word = reinterpret_cast<const WordRecord*>(std::uintptr_t(task->name_word));
    return *reinterpret_cast<const std::uint32_t*>(std::uintptr_t(word_data_cell(word)));
}

class TaskNames : public TaskFixture {
protected:
    // Replaces the base SetUp instead of extending it, so the engine is started just once, with
    // the dictionary ready before the main task needs its name.
    void SetUp() override { start(true); }
};

TEST_F(TaskNames, TasksAreGlobalsOfTheirNames)
{
    ASSERT_NE(main_task()->name_word, 0u);
    EXPECT_STREQ(task_name(main_task()), "_main_task");
    Task* first = vynTskNew();
    Task* second = vynTskNew();
    // The main task uses up no number, so the first new task gets 1.
    EXPECT_STREQ(task_name(first), "_tsk000001");
    EXPECT_STREQ(task_name(second), "_tsk000002");
    for (Task* task : {main_task(), first, second}) {
        WordRecord* word = word_lookup(task_name(task));
        ASSERT_NE(word, nullptr);
        EXPECT_EQ(CodeBuffer::address(word), task->name_word);
        EXPECT_EQ(name_cell_(task), CodeBuffer::address(task));
    }
}

TEST_F(TaskNames, DeletedUnpooledTaskGivesItsNameWordBackForTheNextName)
{
    Task* task = vynTskNew();
    std::uint32_t slot = task->name_word;
    // Without the pooled flag, deletion drops the task and its name word instead of keeping it on
    // the free list. The word's address is saved beforehand for the comparison below.
    task->flags &= ~TASK_POOLED;
    EXPECT_EQ(vynTskDelete(task), 0);
    EXPECT_EQ(word_lookup("_tsk000001"), nullptr);
    Task* next = vynTskNew();
    EXPECT_EQ(next->name_word, slot);   // the free slot was large enough
    // Only the storage is reused; the counter runs on, so the second task is 2 although 1 is free
    // again.
    EXPECT_STREQ(task_name(next), "_tsk000002");
    EXPECT_EQ(name_cell_(next), CodeBuffer::address(next));
}

TEST_F(TaskNames, TypeCellGoesToHeadersAndNames)
{
    std::uint32_t header_type = reinterpret_cast<const std::uint32_t*>(main_task())[-1];
    EXPECT_EQ(header_type, 0u);
    static const std::uint32_t record[4] = {38, 0, 0, 0};   // a type record of the task kind
    const std::uint32_t type = CodeBuffer::address(record);
    task_type_set(type);
    // The main task existed before the type was set, so setting it must also update existing
    // headers; the task made next picks it up at creation.
    EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(main_task())[-1], type);
    Task* task = vynTskNew();
    EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(task)[-1], type);
    EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(task)[-2], 0x10000001u);
    EXPECT_EQ(reinterpret_cast<const WordRecord*>(std::uintptr_t(task->name_word))->data, type);
    task_type_set(0);
}

class TaskLifecycle : public TaskFixture {};

TEST_F(TaskLifecycle, DeletedPooledTaskIsKeptOnTheFreeListAndHandedOutAgain)
{
    CodeBuffer word;
    // The literal and the suspension leave a stack cell, a routine and a parked image, so the
    // deletion has something to clear.
    word.literal(1).call(&_vy_SUSPG).ret();
    Task* task = vynTskNew();
    vynTskSetCall(task, word.start(), 0, nullptr);
    EXPECT_EQ(vynTskRun(task), STEP_SUSPENDED);
    // Made current so that the deletion has to hand the current task back to the main task.
    vynTskSetCurrent(task);
    EXPECT_EQ(vynTskDelete(task), 0);
    EXPECT_EQ(task->list, &free_list());
    EXPECT_EQ(current_task(), main_task());
    EXPECT_EQ(task->routine, 0u);
    EXPECT_EQ(task->rs_saved, 0u);
    EXPECT_EQ(task->saved_dp, task->dp_top);
    EXPECT_EQ(vynTskDelete(task), 0);   // already free: stays once on the list
    EXPECT_EQ(free_list().head, task);
    EXPECT_EQ(free_list().tail, task);
    EXPECT_EQ(task_take_temporary(), task);
    EXPECT_EQ(task->list, &ready_list());
}

TEST_F(TaskLifecycle, DeletingNothingTheMainTaskOrBeforeStartChangesNothing)
{
    // Null does not stand for the main task here, unlike in vynTskRun and vynTskSetCall.
    EXPECT_EQ(vynTskDelete(nullptr), 0);
    EXPECT_EQ(vynTskDelete(main_task()), 0);
    EXPECT_EQ(main_task()->list, &ready_list());
    Task* task = vynTskNew();
    tasks_stop();
    EXPECT_EQ(vynTskDelete(task), 0);
    EXPECT_EQ(vynTskIsAlive(nullptr), 0);
    EXPECT_EQ(vynTskFncName(nullptr), nullptr);
    // Started again so that TearDown finds a running engine to stop.
    ASSERT_TRUE(tasks_start());
}

int starts_ = 0;
int start_result_ = 0;
// Stands in for the host's starter: it counts each call and starts the engine only when told to
// succeed.
int starter_()
{
    ++starts_;
    if (start_result_ == 0) tasks_start();
    return start_result_;
}

TEST_F(TaskLifecycle, HostCallsStartTheScriptSystemFirst)
{
    tasks_stop();
    RuntimeStarter old = set_runtime_starter(&starter_);
    starts_ = 0;
    start_result_ = -2;
    EXPECT_EQ(vynTskNew(), nullptr);
    EXPECT_EQ(vynTskSetCurrent(nullptr), nullptr);
    // The 0 here is no proof of a run, since a finished step answers the same.
    EXPECT_EQ(vynTskRun(nullptr), 0);
    EXPECT_EQ(vynTskSetCall(nullptr, 0x1234, 0, nullptr), 0u);   // a failed start is ignored, nothing prepared
    // A failed start leaves the engine stopped, so each of the four calls tries again; the first
    // successful one below makes it 5.
    EXPECT_EQ(starts_, 4);
    EXPECT_FALSE(tasks_started());
    start_result_ = 0;
    EXPECT_NE(vynTskNew(), nullptr);
    EXPECT_NE(vynTskNew(), nullptr);
    EXPECT_EQ(starts_, 5);   // started once
    set_runtime_starter(old);
}

Task* restored_ = nullptr;
std::uint32_t forgotten_ = 0;
constexpr std::uint32_t saved_handle_ = 0x00ABCDEF;   // the task's address in the run that saved it
// Knows a single old handle; any other gets null.
Task* translate_(Task* handle) { return CodeBuffer::address(handle) == saved_handle_ ? restored_ : nullptr; }
void forget_(std::uint32_t identity) { forgotten_ = identity; }

TEST_F(TaskLifecycle, HostHandlesOfRestoredTasksAreTranslated)
{
    static const RestoredTaskMap map = {&translate_, &forget_};
    restored_ = vynTskNew();
    restored_->flags |= TASK_LOADED;
    restored_->saved_identity = saved_handle_;
    // This value is not a usable pointer in this run, so each host call must translate it before
    // touching the task.
    Task* old_handle = reinterpret_cast<Task*>(std::uintptr_t(saved_handle_));
    set_restored_task_map(&map);
    CodeBuffer word;
    word.literal(5).ret();
    EXPECT_EQ(vynTskSetCall(old_handle, word.start(), 0, nullptr) & TASK_TO_START, std::uint32_t(TASK_TO_START));
    EXPECT_EQ(restored_->routine, word.start());
    EXPECT_EQ(vynTskIsAlive(old_handle), 1);
    EXPECT_EQ(vynTskRun(old_handle), 0);
    EXPECT_EQ(stack_of(restored_), Cells{5});
    EXPECT_EQ(vynTskIsAlive(old_handle), 0);
    // Cleared so that the check after the deletion passes only if the deletion itself reports the
    // saved identity.
    forgotten_ = 0;
    EXPECT_EQ(vynTskDelete(old_handle), 0);
    EXPECT_EQ(forgotten_, saved_handle_);
    EXPECT_EQ(restored_->list, &free_list());
    set_restored_task_map(nullptr);
}

TEST_F(TaskLifecycle, FunctionNameOfTheTask)
{
    static const FunctionRecord worker("worker");
    Task* task = vynTskNew();
    EXPECT_EQ(vynTskFncName(task), nullptr);
    task->fnc_word = worker.address();
    EXPECT_STREQ(vynTskFncName(task), "worker");
    // For this call a null handle means the main task, whose function is set by hand and cleared
    // again afterwards.
    main_task()->fnc_word = worker.address();
    EXPECT_STREQ(vynTskFncName(nullptr), "worker");
    main_task()->fnc_word = 0;
}

}  // namespace
}  // namespace vyn::test
