/*
 * Profile lists are written, read back and compared, including files whose bytes were patched by
 * hand. A ProfileList reads its file when it is made and writes it when it is destroyed, so a test
 * lets the writing list go out of scope before it opens another on the same path. Properties are
 * stored under their class name and made again by the reader. The campaign test also needs a
 * running script system, because making a campaign property calls a script.
 */
#include <gtest/gtest.h>

#include "foundation/io/archive_formats.h"
#include "foundation/io/factory.h"
#include "game/app/profile_list.h"
#include "game/app/save_slots.h"
#include "game/logic/campaign_property.h"
#include "game/logic/level_vyn.h"
#include "tests/foundation/io/zip_fixture.h"
#include "tests/game/app/profile_objects.h"
#include "tests/game/app/shell_fixture.h"
#include "tests/game/logic/campaign_fixture.h"

namespace orvel::ek {

namespace test {

// A global object, so the factory exists before the first test runs and the reader can make a
// NoteProperty from its stored class name.
Factory<NoteProperty> note_property_factory;

// There is no call to save: the file is written when the list goes out of scope. Other tests rely
// on the order, with Ann at 0, Bob at 1 and Cid at 2.
void write_three_profiles(const std::string& path)
{
    ProfileList list(path);
    list.add(SharedPtr<Profile>(new Profile("Ann")));
    auto bob = SharedPtr<Profile>(new Profile("Bob"));
    bob->set_property(SharedPtr<ProfileProperty>(new NoteProperty(42)));
    list.add(bob);
    list.add(SharedPtr<Profile>(new Profile("Cid")));
}

}  // namespace test

namespace {

using orvel::test::counted;
using orvel::test::le32;

// Each byte holds its own index, so the id text shows where every byte ends up.
platform::Guid counting_guid()
{
    uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) bytes[i] = uint8_t(i);
    return platform::guid_from_bytes(bytes);
}

class Profiles : public orvel::test::ShellFolder {};

TEST_F(Profiles, NamesAreUniqueWithoutRegardToCase)
{
    ProfileList list("p.dat");
    auto bob = SharedPtr<Profile>(new Profile("Bob"));
    list.add(bob);
    // The second profile is ignored and the first stays, which is why find returns the very same
    // handle.
    list.add(SharedPtr<Profile>(new Profile("bob")));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(list.find("BOB"), bob);
    // A name that is not found gives the size of the list, here 1. at() answers such an index with
    // an empty handle, and remove() leaves the list as it is.
    EXPECT_EQ(list.index_of("nobody"), 1u);
    EXPECT_FALSE(list.at(1));
    list.remove(5);
    list.remove(0);
    EXPECT_TRUE(list.is_empty());
}

TEST_F(Profiles, IdTextNamesTheSaveFolder)
{
    Profile profile("Bob");
    profile.set_id(counting_guid());
    // The first three groups are little-endian numbers, so bytes 0 to 3 read 03020100. The last
    // eight bytes keep their order.
    EXPECT_EQ(profile.id_text(), "{03020100-0504-0706-0809-0A0B0C0D0E0F}");
    EXPECT_EQ(save_folder(profile.id_text(), true), "../saves/{03020100-0504-0706-0809-0A0B0C0D0E0F}/");
    EXPECT_EQ(save_folder("", false), "../saves/");
    // A logged-in profile without an id would share every profile's folder.
    EXPECT_THROW(save_folder("", true), std::logic_error);
}

TEST_F(Profiles, NewIdsAreRandomVersionFour)
{
    Profile a("A"), b("B");
    EXPECT_NE(a.id(), b.id());
    // The version stands in the top four bits of data3, and the variant in the top two bits of
    // data4[0], which must be binary 10.
    EXPECT_EQ(a.id().data3 >> 12, 4);
    EXPECT_EQ(a.id().data4[0] & 0xC0, 0x80);
    // 32 hex digits, four hyphens and two braces.
    EXPECT_EQ(a.id_text().size(), 38u);
}

TEST_F(Profiles, SurviveSaveAndLoad)
{
    test::write_three_profiles("p.dat");
    ProfileList list("p.dat");
    ASSERT_EQ(list.size(), 3u);
    SharedPtr<Profile> bob = list.at(1);
    EXPECT_EQ(bob->name(), "Bob");
    ASSERT_EQ(bob->properties().size(), 1u);
    // The map key is the stored class name. The cast proves that the reader made the real type and
    // not just some property under that name.
    auto* note = dynamic_cast<test::NoteProperty*>(bob->properties().at("class orvel::ek::test::NoteProperty").get());
    ASSERT_TRUE(note);
    EXPECT_EQ(note->value, 42);
    EXPECT_FALSE(bob->has_campaign_property());
    // Asking for a campaign property that is not there gives an empty handle and does not throw.
    EXPECT_FALSE(bob->campaign_property());

    // Saved again and read again, every name and id stays.
    list.save();
    ProfileList again("p.dat");
    ASSERT_EQ(again.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(again.at(i)->name(), list.at(i)->name());
        EXPECT_EQ(again.at(i)->id(), list.at(i)->id());
    }
    // If the reader gave all profiles one id, the loop above would still pass; this line would
    // not.
    EXPECT_NE(list.at(0)->id(), list.at(2)->id());
}

// The profile layout: version, name, properties, 16 id bytes, inside a shared-handle record.
TEST_F(Profiles, FileLayout)
{
    {
        // The list has to be destroyed before the bytes are read, since that is when it writes
        // them.
        ProfileList list("p.dat");
        auto profile = SharedPtr<Profile>(new Profile("Al"));
        profile->set_id(counting_guid());
        list.add(profile);
    }
    const std::string bytes = orvel::test::read_file("p.dat");
    std::string       id;
    for (int i = 0; i < 16; ++i) id += char(i);
    const std::string body = std::string("\x01", 1) + counted("Al") + le32(0) + id;
    // 21 header bytes, one format byte and the four-byte count make 26. The zero byte needs its
    // explicit length, because a string made from "\x00" alone would be empty.
    EXPECT_EQ(bytes.substr(0, 26), header() + std::string("\x00", 1) + le32(1));
    // The body is searched for and not compared at a fixed offset, so the handle record around it
    // is left open here.
    EXPECT_NE(bytes.find(body), std::string::npos);
}

// The count starts at offset 22, after the 21 header bytes and the format byte. Its four bytes are
// replaced by eight, which moves the records back by four but leaves them unchanged.
TEST_F(Profiles, CountAfterMinusTwo)
{
    test::write_three_profiles("p.dat");
    std::string bytes = orvel::test::read_file("p.dat");
    // Header, format byte, then the count: -2 and the real count 2 (the third record is ignored).
    bytes.replace(22, 4, le32(uint32_t(-2)) + le32(2));
    orvel::test::write_file("p.dat", bytes);
    ProfileList list("p.dat");
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list.at(1)->name(), "Bob");
}

