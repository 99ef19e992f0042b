/*
 * Checks path and text routines against literal inputs and exact results. The string cases run
 * from tables or through a buffer that successive calls overwrite, so the order of lines matters
 * where a later check reads what an earlier call left. The last test works on disk: it builds a
 * folder, makes it the current one, and puts the old one back before deleting it. Refusals show as
 * null or -1, and the error code, which lives in a context that outlasts a test, is set to 0
 * again.
 */
#include "vyn/support/rx_path.h"

#include "platform/process.h"
#include "vyn/support/rx_context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A null result becomes "<error>", because constructing a std::string from a null pointer is
// undefined and a table case could then not report its source.
std::string normalized(const char* source)
{
    char out[1024];
    const char* r = path_normalize(out, source);
    return r ? r : "<error>";
}

// A ".." removes the component kept before it. In "a/../../b" the first one removes "a" and the
// second finds nothing to remove, so it stays and gives "../b"; below a root it is dropped
// instead, so "/a/../../b" gives "/b". A final ".." leaves the separator of the component before
// it ("a/b/.." gives "a/"), while a final "." goes together with its separator ("a/./b/." gives
// "a/b").
TEST(RxPathTest, NormalizeResolvesDotsAndSlashes)
{
    struct {
        const char* source;
        const char* expect;
    } cases[] = {
        {"a/b/../c", "a/c"},
        {"a\\b\\.\\c", "a/b/c"},
        {"a//b///c", "a/b/c"},
        {"../a/b", "../a/b"},
        {"/x/y", "/x/y"},               // absolute paths stay absolute
        {"C:\\a\\b", "C:/a/b"},
        {"a/./b/.", "a/b"},
        {"a/../../b", "../b"},
        {"a/b/..", "a/"},
        {"//server/share/../x", "//server/x"},
        {"x/..", ""},
        {"/a/../b", "/b"},
        {"/../x", "/x"},                // nothing above the root
        {"/a/../../b", "/b"},
        {"C:/../x", "C:/x"},
        {"C:/a/../..", "C:/"},          // a drive is never stepped over
        {"C:/..", "C:/"},
        {"C:\\a\\..\\..\\..\\b", "C:/b"},
        {"C:a/../..", "C:.."},          // relative to the drive's current folder
        {"C:", "C:"},
        {"C:x/y/", "C:x/y/"},
        {"a/.b/c", "a/.b/c"},
        {"a/b/.../c", "a/b/.../c"},
        {"a/b/", "a/b/"},
    };
    for (auto& c : cases) EXPECT_EQ(normalized(c.source), c.expect) << c.source;

    char same[64] = "p\\q\\..\\r";
    EXPECT_EQ(path_normalize(same, same), same);   // in place
    EXPECT_STREQ(same, "p/r");
}

TEST(RxPathTest, NormalizeRefusesMoreThanAHundredComponents)
{
    std::string deep, ok;
    for (int i = 0; i < 101; ++i) deep += "d/";
    for (int i = 0; i < 100; ++i) ok += "d/";
    char out[1024] = "untouched";
    rx_context()->error_code = 0;
    EXPECT_EQ(path_normalize(out, deep.c_str()), nullptr);
    EXPECT_EQ(rx_context()->error_code, -63);
    // A refused path must leave the destination as it was, so callers still have their old text.
    EXPECT_STREQ(out, "untouched");
    EXPECT_EQ(normalized(ok.c_str()), ok);
    // The limit counts the components kept, not those written: ".." takes the hundredth "d/" away,
    // "x" fills its place, and 99 * 2 = 198 characters of the original remain before it.
    EXPECT_EQ(normalized((ok + "../x").c_str()), std::string(ok, 0, 198) + "x");
    rx_context()->error_code = 0;
}

TEST(RxPathTest, ForwardSlashesInPlaceGiveStartAndEnd)
{
    char text[] = "C:\\a\\b/c\\";
    char* end = nullptr;
    EXPECT_EQ(path_forward_slashes(text, &end), text);
    EXPECT_STREQ(text, "C:/a/b/c/");
    // The end is the address of the terminator, here text + 9, so a caller can append without
    // measuring again. For empty text, start and end are the same.
    EXPECT_EQ(end, text + std::strlen(text));
    char empty[] = "";
    EXPECT_EQ(path_forward_slashes(empty, &end), empty);
    EXPECT_EQ(end, empty);
    EXPECT_EQ(path_forward_slashes(nullptr, &end), nullptr);
}

