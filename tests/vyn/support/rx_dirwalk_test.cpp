/*
 * Runs the wildcard folder walk and the find_first/find_next search against real files in a
 * scratch folder that is made the current directory. A test builds a small tree, calls dir_walk or
 * a find function with a relative pattern, and compares paths, flags and error codes with literal
 * expectations. The walk tests reuse one DirWalk record, so a later call starts with the list and
 * callbacks that the earlier one left there. Error codes live outside the record, in rx_context(),
 * errno and find_dos_error, and are cleared where a test must know which call set them.
 */
#include "vyn/support/rx_dirsearch.h"

#include "platform/process.h"
#include "vyn/support/rx_context.h"
#include "tests/test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Patterns and expected paths can be short and relative because each test runs inside its own
// empty folder. The current directory belongs to the whole process, so tests of this fixture
// cannot share a process in parallel.
class RxDirWalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = orvel::test::test_temp_path("rx_dirwalk_", "/");
        // A run that was cut short may have left files here, and they would show up in the
        // listings.
        fs::remove_all(root_);
        fs::create_directories(root_);
        // Read before the change of directory, since TearDown needs the former one to go back to.
        old_ = fs::current_path();
        fs::current_path(root_);
        // dir_walk must find null callbacks and an empty list on its first call, and dir_walk_free
        // receives this same zeroed record when a test only uses the find functions.
        std::memset(&walk_, 0, sizeof walk_);
    }
    void TearDown() override
    {
        dir_walk_free(&walk_);
        // Leaving comes before removing. A process standing in a deleted folder has no valid
        // current path, and the next SetUp would fail when it asks for one.
        fs::current_path(old_);
        fs::remove_all(root_);
        rx_context()->error_code = 0;
    }
    // The single byte written here is what the find test later expects as size 1.
    static void touch(const std::string& path) { std::ofstream(path) << "x"; }
    // Copies the paths out, so the result stays valid when the next dir_walk changes the record.
    // It also checks on the way that a path array, when there is one, ends with a null pointer at
    // index count.
    std::vector<std::string> list() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < walk_.count; ++i) out.push_back(walk_.paths[i]);
        EXPECT_EQ(walk_.paths ? walk_.paths[walk_.count] : nullptr, nullptr);
        return out;
    }
    std::string root_;
    fs::path    old_;
    DirWalk     walk_;
};

using Paths = std::vector<std::string>;

// The pattern filters files only: "src" does not match "*.c" and is listed all the same until
// WALK_NO_FOLDERS is given. Each call without WALK_APPEND replaces the former list, so "a.c"
// appears once each time.
TEST_F(RxDirWalkTest, PlainListingShowsSubfoldersWhateverThePattern)
{
    touch("a.c");
    touch("b.h");
    fs::create_directory("src");
    ASSERT_EQ(dir_walk(&walk_, "*.c", WALK_SORT | WALK_SLASH), 0);
    EXPECT_EQ(list(), (Paths{"a.c", "src/"}));
    ASSERT_EQ(dir_walk(&walk_, "*.c", WALK_SORT | WALK_NO_FOLDERS), 0);
    EXPECT_EQ(list(), (Paths{"a.c"}));
    ASSERT_EQ(dir_walk(&walk_, "*.c", WALK_SORT), 0);
    EXPECT_EQ(list(), (Paths{"a.c", "src\\"}));   // "\" after folders by default
}

// In "a.b.c" the star ends before the first ".", then ".c" is held against ".b.c" and fails. In
// "x.c" the first "." is the right one.
TEST_F(RxDirWalkTest, StarStopsAtTheFirstMatchingCharacter)
{
    touch("x.c");
    touch("a.b.c");
    ASSERT_EQ(dir_walk(&walk_, "*.c", WALK_SORT | WALK_NO_FOLDERS), 0);
    EXPECT_EQ(list(), (Paths{"x.c"}));
    FindRecord r;
    ASSERT_EQ(find_first("*.c", 0, &r), 0);   // the system search lets the star backtrack
    // find_first has already delivered one entry, so its name is taken before find_next overwrites
    // the record.
    std::vector<std::string> found{r.name};
    while (find_next(&r) == 0) found.push_back(r.name);
    find_close(&r);
    EXPECT_EQ(found, (Paths{"a.b.c", "x.c"}));
}

