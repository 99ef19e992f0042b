// Fight evaluation: trying, undoing and scoring moves in the model of a fight.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "foundation/math/random.h"
#include "game/ai/fight_state.h"
#include "tests/game/ai/test_subject.h"
#include "tests/game/logic/script_fixture.h"
#include "vyn/binding/context.h"
#include "vyn/binding/exporters.h"

namespace orvel::ek::test {
namespace {

class FightState : public ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        me.at = {1.25f, 0.5f, -3.5f};
        me.heading = 0.3f;
        me.set_weapon(&sword);
    }
    TestSubject* enemy(float x, float z)
    {
        auto* other = new TestSubject(1);
        other->at = {x, 0.0f, z};
        others.emplace_back(other);
        return other;
    }
    // The model's bytes: the fighter and every record.
    static std::string bytes(const AiFightState& state)
    {
        std::string out(reinterpret_cast<const char*>(&state.fighter), sizeof(AiFightSubject));
        for (const AiFightSubject& s : state.subjects) out.append(reinterpret_cast<const char*>(&s), sizeof s);
        return out;
    }
    static float score(AiFightState& state, int term)
    {
        float w[8] = {};
        w[term] = 1.0f;
        return fight_evaluate(state, w);
    }

    TestWeapon                                sword{4, 6};
    TestSubject                               me{0};
    std::vector<std::unique_ptr<TestSubject>> others;
};

TEST_F(FightState, RecordsAreMadeFromTheCharacters)
{
    AiFightState state;
    state.reset(&me);
    EXPECT_EQ(state.fighter.subject, &me);
    EXPECT_EQ(state.fighter.x, 1.25f);
    EXPECT_EQ(state.fighter.z, -3.5f);
    EXPECT_EQ(state.fighter.orientation, 0.3f);
    EXPECT_EQ(state.fighter.life_change, 0.0f);
    EXPECT_EQ(static_cast<void*>(&state), static_cast<void*>(&state.fighter));
    state.add(enemy(2.0f, 3.0f));
    ASSERT_EQ(state.n_subjects(), 1u);
    EXPECT_EQ(state.subject(0)->x, 2.0f);
    EXPECT_EQ(subject(state.subject(0)), others[0].get());
}

TEST_F(FightState, RestoreBringsEveryFieldBackBitExactly)
{
    AiFightState state;
    state.reset(&me);
    state.add(enemy(2.0f, 3.0f));
    state.add(enemy(-1.0f, 0.5f));
    state.subjects[1].life_change = -0.1f;
    const std::string before = bytes(state);
    TestWeapon axe{1, 2};
    state.move_to(7.1f, 8.3f);
    state.rotate_on(0.7f);
    state.blow(1, 0.3f, 0.7f);
    state.blow(1, 1.1f, 2.0f);
    state.increment_time(0.032f);
    state.step_to(0.5f, 1.0f);
    state.rotate_to(-2.0f);
    state.set_weapon(&axe);
    EXPECT_EQ(me.weapon(), &axe);
    EXPECT_NE(bytes(state), before);
    state.restore();
    EXPECT_EQ(bytes(state), before);
    EXPECT_TRUE(state.steps.empty());
    EXPECT_EQ(me.weapon(), &sword);
}

TEST_F(FightState, StoreThenRestoreChangesNothing)
{
    AiFightState state;
    state.reset(&me);
    state.move_to(2.0f, 2.0f);
    state.increment_time(1.0f);
    state.store();
    const std::string stored = bytes(state);
    state.restore();
    EXPECT_EQ(bytes(state), stored);
    EXPECT_EQ(state.fighter.x, 2.0f);
}