TEST(RxPathTest, PiecesOfPaths)
{
    char buffer[300];
    const char* p = "dir.v1/name";
    EXPECT_EQ(path_extension(p), p + 3);                  // the search passes separators
    p = ".profile";
    // The dot that starts a name begins no extension, so the answer is the terminator at offset 8,
    // which reads as an empty extension.
    EXPECT_EQ(path_extension(p), p + 8);
    p = "a/b.c";
    EXPECT_EQ(path_file_name(p), p + 2);
    p = "C:name";
    EXPECT_EQ(path_last_separator(p), p + 1);
    EXPECT_STREQ(path_file_name("C:name"), "name");
    // A colon already counts as a separator. Adding one would turn the drive's current folder into
    // its root.
    EXPECT_STREQ(path_with_separator(buffer, "C:"), "C:");
    EXPECT_STREQ(path_with_separator(buffer, "a/b"), "a/b\\");   // the written separator is "\"
    EXPECT_STREQ(path_with_separator(buffer, "a/b/"), "a/b/");
    EXPECT_STREQ(path_with_separator(buffer, ""), "");
    EXPECT_STREQ(path_join(buffer, "dir", "file", ".vy"), "dir\\file.vy");
    EXPECT_STREQ(path_join(buffer, "dir/", "file", nullptr), "dir/file");
    EXPECT_STREQ(path_join(buffer, "", "file", nullptr), "file");
    std::strcpy(buffer, "x.d/name");
    // Unlike path_extension, this looks for a dot in the file name alone: the one in "x.d" does
    // not stop ".vy" from being added, but the second call finds ".vy" and changes nothing.
    path_set_default_extension(buffer, ".vy");
    EXPECT_STREQ(buffer, "x.d/name.vy");
    path_set_default_extension(buffer, ".zz");
    EXPECT_STREQ(buffer, "x.d/name.vy");
    char* end = copy_string_end(buffer, "abc");
    EXPECT_EQ(end, buffer + 3);
    // A null source is copied as empty text, so the buffer ends up terminated at its start.
    EXPECT_EQ(copy_string_end(buffer, nullptr), buffer);
    EXPECT_STREQ(buffer, "");
}

// A missing destination gives none, whatever the other arguments are.
TEST(RxPathTest, MissingDestinationGivesNone)
{
    struct {
        const char* call;
        // The lambdas capture nothing and so convert to one plain function pointer type, which
        // lets calls with different arguments share the table.
        char* (*run)();
    } cases[] = {
        {"path_join", [] { return path_join(nullptr, "dir", "name", ".vy"); }},
        {"path_join, nothing", [] { return path_join(nullptr, nullptr, nullptr, nullptr); }},
        {"path_with_separator", [] { return path_with_separator(nullptr, "dir"); }},
        {"copy_string_end", [] { return copy_string_end(nullptr, "text"); }},
        {"copy_range", [] {
             const char* t = "text";
             return copy_range(nullptr, t, t + 2);
         }},
    };
    for (auto& c : cases) EXPECT_EQ(c.run(), nullptr) << c.call;
}

TEST(RxPathTest, TextRoutines)
{
    char text[32] = " \t\x01 word  \r\n";
    // This has to come before the trim, which cuts the same buffer in place. The control character
    // \x01 is skipped like a blank.
    EXPECT_STREQ(text_skip_blanks(text), "word  \r\n");
    EXPECT_STREQ(text_trim_right(text), " \t\x01 word");
    const char* t = "abcabcab";
    // The trailing "ab" at offset 6 is only part of a match, so the search has to settle on offset
    // 3.
    EXPECT_EQ(text_find_last(t, "abc"), t + 3);
    EXPECT_EQ(text_find_last(t, "bca"), t + 4);
    EXPECT_EQ(text_find_last(t, "abd"), nullptr);
    EXPECT_EQ(text_find_last("xyz", "xq"), nullptr);
    EXPECT_EQ(text_find_last_char(t, 'c'), t + 5);
    char out[8];
    EXPECT_STREQ(copy_range(out, t + 2, t + 5), "cab");
    EXPECT_STREQ(copy_range(out, nullptr, t), "");
    EXPECT_EQ(drive_number('c'), 3);
    EXPECT_EQ(drive_number('A'), 1);
}

TEST(RxPathTest, FullPathsAndFolders)
{
    std::string root = orvel::platform::temp_folder() + "rx_path_" + std::to_string(getpid());
    fs::create_directories(root + "/Sub");
    fs::path old = fs::current_path();
    fs::current_path(root);
    // Read back from the system rather than taken from root, since the temporary folder's name may
    // pass through a symbolic link.
    std::string here = fs::current_path().string();

    char path[260] = "file";
    ASSERT_NE(path_make_full(path, ".vy"), nullptr);
    EXPECT_EQ(std::string(path), here + "/file.vy");
    std::strcpy(path, "\\top.txt");
    EXPECT_STREQ(path_make_full(path, nullptr), "/top.txt");
    std::strcpy(path, "C:\\top.txt");
    // Drive C stands for the root of the file system, so its prefix disappears from a full path.
    EXPECT_STREQ(path_make_full(path, nullptr), "/top.txt");
    std::strcpy(path, "sub\\..\\Sub\\x.vy");             // folders found without regard to case
    ASSERT_NE(path_make_full(path, ".zz"), nullptr);
    EXPECT_EQ(std::string(path), here + "/Sub/x.vy");
    std::strcpy(path, "missing/x");
    EXPECT_EQ(path_make_full(path, nullptr), nullptr);
    // Neither the successful calls nor the failed one may leave the process in another folder.
    EXPECT_EQ(fs::current_path().string(), here);

    char folder[260];
    EXPECT_EQ(std::string(folder_of_drive(folder, 0)), here);
    // Drives count from 1 for A, with 0 meaning the current one. 4 is D, which does not exist
    // here; C, number 3, is the only one these checks accept.
    EXPECT_EQ(folder_of_drive(folder, 4), nullptr);
    EXPECT_EQ(drive_current(), 3);
    EXPECT_EQ(drive_set(4), -1);
    EXPECT_EQ(change_folder("C:sub"), 0);
    EXPECT_EQ(fs::current_path().string(), here + "/Sub");
    EXPECT_EQ(change_folder("D:\\"), -1);
    EXPECT_EQ(change_folder("nowhere"), -1);

    // The process has to leave the folder before it is deleted, or later code would run in a
    // current folder that no longer exists.
    fs::current_path(old);
    fs::remove_all(root);
    rx_context()->error_code = 0;
}

}  // namespace
