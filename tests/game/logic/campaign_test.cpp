/*
 * Tests the campaign's state from its first moment to its saved record: initial values, round
 * trips, old and damaged records, mission changes, arena scores, item copies and the party's way
 * into a level and back. The fixture loads campaign.vyn before a test body runs, because
 * constructing a CampaignProperty runs the script's init_campaign and changing missions runs the
 * init routine of the new one. Tests therefore look both at the campaign and at script globals
 * such as g_mission. Saved bytes hold addresses as record ids, so whole records are compared after
 * campaign_identities has renamed them.
 */
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/io/load_context.h"
#include "foundation/io/object_record.h"
#include "foundation/io/object_stream.h"
#include "game/logic/campaign_level_data.h"
#include "game/logic/campaign_property.h"
#include "game/logic/game.h"
#include "game/logic/level_vyn.h"
#include "game/logic/script_importers.h"
#include "tests/game/logic/campaign_fixture.h"

// Outside orvel::ek: the suites are named after its classes.
namespace campaign_test {

using namespace orvel;
using namespace orvel::ek;
using namespace orvel::ek::test;
using Names = std::vector<std::string>;

// Adds the campaign script and a private working folder to the base fixture. The folder is a
// member, so it is already current when SetUp runs and is left again after TearDown.
class Campaign : public CampaignFixture {
protected:
    void SetUp() override
    {
        CampaignFixture::SetUp();
        // Has to follow the base's SetUp, which declares the classes and functions the script
        // uses, and to precede the first CampaignProperty, whose constructor needs init_campaign.
        include_levels("campaign.vyn");
    }

    static SharedPtr<LevelVyn> level(const std::string& folder)
    {
        return SharedPtr<LevelVyn>(new LevelVyn(folder));
    }
    static void add_levels(CampaignProperty& campaign, int n)
    {
        // Folders are numbered from 1 and mission indexes from 0, so index 1 is ../VYN/mission2.
        for (int i = 1; i <= n; ++i) campaign.add_level(level("../VYN/mission" + std::to_string(i)));
    }
    static CampaignProperty* current_() { return current_campaign_; }

    // A campaign with something in every field, its level data holding one in-game copy.
    static void fill(CampaignProperty& campaign)
    {
        // Most values set below differ from the initial ones, for instance slots 2 and 4 against 3
        // and 1 and party_returns false against true, so a field that is not read back shows up.
        SharedPtr<LevelVyn> first = level("../VYN/mission1");
        SharedPtr<LevelInfo> info(new LevelInfo);
        info->name = "mission1";
        info->text = info->third = "mission01.rtf";
        first->set_info(info);
        first->set_name("first");
        campaign.add_level(first);
        campaign.add_level(first);   // one level twice: one record, then a reference
        campaign.add_level(level("../VYN/mission2"));
        campaign.roster() = {subject("r0", true, 2), subject("r1", false, 5)};
        campaign.party() = {subject("p0", true, 4, 0), subject("p1", false, 1)};
        TestItem item(7);
        campaign.add_baggage_items(item, 2);
        campaign.add_shop_items(item, 3);
        SharedPtr<CampaignLevelData> data(new CampaignLevelData);
        data->add_subject(campaign.party()[0]);
        data->add_subject(campaign.party()[1]);
        // Copies the second character alone; slot 0 of in_game() stays empty, which puts an empty
        // handle into the saved record as well.
        data->create_in_game_subject(1);
        campaign.set_level_data(data);
        campaign.set_new_arena_hiscore(5, 100, 2);
        campaign.set_max_arena_level(6);
        campaign.set_slots(2, 4);
        campaign.set_party_returns(false);
        campaign.clear_mission_changed();
    }