TEST_F(RxDirWalkTest, SortFlagsGroupFoldersAndOrderWithoutCase)
{
    touch("b.c");
    touch("A.c");
    fs::create_directory("Zdir");
    fs::create_directory("cdir");
    // Without regard to case the order is A, b, cdir, Zdir; by character codes "Zdir" would come
    // before "cdir". The folders fall behind the files by name alone here, so WALK_ENTRY_AFTER is
    // the row that visibly moves them. WALK_DESCENDING sorts even without WALK_SORT.
    const uint32_t base = WALK_SORT | WALK_SLASH;
    struct {
        uint32_t flags;
        Paths    expect;
    } cases[] = {
        {base, {"A.c", "b.c", "cdir/", "Zdir/"}},
        {base | WALK_ENTRY_AFTER, {"cdir/", "Zdir/", "A.c", "b.c"}},
        {base | WALK_FOLDERS_LAST, {"A.c", "b.c", "cdir/", "Zdir/"}},
        {WALK_DESCENDING | WALK_SLASH, {"Zdir/", "cdir/", "b.c", "A.c"}},
        {base | WALK_FOLDERS_ONLY, {"cdir/", "Zdir/"}},
    };
    for (auto& c : cases) {
        ASSERT_EQ(dir_walk(&walk_, "*", c.flags), 0);
        EXPECT_EQ(list(), c.expect) << std::hex << c.flags;
    }
    // A null path counts as greater than any text here, which puts it last in ascending and first
    // in descending order.
    EXPECT_LT(compare_paths_ascending("x", nullptr), 0);
    EXPECT_GT(compare_paths_descending("x", nullptr), 0);
}

// Paths compare without regard to case only: a "\\" after a folder name keeps its own code, so a
// folder sorts after a file whose name goes on with a digit.
TEST_F(RxDirWalkTest, SortedPathsCompareWithoutCaseOnly)
{
    // The codes decide the rows: "/" is 0x2F, "1" is 0x31 and "\\" is 0x5C, hence "a/" before
    // "a1.c" before "a\\". The "ab.c" row fixes the direction of the folding: 0x5C lies between
    // "B" (0x42) and "b" (0x62), so -1 comes out only if letters are compared as small ones.
    struct {
        const char* a;
        const char* b;
        int         sign;
    } cases[] = {
        {"a\\", "a1.c", 1},
        {"a\\x.c", "a1.c", 1},
        {"a/", "a1.c", -1},
        {"a\\", "ab.c", -1},
        {"A.C", "a.c", 0},
        {"\xC0.c", "\xE0.C", 0},   // capitals of the code page fold as well
        {"a.c", "B.c", -1},
    };
    // Only the sign of a comparison carries meaning, so 7 and 1 both become 1 before they are
    // compared.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (auto& c : cases) {
        EXPECT_EQ(sign(compare_paths_ascending(c.a, c.b)), c.sign) << c.a << " " << c.b;
        EXPECT_EQ(sign(compare_paths_descending(c.a, c.b)), -c.sign) << c.a << " " << c.b;
    }

    touch("a1.c");
    fs::create_directory("a");
    touch("a/x.c");
    ASSERT_EQ(dir_walk(&walk_, "*.c", WALK_SORT | WALK_RECURSE), 0);
    EXPECT_EQ(list(), (Paths{"a1.c", "a\\", "a\\x.c"}));
}

