/*
 * Tests a level made from a script folder: its default name and description, its start and end,
 * its stored form, and the run that loads ten levels in turn. The fixtures copy small scripts into
 * a temporary folder tree, and those scripts append numbers to level_notes, which shows the
 * routines that ran and their order. Several tests compare the application's pause count before
 * and after a start, because it has to balance even when the start throws. Compiled scripts live
 * in a shared script system, so loading another level there means restarting it and declaring
 * everything again.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/io/data_path.h"
#include "foundation/io/object_record.h"
#include "game/logic/campaign_level_data.h"
#include "game/logic/game.h"
#include "game/logic/level_vyn.h"
#include "game/logic/levels_test.h"
#include "tests/foundation/io/test_objects.h"
#include "tests/game/logic/campaign_fixture.h"

// Outside orvel::ek: the suites are named after its classes.
namespace level_vyn_test {

using namespace orvel;
using namespace orvel::ek;
using namespace orvel::ek::test;
using Notes = std::vector<int>;

// Level folders "<root>/vyn/<name>" made from the fixtures, reached as "../vyn/<name>" from the
// working folder.
class LevelFolders : public CampaignFixture {
protected:
    // Whatever fixture is chosen, it is stored as level.vyn, the name a level folder uses for its
    // script. Overwriting lets a test make the same folder again.
    void make_level(const std::string& name, const char* fixture = "level.vyn")
    {
        std::filesystem::path folder = folder_.root() / "vyn" / name;
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(level_fixture(fixture), folder / "level.vyn",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    WorkingFolder folder_;
};

using LevelVyn_ = ek::LevelVyn;

// The fixture carries the name of the class under test and hides it in this namespace, so the
// tests reach that class through the LevelVyn_ alias.
class LevelVyn : public LevelFolders {};

TEST_F(LevelVyn, DefaultsNameAndInfoToTheFolder)
{
    LevelVyn_ level("../vyn/Mission1");
    // info_handle only looks at what is stored, while info() creates the description when there is
    // none. The empty handle therefore has to be checked first.
    EXPECT_FALSE(level.info_handle());
    EXPECT_EQ(level.name(), "../vyn/Mission1");
    SharedPtr<LevelInfo> info = level.info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "../vyn/Mission1");
    EXPECT_EQ(info->text, "../vyn/Mission1");
    EXPECT_EQ(info->third, "");
    // The description is created once and kept, so a second call returns the same object.
    EXPECT_EQ(level.info(), info);

    LevelVyn_ named("../VYN/mission2");
    SharedPtr<LevelInfo> given(new LevelInfo);
    given->name = "mission2";
    given->text = "mission02.rtf";
    named.set_info(given);
    named.set_name("Second");
    EXPECT_EQ(named.info()->text, "mission02.rtf");
    EXPECT_EQ(named.name(), "Second");
    // Copying a level shares its description: the copy holds the same handle, not a duplicate.
    LevelVyn_ copy(named);
    EXPECT_EQ(copy.info(), given);
}

TEST_F(LevelVyn, StartRunsTheLevelsRoutinesAndCompilesOnce)
{
    make_level("Mission1");
    SharedPtr<CampaignLevelData> data(new CampaignLevelData);
    LevelVyn_ level("../vyn/Mission1");
    Game      game;
    int32_t   paused = app_pause_count();
    level.start_level(&game, data);
    // Note 0 comes from the first start only, 1 and 2 from every completed start, and 3 from
    // end_level.
    EXPECT_EQ(level_notes().notes, (Notes{0, 1, 2}));
    EXPECT_EQ(level_notes().game, &game);
    EXPECT_EQ(dynamic_data(), data);
    EXPECT_EQ(app_pause_count(), paused);

    // An empty handle replaces the data of the previous start, so nothing of it stays visible to
    // the script.
    level.start_level(&game, {});
    EXPECT_EQ(level_notes().notes, (Notes{0, 1, 2, 1, 2}));   // not compiled again
    EXPECT_FALSE(dynamic_data());
    level.end_level();
    EXPECT_EQ(level_notes().notes, (Notes{0, 1, 2, 1, 2, 3}));
}

// "create_level" keeps its Game signature without a game: the script gets none.
TEST_F(LevelVyn, StartWithoutAGameHandsCreateLevelNone)
{
    make_level("Mission1");
    // The field is set to a non-null address first, so finding null afterwards proves that the
    // script received and recorded it.
    level_notes().game = &level_notes();
    LevelVyn_ level("../vyn/Mission1");
    level.start_level(nullptr, {});
    EXPECT_EQ(level_notes().notes, (Notes{0, 1, 2}));
    EXPECT_EQ(level_notes().game, nullptr);
}

TEST_F(LevelVyn, FailuresLeaveTheApplicationRunning)
{
    make_level("Mission1");
    make_level("Mission2", "level_no_init.vyn");
    Game    game;
    int32_t paused = app_pause_count();
    // Makes create_level fail right after its note, so note 2 never appears and the error text
    // reaches the caller.
    level_notes().raise = 1;
    LevelVyn_ level("../vyn/Mission1");
    EXPECT_EQ(thrown([&] { level.start_level(&game, {}); }), "create_level failed");
    EXPECT_EQ(level_notes().notes, (Notes{0, 1}));
    EXPECT_EQ(app_pause_count(), paused);

    LevelVyn_ no_init("../vyn/Mission2");
    // The restart comes first, because declarations made before it would be lost. Forgetting the
    // level script makes the next start compile its own folder.
    vyn::reinit();   // what the default loader would do, with the declarations made again
    declare_();
    forget_level_script();
    EXPECT_EQ(thrown([&] { no_init.start_level(&game, {}); }), "Undefined VYN routine : void level_init(void).");
    EXPECT_EQ(app_pause_count(), paused);

    LevelVyn_ missing("../vyn/Mission9");
    // For a missing folder any non-empty message will do; what matters is that the start fails and
    // the pause count balances.
    EXPECT_NE(thrown([&] { missing.start_level(&game, {}); }), "");
    EXPECT_EQ(app_pause_count(), paused);
}

TEST_F(LevelVyn, SaveLoadSaveIsByteIdentical)
{
    struct Case {
        const char* what;
        bool        with_info, named;
    };
    for (const Case& c : {Case{"plain", false, false}, Case{"described", true, true}}) {
        SCOPED_TRACE(c.what);
        LevelVyn_ level("../VYN/mission3");
        if (c.with_info) {
            SharedPtr<LevelInfo> info(new LevelInfo);
            info->name = "mission3";
            info->text = info->third = "mission03.rtf";
            level.set_info(info);
        }
        if (c.named) level.set_name("Third");
        std::string bytes = saved(level);
        LevelVyn_   read;
        load_from(read, bytes);
        // The saved bytes contain the description's handle, which differs between the original and
        // the loaded object. Replacing it with "I" on both sides leaves only real differences.
        auto ids = [](std::string b, const LevelVyn_& l) {
            if (l.info_handle()) replace_handle_(b, l.info_handle(), "I");
            return b;
        };
        // The second save must come before name() is called on the loaded level, since that call
        // fills in defaults and changes the stored form.
        EXPECT_EQ(ids(saved(read), read), ids(bytes, level));
        EXPECT_EQ(read.folder(), "../VYN/mission3");
        EXPECT_EQ(read.name(), c.named ? "Third" : "../VYN/mission3");

        for (size_t cut : {size_t(3), bytes.size() - 1}) {
            LevelVyn_ damaged;
            EXPECT_THROW(load_from(damaged, bytes.substr(0, cut)), io::Failure);
        }
    }
    LevelInfo info;
    info.name = "a";
    info.text = "bb";
    info.third = "ccc";
    std::string bytes = saved(info);
    // Four zero bytes, then three strings, each after a four-byte little-endian length: 4 + 5 + 6
    // + 7 = 22. The length is passed explicitly because the literal contains zero bytes.
    EXPECT_EQ(bytes, std::string("\0\0\0\0\1\0\0\0a\2\0\0\0bb\3\0\0\0ccc", 22));
    LevelInfo read;
    // Twelve bytes cover the header and the name (4 + 5 = 9) plus three of the four bytes of the
    // next length. The name is therefore already set when the read fails, and the text is
    // untouched.
    EXPECT_THROW(load_from(read, bytes.substr(0, 12)), io::Failure);
    EXPECT_EQ(read.name, "a");
    EXPECT_EQ(read.text, "");
}

// | 00 | folder | name set | name | info set | info (shared handle) |, before and after the
// defaults are completed.
TEST_F(LevelVyn, StoredFormBeforeAndAfterTheDefaults)
{
    auto text = [](const std::string& t) { return orvel::test::le32(int32_t(t.size())) + t; };
    LevelVyn_ level("f");
    // Supplies the bytes of an empty shared handle, which must end the form saved before the
    // defaults exist.
    orvel::test::MemoryStreams none;
    io::write_shared(none.out, SharedPtr<LevelInfo>());
    EXPECT_EQ(saved(level), std::string(1, '\0') + text("f") + std::string(1, '\0') + text("") +
                                std::string(1, '\0') + none.bytes());
    // Called for its side effect: asking for the name fills in the name and the description, which
    // turns both set bytes to 1.
    level.name();
    const std::string bytes = saved(level);
    const std::string head = std::string(1, '\0') + text("f") + std::string(1, '\1') + text("f") + std::string(1, '\1');
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    EXPECT_NE(bytes.substr(head.size()), none.bytes());
    LevelVyn_ read;
    load_from(read, bytes);
    EXPECT_EQ(read.info()->name, "f");
    EXPECT_EQ(read.info()->text, "f");
}

// The level test: each level folder compiled into a restarted script system.
class LevelsLoading : public LevelFolders {
protected:
    void SetUp() override
    {
        LevelFolders::SetUp();
        // Installed after the base setup so that each level is compiled by the restarting loader
        // below.
        set_level_script_loader(restart_and_include_);
    }
    // A fresh script system for each level keeps the routines of one from meeting those of the
    // next. The declarations must be back before the file that uses them is included.
    static void restart_and_include_(const std::string& path)
    {
        vyn::reinit();
        declare_();
        vyn::include_file(path.c_str());
    }
};

TEST_F(LevelsLoading, AllTenLevelsLoad)
{
    for (int i = 1; i <= 10; ++i) make_level("Mission" + std::to_string(i));
    size_t mark = orvel::test::log_mark();
    // The result is the number of failed tests, so 0 means that all ten levels passed as one test.
    EXPECT_EQ(run_unit_tests(), 0);
    std::string log = orvel::test::log_text(mark);
    EXPECT_NE(log.find("levels_loading test begin"), std::string::npos) << log;
    EXPECT_NE(log.find("levels_loading ...OK"), std::string::npos) << log;
    EXPECT_NE(log.find("level ../vyn/Mission10 ...OK"), std::string::npos) << log;
    // Note 2 is the last one of a start, so ten of them show that every level ran to the end and
    // none merely compiled.
    EXPECT_EQ(std::count(level_notes().notes.begin(), level_notes().notes.end(), 2), 10);
}

TEST_F(LevelsLoading, AFailingLevelIsCountedAndTheNextOnesTested)
{
    for (int i = 1; i <= 10; ++i) make_level("Mission" + std::to_string(i), i == 3 ? "level_no_init.vyn" : "level.vyn");
    size_t mark = orvel::test::log_mark();
    // One broken level fails the levels test once. The Mission4 lines below show that the loop
    // went on after Mission3.
    EXPECT_EQ(run_unit_tests(), 1);
    std::string log = orvel::test::log_text(mark);
    for (const char* line : {"Testing level ../vyn/Mission3",
                             "level ../vyn/Mission3 ...FAILED. Undefined VYN routine : void level_init(void).",
                             "levels_loading ...FAILED", "Testing level ../vyn/Mission4",
                             "level ../vyn/Mission4 ...OK"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

}  // namespace level_vyn_test
