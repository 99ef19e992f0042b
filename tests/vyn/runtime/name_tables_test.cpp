// Interned names: one record per text, found again by its text however many names there are.
#include "vyn/runtime/name_tables.h"

#include <string>
#include <vector>

#include "tests/vyn/runtime/error_fixture.h"
#include "vyn/runtime/script_heap.h"

using namespace vyn;
using namespace vyn::test;

namespace {

class NameTables : public ErrorTest {
protected:
    void SetUp() override
    {
        ErrorTest::SetUp();
        heap_start();
        names_init();
    }
    void TearDown() override
    {
        names_free();
        ErrorTest::TearDown();
    }
};

// Far more names than the table's first buckets (it grows): each text keeps its one address.
TEST_F(NameTables, EveryTextKeepsItsRecordAsTheTableGrows)
{
    for (int round = 0; round < 2; ++round) {
        std::vector<const char*> first;
        for (int i = 0; i < 20000; ++i) first.push_back(name_intern(("k" + std::to_string(i)).c_str()));
        for (int i = 0; i < 20000; i += 7) {
            std::string text = "k" + std::to_string(i);
            ASSERT_EQ(name_intern(text.c_str()), first[std::size_t(i)]) << text;
            EXPECT_EQ(name_intern((text + "tail").c_str(), int(text.size())), first[std::size_t(i)]);
            EXPECT_TRUE(name_is_interned(first[std::size_t(i)]));
            EXPECT_EQ(std::string(first[std::size_t(i)]), text);
        }
        EXPECT_NE(name_intern("k1"), name_intern("k10"));
        // A freed table starts again from its first buckets.
        names_free();
        names_init();
    }
}

// Texts of every length up to past the hash's cut-over (each record's hash sits after its NUL),
// made again after thousands of other names grew the table: the same record, text and length.
TEST_F(NameTables, RecordsOfEveryLengthKeepTheirTextAcrossGrowth)
{
    std::vector<std::string> texts;
    std::vector<const char*> records;
    for (std::size_t n = 0; n <= 40; ++n) {
        texts.push_back(std::string(n, char('a' + n % 26)));
        records.push_back(name_intern(texts.back().c_str(), int(n)));
    }
    for (int i = 0; i < 12000; ++i) name_intern(("g" + std::to_string(i)).c_str());
    for (std::size_t n = 0; n <= 40; ++n) {
        EXPECT_EQ(std::string(records[n]), texts[n]) << n;
        EXPECT_EQ(reinterpret_cast<const InternedName*>(records[n] - 8)->length, n);
        EXPECT_EQ(name_intern(texts[n].c_str(), int(n)), records[n]) << n;
    }
}

}  // namespace
