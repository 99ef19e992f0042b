// Script commands: the creator's object handed to every command routine.
#include <functional>

#include <gtest/gtest.h>

#include "tests/game/ai/ai_fixture.h"

namespace orvel::ek::test {
namespace {

class VynCommandTest : public AiFixture {
protected:
    // The script side is read back through its own getter routines. Each result comes as a raw
    // 32-bit word, which x() and y() turn back into a float with from_word.
    static uint32_t last() { return call("get_cmd_last", {}, {}, "Int"); }
    static float    x() { return vyn::from_word<float>(call("get_x", {}, {}, "Float")); }
    static float    y() { return vyn::from_word<float>(call("get_y", {}, {}, "Float")); }
};
using VynCommand = VynCommandTest;

// The comma expression counts the call first and then gives the answer.
class Recorder : public CommandHandler {
public:
    bool handle(Command&) override { return ++plain, true; }
    int  plain = 0;
};
// The two overloads count apart and answer differently, so a command sent to the wrong one shows
// in the counters and in the returned value.
class ScriptRecorder : public VynCommandHandler {
public:
    bool handle(Command&) override { return ++plain, false; }
    bool handle(ek::VynCommand&) override { return ++script, true; }
    int  plain = 0, script = 0;
};

TEST_F(VynCommand, CreatorObjectAndParameters)
{
    ek::VynCommand cmd("default_command_creator", "attack");
    EXPECT_EQ(cmd.name(), "attack");
    ASSERT_NE(cmd.script_object(), 0u);
    cmd.set_xy(1.5f, -2.0f);
    EXPECT_EQ(x(), 1.5f);
    EXPECT_EQ(y(), -2.0f);
    EXPECT_EQ(last(), cmd.script_object());
    cmd.set_double_click(true);
    // True reaches the script as an Int with all bits set, that is -1 and not 1.
    EXPECT_EQ(call("get_dbl", {}, {}, "Int"), 0xFFFFFFFFu);
    cmd.set_double_click(false);
    EXPECT_EQ(call("get_dbl", {}, {}, "Int"), 0u);
}

// Every routine receives the command's object: 0 when the creator returned none.
TEST_F(VynCommand, EveryRoutineReceivesTheObjectOrZero)
{
    TestSubject* someone = add_subject();
    for (const char* creator : {"default_command_creator", "null_command_creator"}) {
        SCOPED_TRACE(creator);
        ek::VynCommand cmd(creator, "");
        const uint32_t expected = cmd.script_object();
        // Checked both ways: the null creator must give 0 and the default one must not, or the
        // comparisons below would prove nothing for a real object.
        EXPECT_EQ(expected == 0, std::string(creator) == "null_command_creator");
        // The lambdas hold cmd by reference, so the table is built anew for each creator and must
        // not outlive the loop body.
        const std::function<void()> calls[] = {
            [&] { cmd.clear_params(); },
            [&] { cmd.set_xy(0.0f, 0.0f); },
            [&] { cmd.set_target(someone); },
            [&] { cmd.set_treasure(nullptr); },
            [&] { cmd.set_special(someone); },
            [&] { cmd.set_item(nullptr); },
            [&] { cmd.set_item_owner(someone); },
            [&] { cmd.set_double_click(true); },
            [&] { EXPECT_TRUE(cmd.is_single_only()); },
            [&] { EXPECT_EQ(cmd.evaluate_subject(someone), 2.5f); },
            [&] { cmd.on_deactivated(); },
        };
        int index = 0;
        for (const auto& routine : calls) {
            SCOPED_TRACE(index++);
            // The marker replaces what the previous routine left behind. Without it, a routine
            // that passed nothing to the script would still match the expected object.
            call("note", {"Int"}, {0x1234});
            routine();
            EXPECT_EQ(last(), expected);
        }
    }
}

TEST_F(VynCommand, MissingCreatorThrowsItsPrototype)
{
    // The constructor itself calls the creator, so the error comes before a command exists, and
    // its text spells out the full prototype.
    EXPECT_EQ(thrown([] { ek::VynCommand cmd("nosuch_creator", ""); }),
              "Undefined VYN routine : Ptr nosuch_creator(void).");
}

TEST_F(VynCommand, ExecuteOnReachesTheHandlerOfItsKind)
{
    ek::VynCommand cmd("default_command_creator", "");
    Recorder       plain;
    // The same command goes to both handlers. One that knows just plain commands gets it through
    // handle(Command&); a VynCommandHandler gets it through the script overload, and its plain
    // counter must stay at 0.
    EXPECT_TRUE(cmd.execute_on(plain));
    EXPECT_EQ(plain.plain, 1);
    ScriptRecorder script;
    EXPECT_TRUE(cmd.execute_on(script));
    EXPECT_EQ(script.script, 1);
    EXPECT_EQ(script.plain, 0);
}

}  // namespace
}  // namespace orvel::ek::test