TEST_F(RxDirWalkTest, RecursesWithFolderWildcardsAndAppends)
{
    fs::create_directories("one/deep");
    fs::create_directories("two");
    touch("one/x.c");
    touch("one/deep/y.c");
    touch("two/z.c");
    touch("two/z.h");
    const uint32_t f = WALK_SORT | WALK_SLASH | WALK_NO_FOLDERS;
    // Whole paths are sorted, not folder by folder: "one/deep/y.c" precedes "one/x.c" because "d"
    // is less than "x".
    ASSERT_EQ(dir_walk(&walk_, "*.c", f | WALK_RECURSE), 0);
    EXPECT_EQ(list(), (Paths{"one/deep/y.c", "one/x.c", "two/z.c"}));

    // A wildcard in the folder part selects the folders to visit by itself, without WALK_RECURSE.
    ASSERT_EQ(dir_walk(&walk_, "t*/*.?", f), 0);
    EXPECT_EQ(list(), (Paths{"two/z.c", "two/z.h"}));
    EXPECT_STREQ(walk_.folder_pattern, "t*/");
    ASSERT_EQ(dir_walk(&walk_, "o?e/deep/*.c", f), 0);
    EXPECT_EQ(list(), (Paths{"one/deep/y.c"}));
    // The folder pattern ends at the separator after the last wildcard of the folder part.
    EXPECT_STREQ(walk_.folder_pattern, "o?e/");
    EXPECT_STREQ(walk_.name_pattern, "*.c");
    EXPECT_EQ(walk_.name_pattern_length, 3);
    // Either separator may follow a folder. The last wildcard of the folder part is in "d?ep", so
    // the folder pattern runs up to the backslash and keeps the leading "./".
    ASSERT_EQ(dir_walk(&walk_, "./o*/d?ep\\*.c", f), 0);
    EXPECT_STREQ(walk_.folder_pattern, "./o*/d?ep\\");
    // Sets the list to two/z.c and two/z.h again, so the appending call starts from a known state.
    // The new path is sorted in among the old ones.
    ASSERT_EQ(dir_walk(&walk_, "t*/*.?", f), 0);
    ASSERT_EQ(dir_walk(&walk_, "*/*.c", f | WALK_APPEND), 0);   // two/z.c is not repeated
    EXPECT_EQ(list(), (Paths{"one/x.c", "two/z.c", "two/z.h"}));

    // The same outcome is reported twice, as the return value and as a flag left in the record.
    EXPECT_EQ(dir_walk(&walk_, "q*/*.c", f), WILD_NO_MATCH);
    EXPECT_EQ(walk_.flags & WALK_NOTHING_FOUND, WALK_NOTHING_FOUND);
}

// A pattern without a wildcard is looked up as a folder, so an existing file of that name still
// gives WILD_NO_MATCH. The path found is spelled as in the pattern, "folder/", not as on disk.
TEST_F(RxDirWalkTest, NamesWithoutWildcardsFindOnlyFolders)
{
    touch("file.txt");
    fs::create_directory("Folder");
    EXPECT_EQ(dir_walk(&walk_, "file.txt", 0), WILD_NO_MATCH);
    ASSERT_EQ(dir_walk(&walk_, "folder", WALK_SLASH), 0);   // found without regard to case
    EXPECT_EQ(list(), (Paths{"folder/"}));
    EXPECT_EQ(path_attribute("Folder") & FIND_FOLDER, FIND_FOLDER);
    EXPECT_EQ(path_attribute("file.txt"), -1);
}

