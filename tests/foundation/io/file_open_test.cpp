/*
 * Checks how a file is chosen and opened by folder, name and extension. PathBuffer builds the path
 * in a fixed space, and the open functions can report the path they ended up with. A write that
 * starts a new file first moves the existing one to a ".prev" name, and it turns to numbered names
 * when the plain one cannot be opened; a read does neither. A path that had to be shortened stays
 * marked as cut, and such a path must not be opened, replaced or numbered.
 */
#include "foundation/io/file_open.h"

#include "../probe_runner.h"
#include "tests/foundation/io/test_objects.h"

#include <gtest/gtest.h>

using namespace orvel;
using namespace orvel::io;
namespace fs = std::filesystem;
using test::ScratchFolder;

TEST(PathBuffer, SplitPath)
{
    // has_folder tells a file in the root, "/game.exe", from a bare name, since the folder text is
    // empty for both. Only the last dot starts the extension, and a dot in the folder, as in
    // "dir.v2/file", does not count.
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* extension;
        bool        has_folder;
    } cases[] = {
        {"dir.v2/file", "dir.v2", "file", "", true},
        {"game.log", "", "game", ".log", false},
        {"a\\b/c.tar.gz", "a\\b", "c.tar", ".gz", true},
        {"/game.exe", "", "game", ".exe", true},
        {"", "", "", "", false},
    };
    for (const Case& c : cases) {
        PathParts p = split_path(c.path);
        EXPECT_EQ(p.folder, c.folder) << c.path;
        EXPECT_EQ(p.name, c.name) << c.path;
        EXPECT_EQ(p.extension, c.extension) << c.path;
        EXPECT_EQ(p.has_folder, c.has_folder) << c.path;
    }
}

TEST(PathBuffer, EditingAndCounters)
{
    PathBuffer b("abcdef");
    b.erase(1, 2);
    EXPECT_EQ(b.view(), "adef");
    // A count beyond the end is clamped to the characters that are there.
    b.erase(2, 100);
    EXPECT_EQ(b.view(), "ad");
    b.resize(4, 'z');
    EXPECT_EQ(b.view(), "adzz");
    // Any character of the set matches, so in "adzz" the 'd' at index 1 is the last hit.
    EXPECT_EQ(b.find_last_of("da"), 1);
    EXPECT_EQ(b.find_last_of("q"), -1);
    // Counters are written in base 36 with the digits 0-9 and a-z: 101 is 2 * 36 + 29, which gives
    // "2t". Padding adds zeros on the left up to six digits.
    struct Case {
        uint32_t    counter;
        bool        pad;
        const char* text;
    } cases[] = {{1, false, "1"}, {101, false, "2t"}, {101, true, "00002t"}, {0, false, "0"},
                 {36u * 36 * 36 * 36 * 36 * 36, false, "100000"}, {35, true, "00000z"}};
    for (const Case& c : cases) {
        PathBuffer p("n_");
        p.append_counter(c.counter, c.pad);
        EXPECT_EQ(p.view(), std::string("n_") + c.text);
    }
    // Longer text is cut at capacity, and the terminating zero has its own place after those
    // characters.
    PathBuffer full(std::string(300, 'x'));
    EXPECT_EQ(full.size(), PathBuffer::capacity);
    EXPECT_EQ(std::string(full.c_str()).size(), PathBuffer::capacity);
}

TEST(PathBuffer, NamesFromTheExecutable)
{
    PathBuffer b;
    // The expected text holds the name of the test program, so renaming the program breaks this
    // check.
    module_base_name_with(b, ".log");
    EXPECT_EQ(b.view(), "foundation_tests.log");
    PathBuffer module;
    ASSERT_GT(module.set_module_file_name(), 0u);
    EXPECT_EQ(module[0], '/');
    PathBuffer temp;
    ASSERT_GT(temp.set_temp_path(), 0u);
    EXPECT_EQ(temp[temp.size() - 1], '/');
}

