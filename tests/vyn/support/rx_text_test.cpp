/*
 * Checks the small text, memory and list helpers that need no archive or settings file. Path and
 * case functions are compared with tables of expected results, while the allocation helpers are
 * used in pairs, each block going back through rx_free or rx_list_free. The list test shows that
 * nodes are linked in place, so the caller owns them until the list is freed.
 */
#include "vyn/support/rx_list.h"
#include "vyn/support/rx_pool.h"
#include "vyn/support/rx_text.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/mman.h>

namespace {

TEST(RxText, PathSplit)
{
    struct Case { const char* path; const char* folder; const char* name; const char* ext; };
    // The extension starts at the last dot after the last separator, so the dot in "dir.d/file"
    // belongs to the folder. A slash, a backslash or a drive colon ends the folder part and stays
    // with it.
    const Case cases[] = {
        {"dir.d/file", "dir.d/", "file", ""},
        {"name.txt", "", "name", ".txt"},
        {"../file", "../", "file", ""},
        {"c:\\games\\data\\level.sav", "c:\\games\\data\\", "level", ".sav"},
        {"a/b.c/d.e", "a/b.c/", "d", ".e"},
        {"C:x.y", "C:", "x", ".y"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        char folder[RX_PATH_MAX], name[RX_PATH_MAX], ext[RX_PATH_MAX];
        rx_path_split(c.path, folder, name, ext);
        EXPECT_STREQ(folder, c.folder) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
    }
    char name[RX_PATH_MAX];
    // Null outputs are skipped, so a caller can ask for one part alone.
    rx_path_split("x/y.z", nullptr, name, nullptr);
    EXPECT_STREQ(name, "y");
}

TEST(RxText, OverlongPathIsCutNotOverrun)
{
    std::string longpath(1000, 'a');
    char folder[RX_PATH_MAX], name[RX_PATH_MAX], ext[RX_PATH_MAX];
    rx_path_split(longpath.c_str(), folder, name, ext);
    // One byte of the buffer is kept for the terminator.
    EXPECT_EQ(std::string(name).size(), size_t(RX_PATH_MAX - 1));
}

TEST(RxText, FindLastOf)
{
    const char* t = "a/b\\c";
    EXPECT_EQ(rx_find_last_of(t, "/\\"), t + 3);
    EXPECT_EQ(rx_find_last_of(t, ":"), nullptr);
    EXPECT_EQ(rx_find_last_of("", "/"), nullptr);
    EXPECT_EQ(rx_find_last_of(nullptr, "/"), nullptr);
}

TEST(RxText, CodePage866CaseMapping)
{
    for (int c = 0; c < 256; ++c) {
        int lower = rx_char_lower(c);
        int expect = c;
        if (c >= 'A' && c <= 'Z') expect = c + 32;
        else if (c >= 128 && c <= 143) expect = c + 32;
        else if (c >= 144 && c <= 159) expect = c + 80;
        ASSERT_EQ(lower, expect) << c;
        if (expect != c) {
            ASSERT_EQ(rx_char_upper(lower), c) << c;
        }
    }
    EXPECT_EQ(rx_char_upper(0xF0), 0xF0);   // outside the mapped letters
    char text[] = "AbC\x80\x9F";
    rx_str_lower(text);
    EXPECT_STREQ(text, "abc\xA0\xEF");
}

TEST(RxText, CopiesComeFromTheHooks)
{
    char* copy = rx_strdup("hello");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "hello");
    EXPECT_EQ(rx_pool_of(copy), 0);
    rx_free(copy);
    EXPECT_EQ(rx_strdup(nullptr), nullptr);
    // A request for zero bytes still gives a block with a readable zero in it, not null.
    auto* z = static_cast<unsigned char*>(rx_calloc(0));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z[0], 0);
    rx_free(z);
}

TEST(RxText, ValidPointerProbesWithoutFaulting)
{
    int value = 5;
    EXPECT_EQ(rx_valid_pointer(&value), &value);
    EXPECT_EQ(rx_valid_pointer(reinterpret_cast<void*>(0x100)), nullptr);
    // This page is mapped but not readable, so the probe has to test access and not just whether
    // the address exists.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    EXPECT_EQ(rx_valid_pointer(page), nullptr);
    munmap(page, 4096);
}

// The link comes first so that a pointer to it is also a pointer to the whole node; the cast of
// the allocated nodes below relies on this.
struct Node {
    RxListNode link;
    int value;
};

TEST(RxList, AppendRemoveAndFree)
{
    Node a{{nullptr}, 1}, b{{nullptr}, 2}, c{{nullptr}, 3};
    RxListNode* head = nullptr;
    rx_list_append(&head, &a.link);
    rx_list_append(&head, &b.link);
    rx_list_append(&head, &a.link);   // already the head: unchanged
    rx_list_append(&head, &b.link);
    rx_list_append(&head, nullptr);
    rx_list_append(&head, &c.link);
    EXPECT_EQ(head, &a.link);
    EXPECT_EQ(a.link.next, &b.link);
    EXPECT_EQ(b.link.next, &c.link);
    EXPECT_EQ(c.link.next, nullptr);

    EXPECT_TRUE(rx_list_remove(&head, &a.link));
    EXPECT_EQ(head, &b.link);
    EXPECT_EQ(a.link.next, &b.link);   // own link kept
    // The removed node still points into the list, so its link does not tell membership; the false
    // result does.
    EXPECT_FALSE(rx_list_remove(&head, &a.link));
    EXPECT_TRUE(rx_list_remove(&head, &c.link));
    EXPECT_EQ(b.link.next, nullptr);

    RxListNode* owned = nullptr;
    for (int i = 0; i < 3; ++i)
        rx_list_append(&owned, static_cast<RxListNode*>(rx_calloc(sizeof(Node))));
    // Freeing releases the nodes themselves, so they must come from the allocator. The stack nodes
    // above may only be unlinked.
    rx_list_free(&owned);
    EXPECT_EQ(owned, nullptr);
}

}  // namespace
