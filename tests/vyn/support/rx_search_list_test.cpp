/*
 * Checks the list of search folders and the module search that uses it. The search climbs from the
 * program's folder, then tries list entries, then PATH, so each test places a probe library in one
 * location and empties or redirects the others to prove where a hit came from. Program path and
 * PATH belong to the whole process; the fixture restores them after each test.
 */
#include "vyn/support/rx_search_list.h"

#include "platform/process.h"
#include "platform/shared_library.h"
#include "vyn/support/rx_pool.h"
#include "tests/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Slots can be null, because removing an entry does not lower the count. They are shown as
// "<empty>" rather than passed to std::string.
std::vector<std::string> entries(const PathList& l)
{
    std::vector<std::string> out;
    for (int i = 0; i < l.count; ++i) out.push_back(l.entries[i] ? l.entries[i] : "<empty>");
    return out;
}

TEST(RxSearchListTest, AddsFoldersOnceWithoutRegardToCase)
{
    PathList l{};
    // Pieces are split at ";", get forward slashes and a final one, and are then compared: "A"
    // becomes "A/", matches "a/" and is dropped.
    path_list_add(&l, "a;b\\c;A");
    EXPECT_EQ(entries(l), (std::vector<std::string>{"a/", "b/c/"}));
    path_list_add(&l, ";;B/C/;d\\;");   // empty pieces are passed over
    EXPECT_EQ(entries(l), (std::vector<std::string>{"a/", "b/c/", "d/"}));
    std::string long_piece(260, 'x');
    // A piece of 260 characters is too long and is passed over without an entry.
    path_list_add(&l, long_piece.c_str());
    EXPECT_EQ(l.count, 3);
    // A removed entry leaves an empty slot that the next addition takes.
    rx_alloc_hooks()->free(l.entries[0]);
    // Without this the list would still hold the freed pointer, and freeing the list would release
    // it a second time. The count stays 3, so the new entry goes into slot 0 and not to the end.
    l.entries[0] = nullptr;
    path_list_add(&l, "e");
    EXPECT_EQ(entries(l), (std::vector<std::string>{"e/", "b/c/", "d/"}));
    path_list_add(nullptr, "x");
    path_list_add(&l, nullptr);
    path_list_free(&l);
    // All fields are back to their zero state, the same as a new PathList{}.
    EXPECT_EQ(l.count, 0);
    EXPECT_EQ(l.capacity, 0);
    EXPECT_EQ(l.entries, nullptr);
}

class RxModuleSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = orvel::test::test_temp_path("rx_modules_");
        fs::remove_all(root_);
        fs::create_directories(root_ + "/top/mid/bin");
        module_ = std::string(ORVEL_TEST_BIN) + "/test_modules/vynprobe.so";
        ASSERT_TRUE(fs::exists(module_));
        const char* p = std::getenv("PATH");
        // Copied at once, because the tests call setenv, which can invalidate the pointer from
        // getenv.
        path_ = p ? p : "";
    }
    void TearDown() override
    {
        module_path_override(nullptr);
        setenv("PATH", path_.c_str(), 1);
        fs::remove_all(root_);
    }
    // Calling into the library proves that it was really loaded and is the probe, which answers
    // 42; -1 means that the symbol was not found.
    static int answer(void* module)
    {
        auto fn = reinterpret_cast<int (*)()>(orvel::platform::library_symbol(module, "vyn_probe_answer"));
        return fn ? fn() : -1;
    }
    std::string root_, module_, path_;
};

TEST_F(RxModuleSearchTest, ClimbsFromTheProgramFolderIntoSubfolders)
{
    fs::create_directories(root_ + "/top/VYN_DLL");
    fs::copy_file(module_, root_ + "/top/VYN_DLL/vynprobe.so");
    // The program itself need not exist, only its folder matters. The search looks for VYN_DLL
    // beside it in bin, then in mid, and finds it in top, two levels up.
    module_path_override((root_ + "/top/mid/bin/program").c_str());
    EXPECT_EQ(std::string(module_path()), root_ + "/top/mid/bin/program");
    setenv("PATH", "", 1);
    void* m = module_search("vynprobe", ".so", "VYN_DLL", nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(answer(m), 42);
    orvel::platform::free_library(m);
    // The library is still on disk, but without a subfolder name the climb does not look inside
    // VYN_DLL.
    EXPECT_EQ(module_search("vynprobe", ".so", nullptr, nullptr), nullptr);
    EXPECT_EQ(module_search("vynmissing", ".so", "VYN_DLL", nullptr), nullptr);
}

// Names written in another letter case find the file and its folder.
TEST_F(RxModuleSearchTest, NamesMatchTheirFilesWithoutRegardToCase)
{
    fs::create_directories(root_ + "/top/VYN_DLL");
    fs::copy_file(module_, root_ + "/top/VYN_DLL/vynprobe.so");
    module_path_override((root_ + "/top/program").c_str());
    setenv("PATH", "", 1);
    void* m = module_search("vynProbe", ".SO", "vyn_dll", nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(answer(m), 42);
    orvel::platform::free_library(m);
}

TEST_F(RxModuleSearchTest, TriesListEntriesThenPath)
{
    fs::create_directories(root_ + "/listed");
    fs::create_directories(root_ + "/onpath");
    fs::copy_file(module_, root_ + "/listed/vynprobe.so");
    module_path_override((root_ + "/top/mid/bin/program").c_str());
    // With PATH empty and nothing placed above the program, only the list can supply the hit.
    setenv("PATH", "", 1);
    PathList l{};
    path_list_add(&l, (root_ + "/listed").c_str());
    void* m = module_search("vynprobe", ".so", "VYN_DLL", &l);
    ASSERT_NE(m, nullptr);
    orvel::platform::free_library(m);
    path_list_free(&l);

    // Moved rather than copied, so that the library is now reachable through PATH alone.
    fs::rename(root_ + "/listed/vynprobe.so", root_ + "/onpath/vynprobe.so");
    module_path_override("");   // no program path: straight to PATH
    // Neither a folder that does not exist nor the empty piece between the two colons may end the
    // search early.
    setenv("PATH", ("/nonexistent::" + root_ + "/onpath").c_str(), 1);
    m = module_search("vynprobe", ".so", "VYN_DLL", nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(answer(m), 42);
    orvel::platform::free_library(m);

    EXPECT_NE(module_probe((root_ + "/onpath/vynprobe.so").c_str()), nullptr);
    EXPECT_EQ(module_probe((root_ + "/nothing.so").c_str()), nullptr);
    EXPECT_EQ(module_probe(nullptr), nullptr);
}

}  // namespace