TEST_F(FightState, StepsAreTakenInTheSubjectsOwnFrame)
{
    AiFightState state;
    me.heading = 0.0f;
    me.at = {1.0f, 0.0f, 2.0f};
    state.reset(&me);
    state.step_to(0.0f, 1.5f);   // straight ahead: +z
    EXPECT_EQ(state.fighter.x, 1.0f);
    EXPECT_EQ(state.fighter.z, 3.5f);
    state.add(enemy(1.0f, 3.9f));
    EXPECT_FALSE(state.can_step_to(0.0f, 1.5f));   // 0.4 from a living character
    EXPECT_TRUE(state.can_step_to(0.0f, -1.5f));
    others[0]->dead = true;
    EXPECT_TRUE(state.can_step_to(0.0f, 1.5f));
    me.place_free = false;
    EXPECT_FALSE(state.can_step_to(0.0f, -1.5f));
    EXPECT_EQ(state.steps.size(), 1u);   // the checks took no step
}

TEST_F(FightState, LivingEnemiesAndTheNearestDistance)
{
    AiFightState state;
    me.at = {0.0f, 0.0f, 0.0f};
    state.reset(&me);
    EXPECT_FALSE(state.has_live_enemies());
    EXPECT_EQ(state.nearest_enemy_distance(), 999999.0f);
    state.add(enemy(3.0f, 4.0f));
    others.back()->dead = true;
    state.add(enemy(0.0f, 2.0f));
    others.back()->removed = true;
    TestSubject* friend_ = enemy(0.0f, 1.0f);
    friend_->team = 0;
    state.add(friend_);
    EXPECT_FALSE(state.has_live_enemies());
    EXPECT_EQ(has_live_enemies(&state), 0u);
    EXPECT_EQ(state.nearest_enemy_distance(), 999999.0f);
    state.add(enemy(6.0f, 8.0f));
    state.add(enemy(-3.0f, 4.0f));
    EXPECT_EQ(has_live_enemies(&state), 0xFFFFFFFFu);
    EXPECT_EQ(state.nearest_enemy_distance(), 5.0f);
}

TEST_F(FightState, BadIndexesAndAMissingItemAreRefused)
{
    AiFightState state;
    state.reset(&me);
    state.add(enemy(1.0f, 1.0f));
    const std::string before = bytes(state);
    vyn::error_take();
    state.blow(1, 1.0f, 1.0f);
    EXPECT_FALSE(vyn::error_take().empty());
    blow(&state, -1, 1.0f, 1.0f);
    EXPECT_FALSE(vyn::error_take().empty());
    EXPECT_EQ(state.subject(1), nullptr);
    EXPECT_FALSE(vyn::error_take().empty());
    state.set_weapon(nullptr);
    EXPECT_FALSE(vyn::error_take().empty());
    EXPECT_EQ(me.weapon(), &sword);
    EXPECT_EQ(bytes(state), before);
    EXPECT_TRUE(state.steps.empty());
    EXPECT_NE(state.subject(0), nullptr);
    EXPECT_TRUE(vyn::error_take().empty());

    // Without weights nothing is scored: the subject is not moved, the record not touched.
    state.move_to(30.0f, -4.0f);
    const std::string moved = bytes(state);
    const math::Vector3<float> at = me.at;
    EXPECT_EQ(fight_evaluate(state, nullptr), 0.0f);
    EXPECT_FALSE(vyn::error_take().empty());
    EXPECT_EQ(std::memcmp(&me.at, &at, sizeof at), 0);
    EXPECT_EQ(bytes(state), moved);
}

// Through a script call the refusal is thrown once the call has returned.
TEST_F(FightState, RefusalIsThrownAfterTheScriptCall)
{
    const vyn::ArgDescriptor args[5] = {
        {"Ptr", 0, 0, 0, 0, 0}, {"Int", 0, 0, 0, 0, 0}, {"Float", 0, 0, 0, 0, 0}, {"Float", 0, 0, 0, 0, 0},
        {"void", 0, 0, 0, 0, 0}};
    vyn::export_function(reinterpret_cast<uint32_t>(&ek::blow), "fight_blow", 4, args);
    AiFightState state;
    state.reset(&me);
    state.add(enemy(1.0f, 1.0f));
    // Written as a signed number: a stack address above 2^31 would read as an Int64 literal.
    const std::string call =
        "fight_blow(Ptr(" + std::to_string(static_cast<int32_t>(reinterpret_cast<uint32_t>(&state))) + "), ";
    EXPECT_EQ(thrown([&] { vyn::execute_string((call + "0, 2.0, 3.0);").c_str()); }), "");
    EXPECT_EQ(state.subjects[0].life_change, -6.0f);
    EXPECT_NE(thrown([&] { vyn::execute_string((call + "3, 2.0, 3.0);").c_str()); }).find("is not below 1"),
              std::string::npos);
    EXPECT_EQ(state.subjects[0].life_change, -6.0f);
    EXPECT_EQ(state.steps.size(), 1u);
}

