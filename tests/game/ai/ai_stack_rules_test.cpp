// The action stack's queries and the rules of ending, breaking, freezing and pushing actions.
#include <gtest/gtest.h>

#include "tests/game/ai/ai_fixture.h"

namespace orvel::ek::test {
namespace {

class AiStackRules : public AiFixture {
protected:
    void SetUp() override
    {
        AiFixture::SetUp();
        subject = add_subject();
        ai = adopt_ai(*subject);
        game.tick();
    }
    std::string log()
    {
        const char* text = reinterpret_cast<const char*>(call("get_log", {}, {}, "const CString"));
        return text ? text : "(null)";
    }
    TestSubject* subject = nullptr;
    AiVyn*       ai = nullptr;
};

TEST_F(AiStackRules, TopChildAndUnstoppableQueries)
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
    EXPECT_EQ(child_vyn_action(ai, root), mid);
    EXPECT_EQ(child_vyn_action(ai, mid), top);
    EXPECT_EQ(child_vyn_action(ai, top), 0u);
    EXPECT_EQ(child_vyn_action(ai, 0x12345678u), 0u);

    set_unstopable_upper(ai, 0);   // at 0 it stays 0
    EXPECT_EQ(is_unstopable_upper(ai), 0u);
    set_unstopable_upper(ai, 7);
    set_unstopable_upper(ai, 1);
    set_unstopable_upper(ai, 0);
    EXPECT_EQ(is_unstopable_upper(ai), 0xFFFFFFFFu);
    set_unstopable_upper(ai, 0);
    EXPECT_EQ(is_unstopable_upper(ai), 0u);
}

// One action: nothing to break. Two: the top terminates in the next update, is removed in that
// update (its terminate routine returns at once) and the root hears of it.
TEST_F(AiStackRules, BreakChildsEndsAllButTheBottom)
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

// A modal action that waits to be stopped takes no events, so it does not hold them back.
TEST_F(AiStackRules, StopRequestedModalActionDoesNotStopTheWalk)
{
    const uint32_t root = make_action("root"), top = make_action("top");
    ai->push_action(root, false);
    ai->push_action(top, true);
    ai->on_death(subject);
    EXPECT_EQ(log(), "top;");
    call("clear_log", {}, {});
    set_unstopable_upper(ai, 1);
    ai->break_childs();
    EXPECT_TRUE(ai->actions().front()->stop_requested);
    EXPECT_EQ(ai->actions().front()->state, AiVynAction::running);
    ai->on_death(subject);
    EXPECT_EQ(log(), "root;");
}

// A push asked for outside an event or command call is dropped by the next event.
TEST_F(AiStackRules, PushOutsideACallHasNoEffect)
{
    const uint32_t root = make_action("root"), stray = make_action("stray");
    ai->push_action(root, false);
    event_push_action(ai, stray);
    ai->on_death(subject);
    ASSERT_EQ(ai->actions().size(), 1u);
    EXPECT_EQ(top_vyn_action(ai), root);
    ai->update();
    EXPECT_EQ(of("act_runs", stray), 0);
}

TEST_F(AiStackRules, FrozenAiRunsNoTaskUntilThawed)
{
    const uint32_t root = make_action("root");
    ai->push_action(root, false);
    subject->freeze();
    EXPECT_EQ(freezed(ai), 0xFFFFFFFFu);
    ai->update();
    ai->update();
    EXPECT_EQ(of("act_runs", root), 0);
    EXPECT_TRUE(ai->is_started());
    post_game_packet(&game, make_death_packet(subject));
    EXPECT_EQ(ai->queued_packets(), 0u);
    subject->unfreeze();
    EXPECT_EQ(freezed(ai), 0u);
    ai->update();
    EXPECT_EQ(of("act_runs", root), 1);
}

}  // namespace
}  // namespace orvel::ek::test