    // Not owned: a test points it at a local campaign and sets it back to null before that
    // campaign goes out of scope. It is static because the getter handed to set_campaign_getter is
    // a plain function without a fixture.
    static inline CampaignProperty* current_campaign_ = nullptr;
    WorkingFolder folder_;
};

TEST_F(Campaign, StartsFromItsInitialStateAndInitCampaign)
{
    CampaignProperty campaign;
    EXPECT_EQ(campaign.money(), 250);   // the fixture's init_campaign
    ASSERT_EQ(campaign.baggage().size(), 3u);
    ASSERT_EQ(campaign.shop().size(), 9u);
    for (const auto& baggage : campaign.baggage()) {
        EXPECT_EQ(baggage->width(), 8);
        EXPECT_EQ(baggage->height(), 12);
        EXPECT_FALSE(baggage->flag());
    }
    for (const auto& shelf : campaign.shop()) EXPECT_TRUE(shelf->flag());
    EXPECT_EQ(campaign.hero_slots(), 3);
    EXPECT_EQ(campaign.other_slots(), 1);
    EXPECT_TRUE(campaign.party_returns());
    EXPECT_TRUE(campaign.mission_changed());
    EXPECT_FALSE(campaign.completed());
    EXPECT_FALSE(campaign.current_level());
}

TEST_F(Campaign, MissingInitCampaignRaises)
{
    // The restart drops the included script along with the declarations. declare_() brings back
    // the classes and functions but not campaign.vyn, so init_campaign is missing when the
    // constructor looks for it.
    vyn::reinit();
    declare_();
    EXPECT_EQ(thrown([] { CampaignProperty campaign; }),
              "Undefined VYN routine : void init_campaign(orvel::ek::CampaignProperty).");
}

TEST_F(Campaign, SaveLoadSaveIsByteIdentical)
{
    CampaignProperty campaign;
    fill(campaign);
    std::string bytes = saved(campaign);
    int32_t version = 0;
    // The record opens with its version as a 32-bit word; a new layout has to change this number
    // and the two tests below that build or damage versions by hand.
    std::memcpy(&version, bytes.data(), 4);
    EXPECT_EQ(version, 10);

    // The target has run init_campaign itself and already owns baggage and shop shelves; loading
    // must replace them, not add to them, or the second save would be longer.
    CampaignProperty read;
    load_from(read, bytes);
    EXPECT_EQ(campaign_identities(saved(read), read), campaign_identities(bytes, campaign));
    ASSERT_EQ(read.levels().size(), 3u);
    // The level added twice must come back as one object held twice, not as two equal ones.
    EXPECT_EQ(read.levels()[0], read.levels()[1]);
    EXPECT_EQ(read.levels()[0]->name(), "first");
    EXPECT_EQ(read.levels()[0]->info()->third, "mission01.rtf");
    EXPECT_EQ(names(read.roster()), (Names{"r0", "r1"}));
    EXPECT_EQ(names(read.party()), (Names{"p0", "p1"}));
    ASSERT_TRUE(read.level_data());
    EXPECT_EQ(names(read.level_data()->in_game()), (Names{"(none)", "p1"}));
    EXPECT_EQ(read.money(), 250);
    EXPECT_EQ(read.arena_hiscore_level(), 5u);
    EXPECT_EQ(read.max_arena_level(), 6);
    EXPECT_EQ(read.other_slots(), 4);
    EXPECT_FALSE(read.party_returns());
    EXPECT_FALSE(read.mission_changed());
}

// The fields after the shop, each in its place: hiscore level, hiscore score, levels complete,
// max arena level, hero slots, other slots, party returns, level data, completed.
TEST_F(Campaign, ArenaSlotsAndFlagsAreSavedInTheirOrder)
{
    CampaignProperty campaign;
    campaign.set_new_arena_hiscore(5, 100, 2);
    campaign.set_max_arena_level(6);
    campaign.set_slots(7, 8);
    campaign.set_party_returns(false);
    const std::string bytes = saved(campaign);

    MemoryStream tail;
    // The six numbers are all different, so two swapped fields cannot cancel out. Only the end of
    // the record is compared, which leaves the levels, characters and items before it out of this
    // test.
    for (int32_t word : {5, 100, 2, 6, 7, 8}) tail.out.write_int32(word);
    tail.out.write_bool(false);
    io::write_shared(tail.out, SharedPtr<CampaignLevelData>());
    tail.out.write_bool(false);
    const std::string expected = tail.bytes();
    ASSERT_GT(bytes.size(), expected.size());
    EXPECT_EQ(bytes.substr(bytes.size() - expected.size()), expected);
}

TEST_F(Campaign, VersionThreeLeavesLaterFieldsAtTheirInitialValues)
{
    MemoryStream memory;
    // In order: version 3, no levels, mission index 1, no roster, no party, no baggage. The three
    // writes below complete the record, which ends after the shop count.
    for (int32_t word : {3, 0, 1, 0, 0, 0}) memory.out.write_int32(word);   // ... baggage count 0
    memory.out.write_bool(false);                                            // mission changed
    memory.out.write_int32(77);                                              // money
    memory.out.write_int32(0);                                               // shop
    CampaignProperty campaign;
    load_from(campaign, memory.bytes());

    EXPECT_EQ(campaign.mission_index(), 1);
    EXPECT_FALSE(campaign.mission_changed());
    EXPECT_EQ(campaign.money(), 77);
    EXPECT_TRUE(campaign.baggage().empty());
    EXPECT_TRUE(campaign.shop().empty());
    // From here on the record held nothing, so each field must still have the value the
    // constructor and init_campaign gave it, such as 3 hero slots and 1 other slot.
    EXPECT_EQ(campaign.arena_hiscore_level(), 0u);
    EXPECT_EQ(campaign.arena_hiscore_score(), 0u);
    EXPECT_EQ(campaign.arena_levels_complete(), 0u);
    EXPECT_EQ(campaign.max_arena_level(), 0);
    EXPECT_EQ(campaign.hero_slots(), 3);
    EXPECT_EQ(campaign.other_slots(), 1);
    EXPECT_TRUE(campaign.party_returns());
    EXPECT_FALSE(campaign.level_data());
    EXPECT_FALSE(campaign.completed());
}

TEST_F(Campaign, DamagedRecordsFailAndKeepWhatWasRead)
{
    CampaignProperty campaign;
    fill(campaign);
    std::string bytes = saved(campaign);
    CampaignProperty plain;
    plain.roster() = {subject("a", true)};
    std::string huge_roster = saved(plain);
    const int32_t huge = 0x7FFFFFF0, eleven = 11;
    // With no levels in the record the roster count has a fixed place: three 32-bit words come
    // before it, which makes offset 12. The count 1 becomes 2,147,483,632, far more than the bytes
    // behind it can supply.
    std::memcpy(huge_roster.data() + 12, &huge, 4);   // after version, level count and index
    std::string unknown_version = bytes;
    // Eleven is one above the version 10 that the campaign writes.
    std::memcpy(unknown_version.data(), &eleven, 4);

    // The check runs after the load has thrown and looks at what the half-read campaign holds.
    struct Case {
        const char*                                   what;
        std::string                                   bytes;
        std::function<void(const CampaignProperty&)> check;
    };
    const Case cases[] = {
        {"cut in half", bytes.substr(0, bytes.size() / 2),
         [](const CampaignProperty& read) { EXPECT_EQ(read.levels().size(), 3u); }},
        {"cut before completed", bytes.substr(0, bytes.size() - 1),
         [](const CampaignProperty& read) {
             // Just the last byte is gone, the completed flag, so the fields ahead of it must have
             // arrived in full.
             EXPECT_EQ(names(read.party()), (Names{"p0", "p1"}));
             EXPECT_TRUE(read.level_data());
             EXPECT_EQ(read.money(), 250);
         }},
        {"roster count past the end", huge_roster,
         [](const CampaignProperty& read) { EXPECT_TRUE(read.roster().empty()); }},
        {"unknown version", unknown_version, [](const CampaignProperty& read) { EXPECT_EQ(read.money(), -5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CampaignProperty read;
        // A marker that neither init_campaign (250) nor the records contain. If it is still there
        // after the failure, reading stopped before the money; the unknown version must leave it
        // untouched.
        read.set_money(-5);
        EXPECT_THROW(load_from(read, c.bytes), io::Failure);
        c.check(read);
    }
}

TEST_F(Campaign, NextAndPreviousMission)
{
    struct Case {
        int     levels;
        int32_t start;
        bool    returns;
        int32_t index;      // afterwards
        int     mission;    // the init routine that ran, 0 for none
        bool    changed;
        bool    completed;
    };
    // Second row traced: three levels, start at index 2, one step leads to index 3, which is past
    // the last level. No init routine runs, g_mission stays 0, and the campaign is completed with
    // no current level.
    const Case cases[] = {
        {3, 0, true, 1, 2, true, false},
        {3, 2, true, 3, 0, true, true},
        {3, 0, false, 0, 0, false, false},   // the party did not return
        {0, 0, true, 0, 0, false, false},    // no levels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.levels << " levels from " << c.start);
        CampaignProperty campaign;
        add_levels(campaign, c.levels);
        // The start index is reached by real steps, which is why party_returns is set only
        // afterwards: a false value would hold the campaign at index 0.
        for (int32_t i = 0; i < c.start; ++i) campaign.next_mission();
        campaign.clear_mission_changed();
        campaign.set_party_returns(c.returns);
        // Wipes what the steps above left in the script, so that a nonzero g_mission can only come
        // from the call under test.
        vyn::execute_string("g_mission = 0;");
        campaign.next_mission();
        EXPECT_EQ(campaign.mission_index(), c.index);
        EXPECT_EQ(get_int("get_mission"), c.mission);
        EXPECT_EQ(campaign.mission_changed(), c.changed);
        EXPECT_EQ(campaign.completed(), c.completed);
        EXPECT_EQ(bool(campaign.current_level()), !c.completed && c.levels > 0);
    }

    CampaignProperty campaign;
    add_levels(campaign, 3);
    campaign.next_mission();
    campaign.next_mission();
    campaign.clear_mission_changed();
    // Two steps forward led to index 2; going back gives index 1, and the init routine of mission
    // 2 runs again just as it does on the way forward.
    campaign.previous_mission();
    EXPECT_EQ(campaign.mission_index(), 1);
    EXPECT_EQ(get_int("get_mission"), 2);
    EXPECT_TRUE(campaign.mission_changed());
    EXPECT_EQ(campaign.current_level()->folder(), "../VYN/mission2");
}

TEST_F(Campaign, ArenaHiscoreOnTheCurrentCampaign)
{
    run("arena", {}, {});   // no campaign: nothing happens
    CampaignProperty campaign;
    current_campaign_ = &campaign;
    set_campaign_getter(current_);
    run("arena", {}, {});
    // The getter stays installed until TearDown, so the pointer is cleared as soon as the script
    // has run and cannot outlive the local campaign.
    current_campaign_ = nullptr;
    EXPECT_EQ(campaign.arena_hiscore_level(), 5u);
    EXPECT_EQ(campaign.arena_hiscore_score(), 100u);
    EXPECT_EQ(campaign.arena_levels_complete(), 3u);
    campaign.set_new_arena_hiscore(5, 150, 1);   // the same level keeps the greater score
    EXPECT_EQ(campaign.arena_hiscore_score(), 150u);
    // As a signed number 0x80000000 would be negative and lose against 5. The levels-complete
    // count stays at 3 through this call and the one before, which pass 0 and 1.
    campaign.set_new_arena_hiscore(0x80000000u, 1, 0);   // compared unsigned
    EXPECT_EQ(campaign.arena_hiscore_level(), 0x80000000u);
    EXPECT_EQ(campaign.arena_levels_complete(), 3u);
}

TEST_F(Campaign, ItemCopiesGoToTheFirstBaggageWithRoom)
{
    CampaignProperty campaign;
    TestItem::copies() = 0;
    TestItem item(3);
    campaign.add_shop_items(item, 0);
    campaign.add_shop_items(item, -4);
    EXPECT_EQ(TestItem::copies(), 0);
    // Three baggages of 8 by 12 cells hold 288 of these items, so 290 are asked for. The copy
    // count shows that the two without a place are copied all the same.
    campaign.add_baggage_items(item, 8 * 12 * 3 + 2);   // two more than the baggage holds
    EXPECT_EQ(TestItem::copies(), 8 * 12 * 3 + 2);
    CampaignProperty read;
    load_from(read, saved(campaign));
    EXPECT_EQ(campaign_identities(saved(read), read), campaign_identities(saved(campaign), campaign));
    EXPECT_EQ(read.baggage()[2]->items().size(), 8u * 12u);
    campaign.add_shop_items(item, 1);
    std::string with_item = saved(campaign);
    campaign.clear_shop();
    // The bytes are compared by size: a shop with its item removed must save shorter than one that
    // has it.
    EXPECT_LT(saved(campaign).size(), with_item.size());
}

// Under a current copy context an item is copied once: every entry is that one copy, shared, and
// the baggage and the context release it once.
TEST_F(Campaign, ItemCopiesUnderACopyContextShareOneCopy)
{
    TestItem item(4);
    TestItem::copies() = 0;
    {
        CampaignProperty campaign;
        {
            // Makes itself the current copy context for this block. It ends before the checks,
            // which shows that the shared copy lives on through the handles in baggage and shop.
            LoadContext context;
            campaign.add_baggage_items(item, 3);
            campaign.add_shop_items(item, 1);
        }
        EXPECT_EQ(TestItem::copies(), 1);
        // Four entries were asked for in two calls, three for the baggage and one for the shop,
        // and they are one object: not the original item, but a copy with the same value 4.
        const auto baggage = campaign.baggage()[0]->items();
        ASSERT_EQ(baggage.size(), 3u);
        ASSERT_EQ(campaign.shop()[0]->items().size(), 1u);
        EXPECT_NE(baggage[0].get(), static_cast<io::Object*>(&item));
        EXPECT_EQ(baggage[1], baggage[0]);
        EXPECT_EQ(baggage[2], baggage[0]);
        EXPECT_EQ(campaign.shop()[0]->items()[0], baggage[0]);
        EXPECT_EQ(static_cast<TestItem*>(baggage[0].get())->value, 4);
    }
    TestItem::copies() = 0;
    CampaignProperty campaign;
    campaign.add_baggage_items(item, 2);   // without a context: a copy each
    EXPECT_EQ(TestItem::copies(), 2);
    EXPECT_NE(campaign.baggage()[0]->items()[0], campaign.baggage()[0]->items()[1]);
}

// Same fixture under a second suite name, for the tests about characters.
class CampaignParty : public Campaign {};

TEST_F(CampaignParty, InitMissionFitsThePartyIntoTheSlots)
{
    CampaignProperty campaign;
    add_levels(campaign, 2);
    campaign.roster() = {subject("o0", false), subject("h0", true)};
    campaign.party() = {subject("O1", false), subject("H1", true), subject("H2", true), subject("H3", true),
                        subject("O2", false), subject("H4", true), subject("H5", true)};
    // Moving to mission 2 sorts party and roster into 3 hero slots and 1 other slot. H1, H2, H3
    // and O1 fit, heroes first. H4 and H5 go ahead of the roster's own hero h0, and O2 ahead of
    // o0, so within each kind the party's surplus leads.
    campaign.next_mission();
    EXPECT_EQ(get_int("get_mission"), 2);
    EXPECT_EQ(names(campaign.party()), (Names{"H1", "H2", "H3", "O1"}));
    EXPECT_EQ(names(campaign.roster()), (Names{"H4", "H5", "h0", "O2", "o0"}));
}

TEST_F(CampaignParty, TakeBackPartyBringsTheLevelsCharactersBack)
{
    CampaignProperty campaign;
    SharedPtr<CampaignLevelData> data(new CampaignLevelData);
    for (const SubjectRef& s : {subject("hero", true, 2, 5), subject("dead hero", true, 2, 5),
                                subject("dead other", false, 1, 5), subject("other", false, 1, 5),
                                subject("removed", true, 1, 5), subject("not in game", true, 1, 5)})
        data->add_subject(s);
    // In-game slots share their index with the stored characters. Stopping at 5 leaves the sixth,
    // "not in game", without a copy, so it must not come back.
    for (size_t i = 0; i < 5; ++i) data->create_in_game_subject(i);
    // A hero below zero life returns with life 1, while the other character at life 0 is lost; the
    // removed hero is lost too, although its life is still 5.
    as_test(data->in_game()[1]).set_life(-3);
    as_test(data->in_game()[2]).set_life(0);
    as_test(data->in_game()[4]).removed = true;
    campaign.party() = {subject("old", true)};
    campaign.set_level_data(data);

    campaign.set_party_returns(false);
    // With party_returns off the call has no effect on the party, and the level data has to stay
    // for the second call below to use.
    campaign.take_back_party();
    EXPECT_EQ(names(campaign.party()), (Names{"old"}));

    campaign.set_party_returns(true);
    campaign.take_back_party();
    EXPECT_EQ(names(campaign.party()), (Names{"hero", "dead hero", "other"}));
    EXPECT_EQ(as_test(campaign.party()[0]).life(), 5);
    EXPECT_EQ(as_test(campaign.party()[1]).life(), 1);
    // The party gets copies of the in-game characters, so its handles differ from those of the
    // level data.
    EXPECT_NE(campaign.party()[0], data->in_game()[0]);
    EXPECT_FALSE(campaign.level_data());
}

TEST_F(CampaignParty, AFailedCopyChangesNothing)
{
    CampaignProperty campaign;
    SharedPtr<CampaignLevelData> data(new CampaignLevelData);
    data->add_subject(subject("hero", true));
    data->create_in_game_subject(0);
    campaign.party() = {subject("old", true)};
    campaign.set_level_data(data);
    std::filesystem::remove("temp.sb");
    // A folder of that name stands in the way of the file through which characters are copied, so
    // the copy fails at its first step. The party and the level data must then be the same as
    // before the call.
    std::filesystem::create_directory("temp.sb");   // the working folder cannot take the file
    EXPECT_THROW(campaign.take_back_party(), io::Failure);
    EXPECT_EQ(names(campaign.party()), (Names{"old"}));
    EXPECT_EQ(campaign.level_data(), data);
}

// The script's "add_subject" holds a character through the handle that holds it already (the
// campaign's own, the level data's, the game's), and adds a character nothing holds under one new
// handle however often it comes: a second counts block would destroy the character twice.
TEST_F(CampaignParty, ScriptAddSubjectSharesTheHandleThatHoldsTheCharacter)
{
    // Each case puts a character somewhere and returns the handle that holds it; an empty handle
    // stands for a character nobody holds yet.
    struct Case {
        const char*                                         where;
        std::function<SubjectRef(CampaignProperty&, Game&)> holder;   // empty: nothing holds it
    };
    auto level_data = [](CampaignProperty& campaign) {
        SharedPtr<CampaignLevelData> data(new CampaignLevelData);
        data->add_subject(subject("stored", true));
        data->create_in_game_subject(0);
        campaign.set_level_data(data);
        return data;
    };
    const Case cases[] = {
        {"nothing", [](CampaignProperty&, Game&) { return SubjectRef(); }},
        {"roster", [](CampaignProperty& campaign, Game&) {
             campaign.roster() = {subject("r", true)};
             return campaign.roster()[0];
         }},
        {"party", [](CampaignProperty& campaign, Game&) {
             campaign.party() = {subject("p", false), subject("q", true)};
             return campaign.party()[1];
         }},
        {"level data", [&](CampaignProperty& campaign, Game&) { return level_data(campaign)->subjects()[0]; }},
        {"in-game copy", [&](CampaignProperty& campaign, Game&) { return level_data(campaign)->in_game()[0]; }},
        {"current level", [](CampaignProperty&, Game&) {
             SharedPtr<CampaignLevelData> data(new CampaignLevelData);
             data->add_subject(subject("current", true));
             set_dynamic_data(data);
             return data->subjects()[0];
         }},
        {"game", [](CampaignProperty&, Game& game) { return game.add_object(subject("in game", true)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // Clears the current level's data before each case, since a character is looked up there
        // as well.
        set_dynamic_data({});
        Game             game;
        CampaignProperty campaign;
        SubjectRef       holder = c.holder(campaign, game);
        const size_t     before = campaign.roster().size();
        // Without a holder the character starts as a bare pointer, and the first add_subject call
        // gives it the handle that will own it.
        Obj*             character = holder ? holder.get() : new TestSubject("fresh", true, 1);
        const uint32_t   self = vyn::to_word(&campaign);
        for (int i = 0; i < 2; ++i)
            campaign_script::add_subject(self, subject_script_object(dynamic_cast<SubjectI*>(character)));
        // Adding the same character twice gives two entries, not one: in the roster case the size
        // goes from 1 to 3, and entries 1 and 2 are checked.
        ASSERT_EQ(campaign.roster().size(), before + 2);
        // Equal pointers would not be enough, as two handles with separate counts can point to one
        // character. The counts block itself has to be the holder's, or, with no holder, the same
        // for both new entries.
        const PtrRefs* block = holder ? holder.block() : campaign.roster().back().block();
        for (size_t i = before; i < campaign.roster().size(); ++i) {
            EXPECT_EQ(campaign.roster()[i].get(), character);
            EXPECT_EQ(campaign.roster()[i].block(), block);
        }
        set_dynamic_data({});
    }
}

TEST_F(CampaignParty, HeroAverageLevel)
{
    struct Case {
        std::vector<SubjectRef> roster, party;
        int32_t                 average;
    };
    // First row: heroes of level 3 in the roster and 4 in the party give 7 / 2, rounded down to 3;
    // the level 9 character is no hero and is left out. With no hero at all the result is 0.
    const Case cases[] = {
        {{subject("h3", true, 3)}, {subject("h4", true, 4), subject("o9", false, 9)}, 3},
        {{subject("o9", false, 9)}, {subject("o2", false, 2)}, 0},   // no hero
        {{}, {}, 0},
    };
    for (const Case& c : cases) {
        CampaignProperty campaign;
        campaign.roster() = c.roster;
        campaign.party() = c.party;
        EXPECT_EQ(campaign.hero_average_level(), c.average);
        EXPECT_EQ(campaign_script::hero_average_level(vyn::to_word(&campaign)), uint32_t(c.average));
    }
}

}  // namespace campaign_test