TEST(OpenInFolder, WritesKeepThePreviousFile)
{
    ScratchFolder t;
    PathBuffer folder(t.path.string());
    test::write_file(t.path / "game.log", "old");
    test::write_file(t.path / "game.prev.log", "older");
    File file;
    std::string opened;
    // The current file becomes the backup in place of the one already there, so "older" is lost.
    ASSERT_TRUE(open_in_folder(file, folder, "game", ".log", mode_out | mode_trunc, &opened));
    EXPECT_EQ(opened, fs::canonical(t.path / "game.log").string());
    file.write("new", 3);
    file.close();
    EXPECT_EQ(test::read_file(t.path / "game.log"), "new");
    EXPECT_EQ(test::read_file(t.path / "game.prev.log"), "old");

    // Reading, or reading and writing in place, never moves the file away.
    for (uint32_t mode : {uint32_t(mode_in | mode_out), uint32_t(mode_in)}) {
        File other;
        ASSERT_TRUE(open_in_folder(other, folder, "game", ".log", mode));
        other.close();
        EXPECT_EQ(test::read_file(t.path / "game.log"), "new") << mode;
        EXPECT_EQ(test::read_file(t.path / "game.prev.log"), "old") << mode;
    }

    // Every other write starts a new file and keeps the old one as the backup.
    const struct {
        uint32_t    mode;
        const char* old_content;
    } writes[] = {
        {mode_out, "new"},
        {mode_out | mode_app, "write 0"},
        {mode_in | mode_out | mode_trunc, "write 1"},
        {mode_out | mode_binary | mode_ate, "write 2"},
    };
    int n = 0;
    // The rows depend on their order: each old_content is what the row before wrote, starting from
    // the "new" left by the first open.
    for (const auto& w : writes) {
        SCOPED_TRACE(w.mode);
        File writer;
        ASSERT_TRUE(open_in_folder(writer, folder, "game", ".log", w.mode));
        std::string text = "write " + std::to_string(n++);
        writer.write(text.data(), text.size());
        writer.close();
        EXPECT_EQ(test::read_file(t.path / "game.log"), text);
        EXPECT_EQ(test::read_file(t.path / "game.prev.log"), w.old_content);
    }
}

TEST(OpenInFolder, UnopenableNamesGiveWayToNumberedOnes)
{
    ScratchFolder t;
    PathBuffer folder(t.path.string() + "/");
    fs::create_directory(t.path / "game.log");  // in the way, and never renamed away
    fs::create_directory(t.path / "game_1.log");
    File file;
    std::string opened;
    // The plain name and number 1 are both folders, so the counter gets to 2.
    ASSERT_TRUE(open_in_folder(file, folder, "game", ".log", mode_out | mode_trunc, &opened));
    EXPECT_EQ(opened, fs::canonical(t.path / "game_2.log").string());
    EXPECT_TRUE(fs::is_directory(t.path / "game.log"));

    File reader;
    EXPECT_FALSE(open_in_folder(reader, folder, "none", ".ini", mode_in));
    EXPECT_FALSE(fs::exists(t.path / "none_1.ini"));

    // 101 attempts: name_1 up to name_2t.
    for (int i = 1; i <= 101; ++i) {
        PathBuffer n("x_");
        n.append_counter(i, false).append(".dmp");
        fs::create_directory(t.path / std::string(n.view()));
    }
    File none;
    size_t mark = test::log_mark();
    // Folders hold all 101 names. A retry is logged between two attempts, hence 100 lines and not
    // 101.
    EXPECT_FALSE(open_unique_file(none, folder, "x_", "", false, 1, ".dmp", mode_out));
    // Every retry says so on the default log's unnamed channel, not on the file layer's.
    std::string log = test::log_text(mark);
    size_t retries = 0;
    for (size_t at = log.find("[] can't create unique file, trying again\r\n"); at != std::string::npos;
         at = log.find("[] can't create unique file, trying again\r\n", at + 1))
        ++retries;
    EXPECT_EQ(retries, 100u) << log;
    EXPECT_EQ(log.find("[orvel.io] can't create unique file"), std::string::npos) << log;
    // Starting at 2, the 101st attempt uses counter 102, the first free one: 2 * 36 + 30 gives
    // "2u".
    EXPECT_TRUE(open_unique_file(none, folder, "x_", "", false, 2, ".dmp", mode_out, &opened));
    EXPECT_EQ(opened, fs::canonical(t.path / "x_2u.dmp").string());
}

