/*
 * Writes save slots into a scratch profile folder and checks both the bytes on disk and the list
 * read back from them. A slot is a .sav with the game, a .dat with the description and an optional
 * .bmp. Most tests go the same way: write_game makes good files, the test damages or replaces the
 * .dat, and refresh_load_slots rebuilds the list that the assertions index. The list must be
 * refreshed after a change on disk before its entries are looked at.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

#include "foundation/io/factory.h"
#include "foundation/io/load_context.h"
#include "foundation/io/object_stream.h"
#include "game/app/app_hooks.h"
#include "game/app/save_slots.h"
#include "tests/game/app/shell_fixture.h"

namespace orvel::ek {
namespace {

using orvel::test::counted;
using orvel::test::le32;

// The slot list of one profile's folder (the fixture's name hides the class inside its body).
class SaveSlots : public orvel::test::ShellFolder {
protected:
    // This initializer runs before SetUp changes the working folder. The path is the relative
    // "../saves/{ID}/", so writes made inside a test still land in the scratch folder.
    ek::SaveSlots slots{save_folder("{ID}", true)};

    // The empty description makes write_slot store the default text, "menu/saves/slot/" plus the
    // slot name. The game is a single zero byte and the screenshot is the two letters "BM".
    void write_game(const std::string& slot)
    {
        slots.write_slot(
            slot, "", "Lvl", [](io::OStream& out) { out.write_int8(0); },
            [](const std::string& path) { orvel::test::write_file(path, "BM"); });
    }
};

std::vector<std::string> names(const ek::SaveSlots& slots)
{
    std::vector<std::string> result;
    for (const SaveSlot& slot : slots.slots()) result.push_back(slot.name);
    return result;
}

TEST_F(SaveSlots, NoSaves)
{
    slots.refresh_load_slots();
    EXPECT_TRUE(slots.slots().empty());
    slots.refresh_save_slots();
    ASSERT_EQ(slots.slots().size(), 10u);
    // The save list offers ten fixed slots, save0 to save9, even with nothing on disk; an unused
    // one shows "-" and no time.
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(slots.slots()[i].name, "save" + std::to_string(i));
        EXPECT_EQ(slots.slots()[i].info.description(), "-");
        EXPECT_EQ(slots.slots()[i].info.time_text(), "");
    }
    EXPECT_EQ(slots.slot_screenshot_path(9), "../saves/{ID}/save9.bmp");
    // Valid indexes are 0 to 9, so 10 is the first one out of range. The message is checked too,
    // which is why this is not an EXPECT_THROW.
    try {
        slots.slot_default_description(10);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "vector");
    }
}

TEST_F(SaveSlots, WritesTheThreeFiles)
{
    write_game("save3");
    const std::string folder = above("saves/{ID}/");
    EXPECT_EQ(orvel::test::read_file(folder + "save3.sav"), header() + std::string("\0", 1));
    EXPECT_EQ(orvel::test::read_file(folder + "save3.bmp"), "BM");
    const std::string dat = orvel::test::read_file(folder + "save3.dat");
    // After the 21-byte header come the version 1 and the text length 0x15, which is 21, the
    // length of "menu/saves/slot/save3".
    const std::string head = header() + le32(1) + le32(0x15) + "menu/saves/slot/save3";
    // The head is 21 + 4 + 4 + 21 = 50 bytes. Then follow 36 bytes of time, a 4-byte length and
    // the 3 letters of "Lvl", 93 in all. The time changes with the clock, so the checks below step
    // over it.
    ASSERT_EQ(dat.size(), head.size() + 36 + 4 + 3);
    EXPECT_EQ(dat.substr(0, head.size()), head);
    EXPECT_EQ(dat.substr(head.size() + 36), counted("Lvl"));

    slots.refresh_load_slots();
    ASSERT_EQ(names(slots), std::vector<std::string>{"save3"});
    const SaveInfo& info = slots.slots()[0].info;
    EXPECT_EQ(info.description(), "menu/saves/slot/save3");
    EXPECT_EQ(info.caption(), "Lvl");
    EXPECT_FALSE(info.is_empty());
    EXPECT_NE(info.time_text(), "");
    // No temporary is left beside the files.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

// The description's time is the local time of the save, nine int32 in the order of struct tm.
TEST_F(SaveSlots, DescriptionTimeIsTheLocalTimeInStructTmOrder)
{
    const std::time_t before = std::time(nullptr);
    write_game("save4");
    const std::time_t after = std::time(nullptr);
    const std::string dat = orvel::test::read_file(above("saves/{ID}/save4.dat"));
    const size_t      at = header().size() + 4 + 4 + std::string("menu/saves/slot/save4").size();
    ASSERT_GE(dat.size(), at + 36);
    int32_t field[9];
    // The time starts at byte 50, which is not aligned for int32_t, so it is copied out instead of
    // being read through a cast pointer.
    std::memcpy(field, dat.data() + at, sizeof field);
    std::tm t{};
    // The weekday and day of the year are left out because mktime ignores them on input; they are
    // compared separately below. The daylight flag is passed on because it tells apart the two
    // passes of an hour repeated when clocks go back.
    t.tm_sec = field[0], t.tm_min = field[1], t.tm_hour = field[2], t.tm_mday = field[3], t.tm_mon = field[4],
    t.tm_year = field[5], t.tm_isdst = field[8];
    const std::time_t saved = std::mktime(&t);
    EXPECT_GE(saved, before);
    EXPECT_LE(saved, after);
    std::tm expected{};
    localtime_r(&saved, &expected);
    EXPECT_EQ(field[6], expected.tm_wday);
    EXPECT_EQ(field[7], expected.tm_yday);
}

TEST_F(SaveSlots, TranslatedDefaultDescription)
{
    Translator previous = set_translator([](const std::string& key) { return "T:" + key; });
    write_game("auto");
    // The translator is put back before the list is read. The prefix "T:" still shows up, so the
    // translation took place at writing and its result is what the file holds.
    set_translator(previous);
    slots.refresh_load_slots();
    ASSERT_EQ(slots.slots().size(), 1u);
    EXPECT_EQ(slots.slots()[0].info.description(), "T:menu/saves/slot/auto");
}

// Descriptions missing, old or damaged: the slot is still listed with what could be read.
TEST_F(SaveSlots, DescriptionsReadAsFarAsTheyGo)
{
    write_game("quick");
    write_game("save1");
    write_game("save2");
    const std::string folder = above("saves/{ID}/");
    std::filesystem::remove(folder + "quick.dat");
    std::string time(36, '\0');
    // A version 0 description ends after the time and has no caption. Its 36 zero bytes still
    // count as a time that was read, so is_empty is false.
    orvel::test::write_file(folder + "save1.dat", header() + le32(0) + counted("old") + time);
    // Here 9 of the 36 time bytes are present: the text before them is kept, but is_empty stays
    // true because the time is incomplete.
    orvel::test::write_file(folder + "save2.dat", header() + le32(1) + counted("cut") + time.substr(0, 9));
    slots.refresh_load_slots();
    ASSERT_EQ(names(slots), (std::vector<std::string>{"quick", "save1", "save2"}));
    EXPECT_EQ(slots.slots()[0].info.description(), "quick");
    EXPECT_TRUE(slots.slots()[0].info.is_empty());
    EXPECT_EQ(slots.slots()[1].info.description(), "old");
    EXPECT_EQ(slots.slots()[1].info.caption(), "");
    EXPECT_FALSE(slots.slots()[1].info.is_empty());
    EXPECT_EQ(slots.slots()[2].info.description(), "cut");
    EXPECT_TRUE(slots.slots()[2].info.is_empty());
}

// A description cut before or inside its text: the slot keeps its name as the description.
TEST_F(SaveSlots, DescriptionCutInItsTextKeepsTheSlotName)
{
    // Each body follows a valid header. The last two announce 10 bytes of text; one breaks off
    // after two bytes of that length, the other supplies "abc", which must not be taken as a
    // description.
    const struct {
        const char* what;
        std::string body;
    } cases[] = {
        {"version only", le32(1)},
        {"cut length", le32(1) + le32(10).substr(0, 2)},
        {"cut text", le32(1) + le32(10) + "abc"},
    };
    const std::string folder = above("saves/{ID}/");
    for (const auto& c : cases) {
        write_game("save5");
        orvel::test::write_file(folder + "save5.dat", header() + c.body);
        slots.refresh_load_slots();
        ASSERT_EQ(names(slots), std::vector<std::string>{"save5"}) << c.what;
        const SaveInfo& info = slots.slots()[0].info;
        EXPECT_EQ(info.description(), "save5") << c.what;
        EXPECT_EQ(info.caption(), "") << c.what;
        EXPECT_TRUE(info.is_empty()) << c.what;
        EXPECT_EQ(info.time_text(), "") << c.what;
    }

    // Cut inside the caption: the description and time read stand, the caption is none.
    write_game("save5");
    orvel::test::write_file(folder + "save5.dat",
                            header() + le32(1) + counted("mine") + std::string(36, '\0') + le32(10) + "Lv");
    slots.refresh_load_slots();
    ASSERT_EQ(slots.slots().size(), 1u);
    EXPECT_EQ(slots.slots()[0].info.description(), "mine");
    EXPECT_EQ(slots.slots()[0].info.caption(), "");
    EXPECT_FALSE(slots.slots()[0].info.is_empty());
}

// The description's factory, under its class name: create makes the empty description, copy
// a copy of every field.
TEST_F(SaveSlots, DescriptionFactory)
{
    AbstractFactory* factory = find_factory("class orvel::ek::SaveInfo");
    ASSERT_NE(factory, nullptr);
    auto* made = dynamic_cast<SaveInfo*>(static_cast<io::Object*>(factory->create()));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->description(), "");
    EXPECT_EQ(made->caption(), "");
    EXPECT_TRUE(made->is_empty());
    factory->destroy(static_cast<io::Object*>(made));

    write_game("save6");
    slots.refresh_load_slots();
    ASSERT_EQ(slots.slots().size(), 1u);
    const SaveInfo& read = slots.slots()[0].info;
    // copy_object hands over a new object that the caller owns. The original stays inside the slot
    // list, so the list must not be refreshed while `read` is in use.
    std::unique_ptr<SaveInfo> copy(copy_object(&read));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->description(), read.description());
    EXPECT_EQ(copy->caption(), "Lvl");
    EXPECT_FALSE(copy->is_empty());
    EXPECT_EQ(copy->time_text(), read.time_text());
}

// A game writer that fails leaves the slot's old files as they were.
TEST_F(SaveSlots, FailedWriteKeepsTheOldSlot)
{
    write_game("save0");
    const std::string folder = above("saves/{ID}/");
    const std::string sav = orvel::test::read_file(folder + "save0.sav");
    EXPECT_THROW(slots.write_slot(
                     "save0", "new", "", [](io::OStream&) { throw io::Failure("disk full"); }, nullptr),
                 io::Failure);
    EXPECT_EQ(orvel::test::read_file(folder + "save0.sav"), sav);
    slots.refresh_load_slots();
    // The failed write passed an empty caption, so finding "Lvl" shows that the old description
    // file was not replaced either.
    EXPECT_EQ(slots.slots()[0].info.caption(), "Lvl");
}

}  // namespace
}  // namespace orvel::ek
