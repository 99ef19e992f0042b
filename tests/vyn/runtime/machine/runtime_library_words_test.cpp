// Words over the runtime library's aggregates, built from tokens and run by the machine.
#include <cstdio>

#include "tests/vyn/runtime/machine/words_fixture.h"
#include "tests/vyn/runtime/record_builder.h"
#include "vyn/runtime/script_aggregates.h"
#include "vyn/runtime/script_values.h"

namespace vyn::test {
namespace {

// Each test makes an array object, writes its address into a token string as a hex literal, runs
// the string and checks the data stack or the array's cells. SetUp makes the two element types
// only after the name tables are started, and TearDown frees the names before the base fixture
// shuts down.
class RuntimeLibraryWords : public WordsTest {
protected:
    void SetUp() override
    {
        WordsTest::SetUp();
        names_init();
        int32_ = type_new("Int32", KIND_INT32);
        int64_ = type_new("Int64", KIND_INT64, 0, 8);
    }
    void TearDown() override
    {
        names_free();
        WordsTest::TearDown();
    }
    static std::string hex_(std::uint32_t v)
    {
        // "0x", at most eight digits and the NUL take 11 bytes, so the buffer holds any cell.
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", v);
        return text;
    }
    static std::uint32_t* cells_(std::uint32_t a) { return reinterpret_cast<std::uint32_t*>(a); }
    TypeRecord *int32_ = nullptr, *int64_ = nullptr;
};

TEST_F(RuntimeLibraryWords, SpreadingAnArrayLeavesItsFirstElementOnTop)
{
    std::uint32_t a = new_of_type(address(array_new("$A$$Int32$3", int32_, 3)), 0);
    cells_(a)[0] = 10;
    cells_(a)[1] = 20;
    cells_(a)[2] = 30;
    ASSERT_EQ(run(hex_(a) + " A@"), 0);
    // stack() lists the top cell first, so element 0, the 10, leads.
    EXPECT_EQ(stack(), (std::vector<std::uint32_t>{10, 20, 30}));
    std::uint32_t w = new_of_type(address(array_new("$A$$Int64$1", int64_, 1)), 0);
    cells_(w)[0] = 1;   // low half
    cells_(w)[1] = 2;
    ASSERT_EQ(run(hex_(w) + " A@"), 0);
    EXPECT_EQ(stack(), (std::vector<std::uint32_t>{1, 2}));   // the low half on top
}

TEST_F(RuntimeLibraryWords, AppendGrowsADynamicArrayAndRefusesAFixedOne)
{
    std::uint32_t d = new_of_type(address(array_new("$A$$Int32$0", int32_, 0)), 0);
    ASSERT_EQ(run("7 " + hex_(d) + " $APPEND 8 " + hex_(d) + " $APPEND"), 0);
    EXPECT_EQ(depth(), 0u);
    EXPECT_EQ(aggregate_count(d), 2u);
    EXPECT_EQ(cells_(aggregate_data(d))[1], 8u);
    std::uint32_t w = new_of_type(address(array_new("$A$$Int64$0", int64_, 0)), 0);
    // The high half 2 is pushed first, so the low half 1 lies just under the address and lands in
    // cell 0.
    ASSERT_EQ(run("2 1 " + hex_(w) + " $APPEND"), 0);
    EXPECT_EQ(cells_(aggregate_data(w))[0], 1u);
    EXPECT_EQ(cells_(aggregate_data(w))[1], 2u);

    std::uint32_t f = new_of_type(address(array_new("$A$$Int32$2", int32_, 2)), 0);
    // A fixed array's elements start at the object's own address, while the dynamic ones above are
    // reached through aggregate_data. Cell 1 stays zero, so a refused append that had still
    // written its 7 would show.
    cells_(f)[0] = 5;
    EXPECT_NE(run("7 " + hex_(f) + " $APPEND"), 0);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_NE(reports_[0].find("'push_back' is defined only for dynamic arrays"), std::string::npos) << reports_[0];
    EXPECT_EQ(cells_(f)[0], 5u);
    EXPECT_EQ(cells_(f)[1], 0u);
}

}  // namespace
}  // namespace vyn::test
