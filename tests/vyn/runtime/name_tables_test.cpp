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

}  // namespace
