/*
 * Runs mission, objective and skin text routines through the script machine and checks the native
 * objects and strings behind them. The fixture owns one game and a skin made of a map; its hook
 * answers from the map and records the keys in the order they are asked. Script calls give back
 * raw words, which the helpers turn into native pointers or text, so a test can change an object
 * from one side and look at it from the other. The hook is shared state: it goes in after the base
 * set-up and is replaced before the base tear-down. The last test compares the declarations the
 * exporters produce, in order.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/math/random.h"
#include "game/exports/skin_text.h"
#include "game/logic/mission_simple.h"
#include "tests/game/exports/activator_mission_fixture.h"

// Outside orvel::ek: the suites are named after its classes.
namespace mission_exports_test {

using namespace orvel;
using namespace orvel::ek::test;
using ek::Game;

// Carries object addresses and C strings alike into the argument words of a call.
uint32_t word(const void* object) { return vyn::to_word(object); }

// A skin of fixed texts that notes every key it is asked for.
class MissionExports : public ActivatorMissionFixture {
protected:
    // The base set-up comes first, since the routines of missions.vyn are included on top of what
    // it prepares. The hook captures this fixture, so it must not stay installed once the fixture
    // is gone; the replaced hook is kept for TearDown.
    void SetUp() override
    {
        ActivatorMissionFixture::SetUp();
        include_b("missions.vyn");
        previous_skin_ = ek::set_skin_text_hook([this](const char* key) {
            // Noted before anything can throw or miss, so the record also covers keys that have no
            // text.
            asked.push_back(key);
            if (std::string(key) == "broken") throw std::runtime_error("skin entry is broken");
            auto found = skin.find(key);
            // A missing key and a key stored with an empty text look the same to the caller: both
            // give an empty string.
            return found == skin.end() ? std::string() : found->second;
        });
    }
    void TearDown() override
    {
        ek::set_skin_text_hook(previous_skin_);
        ActivatorMissionFixture::TearDown();
    }

    // The braces hold the argument types followed by the result type, with "void" for no result;
    // the second braces hold one word for each argument. The mission comes back as its plain
    // address.
    ek::Mission* make_mission()
    {
        return reinterpret_cast<ek::Mission*>(call("make_mission", {"class orvel::ek::Game", "class orvel::ek::Mission"},
                                                   {word(&game)}));
    }
    // Gives null when the mission has no objective of that name.
    ek::Objective* find(ek::Mission* mission, const char* name)
    {
        return reinterpret_cast<ek::Objective*>(call(
            "find", {"class orvel::ek::Mission", "const CString", "class orvel::ek::Objective"}, {word(mission), word(name)}));
    }
    // Copies the returned characters into a string at once, so the result does not depend on what
    // later calls do with the script's text.
    std::string text(const char* routine, const char* key)
    {
        return reinterpret_cast<const char*>(call(routine, {"const CString", "const CString"}, {word(key)}));
    }

    Game                                game;
    std::map<std::string, std::string> skin;
    // Keys in the order of the lookups. The variant test clears it before each case, as it
    // compares the whole list.
    std::vector<std::string>            asked;
    ek::SkinTextHook                    previous_skin_;
};

// The same name again is the same objective, captioned by the later non-empty caption; the game
// holds the mission made for it.
TEST_F(MissionExports, ObjectivesAreFoundByName)
{
    ek::Mission* mission = make_mission();
    ASSERT_NE(mission, nullptr);
    EXPECT_EQ(game.mission().get(), mission);
    // A result routine is already in place once make_mission returns; status_routine then replaces
    // it by name.
    EXPECT_EQ(static_cast<ek::MissionSimple*>(mission)->result_routine(), "result_campaign_mission");
    // The routine adds "kill" two times and returns an objective. One entry in the mission, at the
    // returned address, shows that the second add reused the first objective and changed its
    // caption to "K2".
    auto* kill = reinterpret_cast<ek::Objective*>(
        call("add_twice", {"class orvel::ek::Mission", "class orvel::ek::Objective"}, {word(mission)}));
    ASSERT_EQ(mission->objective_count(), 1u);
    EXPECT_EQ(kill, mission->objective_at(0).get());
    EXPECT_EQ(kill->type(), ek::ot_primary);
    EXPECT_EQ(reinterpret_cast<const char*>(call("caption_of", {"class orvel::ek::Objective", "const CString"},
                                                 {word(kill)})),
              std::string("K2"));
    EXPECT_EQ(find(mission, "kill"), kill);
    EXPECT_EQ(find(mission, "nope"), nullptr);
    call("recaption", {"class orvel::ek::Objective", "const CString", "void"}, {word(kill), word("Slay")});
    EXPECT_EQ(kill->caption(), "Slay");
    call("status_routine", {"class orvel::ek::Mission", "const CString", "void"}, {word(mission), word("rate")});
    EXPECT_EQ(static_cast<ek::MissionSimple*>(mission)->result_routine(), "rate");
}

// set_over makes every primary objective succeed, a failed one too; secondary ones keep their state.
TEST_F(MissionExports, SetOverSucceedsEveryPrimary)
{
    ek::Mission* mission = make_mission();
    EXPECT_EQ(call("failed_then_over", {"class orvel::ek::Mission", "enum orvel::ek::ObjectiveState"}, {word(mission)}),
              uint32_t(ek::os_succeeded));
    EXPECT_EQ(call("state_of", {"class orvel::ek::Objective", "enum orvel::ek::ObjectiveState"},
                   {word(find(mission, "s"))}),
              uint32_t(ek::os_failed));
    // Any nonzero word means failed, so 2 is tried as well as 1. The 0 between them shows that the
    // flag can be taken back and set again.
    for (uint32_t flag : {2u, 0u, 1u}) {
        call("fail", {"class orvel::ek::Mission", "UInt", "void"}, {word(mission), flag});
        EXPECT_EQ(mission->is_failed(), flag != 0) << flag;
    }
}

TEST_F(MissionExports, SkinTextsFollowTheVariantRule)
{
    // The skin has an empty first variant with a filled second one behind it (k), three filled
    // variants (v), a single name variant and one plain entry.
    skin = {{"k/@t1", ""}, {"k/@t2", "x"}, {"v/@t1", "a"}, {"v/@t2", "b"}, {"v/@t3", "c"},
            {"names/0a/@t1", "Bob"}, {"title", "Title"}};
    struct Case {
        const char*              routine;
        const char*              key;
        std::string              text;
        std::vector<std::string> asked;
    };
    // The same seed is set again before each case, so the routine's first draw repeats this one.
    // The expected text follows only if the routine, too, takes one draw modulo the number of
    // variants, here 3.
    math::srand(7);
    const char* drawn[] = {"a", "b", "c"};
    const std::string variant = drawn[math::rand() % 3];
    // Variants are asked for from @t1 upwards until one is empty, and that one ends the count. For
    // v the fourth lookup is empty, leaving three to draw from; for k the first is empty, so "x"
    // in @t2 is never reached. Talk for "0a" asks the skin nothing, while the name for the same
    // key is looked up under names/.
    const Case cases[] = {
        {"talk_of", "k", "", {"k/@t1"}},
        {"talk_of", "0a", "", {}},
        {"name_of", "0a", "Bob", {"names/0a/@t1", "names/0a/@t2"}},
        {"talk_of", "v", variant, {"v/@t1", "v/@t2", "v/@t3", "v/@t4"}},
        {"string_of", "title", "Title", {"title"}},
        {"string_of", "none", "", {"none"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.routine) + " " + c.key);
        asked.clear();
        // Without a new seed, draws made by earlier cases would shift the one this case depends
        // on.
        math::srand(7);
        EXPECT_EQ(text(c.routine, c.key), c.text);
        EXPECT_EQ(asked, c.asked);
    }
    // With no hook at all, both plain and variant texts are empty instead of failing.
    ek::set_skin_text_hook(nullptr);
    EXPECT_EQ(text("string_of", "title"), "");
    EXPECT_EQ(text("talk_of", "v"), "");
}

// What the skin throws ends the routine as a script error with its text; the next call works.
TEST_F(MissionExports, SkinFailureIsAScriptError)
{
    EXPECT_NE(thrown([&] { text("string_of", "broken"); }).find("skin entry is broken"), std::string::npos);
    skin = {{"title", "Title"}};
    EXPECT_EQ(text("string_of", "title"), "Title");
}

// The declarations of both exporters, types of all first (the activators declare none), addresses
// replaced by "@".
TEST_F(MissionExports, DeclarationTexts)
{
    std::vector<std::string> texts;
    for (std::string text : declared_texts()) {
        size_t at = text.find(" new ");
        // Routine addresses differ between builds, so the part after " new " is cut out. The 5
        // skips the length of " new " itself, and the replaced span runs up to the next semicolon:
        // "new 1234;" becomes "new @;". Type declarations contain no " new " and stay whole.
        if (at != std::string::npos) text.replace(at + 5, text.find(';', at) - at - 5, "@");
        texts.push_back(text);
    }
    const std::string ns = "namespace orvel { namespace ek { ";
    // Order and number count as much as wording, since the two vectors are compared whole. The
    // class sizes agree with their word arrays: 6 words of 4 bytes are 24, and 14 words are 56.
    const std::vector<std::string> expected = {
        ns + "extern class Mission { UInt32[6] inline __24; }; } }",
        ns + "extern class Objective { UInt32[14] inline __56; }; } }",
        ns + "enum MissionState {\n  ms_in_progress = 0,\n  ms_succeeded = 1,\n  ms_failed = 2 }; } }",
        ns + "enum ObjectiveState {\n  os_in_progress = 0,\n  os_succeeded = 1,\n  os_failed = 2 }; } }",
        ns + "enum ObjectiveType {\n  ot_primary = 0,\n  ot_secondary = 1 }; } }",
        "extern void add_activator_updater(orvel::ek::Game, Float) new @;",
        "extern void add_activator_timer(orvel::ek::Game, const CString, Float, UInt) new @;",
        "extern CString skin_string(const CString) new @;",
        "extern CString skin_name(const CString) new @;",
        "extern CString skin_talk(const CString) new @;",
        "extern orvel::ek::Mission create_simple_mission(orvel::ek::Game) new @;",
        "extern void set_calculate_status_function(orvel::ek::Mission, const CString) new @;",
        "extern orvel::ek::Objective add_simple_objective(orvel::ek::Mission, const CString, orvel::ek::ObjectiveType, "
        "const CString) new @;",
        ns + "extern orvel::ek::Objective Mission::objective_by_name(const CString) new @; } }",
        ns + "extern void Mission::set_failed(UInt) new @; } }",
        ns + "extern void Mission::set_over(void) new @; } }",
        ns + "extern void Objective::set_state(orvel::ek::ObjectiveState) new @; } }",
        ns + "extern orvel::ek::ObjectiveState Objective::state(void) new @; } }",
        ns + "extern CString Objective::caption(void) new @; } }",
        ns + "extern void Objective::set_caption(const CString) new @; } }",
    };
    EXPECT_EQ(texts, expected);
}

}  // namespace mission_exports_test