// The attack opportunity f of an enemy at distance d of the range r (here 2): 0.5 between half
// and three quarters of it, +0.7 when faced, divided by the life fraction, doubled for the target.
TEST_F(FightState, AttackOpportunity)
{
    struct Case {
        float d;
        bool  faced, target;
        float fraction, expected;
    };
    const Case cases[] = {
        {1.0f, false, false, 1.0f, 0.5f},   // exactly 0.5 r
        {1.5f, false, false, 1.0f, 0.5f},   // exactly 0.75 r
        {0.5f, false, false, 1.0f, 0.1f + 0.2f * 0.5f / 1.0f},
        {0.0f, false, false, 1.0f, 0.1f},
        {3.0f, false, false, 1.0f, 0.225f * 2.0f / 3.0f},
        {1.0f, true, false, 1.0f, 1.2f},
        {1.0f, false, true, 1.0f, 1.0f},
        {1.0f, false, false, 0.5f, 1.0f},
        {1.0f, false, false, 0.0f, 0.0f},   // no life fraction: the record adds nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.d << " " << c.faced << " " << c.target << " " << c.fraction);
        me.at = {0.0f, 0.0f, 0.0f};
        me.heading = c.faced ? 0.0f : 3.14159265f;   // faces +z, or away
        TestSubject* other = enemy(0.0f, c.d);
        other->fraction = c.fraction;
        me.aim = c.target ? other : nullptr;
        AiFightState state;
        state.reset(&me);
        state.add(other);
        EXPECT_FLOAT_EQ(score(state, 1), c.expected);
    }
    // Unarmed, or with a range of 0: nothing.
    AiFightState state;
    state.reset(&me);
    state.add(enemy(0.0f, 1.0f));
    me.range = 0.0f;
    EXPECT_EQ(score(state, 1), 0.0f);
    me.range = 2.0f;
    me.set_weapon(nullptr);
    EXPECT_EQ(score(state, 1), 0.0f);
}

// One scene, each term weighted alone.
TEST_F(FightState, Terms)
{
    me.at = {0.0f, 0.0f, 0.0f};
    me.heading = 0.0f;
    me.blows = true;
    me.wait = 1.0f;
    TestSubject* a = enemy(0.0f, 0.75f);   // the target
    TestSubject* b = enemy(3.0f, -0.25f);
    me.aim = a;
    b->fraction = 0.5f;
    b->reaches = true;
    b->range = 1.5f;
    b->shocked = true;
    b->life_points = 0;
    TestWeapon club{1, 1};
    b->set_weapon(&club);
    AiFightState state;
    state.reset(&me);
    state.add(a);
    state.add(b);
    state.move_to(0.0f, -0.25f);
    state.blow(0, 2.0f, 3.0f);
    state.blow(1, 1.0f, 1.0f);
    state.increment_time(0.75f);
    const float expected[8] = {
        6.0f * 10.0f + 1.0f,   // damage, ten times for the target
        (0.5f + 0.7f) * 2.0f,  // opportunity of the faced target at 0.5 r
        3.0f / 1.5f,           // exposure to b
        1.0f,                  // b's life points plus its change are below 0
        -1.0f,                 // noise: not checked here
        (4.0f + 6.0f) * 0.5f * 10.0f,   // the target can be struck; b is in shock
        0.25f,                 // moved while recovering
        0.75f,                 // time
    };
    for (int term = 0; term < 8; ++term) {
        SCOPED_TRACE(term);
        if (term == 4) continue;
        EXPECT_FLOAT_EQ(score(state, term), expected[term]);
    }
    a->dead = true;   // a dead target counts as none and as a kill
    EXPECT_FLOAT_EQ(score(state, 0), 6.0f + 1.0f);
    EXPECT_FLOAT_EQ(score(state, 3), 2.0f);
}