// A profiles file that stands inside the zip archive of its folder is read like any data file.
TEST_F(Profiles, FileInsideTheArchiveOfItsFolderIsRead)
{
    // Kept for the whole test, since the list must find its file through the archive: the test
    // writes no loose profiles.dat.
    io::ZipFormat zip;
    test::write_three_profiles("p.dat");
    orvel::test::write_zip(above("saves.zip"), {{"profiles.dat", orvel::test::read_file("p.dat")}});
    ProfileList list("../saves/profiles.dat");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.at(2)->name(), "Cid");
}

// A file that holds two profiles of one name (in any letter case): both are read, the first is found.
TEST_F(Profiles, OfTwoProfilesOfOneNameInAFileTheFirstIsFound)
{
    test::write_three_profiles("p.dat");
    std::string  bytes = orvel::test::read_file("p.dat");
    const size_t at = bytes.find(counted("Cid"));
    ASSERT_NE(at, std::string::npos);
    // Seven bytes are a four-byte length and three letters. The new name is as long as the old
    // one, so nothing after it moves.
    bytes.replace(at, 7, counted("ANN"));
    orvel::test::write_file("p.dat", bytes);
    ProfileList list("p.dat");
    // The reader keeps the duplicate that add would have ignored.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.at(2)->name(), "ANN");
    EXPECT_EQ(list.index_of("aNn"), 0u);
    EXPECT_EQ(list.find("ANN"), list.at(0));
}

