/*
 * Two small data files are tested, along with a cache of file checks. ResourceRegistry sorts
 * resource names into the group that is open at the moment; it reads its file when made and is
 * written by save(). ProgressTable keeps samples per name, from which a step is turned into a
 * fraction, and needs an explicit load(). The tests compare saved bytes with strings built by
 * hand, or feed in files with other versions, duplicates or damage and check which entries remain.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/io/file_exists_cached.h"
#include "game/app/progress_table.h"
#include "game/app/resource_registry.h"
#include "tests/game/app/shell_fixture.h"

namespace orvel::ek {
namespace {

using orvel::test::counted;
using orvel::test::le32;

class ResourceLists : public orvel::test::ShellFolder {};

// The end of a group that has no models, second models or fonts: a zero count for each.
const std::string no_sets = le32(0) + le32(0) + le32(0);

TEST_F(ResourceLists, FirstTextureValueIsWritten)
{
    {
        ResourceRegistry registry("../data/resources-list.dat");
        registry.record_texture("lost.dds", 9);  // no group yet: not recorded
        registry.begin_group("menu");
        registry.record_texture("a.dds", 1);
        // The name already has a value, so 2 is ignored and the expected bytes hold 1.
        registry.record_texture("a.dds", 2);
        registry.save();
    }
    // The order is group count, group name, version byte 1, texture count, a zero byte, then
    // texture name and value, and last the three sets. A group without textures has no such zero
    // byte.
    EXPECT_EQ(orvel::test::read_file(above("data/resources-list.dat")),
              header() + le32(1) + counted("menu") + std::string("\x01", 1) + le32(1) + std::string("\0", 1) +
                  counted("a.dds") + le32(1) + no_sets);
}

TEST_F(ResourceLists, RoundTripAndStack)
{
    {
        ResourceRegistry registry("r.dat");
        registry.begin_group("menu");
        // Groups nest, and a record goes to the innermost one. The model lands in "game x"; after
        // end_group the font lands in "menu", which is open again.
        registry.begin_group("game x");
        registry.record_model("m.mdl");
        registry.record_second_model("s");
        registry.end_group();
        registry.record_font("f.fnt");
        registry.end_group();
        registry.end_group();  // nothing left to end
        // With all groups ended the name is empty, and the extra end_group before it changed
        // nothing.
        EXPECT_EQ(registry.current_group(), "");
        registry.save();
    }
    ResourceRegistry registry("r.dat");
    ASSERT_EQ(registry.groups().size(), 2u);
    EXPECT_EQ(registry.groups().at("game x").models, std::set<std::string>{"m.mdl"});
    EXPECT_EQ(registry.groups().at("game x").second_models, std::set<std::string>{"s"});
    EXPECT_EQ(registry.groups().at("menu").fonts, std::set<std::string>{"f.fnt"});
}

TEST_F(ResourceLists, ReadingGroupsOfEachVersion)
{
    // Version 1 puts a zero byte before the texture and a value after its name. Version 0, used
    // for "old" below, lists bare texture names, which are read past but not kept, so that the
    // models after them are still found.
    const std::string texture = std::string("\0", 1) + counted("t.dds") + le32(5);
    const std::string v1 = std::string("\x01", 1) + le32(1) + texture;
    const std::string one_model = le32(1) + counted("m") + le32(0) + le32(0);
    orvel::test::write_file(
        "r.dat", header() + le32(4) +
                     counted("g") + v1 + no_sets +                                          // replaced below
                     counted("old") + std::string("\0", 1) + le32(1) + counted("skip") + one_model +  // version 0
                     counted("g") + v1 + one_model +                                       // the later wins
                     counted("new") + std::string("\x02", 1));                            // version 2: empty
    ResourceRegistry registry("r.dat");
    // Four records give three groups, because the second "g" replaces the first.
    ASSERT_EQ(registry.groups().size(), 3u);
    EXPECT_EQ(registry.groups().at("g").models, std::set<std::string>{"m"});
    EXPECT_EQ(registry.groups().at("g").textures.at("t.dds"), 5);
    EXPECT_TRUE(registry.groups().at("old").textures.empty());
    EXPECT_EQ(registry.groups().at("old").models, std::set<std::string>{"m"});
    EXPECT_TRUE(registry.groups().at("new").models.empty());
}

TEST_F(ResourceLists, DamagedListKeepsCompleteGroups)
{
    // A complete group without content, used as the part that must survive.
    const std::string group = counted("a") + std::string("\x01", 1) + le32(0) + no_sets;
    // Each case claims more than the file holds: a texture count, a model count, the number of
    // groups, and the length of a name. Reading must stop there without an error reaching the
    // caller and without losing group "a".
    const std::string cases[] = {
        header() + le32(3) + group + counted("b") + std::string("\x01", 1) + le32(0x7FFFFFFF),
        header() + le32(3) + group + counted("b") + std::string("\x01", 1) + le32(0) + le32(0x40000000) + le32(2),
        header() + le32(0x7FFFFFFF) + group,
        header() + le32(3) + group + le32(0x7FFFFFF0),
    };
    for (const std::string& bytes : cases) {
        orvel::test::write_file("r.dat", bytes);
        ResourceRegistry registry("r.dat");
        ASSERT_EQ(registry.groups().size(), 1u);
        EXPECT_TRUE(registry.groups().count("a"));
    }
}

TEST_F(ResourceLists, ProgressFractions)
{
    ProgressInfo info;
    // Without samples, or with a maximum of 0, there is nothing to divide by, and the answer is 1.
    EXPECT_EQ(info.fraction(0), 1.0f);  // no samples
    info.record(0, 0);
    EXPECT_EQ(info.fraction(0), 1.0f);  // maximum 0
    info.record(1, 50);
    // The maximum is now 200, so step 1 gives 50 / 200 = 0.25. Steps outside the recorded range
    // take the nearest end: -3 gives 0 and 9 gives 1.
    info.record(2, 200);
    const struct {
        int32_t step;
        float   expected;
    } cases[] = {{-3, 0.0f}, {0, 0.0f}, {1, 0.25f}, {2, 1.0f}, {9, 1.0f}};
    for (const auto& c : cases) EXPECT_EQ(info.fraction(c.step), c.expected) << c.step;
}

TEST_F(ResourceLists, ProgressFileRoundTrip)
{
    {
        ProgressTable table("../data/progress.dat");
        // find makes the entry if the name is new and returns a reference, so the samples recorded
        // through it reach the saved file.
        table.find("game a init").record(0, 10);
        table.find("game a init").record(3, 70);
        ProgressInfo other;
        other.record(1, 5);
        table.store("menu", other);
        table.save();
    }
    const std::string bytes = orvel::test::read_file(above("data/progress.dat"));
    // After the name come a zero byte, the sample count, the step, the value and the maximum.
    // Value and maximum take eight bytes each, and both are 5 here.
    const std::string menu = counted("menu") + std::string("\0", 1) + le32(1) + le32(1) +
                             std::string("\x05\0\0\0\0\0\0\0", 8) + std::string("\x05\0\0\0\0\0\0\0", 8);
    EXPECT_EQ(bytes.substr(0, 26), header() + std::string("\0", 1) + le32(2));
    // "menu" sorts after "game a init", so its record ends the file.
    EXPECT_EQ(bytes.substr(bytes.size() - menu.size()), menu);

    ProgressTable table("../data/progress.dat");
    table.load();
    ASSERT_EQ(table.infos().size(), 2u);
    EXPECT_EQ(table.infos().at("game a init").maximum, 70);
    EXPECT_EQ(table.infos().at("game a init").samples.at(3), 70);

    // Cut inside the second info: the first stays.
    orvel::test::write_file(above("data/progress.dat"), bytes.substr(0, bytes.size() - 4));
    // The four missing bytes belong to the maximum of "menu", so that entry is dropped. The table
    // held two entries before this call, so load also clears what was there.
    table.load();
    ASSERT_EQ(table.infos().size(), 1u);
    EXPECT_TRUE(table.infos().count("game a init"));
}


}  // namespace

TEST(FileExistsCached, AnswersAreKeptPerText)
{
    orvel::test::ScratchFolder folder;
    std::filesystem::create_directories(folder.path / "d");
    // Where the file system ignores case, both texts name one file. That is why the file is
    // removed before the lower-case text is asked for the first time.
    const std::string upper = folder / "d/F.txt", lower = folder / "d/f.txt";
    orvel::test::write_file(upper, "x");
    EXPECT_TRUE(io::file_exists_cached(upper));
    std::filesystem::remove(upper);
    EXPECT_TRUE(io::file_exists_cached(upper));   // still there: asked before
    EXPECT_FALSE(io::file_exists_cached(lower));  // its own entry, asked after the removal
    orvel::test::write_file(lower, "x");
    // A negative answer is kept too: the file exists by now, but the text was asked before.
    EXPECT_FALSE(io::file_exists_cached(lower));
}

}  // namespace orvel::ek
