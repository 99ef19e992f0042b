// Logic events: queued while the subject lives, delivered in the next update from the top down.
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "game/logic/logic_packets.h"
#include "tests/game/ai/ai_fixture.h"

namespace orvel::ek::test {
namespace {

// Scripts see a character by the address of the object itself, not of its SubjectI part.
uint32_t word_(const TestSubject* subject) { return reinterpret_cast<uint32_t>(static_cast<const Obj*>(subject)); }

class AiVynEvents : public AiFixture {
protected:
    void SetUp() override
    {
        AiFixture::SetUp();
        subject = add_subject();
        ai = adopt_ai(*subject);
        game.tick();
    }
    std::string log() { return call_text("get_log"); }
    static std::string call_text(const char* name)
    {
        const char* text = reinterpret_cast<const char*>(call(name, {}, {}, "const CString"));
        return text ? text : "(null)";
    }
    // bottom, middle, top (top first in the list); flags make the middle one modal.
    void push_three(bool modal_middle)
    {
        bottom = make_action("bottom");
        middle = make_action("middle");
        top = make_action("top");
        ai->push_action(bottom, false);
        ai->push_action(middle, modal_middle);
        ai->push_action(top, false);
    }
    TestSubject* subject = nullptr;
    AiVyn*       ai = nullptr;
    uint32_t     bottom = 0, middle = 0, top = 0;
};

TEST_F(AiVynEvents, AttackedReachesTheActionsDownToTheFirstModal)
{
    push_three(true);
    TestSubject* x = add_subject(1);
    TestSubject* y = add_subject(0);
    post_game_packet(&game, make_attacked_packet(x, y));
    EXPECT_EQ(ai->queued_packets(), 1u);
    EXPECT_EQ(log(), "");   // acted on only in the update
    ai->update();
    EXPECT_EQ(ai->queued_packets(), 0u);
    EXPECT_EQ(log(), "top;middle;");
    for (uint32_t action : {top, middle}) {
        EXPECT_EQ(of("act_code", action), int32_t(ai_attacked));
        EXPECT_EQ(uint32_t(of("act_a", action)), word_(x));
        EXPECT_EQ(uint32_t(of("act_b", action)), word_(y));
    }
    EXPECT_EQ(of("act_events", bottom), 0);
}

TEST_F(AiVynEvents, WithoutModalEveryRunningActionGetsTheEvent)
{
    push_three(false);
    ai->on_death(subject);
    EXPECT_EQ(log(), "top;middle;bottom;");
    EXPECT_EQ(of("act_code", bottom), int32_t(ai_dead));
    EXPECT_EQ(uint32_t(of("act_a", bottom)), word_(subject));
    EXPECT_EQ(of("act_b", bottom), 0);
}

TEST_F(AiVynEvents, TerminatingAndStopRequestedActionsAreSkipped)
{
    bottom = make_action("bottom");
    middle = make_action("middle");
    top = make_action("top");
    ai->push_action(bottom, false);
    ai->push_action(middle, true);
    ai->set_unstopable_upper(true);
    ai->push_action(top, false);
    ai->break_childs();   // the top terminates, the unstoppable middle is only marked
    ai->on_death(subject);
    EXPECT_EQ(log(), "bottom;");   // the skipped modal middle does not stop the walk
}

// Each event, posted or called directly, hands its code and its two values on.
TEST_F(AiVynEvents, EventsHandTheirCodeAndValues)
{
    uint32_t only = make_action("only");
    ai->push_action(only, false);
    TestSubject* other = add_subject(1);
    struct Case {
        std::function<void()> raise;
        AiEvent               code;
        uint32_t              a, b;
    };
    const Case cases[] = {
        {[&] { post_game_packet(&game, make_update_packet(0.5f)); }, ai_timer, vyn::to_word(0.5f), 0},
        {[&] { post_game_packet(&game, make_death_packet(other)); }, ai_dead, word_(other), 0},
        {[&] { post_game_packet(&game, make_attack_scream_packet(other, 17)); }, ai_attack_scream, word_(other), 17},
        {[&] { post_game_packet(&game, make_alarm_fire_packet(other)); }, ai_alarm_fire,
         word_(other), 0},
        {[&] { ai->on_detected(other, subject); }, ai_detected, word_(other), word_(subject)},
        {[&] { ai->on_hidden(subject, other); }, ai_hidden, word_(subject), word_(other)},
    };
    int events = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        c.raise();
        ai->update();
        EXPECT_EQ(of("act_events", only), ++events);
        EXPECT_EQ(of("act_code", only), int32_t(c.code));
        EXPECT_EQ(uint32_t(of("act_a", only)), c.a);
        EXPECT_EQ(uint32_t(of("act_b", only)), c.b);
    }
}

TEST_F(AiVynEvents, ActionOverReachesOnlyTheFirstRunningActionFromTheTop)
{
    push_three(false);
    ai->on_ai_vyn_action_over(subject, 99);
    EXPECT_EQ(log(), "top;");
    EXPECT_EQ(of("act_b", top), 99);
}

TEST_F(AiVynEvents, FrozenQueuesNothingAndPausedEmptiesTheQueueWithoutCalls)
{
    push_three(false);
    subject->freeze();
    post_game_packet(&game, make_death_packet(subject));
    EXPECT_EQ(ai->queued_packets(), 0u);
    subject->unfreeze();
    ai->set_paused(true);
    post_game_packet(&game, make_death_packet(subject));
    post_game_packet(&game, make_timer_packet("not for the AI"));   // no AI event: dropped
    EXPECT_EQ(ai->queued_packets(), 1u);
    ai->update();
    EXPECT_EQ(ai->queued_packets(), 0u);
    EXPECT_EQ(log(), "");
    subject->dead = true;
    ai->set_paused(false);
    post_game_packet(&game, make_death_packet(subject));
    EXPECT_EQ(ai->queued_packets(), 0u);
}

TEST_F(AiVynEvents, PushInsideTheCallStartsTheNewActionDirectlyAboveTheCaller)
{
    push_three(false);
    set_reactions(middle, 1);
    ai->on_update(0.25f);
    uint32_t pushed = uint32_t(call("act_pushed", {"Ptr"}, {middle}, "Ptr"));
    ASSERT_NE(pushed, 0u);
    EXPECT_EQ(ai->child_vyn_action(middle), pushed);
    EXPECT_EQ(ai->child_vyn_action(pushed), top);
    EXPECT_EQ(ai->actions().size(), 4u);
    for (const AiVyn::Action& action : ai->actions()) EXPECT_EQ(action->state, AiVynAction::running);
    EXPECT_EQ(log(), "top;middle;bottom;");
}

TEST_F(AiVynEvents, BreakFlagsEndTheCallerOrItsChildren)
{
    push_three(false);
    set_reactions(middle, 3);   // break children: the top ends
    ai->on_update(0.25f);
    EXPECT_EQ(ai->actions().front()->state, AiVynAction::terminating);
    auto state_of = [&](uint32_t object) {
        for (const AiVyn::Action& a : ai->actions())
            if (a->object.get() == object) return a->state;
        return -1;
    };
    EXPECT_EQ(state_of(middle), AiVynAction::running);
    set_reactions(middle, 2);   // break itself: itself and everything above
    set_reactions(bottom, 0);
    ai->on_update(0.25f);
    EXPECT_EQ(state_of(middle), AiVynAction::terminating);
    EXPECT_EQ(state_of(bottom), AiVynAction::running);
}

TEST_F(AiVynEvents, SubjectDestroyedBetweenPostAndUpdateReachesTheScriptAsZero)
{
    push_three(true);
    auto gone = std::make_unique<TestSubject>(1);
    TestSubject* y = add_subject(0);
    post_game_packet(&game, make_attacked_packet(gone.get(), y));
    gone.reset();
    ai->update();
    EXPECT_EQ(of("act_a", top), 0);
    EXPECT_EQ(uint32_t(of("act_b", top)), word_(y));
}

TEST_F(AiVynEvents, GoneSubjectDropsPackets)
{
    TestSubject* lone = add_subject();
    AiVyn*       other = adopt_ai(*lone);
    SharedPtr<Ai> keep = lone->ai;
    lone->removed = true;
    post_game_packet(&game, make_death_packet(subject));
    EXPECT_EQ(other->queued_packets(), 0u);
    EXPECT_EQ(ai->queued_packets(), 1u);
}

// A script error in one delivery leaves the update: the packets delivered so far are out of the
// queue (none reaches the script twice), the rest wait for the next update.
TEST_F(AiVynEvents, AScriptErrorInADeliveryDeliversNoPacketTwice)
{
    uint32_t solo = make_action("solo");
    ai->push_action(solo, false);
    set_reactions(solo, 5);
    TestSubject* x = add_subject(1);
    post_game_packet(&game, make_attacked_packet(x, subject));
    post_game_packet(&game, make_death_packet(x));
    EXPECT_THROW(ai->update(), Exception);
    EXPECT_EQ(of("act_events", solo), 1);
    EXPECT_EQ(ai->queued_packets(), 1u);
    ai->update();
    EXPECT_EQ(log(), "solo;solo;");
    EXPECT_EQ(of("act_code", solo), int32_t(ai_dead));
    EXPECT_EQ(ai->queued_packets(), 0u);
}

// Records queued while the queue is delivered (here each update event posts more packets, so the
// queue grows under the record being delivered) reach the AI in the same pass, once each, in order.
TEST_F(AiVynEvents, PacketsPostedDuringDeliveryAreDeliveredInTheSamePass)
{
    struct Reposting : AiVyn {
        void on_update(float seconds) override
        {
            seen.push_back(seconds);
            AiVyn::on_update(seconds);
            for (int k = 0; k < 3 && budget > 0; ++k, --budget)
                post_game_packet(game_of, make_update_packet(float(budget)));
        }
        Game*              game_of = nullptr;
        int                budget = 40;
        std::vector<float> seen;
    };
    TestSubject* other = add_subject();
    auto*        probe = new Reposting;
    probe->game_of = &game;
    other->set_ai(SharedPtr<Ai>(probe));
    uint32_t action = make_action("solo");
    probe->push_action(action, false);
    post_game_packet(&game, make_update_packet(0.5f));
    probe->update();
    std::vector<float> expected{0.5f};
    for (int b = 40; b > 0; --b) expected.push_back(float(b));
    EXPECT_EQ(probe->seen, expected);
    EXPECT_EQ(probe->queued_packets(), 0u);
    EXPECT_EQ(of("act_events", action), 41);
}

// A modal action that waits to be stopped takes no events, so it does not hold them back.
TEST_F(AiVynEvents, StopRequestedModalActionDoesNotStopTheWalk)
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
TEST_F(AiVynEvents, PushOutsideACallHasNoEffect)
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

}  // namespace
}  // namespace orvel::ek::test
