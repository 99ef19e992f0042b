/*
 * Tests how a path is split into an archive and an entry inside it, and which source wins when
 * several could serve the path. Format objects join the manager's list when constructed and leave
 * it when destroyed, so their scope decides what a search sees. The first tests record the
 * candidates offered to a predicate; the later ones build real zip files in a temporary folder and
 * open paths through the manager, ending with seeks in an entry's buffer.
 */
#include "foundation/io/archive_formats.h"

#include "foundation/io/file_buf.h"
#include "foundation/io/zip_file_buf.h"
#include "tests/foundation/io/zip_fixture.h"

#include <gtest/gtest.h>

#include <istream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace orvel::io {
namespace {

using test::TempFolder;
using test::write_bytes;
using test::write_zip;

// Records every candidate and accepts none.
class Recorder : public ArcFormatsManager::Predicate {
public:
    bool test(ArcFormat& format, const char* archive, const char* entry) override
    {
        seen.push_back({&format, std::string(archive) + "|" + entry});
        // Refusing keeps the search going, so the whole candidate list is seen.
        return false;
    }
    std::vector<std::pair<ArcFormat*, std::string>> seen;
};

class FakeFormat : public ArcFormat {
public:
    FakeFormat(const char* const* extensions, uint32_t count) : ArcFormat(extensions, count) {}
    bool                          exists(const char*, const char*) override { return false; }
    std::unique_ptr<BasicFileBuf> open(const char*, const char*) override { return nullptr; }
};

std::vector<std::string> candidates(const char* path)
{
    Recorder recorder;
    EXPECT_EQ(ArcFormatsManager::instance().find(path, recorder), nullptr);
    std::vector<std::string> texts;
    for (auto& [format, text] : recorder.seen) texts.push_back(text);
    return texts;
}

TEST(ArcFormatsManager, CandidatesRunFromTheInnermostFolderOutwards)
{
    static const char* const zip[] = {"zip"};
    // Constructing it is enough: nothing else here registers the format with the manager.
    FakeFormat format(zip, 1);
    // The cut moves from the last separator to the first, and each cut is offered with the bare
    // folder name and then with the extension. For the folder "..", adding ".zip" gives "...zip".
    EXPECT_EQ(candidates("../DATA/models/hero.mdl"),
              (std::vector<std::string>{"../DATA/models|hero.mdl", "../DATA/models.zip|hero.mdl",
                                        "../DATA|models/hero.mdl", "../DATA.zip|models/hero.mdl",
                                        "..|DATA/models/hero.mdl", "...zip|DATA/models/hero.mdl"}));
    EXPECT_EQ(candidates("a\\b/c"), (std::vector<std::string>{"a\\b|c", "a\\b.zip|c", "a|b/c", "a.zip|b/c"}));
    // Without a separator there is nothing to cut, and a leading one alone would leave an empty
    // archive name.
    EXPECT_TRUE(candidates("hero.mdl").empty());
    EXPECT_TRUE(candidates("/hero.mdl").empty());
    EXPECT_EQ(candidates("/x/hero.mdl"), (std::vector<std::string>{"/x|hero.mdl", "/x.zip|hero.mdl"}));
}

TEST(ArcFormatsManager, FormatsAreTriedInRegistrationOrderExtensionByExtension)
{
    static const char* const two[] = {"zip", "pak"};
    // Has no extensions and so adds no candidates, not even the bare folder names: the eight below
    // belong to first, four for each extension.
    FakeFormat none(nullptr, 0);
    FakeFormat first(two, 2);
    EXPECT_EQ(candidates("a/b/c"),
              (std::vector<std::string>{"a/b|c", "a/b.zip|c", "a|b/c", "a.zip|b/c",
                                        "a/b|c", "a/b.pak|c", "a|b/c", "a.pak|b/c"}));
    {
        FakeFormat second(two, 1);
        Recorder   recorder;
        ArcFormatsManager::instance().find("a/b", recorder);
        // Two candidates per extension: four from first with zip and pak, then two from second,
        // which was given a count of 1.
        ASSERT_EQ(recorder.seen.size(), 6u);
        EXPECT_EQ(recorder.seen[0].first, &first);
        EXPECT_EQ(recorder.seen[5].first, &second);
    }
    EXPECT_EQ(candidates("a/b").size(), 4u);  // a destroyed format is gone from the list
}

std::string read_buffer(BasicFileBuf& buffer)
{
    std::istream in(&buffer);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string open_text(const char* path)
{
    std::unique_ptr<BasicFileBuf> buffer = ArcFormatsManager::instance().open(path);
    // A missing file comes back as a buffer that is not open, so a null check alone would not be
    // enough.
    if (!buffer || !buffer->is_open()) return "<closed>";
    return read_buffer(*buffer);
}

// The data tree lies beside the working folder, as "../DATA".
class ArchiveFolders : public ::testing::Test {
protected:
    TempFolder folder_;
    // Declared last, so it leaves the manager's list before the folder object is destroyed.
    ZipFormat  zip_;
};

TEST_F(ArchiveFolders, InnermostArchiveThenOuterArchiveThenRealFileWins)
{
    write_zip(folder_.path("DATA/models.zip"), {{"hero.mdl", "inner"}});
    write_zip(folder_.path("DATA.zip"), {{"models/hero.mdl", "outer"}, {"MODELS/Other.MDL", "other"}});
    ArcFormatsManager& manager = ArcFormatsManager::instance();

    EXPECT_EQ(open_text("../DATA/models/hero.mdl"), "inner");
    EXPECT_EQ(open_text("..\\data\\MODELS\\Hero.mdl"), "inner");  // the archive's path and the entry
    // The inner archive exists but lacks this entry, so the search moves outwards.
    EXPECT_EQ(open_text("../DATA\\models\\other.mdl"), "other");  // only in the outer archive
    EXPECT_TRUE(manager.exists("../DATA/models/hero.mdl"));
    EXPECT_FALSE(manager.exists("../DATA/models/villain.mdl"));

    // The same path must now find the outer entry, so an earlier answer may not be remembered.
    std::filesystem::remove(folder_.path("DATA/models.zip"));
    EXPECT_EQ(open_text("../DATA/models/hero.mdl"), "outer");
    EXPECT_EQ(open_text("../data/Models/HERO.mdl"), "outer");

    write_bytes(folder_.path("DATA/models/hero.mdl"), "real");
    write_zip(folder_.path("DATA/models.zip"), {{"hero.mdl", "inner"}});
    // The inner archive is back, and the real file is still preferred to it and to the outer one.
    EXPECT_EQ(open_text("../DATA/models/hero.mdl"), "real");
}

TEST_F(ArchiveFolders, ArchiveNamedExactlyLikeTheFolderComesFirst)
{
    // An archive written under the folder's own name, with no extension: it is the first candidate
    // for this cut.
    write_zip(folder_.path("DATA/models"), {{"hero.mdl", "bare"}});
    write_zip(folder_.path("DATA/models.zip"), {{"hero.mdl", "zip"}});
    EXPECT_EQ(open_text("../DATA/models/hero.mdl"), "bare");
}

TEST_F(ArchiveFolders, FoldersExistAndMissingFilesGiveTheSystemError)
{
    write_bytes(folder_.path("DATA/readme.txt"), "x");
    ArcFormatsManager& manager = ArcFormatsManager::instance();
    EXPECT_TRUE(manager.exists("../DATA"));
    EXPECT_TRUE(manager.exists("../data/"));
    EXPECT_FALSE(manager.exists("hero.mdl"));
    EXPECT_FALSE(manager.exists(nullptr));
    // The result is dereferenced, so open() must return a closed buffer for null and not a null
    // pointer.
    EXPECT_FALSE(manager.open(nullptr)->is_open());

    std::unique_ptr<BasicFileBuf> buffer = manager.open("../DATA/models/hero.mdl");
    ASSERT_NE(buffer, nullptr);
    EXPECT_FALSE(buffer->is_open());
    // When no archive has the entry, the result is a plain FileBuf that carries the system's
    // error.
    EXPECT_NE(dynamic_cast<FileBuf*>(buffer.get()), nullptr);
    char text[256] = {};
    ASSERT_NE(buffer->error_info(), nullptr);
    buffer->error_info()->write(text, sizeof text);
    EXPECT_NE(std::string(text), "");
}

TEST(ArchiveFormats, ArchivesAreSeenOnlyWhileAFormatIsRegistered)
{
    // Created here and not through the fixture, whose zip_ would register a format for the whole
    // test.
    TempFolder folder;
    write_zip(folder.path("DATA.zip"), {{"models/hero.mdl", "outer"}});
    EXPECT_EQ(open_text("../DATA/models/hero.mdl"), "<closed>");
    {
        ZipFormat zip;
        EXPECT_EQ(open_text("../DATA/models/hero.mdl"), "outer");
        EXPECT_TRUE(ArcFormatsManager::instance().exists("../DATA/models/hero.mdl"));
    }
    EXPECT_FALSE(ArcFormatsManager::instance().exists("../DATA/models/hero.mdl"));
}

// A buffer over an entry reads ahead; seeks before what it has read go back through the entry.
TEST_F(ArchiveFolders, EntryBufferSeeksBothWays)
{
    std::string data = test::pattern_bytes(20000);
    write_zip(folder_.path("DATA.zip"), {{"big.bin", data}});
    std::unique_ptr<BasicFileBuf> buffer = ArcFormatsManager::instance().open("../DATA/big.bin");
    ASSERT_TRUE(buffer && buffer->is_open());
    EXPECT_NE(dynamic_cast<ZipFileBuf*>(buffer.get()), nullptr);
    std::istream in(buffer.get());
    char         block[100];
    in.read(block, 100);
    EXPECT_EQ(std::string(block, 100), data.substr(0, 100));
    EXPECT_EQ(in.seekg(0, std::ios::end).tellg(), std::streampos(20000));
    in.seekg(15000);
    in.read(block, 10);
    EXPECT_EQ(std::string(block, 10), data.substr(15000, 10));
    in.seekg(5);
    in.read(block, 10);
    EXPECT_EQ(std::string(block, 10), data.substr(5, 10));
    // Three bytes before 20000 is 19997. Reading exactly three stops at the end without passing
    // it, so the stream stays good.
    in.seekg(-3, std::ios::end);
    in.read(block, 3);
    EXPECT_EQ(std::string(block, 3), data.substr(19997));
    EXPECT_TRUE(in.good());
    EXPECT_NE(buffer->close(), nullptr);
}

}  // namespace
}  // namespace orvel::io