// The campaign fixture's script system with the campaign fixture script, for the life of the
// object: "init_campaign" runs when a campaign property is made, also by the profile reader.
class CampaignScripts : public test::CampaignFixture {
public:
    // The fixture is used here as a plain object, so the test framework does not call SetUp and
    // TearDown; constructor and destructor do it. The script is included after SetUp has run.
    CampaignScripts()
    {
        SetUp();
        include_levels("campaign.vyn");
    }
    ~CampaignScripts() override { TearDown(); }

private:
    // The framework's test class leaves this method pure, so without a body no object could be
    // made.
    void TestBody() override {}
};

TEST_F(Profiles, CampaignPropertySurvivesSaveAndLoad)
{
    // Declared first and so destroyed last: both lists below make or hold campaign properties and
    // need the scripts while they do.
    CampaignScripts scripts;
    uint8_t         id_bytes[16];
    for (int i = 0; i < 16; ++i) id_bytes[i] = uint8_t(0xF0 + i);
    const platform::Guid id = platform::guid_from_bytes(id_bytes);

    // Lives outside the inner scope because it is compared after the writing list is gone.
    std::string campaign_bytes;
    {
        ProfileList list("profiles.dat");
        auto        bob = SharedPtr<Profile>(new Profile("Bob"));
        bob->set_id(id);
        SharedPtr<CampaignProperty> campaign(new CampaignProperty);
        ASSERT_EQ(campaign->money(), 250);  // the fixture's init_campaign ran
        SharedPtr<LevelVyn> level(new LevelVyn("../VYN/mission1"));
        level->set_name("first");
        campaign->add_level(level);
        campaign->add_level(SharedPtr<LevelVyn>(new LevelVyn("../VYN/mission2")));
        campaign->roster() = {test::subject("r0", true, 2), test::subject("r1", false, 5)};
        campaign->party() = {test::subject("p0", true, 4)};
        test::TestItem item(7);
        campaign->add_baggage_items(item, 2);
        // Differs from the 250 that init_campaign sets when the reader makes the property, so a
        // value that was not read would show.
        campaign->set_money(321);
        campaign->set_new_arena_hiscore(5, 100, 2);
        campaign->set_slots(2, 4);
        campaign->clear_mission_changed();
        bob->set_property(campaign);
        list.add(SharedPtr<Profile>(new Profile("Ann")));
        list.add(bob);
        // Taken after the last change to the campaign, while the property is still at hand. The
        // same conversion is applied to the property read back, so the two strings can be compared
        // directly.
        campaign_bytes = test::campaign_identities(test::saved(*campaign), *campaign);
    }  // the list writes itself back

    ProfileList list("profiles.dat");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_FALSE(list.at(0)->has_campaign_property());
    SharedPtr<Profile> bob = list.find("bob");
    ASSERT_TRUE(bob);
    EXPECT_EQ(bob->name(), "Bob");
    EXPECT_EQ(bob->id(), id);
    ASSERT_EQ(bob->properties().size(), 1u);
    EXPECT_EQ(bob->properties().count("class orvel::ek::CampaignProperty"), 1u);
    ASSERT_TRUE(bob->has_campaign_property());
    SharedPtr<CampaignProperty> read = bob->campaign_property();
    ASSERT_TRUE(read);
    // Every field, record for record (handles named by their places).
    EXPECT_EQ(test::campaign_identities(test::saved(*read), *read), campaign_bytes);
    ASSERT_EQ(read->levels().size(), 2u);
    EXPECT_EQ(read->levels()[0]->name(), "first");
    EXPECT_EQ(test::names(read->roster()), (std::vector<std::string>{"r0", "r1"}));
    EXPECT_EQ(test::names(read->party()), (std::vector<std::string>{"p0"}));
    EXPECT_EQ(read->money(), 321);  // read over what init_campaign set
    EXPECT_EQ(read->arena_hiscore_score(), 100u);
    EXPECT_EQ(read->other_slots(), 4);
    EXPECT_FALSE(read->mission_changed());
}

}  // namespace
}  // namespace orvel::ek