TEST_F(RxDirWalkTest, LinkLoopsEndAndCallbacksSteer)
{
    fs::create_directories("a/b");
    touch("a/b/f.c");
    // The target is relative to the folder that holds the link: a/b/../../a is "a" itself, so
    // following it blindly would give a/b/loop/b/loop without end.
    fs::create_directory_symlink("../../a", "a/b/loop");
    ASSERT_EQ(dir_walk(&walk_, "*.c", WALK_RECURSE | WALK_SORT | WALK_SLASH | WALK_NO_FOLDERS), 0);
    EXPECT_EQ(list(), (Paths{"a/b/f.c"}));

    // The entry callback keeps the walk out of "a", the enter callback counts folders.
    walk_.on_entry = [](DirWalk*, const char* path) -> uint32_t {
        return std::string(path) == "a/" ? WALK_SKIP : 0;
    };
    // The lambda captures nothing, so the counter reaches it through the user pointer of the
    // record.
    walk_.on_enter = [](DirWalk* w, const char*) -> uint32_t {
        ++*static_cast<int*>(w->user);
        return 0;
    };
    int entered = 0;
    walk_.user = &entered;
    ASSERT_EQ(dir_walk(&walk_, "*", WALK_RECURSE | WALK_SLASH), 0);
    EXPECT_EQ(list(), (Paths{"a/"}));
    // The one folder entered is the starting folder. "a" is listed but not entered, because the
    // skip answer holds only for going down into it.
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(walk_.flags & WALK_SKIP, 0u);   // a skip is not kept
}

// The entry that brings the stop answer stays in the list and the call still returns 0. "c" and
// "d" can only be missing if the callback sees the names in sorted order.
TEST_F(RxDirWalkTest, StopEndsTheWalk)
{
    for (const char* n : {"a", "b", "c", "d"}) touch(n);
    walk_.on_entry = [](DirWalk*, const char* path) -> uint32_t {
        return std::string(path) == "b" ? WALK_STOP : 0;
    };
    ASSERT_EQ(dir_walk(&walk_, "*", WALK_SORT), 0);
    EXPECT_EQ(list(), (Paths{"a", "b"}));
    EXPECT_TRUE(walk_.flags & WALK_STOP);
}

TEST_F(RxDirWalkTest, UnreadableFoldersAreReported)
{
    fs::create_directories("gone");
    fs::create_directories("kept");
    touch("kept/k.c");
    // The folder vanishes between being listed and being entered.
    walk_.on_entry = [](DirWalk*, const char* path) -> uint32_t {
        // The path passed to the callback already has its separator, so the comparison needs
        // "gone/".
        if (std::string(path) == "gone/") fs::remove_all("gone");
        return 0;
    };
    // A folder lost on the way does not fail the walk: it returns 0, goes on to "kept", and leaves
    // the loss in the count and the error code.
    ASSERT_EQ(dir_walk(&walk_, "*.c", WALK_RECURSE | WALK_SLASH | WALK_SORT), 0);
    EXPECT_EQ(list(), (Paths{"gone/", "kept/", "kept/k.c"}));
    EXPECT_EQ(walk_.unreadable, 1);
    EXPECT_EQ(rx_context()->error_code, RX_ERR_OPEN);

    // A folder that cannot be listed is passed over: nothing found, the thread's code tells why.
    walk_.on_entry = nullptr;
    rx_context()->error_code = 0;
    EXPECT_EQ(dir_walk(&walk_, "missing/*.c", 0), WILD_NO_MATCH);
    // Still 1 after another failing call; the number does not add up from call to call.
    EXPECT_EQ(walk_.unreadable, 1);
    EXPECT_EQ(rx_context()->error_code, RX_ERR_OPEN);
    EXPECT_EQ(dir_walk(&walk_, "missing/*/*.c", 0), WILD_NO_MATCH);
}