// Nothing around: only the recovery move and the time count. Two enemies alike: the best
// opportunity and blow are taken once, the exposures add up, the kills count each.
TEST_F(FightState, EmptyModelAndEnemiesAlike)
{
    me.at = {0.0f, 0.0f, 0.0f};
    me.heading = 3.14159265f;   // faces -z: both enemies stand beside or behind
    me.blows = true;
    const float all[8] = {1, 1, 1, 1, 0, 1, 1, 1};
    {
        AiFightState state;
        state.reset(&me);
        EXPECT_EQ(fight_evaluate(state, all), 0.0f);
        me.wait = 1.0f;
        state.move_to(0.3f, 0.0f);
        state.increment_time(1.5f);
        EXPECT_FLOAT_EQ(fight_evaluate(state, all), 0.3f + 1.5f);
        state.move_to(3.0f, 4.0f);
        EXPECT_FLOAT_EQ(score(state, 6), 0.5f);   // at most 0.5
        me.wait = 0.0f;
        EXPECT_EQ(score(state, 6), 0.0f);
    }
    TestWeapon club{1, 3};
    TestSubject* a = enemy(0.0f, 1.0f);
    TestSubject* b = enemy(1.0f, 0.0f);
    for (TestSubject* other : {a, b}) {
        other->reaches = true;
        other->set_weapon(&club);
    }
    AiFightState state;
    state.reset(&me);
    state.add(a);
    state.add(b);
    EXPECT_FLOAT_EQ(score(state, 1), 0.5f);                 // the larger of two equal ones
    EXPECT_FLOAT_EQ(score(state, 2), 1.0f / 2.0f * 2.0f);   // d / r' for each
    EXPECT_FLOAT_EQ(score(state, 5), (4.0f + 6.0f) * 0.5f);
    EXPECT_EQ(score(state, 3), 0.0f);
    a->dead = b->dead = true;
    EXPECT_EQ(score(state, 3), 2.0f);
    for (int term : {1, 2, 5}) EXPECT_EQ(score(state, term), 0.0f) << term;

    // At the full range the opportunity is 0.225 r / d.
    AiFightState far;
    far.reset(&me);
    far.add(enemy(0.0f, 2.0f));
    EXPECT_FLOAT_EQ(score(far, 1), 0.225f);
}

TEST_F(FightState, EvaluationLeavesTheSubjectWhereItStood)
{
    me.at = {1.1f, 0.37f, -2.9f};
    me.heading = 0.123f;
    AiFightState state;
    state.reset(&me);
    state.add(enemy(2.0f, 2.0f));
    state.move_to(40.0f, -7.5f);
    state.rotate_to(2.5f);
    const float w[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const math::Vector3<float> at = me.at;
    const float                yaw = me.heading;
    fight_evaluate(state, w);
    EXPECT_EQ(std::memcmp(&me.at, &at, sizeof at), 0);
    EXPECT_EQ(std::memcmp(&me.heading, &yaw, sizeof yaw), 0);
    EXPECT_EQ(state.fighter.x, 40.0f);
    EXPECT_EQ(state.fighter.orientation, 2.5f);
    EXPECT_EQ(state.fighter.start_x, 1.1f);
    EXPECT_EQ(state.fighter.start_z, -2.9f);
}

TEST_F(FightState, NoiseStaysWithinZeroAndOne)
{
    AiFightState state;
    state.reset(&me);
    math::srand(12345);
    bool spread = false;
    for (int i = 0; i < 500; ++i) {
        float value = score(state, 4);
        ASSERT_GE(value, 0.0f);
        ASSERT_LE(value, 1.0f);
        spread = spread || value > 0.5f;
    }
    EXPECT_TRUE(spread);
}

}  // namespace
}  // namespace orvel::ek::test
