// The AI as the executor of commands: answers from the top action's script, commands to the
// bottom action.
#include <gtest/gtest.h>

#include "tests/game/ai/ai_fixture.h"

namespace orvel::ek::test {
namespace {

// A command that is no script command.
class PlainCommand : public Command {
public:
    // The handler comes back through handle with this object as the argument, so the type seen at
    // this call picks the overload.
    bool execute_on(CommandHandler& handler) override { return handler.handle(*this); }
};

// Tells possible from active: any subject makes it possible, but only one with player id 0 makes
// it active. Both accept a null subject and answer false.
class OnStatus : public Status {
public:
    bool possible(SubjectI* subject) override { return subject != nullptr; }
    bool active(SubjectI* subject) override { return subject && subject->player_id() == 0; }
    bool applies(SubjectI*) override { return true; }
};

// Each test starts with a subject of team 0 in the game and an AI whose action stack is still
// empty.
class AiExecutor : public AiFixture {
protected:
    void SetUp() override
    {
        // Must come first: it compiles and binds the scripts, and adopt_ai already calls a script
        // routine.
        AiFixture::SetUp();
        subject = add_subject();
        ai = adopt_ai(*subject);
    }
    // Sets what the script replies from now on; the values hold until the next call. Arguments
    // travel as 32-bit words, hence the casts.
    static void answers(int32_t enabled, int32_t topmost, int32_t execute)
    {
        call("set_answers", {"Int", "Int", "Int"}, {uint32_t(enabled), uint32_t(topmost), uint32_t(execute)});
    }
    // Neither pointer owns: the game holds the subject, and the subject holds the AI.
    TestSubject* subject = nullptr;
    AiVyn*       ai = nullptr;
};

TEST_F(AiExecutor, EmptyStackAnswersWithoutScriptsButLevelAndReadinessFromTheSubject)
{
    // The script would agree to everything, so each refusal below comes from the empty stack.
    answers(1, 1, 1);
    VynCommand run("default_command_creator", "run");
    EXPECT_FALSE(ai->command_enabled(run));
    EXPECT_FALSE(ai->command_available(run));
    EXPECT_FALSE(ai->command_topmost(run));
    EXPECT_EQ(ai->command_cursor(run), "disabled");
    EXPECT_EQ(ai->command_hint(run), "");
    EXPECT_EQ(ai->command_level(run), 3);
    EXPECT_EQ(ai->command_readiness(run), 0.25f);
    VynCommand unnamed("default_command_creator", "");
    EXPECT_EQ(ai->command_readiness(unnamed), 1.0f);
    EXPECT_FALSE(ai->execute(run));
    // Still zero although command_topmost was called above, so that answer was given without
    // entering the script.
    EXPECT_EQ(call("get_topmost_asked", {}, {}, "Int"), 0u);
}

TEST_F(AiExecutor, AnswersOfTheTopActionAndTheSubject)
{
    ai->push_action(make_action("root"), false);
    // With an empty name the subject's own commands play no part, which leaves the script's
    // answers to decide.
    VynCommand cmd("default_command_creator", "");
    answers(1, 1, 0);
    EXPECT_TRUE(ai->command_enabled(cmd));
    EXPECT_TRUE(ai->command_available(cmd));
    EXPECT_TRUE(ai->command_topmost(cmd));
    EXPECT_EQ(ai->command_cursor(cmd), "attack");
    EXPECT_EQ(ai->command_hint(cmd), "Strike");
    answers(0, 0, 0);
    EXPECT_FALSE(ai->command_enabled(cmd));
    EXPECT_FALSE(ai->command_available(cmd));
    EXPECT_FALSE(ai->command_topmost(cmd));
    answers(1, 1, 0);
    // A named command needs the subject to have it.
    EXPECT_TRUE(ai->command_enabled(*std::make_unique<VynCommand>("default_command_creator", "run")));
    // The script still answers 1 here; the refusal comes from the subject, which has "run" but not
    // "jump".
    EXPECT_FALSE(ai->command_enabled(*std::make_unique<VynCommand>("default_command_creator", "jump")));

    // The null argument does not matter: the answers follow the AI's own subject, as the changes
    // to team and dead below show.
    EXPECT_TRUE(ai->is_ready(nullptr));
    EXPECT_TRUE(ai->is_alive(nullptr));
    EXPECT_TRUE(ai->is_player_side(nullptr));
    EXPECT_FALSE(ai->reserved_query());
    OnStatus status;
    EXPECT_TRUE(ai->status_possible(status));
    EXPECT_TRUE(ai->status_active(status));
    subject->team = 2;
    EXPECT_FALSE(ai->is_player_side(nullptr));
    EXPECT_FALSE(ai->status_active(status));
    // Death takes away enabled but not available. The team is still 2 here, so available does not
    // depend on the player's side either.
    subject->dead = true;
    EXPECT_FALSE(ai->is_alive(nullptr));
    EXPECT_FALSE(ai->command_enabled(cmd));
    EXPECT_TRUE(ai->command_available(cmd));
}

TEST_F(AiExecutor, PausedOrFrozenRefusesButTopmostStillAsks)
{
    ai->push_action(make_action("root"), false);
    VynCommand cmd("default_command_creator", "");
    answers(1, 1, 1);
    // The first pass is paused and not frozen, the second frozen and not paused, so each state has
    // to refuse by itself.
    for (int frozen = 0; frozen < 2; ++frozen) {
        SCOPED_TRACE(frozen);
        ai->set_paused(!frozen);
        ai->set_frozen(frozen);
        // Taken before the queries so that the difference counts this pass only: exactly one
        // question, from command_topmost.
        uint32_t asked = call("get_topmost_asked", {}, {}, "Int");
        EXPECT_FALSE(ai->command_enabled(cmd));
        EXPECT_FALSE(ai->command_available(cmd));
        EXPECT_EQ(ai->command_cursor(cmd), "disabled");
        EXPECT_EQ(ai->command_hint(cmd), "");
        EXPECT_TRUE(ai->command_topmost(cmd));
        EXPECT_EQ(call("get_topmost_asked", {}, {}, "Int"), asked + 1);
        EXPECT_FALSE(ai->execute(cmd));
        // Called directly, without going through execute, handle refuses as well.
        EXPECT_FALSE(ai->handle(cmd));
    }
}

TEST_F(AiExecutor, CommandBreakingChildrenAndPushingKeepsTheBottomAndPutsTheNewActionAboveIt)
{
    uint32_t bottom = make_action("bottom"), middle = make_action("middle"), top = make_action("top");
    // Reaction 4 to a command makes the bottom action both break its children and push a new
    // action.
    set_reactions(bottom, 0, 4);
    ai->push_action(bottom, false);
    ai->push_action(middle, false);
    ai->push_action(top, false);
    answers(1, 0, 1);
    VynCommand cmd("default_command_creator", "");
    EXPECT_TRUE(ai->execute(cmd));
    // Commands go to the bottom action, while the queries are answered by the top one.
    EXPECT_EQ(of("act_commands", bottom), 1);
    EXPECT_EQ(of("act_commands", top), 0);
    EXPECT_EQ(call("get_cmd_last", {}, {}, "Int"), cmd.script_object());
    uint32_t pushed = call("act_pushed", {"Ptr"}, {bottom}, "Ptr");
    std::vector<std::pair<uint32_t, int32_t>> stack;
    for (const AiVyn::Action& a : ai->actions()) stack.push_back({a->object.get(), a->state});
    // Front is the top of the stack. The broken children are only marked and stay listed until a
    // later update; the pushed action goes in directly above the bottom and is not caught by the
    // break.
    const std::vector<std::pair<uint32_t, int32_t>> expected = {
        {top, AiVynAction::terminating},
        {middle, AiVynAction::terminating},
        {pushed, AiVynAction::running},
        {bottom, AiVynAction::running},
    };
    EXPECT_EQ(stack, expected);
}

TEST_F(AiExecutor, ExecuteReturnsTheScriptsBoolAndBreakActionEndsTheBottom)
{
    uint32_t bottom = make_action("bottom");
    ai->push_action(bottom, false);
    VynCommand cmd("default_command_creator", "");
    answers(1, 0, 0);
    EXPECT_FALSE(ai->execute(cmd));
    EXPECT_EQ(of("act_commands", bottom), 1);
    answers(1, 0, 1);
    EXPECT_TRUE(ai->execute(cmd));
    // An ignoring subject refuses before the script is reached: the count stays at 2, from the two
    // earlier calls.
    subject->ignoring = true;
    EXPECT_FALSE(ai->execute(cmd));
    EXPECT_EQ(of("act_commands", bottom), 2);
    subject->ignoring = false;
    // Reaction 2 breaks the action itself. The command still returns the script's true, and the
    // action stays on the stack as terminating.
    set_reactions(bottom, 0, 2);
    EXPECT_TRUE(ai->execute(cmd));
    EXPECT_EQ(ai->actions().front()->state, AiVynAction::terminating);
}

TEST_F(AiExecutor, PlainCommandGetsFalseAndDisabled)
{
    ai->push_action(make_action("root"), false);
    // All answers are 1, so the false results show that a command of another type never gets the
    // script's reply.
    answers(1, 1, 1);
    PlainCommand plain;
    EXPECT_FALSE(ai->command_enabled(plain));
    EXPECT_FALSE(ai->command_available(plain));
    EXPECT_FALSE(ai->command_topmost(plain));
    EXPECT_EQ(ai->command_level(plain), 0);
    EXPECT_EQ(ai->command_cursor(plain), "disabled");
    EXPECT_EQ(ai->command_hint(plain), "");
    EXPECT_FALSE(ai->execute(plain));
    // The cast calls handle through the base interface, the same way PlainCommand::execute_on
    // does.
    EXPECT_FALSE(static_cast<CommandHandler&>(*ai).handle(plain));
}

TEST_F(AiExecutor, GoneSubjectAnswersZeroAndFalse)
{
    // Not added to the game, so this pointer alone decides when the subject dies.
    auto          lone = std::make_unique<TestSubject>();
    // This reference keeps the AI alive after its subject is destroyed; without it orphan would
    // dangle.
    SharedPtr<Ai> held(new AiVyn);
    auto*         orphan = static_cast<AiVyn*>(held.get());
    lone->set_ai(held);
    orphan->push_action(make_action("root"), false);
    answers(1, 1, 1);
    VynCommand run("default_command_creator", "run");
    // The level is 3 while the subject lives, so the 0 after the reset comes from its loss.
    EXPECT_EQ(orphan->command_level(run), 3);
    lone.reset();
    EXPECT_EQ(orphan->command_level(run), 0);
    EXPECT_EQ(orphan->command_readiness(run), 0.0f);
    VynCommand unnamed("default_command_creator", "");   // reads no subject
    EXPECT_EQ(orphan->command_readiness(unnamed), 1.0f);
    EXPECT_FALSE(orphan->execute(run));
    EXPECT_FALSE(orphan->is_alive(nullptr));
    EXPECT_FALSE(orphan->is_player_side(nullptr));
    EXPECT_FALSE(orphan->command_enabled(run));
    EXPECT_FALSE(orphan->command_available(run));
}

}  // namespace
}  // namespace orvel::ek::test