TEST_F(RxDirWalkTest, FindRecordsFilterAndFillTheRecord)
{
    touch("visible.txt");
    touch(".hidden");
    fs::create_directory("sub");
    FindRecord r;
    std::vector<std::string> names;
    // With a filter of 0 the folder "sub" and the dot file, which counts as hidden, are left out.
    for (int e = find_first("*", 0, &r); e == 0; e = find_next(&r)) names.push_back(r.name);
    find_close(&r);
    EXPECT_EQ(names, (Paths{"visible.txt"}));

    names.clear();
    // The filter bits add to the ordinary files instead of replacing them. "*.*" also matches
    // names without a dot, such as "sub".
    for (int e = find_first("*.*", FIND_HIDDEN | FIND_FOLDER, &r); e == 0; e = find_next(&r))
        names.push_back(r.name);
    find_close(&r);
    EXPECT_EQ(names, (Paths{".", "..", ".hidden", "sub", "visible.txt"}));

    // The search ignores case, but the record carries the name as it is on disk.
    ASSERT_EQ(find_first("VISIBLE.TXT", 0, &r), 0);
    EXPECT_STREQ(r.name, "visible.txt");
    EXPECT_EQ(r.size, 1u);
    EXPECT_EQ(r.attributes, FIND_NORMAL);
    EXPECT_NE(r.date, 0);
    EXPECT_EQ(find_next(&r), FIND_NO_MORE);
    find_close(&r);

    // Two failures are told apart: FIND_NOT_FOUND when no name fits the pattern, FIND_NO_MORE when
    // names fit but the filter drops them. Both leave errno 2 and a handle of -1.
    EXPECT_EQ(find_first("nothing*", 0, &r), FIND_NOT_FOUND);
    EXPECT_EQ(r.handle, -1);
    EXPECT_EQ(errno, 2);
    // Entries named but kept out by the filter: the search ran to its end.
    for (const char* kept_out : {".hidden", "sub", "s*"}) {
        errno = 0;
        EXPECT_EQ(find_first(kept_out, 0, &r), FIND_NO_MORE) << kept_out;
        EXPECT_EQ(r.handle, -1) << kept_out;
        EXPECT_EQ(find_dos_error, FIND_NO_MORE) << kept_out;
        EXPECT_EQ(errno, 2) << kept_out;
    }
    ASSERT_EQ(find_first("sub", FIND_FOLDER, &r), 0);
    EXPECT_EQ(r.attributes, FIND_FOLDER);
    find_close(&r);
    EXPECT_EQ(find_first("nofolder/*", 0, &r), FIND_PATH_NOT_FOUND);
    EXPECT_EQ(find_dos_error, FIND_PATH_NOT_FOUND);

    // Even an empty folder delivers "." and "..", and a null pointer ends the listing.
    FindRecord* d = dir_open("sub");
    ASSERT_NE(d, nullptr);
    std::vector<std::string> entries;
    while (FindRecord* e = dir_next(d)) entries.push_back(e->name);
    dir_close(d);
    EXPECT_EQ(entries, (Paths{".", ".."}));
}

// A missing record is a bad handle, reported through the error variables; a closed record has
// no more entries.
TEST_F(RxDirWalkTest, FindCallsWithoutARecordGiveErrorCodes)
{
    // The three functions take different arguments; lambdas without captures give them one
    // signature, so a single loop can run them.
    struct {
        const char*          call;
        int (*run)();
    } cases[] = {
        {"find_first", [] { return find_first("*", 0, nullptr); }},
        {"find_next", [] { return find_next(nullptr); }},
        {"find_close", [] { return find_close(nullptr); }},
    };
    for (auto& c : cases) {
        // Cleared for every row, or a value left by the previous call could satisfy the checks.
        errno = 0;
        find_dos_error = 0;
        EXPECT_EQ(c.run(), FIND_BAD_HANDLE) << c.call;
        EXPECT_EQ(find_dos_error, FIND_BAD_HANDLE) << c.call;
        EXPECT_EQ(errno, EBADF) << c.call;
    }

    touch("one.txt");
    FindRecord r;
    ASSERT_EQ(find_first("*.txt", 0, &r), 0);
    EXPECT_EQ(find_close(&r), 0);
    EXPECT_EQ(find_next(&r), FIND_NO_MORE);
    EXPECT_EQ(errno, 2);
    EXPECT_EQ(find_close(&r), 0);   // a handle of -1 is accepted
}

}  // namespace
