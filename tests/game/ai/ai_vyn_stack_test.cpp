// The action stack: debug texts, ending unstoppable actions, the order of steps per update.
#include <gtest/gtest.h>

#include "tests/game/ai/ai_fixture.h"

namespace orvel::ek::test {
namespace {

// Drives one AI's action stack through pushes, breaks and updates, and checks both the stack and
// what the script routines did. The routines leave per-action counters that of() reads back, so a
// test can tell a changed state from a routine that really ran. The front of actions() is the top
// of the stack and the back its bottom. The number of updates is part of each expectation: once
// the AI has started, an ended action stays in the list as terminating until its terminate routine
// returns in a later update.
class AiVynStack : public AiFixture {
protected:
    void SetUp() override
    {
        AiFixture::SetUp();
        subject = add_subject();
        ai = adopt_ai(*subject);
    }
    TestSubject* subject = nullptr;
    AiVyn*       ai = nullptr;
};

// While the top action's unstoppable count is above 0, break_childs leaves it running and just
// records a stop request, which a later update carries out once the count is back at 0. In the
// text (U) marks that count, (T) the request and (M) a modal action.
TEST_F(AiVynStack, WholeStackTextFollowsABrokenUnstoppableActionToItsRemoval)
{
    set_debug_keys(false, true);
    uint32_t root = make_action("root");
    uint32_t top = make_action("top", -1, 0);
    ai->push_action(root, false);
    ai->push_action(top, true);
    ai->set_unstopable_upper(true);
    ai->update();
    // The text shows the task as it stood before this update's slice, so a routine's name appears
    // one update after its first run.
    EXPECT_EQ(subject->debug_text, "root->top(U)(M)->NULL");   // the top task has not run yet
    ai->update();
    EXPECT_EQ(subject->debug_text, "root->top(U)(M)->action_run");

    ai->break_childs();
    ai->update();
    EXPECT_EQ(subject->debug_text, "root->top(U)(T)(M)->action_run");
    EXPECT_EQ(ai->top_vyn_action(), top);
    EXPECT_EQ(ai->child_vyn_action(root), top);
    EXPECT_EQ(ai->actions().front()->state, AiVynAction::running);

    ai->set_unstopable_upper(false);
    ai->update();   // still on top with the count at 0: terminated
    EXPECT_EQ(ai->actions().front()->state, AiVynAction::terminating);
    // Carrying out the request clears it, and the terminate routine waits for the next update, so
    // its counter is still 0 here.
    EXPECT_FALSE(ai->actions().front()->stop_requested);
    EXPECT_EQ(of("act_terms", top), 0);

    ai->update();   // the terminate routine returns at once: removed, and the parent told
    EXPECT_EQ(of("act_terms", top), 1);
    ASSERT_EQ(ai->actions().size(), 1u);
    EXPECT_EQ(ai->top_vyn_action(), root);
    EXPECT_EQ(of("act_code", root), int32_t(ai_vyn_action_over));
    EXPECT_EQ(uint32_t(of("act_a", root)), reinterpret_cast<uint32_t>(static_cast<Obj*>(subject)));   // the object itself
    EXPECT_EQ(uint32_t(of("act_b", root)), top);
    // The counter counts starts of the routine, not slices: top stayed on the stack through
    // several updates and still shows 1. Root shows 0 because it was covered from the beginning,
    // and the update that removed top did not run it as well.
    EXPECT_EQ(of("act_runs", top), 1);
    EXPECT_EQ(of("act_runs", root), 0);
    ai->update();
    EXPECT_EQ(of("act_runs", root), 1);
}

// The first key shows the top action and its routine separated by a comma, the second the whole
// stack joined by arrows. With a single action the two differ just in the separator.
TEST_F(AiVynStack, TopActionTextAndTheEmptyStack)
{
    set_debug_keys(true, false);
    ai->update();
    EXPECT_EQ(subject->debug_text, "no ai action");
    ai->push_action(make_action("root"), false);
    ai->update();
    EXPECT_EQ(subject->debug_text, "root, NULL");
    ai->update();
    EXPECT_EQ(subject->debug_text, "root, action_run");
    set_debug_keys(false, true);
    ai->update();
    EXPECT_EQ(subject->debug_text, "root->action_run");
}

TEST_F(AiVynStack, NoKeyNoText)
{
    ai->push_action(make_action("root"), false);
    ai->update();
    // A second update is needed for a fair check, as the routine's name would not show before it.
    ai->update();
    EXPECT_EQ(subject->debug_text, "(none)");
}

// Before the AI has started, break_all empties the stack at once. The three updates afterwards
// would expose a routine still left to run.
TEST_F(AiVynStack, BreakAllBeforeTheFirstUpdateRunsNoTerminate)
{
    uint32_t a = make_action("a"), b = make_action("b");
    ai->push_action(a, false);
    ai->push_action(b, false);
    ai->break_all();
    EXPECT_TRUE(ai->actions().empty());
    EXPECT_EQ(ai->top_vyn_action(), 0u);
    for (int i = 0; i < 3; ++i) ai->update();
    EXPECT_EQ(of("act_terms", a) + of("act_terms", b) + of("act_runs", a) + of("act_runs", b), 0);
}

// The update on the empty stack starts the AI, and that decides the path: a and b have not run
// either, yet break_all now marks them terminating and both terminate routines run, one per update
// from the top down.
TEST_F(AiVynStack, BreakAllAfterStartEndsEveryActionAndTheEmptyStackIgnoresBreaks)
{
    ai->break_all();
    ai->break_childs();
    ai->update();
    uint32_t a = make_action("a"), b = make_action("b");
    ai->push_action(a, false);
    ai->push_action(b, false);
    ai->break_all();
    for (const AiVyn::Action& action : ai->actions()) EXPECT_EQ(action->state, AiVynAction::terminating);
    ai->update();   // b's terminate runs and returns: removed
    ai->update();   // a's
    EXPECT_TRUE(ai->actions().empty());
    EXPECT_EQ(of("act_terms", a), 1);
    EXPECT_EQ(of("act_terms", b), 1);
}

// "action_run" ending its own action (break_all from inside its slice): the terminate call is
// prepared after the slice, not into the running task.
TEST_F(AiVynStack, ActionEndingItselfFromItsOwnSliceTerminatesAfterTheSlice)
{
    // The run would suspend twice before returning, so after a single slice its end can come only
    // from break_all.
    uint32_t self = make_action("self", 2, 0);
    set_reactions(self, 0, 0, 1);
    ai->update();
    ai->push_action(self, false);
    ai->update();
    EXPECT_EQ(of("act_runs", self), 1);
    EXPECT_EQ(of("act_terms", self), 0);
    ASSERT_EQ(ai->actions().size(), 1u);
    EXPECT_EQ(ai->actions().front()->state, AiVynAction::terminating);
    ai->update();
    EXPECT_EQ(of("act_terms", self), 1);
    EXPECT_EQ(of("act_runs", self), 1);
    EXPECT_TRUE(ai->actions().empty());
}

// An "action_run" that returns by itself is followed by its terminate routine.
TEST_F(AiVynStack, ReturningRunIsFollowedByTerminate)
{
    uint32_t once = make_action("once", 0, 1);
    ai->push_action(once, false);
    ai->update();   // runs and returns: terminated
    EXPECT_EQ(ai->actions().front()->state, AiVynAction::terminating);
    ai->update();   // the terminate routine suspends once
    ai->update();
    EXPECT_TRUE(ai->actions().empty());
    EXPECT_EQ(of("act_runs", once), 1);
    EXPECT_EQ(of("act_terms", once), 1);
}

// The unstoppable mark is a count kept on the top action, not a flag. Two raises and one drop
// leave 1, still unstoppable; the next drop gives 0 and the last one stays at 0 instead of
// wrapping round.
TEST_F(AiVynStack, UnstoppableCountAndFrozenAndPausedUpdates)
{
    EXPECT_FALSE(ai->is_unstopable_upper());
    ai->set_unstopable_upper(true);   // empty stack: nothing
    uint32_t a = make_action("a");
    ai->push_action(a, false);
    EXPECT_FALSE(ai->is_unstopable_upper());
    ai->set_unstopable_upper(true);
    ai->set_unstopable_upper(true);
    ai->set_unstopable_upper(false);
    EXPECT_TRUE(ai->is_unstopable_upper());
    EXPECT_EQ(ek::is_unstopable_upper(ai), 0xFFFFFFFFu);
    ai->set_unstopable_upper(false);
    ai->set_unstopable_upper(false);
    EXPECT_EQ(ai->actions().front()->unstoppable, 0u);

    // Freezing goes through the subject and reaches its AI, while pausing is set on the AI itself.
    // Either one alone holds back the run.
    subject->freeze();
    EXPECT_EQ(ek::freezed(ai), 0xFFFFFFFFu);
    ai->update();
    EXPECT_EQ(of("act_runs", a), 0);
    subject->unfreeze();
    ek::pause(ai);
    ai->update();
    EXPECT_EQ(of("act_runs", a), 0);
    ek::resume(ai);
    ai->update();
    EXPECT_EQ(of("act_runs", a), 1);
}

TEST_F(AiVynStack, TopChildAndUnstoppableQueries)
{
    EXPECT_EQ(top_vyn_action(ai), 0u);
    EXPECT_EQ(is_unstopable_upper(ai), 0u);
    set_unstopable_upper(ai, 1);   // an empty stack: nothing
    EXPECT_EQ(is_unstopable_upper(ai), 0u);

    const uint32_t root = make_action("root"), mid = make_action("mid"), top = make_action("top");
    ai->push_action(root, false);
    ai->push_action(mid, false);
    ai->push_action(top, false);
    EXPECT_EQ(top_vyn_action(ai), top);
    // The child is the action directly above the given one, so the top has none; an object that is
    // not on the stack also gives 0.
    EXPECT_EQ(child_vyn_action(ai, root), mid);
    EXPECT_EQ(child_vyn_action(ai, mid), top);
    EXPECT_EQ(child_vyn_action(ai, top), 0u);
    EXPECT_EQ(child_vyn_action(ai, 0x12345678u), 0u);

    set_unstopable_upper(ai, 0);   // at 0 it stays 0
    EXPECT_EQ(is_unstopable_upper(ai), 0u);
    // A nonzero argument adds one whatever its size: 7 and 1 make 2, the first 0 leaves 1 and the
    // second 0 ends it.
    set_unstopable_upper(ai, 7);
    set_unstopable_upper(ai, 1);
    set_unstopable_upper(ai, 0);
    EXPECT_EQ(is_unstopable_upper(ai), 0xFFFFFFFFu);
    set_unstopable_upper(ai, 0);
    EXPECT_EQ(is_unstopable_upper(ai), 0u);
}

// One action: nothing to break. Two: the top terminates in the next update, is removed in that
// update (its terminate routine returns at once) and the root hears of it.
TEST_F(AiVynStack, BreakChildsEndsAllButTheBottom)
{
    const uint32_t root = make_action("root"), top = make_action("top");
    ai->push_action(root, false);
    ai->update();
    ai->break_childs();
    ASSERT_EQ(ai->actions().size(), 1u);
    EXPECT_EQ(ai->actions().front()->state, AiVynAction::running);

    ai->push_action(top, false);
    ai->update();   // top's run starts
    EXPECT_EQ(of("act_runs", top), 1);
    ai->break_childs();
    // With no unstoppable count the state changes inside break_childs itself, so one update is
    // enough to run the terminate routine and remove top.
    EXPECT_EQ(ai->actions().front()->state, AiVynAction::terminating);
    EXPECT_EQ(ai->actions().back()->state, AiVynAction::running);
    ai->update();
    EXPECT_EQ(of("act_terms", top), 1);
    ASSERT_EQ(ai->actions().size(), 1u);
    EXPECT_EQ(top_vyn_action(ai), root);
    EXPECT_EQ(of("act_code", root), int32_t(ai_vyn_action_over));
    EXPECT_EQ(uint32_t(of("act_b", root)), top);
    EXPECT_EQ(of("act_terms", root), 0);
}

TEST_F(AiVynStack, FrozenAiRunsNoTaskUntilThawed)
{
    const uint32_t root = make_action("root");
    ai->push_action(root, false);
    subject->freeze();
    EXPECT_EQ(freezed(ai), 0xFFFFFFFFu);
    ai->update();
    ai->update();
    EXPECT_EQ(of("act_runs", root), 0);
    // Updates of a frozen AI still start it; they just run no task.
    EXPECT_TRUE(ai->is_started());
    post_game_packet(&game, make_death_packet(subject));
    // A packet posted while the AI is frozen does not wait in its queue.
    EXPECT_EQ(ai->queued_packets(), 0u);
    subject->unfreeze();
    EXPECT_EQ(freezed(ai), 0u);
    ai->update();
    EXPECT_EQ(of("act_runs", root), 1);
}

}  // namespace
}  // namespace orvel::ek::test
