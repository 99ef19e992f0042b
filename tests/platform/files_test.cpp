/*
 * Runs the file layer against real folders under /tmp. Each test makes its own TempFolder, which
 * removes its contents when the test ends, and std::filesystem sets up or changes the files behind
 * the layer's back. The tests cover path resolution, handle operations, file identity and folder
 * listing.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace orvel::platform;
namespace fs = std::filesystem;

namespace {

// Owns a fresh folder for the length of a test and deletes it with everything in it.
struct TempFolder {
    fs::path path;
    TempFolder()
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable
        // array.
        char pattern[] = "/tmp/orvel_files_XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(path); }
};

}  // namespace

TEST(Files, PathsResolveBothSeparatorsAndAnyCase)
{
    TempFolder t;
    fs::create_directories(t.path / "Data" / "Models");
    std::ofstream(t.path / "Data" / "Models" / "Tree.MDL") << "x";
    std::string root = t.path.string();
    // Components found on disk take the spelling they have there. From the first one that is not
    // found, the rest stays as written: data/Missing/x/y becomes Data/Missing/x/y. The parts . and
    // .. are kept, not folded away.
    struct Case {
        std::string in, out;
    } cases[] = {
        {root + "/Data/Models/Tree.MDL", root + "/Data/Models/Tree.MDL"},
        {root + "\\DATA\\models\\tree.mdl", root + "/Data/Models/Tree.MDL"},
        {root + "/data/MODELS/new.txt", root + "/Data/Models/new.txt"},  // a new file's name as written
        {root + "/data/Missing/x/y", root + "/Data/Missing/x/y"},
        {root + "/data/./models/../Models/tree.mdl", root + "/Data/./Models/../Models/Tree.MDL"},
    };
    for (const Case& c : cases) EXPECT_EQ(native_path(c.in.c_str()), c.out) << c.in;
    EXPECT_TRUE(path_exists((root + "\\data\\models\\TREE.mdl").c_str()));
    EXPECT_TRUE(folder_exists((root + "/DATA").c_str()));
    EXPECT_FALSE(folder_exists((root + "/DATA/models/tree.mdl").c_str()));
    EXPECT_EQ(native_path("\\"), "/");
}

TEST(Files, OpenReadWriteSeekAndTruncate)
{
    TempFolder t;
    std::string path = (t.path / "f.bin").string();
    // open_existing does not create the file, so this fails; open_always below does create it.
    EXPECT_EQ(open_file(path.c_str(), file_read, FileDisposition::open_existing), invalid_file_handle);
    FileHandle h = open_file(path.c_str(), file_read | file_write, FileDisposition::open_always);
    ASSERT_NE(h, invalid_file_handle);
    EXPECT_EQ(write_file(h, "hello", 5), 5);
    EXPECT_EQ(file_size(h), 5);
    EXPECT_EQ(seek_file(h, 2, SeekOrigin::begin), 2);
    // Cuts at the current position, which the seek just set to 2, leaving "he".
    EXPECT_TRUE(truncate_file_here(h));
    EXPECT_EQ(file_size(h), 2);
    // Reading starts at the file position, so it has to go back to the start first.
    EXPECT_EQ(seek_file(h, 0, SeekOrigin::begin), 0);
    char buffer[8];
    // A read that meets the end returns the bytes it got, 2 of the 8 asked for.
    EXPECT_EQ(read_file(h, buffer, sizeof buffer), 2);
    EXPECT_TRUE(flush_file(h));
    EXPECT_TRUE(close_file(h));
    EXPECT_FALSE(close_file(invalid_file_handle));
    // A folder cannot be opened as a file.
    EXPECT_EQ(open_file(t.path.c_str(), file_read, FileDisposition::open_existing), invalid_file_handle);
}

// A file replaced by another of the same size and modification time has another stamp.
TEST(Files, StampTellsAReplacedFileApart)
{
    TempFolder  t;
    std::string path = (t.path / "a.bin").string(), other = (t.path / "b.bin").string();
    std::ofstream(path) << "one";
    std::ofstream(other) << "two";
    // Size and time now agree, so the two stamps can differ only by what else identifies the file.
    fs::last_write_time(other, fs::last_write_time(path));
    auto stamp = [](const std::string& p) {
        FileStamp  s;
        FileHandle h = open_file(p.c_str(), file_read, FileDisposition::open_existing);
        EXPECT_TRUE(file_stamp(h, s));
        close_file(h);
        return s;
    };
    FileStamp before = stamp(path);
    EXPECT_EQ(stamp(path), before);
    EXPECT_EQ(before.size, 3);
    // The rename puts the second file under the first one's name without changing its time.
    fs::rename(other, path);
    FileStamp after = stamp(path);
    EXPECT_EQ(after.size, before.size);
    EXPECT_EQ(after.written, before.written);
    EXPECT_FALSE(after == before);
    EXPECT_FALSE(file_stamp(invalid_file_handle, after));
}

TEST(Files, ListingNeverCallsALinkAFolder)
{
    TempFolder t;
    fs::create_directory(t.path / "sub");
    // The link leads to a folder, yet its entry must report a link and not a folder, so that a
    // recursive walk can stay out of it.
    fs::create_directory_symlink(t.path / "sub", t.path / "link");
    std::vector<FolderEntry> entries;
    ASSERT_TRUE(list_folder(t.path.c_str(), entries));
    // Just these two: the . and .. entries are left out.
    ASSERT_EQ(entries.size(), 2u);
    for (const FolderEntry& e : entries) {
        EXPECT_EQ(e.is_folder, e.name == "sub");
        EXPECT_EQ(e.is_link, e.name == "link");
    }
    EXPECT_FALSE(list_folder((t.path / "none").c_str(), entries));
}