// A path that does not fit the buffer is never opened under its shortened name, nor replaces or
// numbers a file of that name.
TEST(OpenInFolder, PathsLongerThanTheBufferOpenNothing)
{
    ScratchFolder t;
    PathBuffer folder(t.path.string() + "/");
    // Leaves room for two characters after the folder and the name, so ".log" would lose its last
    // two.
    const std::string name(PathBuffer::capacity - folder.size() - 2, 'n');
    const std::string shortened = name + ".l";   // what a cut ".log" path would name
    test::write_file(t.path / shortened, "keep");
    for (uint32_t mode : {uint32_t(mode_out | mode_trunc), uint32_t(mode_out), uint32_t(mode_in)}) {
        File file;
        EXPECT_FALSE(open_in_folder(file, folder, name, ".log", mode)) << mode;
        EXPECT_FALSE(file.is_open()) << mode;
    }
    File numbered;
    // With "nn" the path fills the buffer exactly, so it is the counter that no longer fits.
    EXPECT_FALSE(open_unique_file(numbered, folder, name + "nn", "", false, 1, "", mode_out));
    EXPECT_EQ(test::read_file(t.path / shortened), "keep");
    EXPECT_EQ(std::distance(fs::directory_iterator(t.path), fs::directory_iterator{}), 1);

    // A name that fits while its backup name does not: the file is replaced, and the shortened
    // backup name, which would be another file's, is neither removed nor written.
    const std::string fitting(PathBuffer::capacity - folder.size() - 4, 'f');
    const std::string other = fitting + ".pre";
    test::write_file(t.path / (fitting + ".x"), "old");
    test::write_file(t.path / other, "other");
    File replaced;
    ASSERT_TRUE(open_in_folder(replaced, folder, fitting, ".x", mode_out | mode_trunc));
    replaced.close();
    EXPECT_EQ(test::read_file(t.path / other), "other");

    PathBuffer fits(folder);
    // This fills the buffer to its last character, which is not a cut yet; one character more is.
    fits.append(name).append(".l");
    EXPECT_FALSE(fits.cut());
    fits.append("o");
    EXPECT_TRUE(fits.cut());
    // A copy takes over the mark, while assigning a new text that fits clears it.
    PathBuffer copy(fits);
    EXPECT_TRUE(copy.cut());
    copy.assign("x");
    EXPECT_FALSE(copy.cut());
}

TEST(OpenWithFallbacks, OwnFolderFirstAndReadingStopsThere)
{
    ScratchFolder t;
    File file;
    std::string opened;
    std::string path = (t.path / "sub" / "f.txt").string();
    // A missing folder: writing falls back to the executable's folder...
    EXPECT_FALSE(open_with_fallbacks(file, path, mode_in, &opened));
    fs::create_directory(t.path / "sub");
    // With the folder in place the first choice works, so the reported path is the one asked for.
    ASSERT_TRUE(open_with_fallbacks(file, path, mode_out | mode_trunc, &opened));
    EXPECT_EQ(opened, fs::canonical(path).string());
    file.close();
    ASSERT_TRUE(open_with_fallbacks(file, path, mode_in, &opened));
    file.close();
    // ... and a name without a folder for reading is looked for beside the executable only.
    EXPECT_FALSE(open_with_fallbacks(file, "surely_missing_probe_file.ini", mode_in));
}
