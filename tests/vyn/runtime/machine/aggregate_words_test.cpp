// Element addressing, bits, rectangles, list cells, membership and iteration, run as made words.
#include "tests/vyn/runtime/machine/words_fixture.h"
#include "tests/vyn/runtime/record_builder.h"
#include "vyn/runtime/machine/machine_layout.h"
#include "vyn/runtime/script_aggregates.h"
#include "vyn/runtime/script_values.h"

namespace vyn::test {
namespace {

// Each test pushes cells, runs one word over them through the builder, and then reads the data
// stack, the memory the word touched or the collected reports. Arrays and list cells are passed as
// 32-bit addresses, so a word sees plain cells and the tests cast back to look inside.
class AggregateWords : public WordsTest {
protected:
    void SetUp() override
    {
        WordsTest::SetUp();
        names_init();
        int32_ = type_new("Int32", KIND_INT32);
        bit_ = type_new("Bit", KIND_BIT, 0, 1);
    }
    void TearDown() override
    {
        // The flag lives in the machine and not in the fixture, so a test that stops early would
        // otherwise pass its index checks on to the next one.
        machine().flags &= ~std::uint32_t(MF_INDEX_CHECKS);
        WordsTest::TearDown();
    }
    static std::uint32_t array_(TypeRecord* type) { return new_of_type(address(type), 0); }
    // Valid for dynamic arrays only, since a fixed array holds its elements directly at its
    // address and has no body.
    static ArrayBody* body_(std::uint32_t a) { return reinterpret_cast<ArrayBody*>(a); }
    // Resetting the saved stack pointer first drops what the last run left, so stack() afterwards
    // shows this run alone. Cells are pushed from left to right and the last one lies on top. The
    // result is 0 on success; -1000 means the tokens could not be built.
    int run_on(std::initializer_list<std::uint32_t> cells, const std::string& tokens)
    {
        vyn_saved_dp = task_.dp_top;
        for (std::uint32_t c : cells) push_cell(c);
        int r = builder_.run(tokens);
        EXPECT_NE(r, -1000) << builder_.error();
        return r;
    }
    // Looks for part of a text in all reports so far, so a test that runs several words clears
    // reports_ before each check.
    bool reported_(const std::string& text) const
    {
        for (const std::string& m : reports_)
            if (m.find(text) != std::string::npos) return true;
        return false;
    }

    TypeRecord* int32_ = nullptr;
    TypeRecord* bit_ = nullptr;
};

TEST_F(AggregateWords, ReadingPastTheEndGrowsADynamicArray)
{
    std::uint32_t a = array_(array_new("$A$$Int32$0", int32_, 0));
    for (const char* word : {"[", "[D"}) {
        // Back to no elements, so the second word has to grow the array as well.
        body_(a)->count = 0;
        EXPECT_EQ(run_on({a, 4, 10}, word), 0) << word;
        // Taken after the run, because growing may change the buffer and the capacity.
        ArrayBody* b = body_(a);
        EXPECT_EQ(b->count, 11u);
        // Capacity is in bytes: index 10 needs 11 elements of 4 bytes, which is 44, and the
        // element starts at byte 40.
        EXPECT_GE(b->capacity, 44u);
        EXPECT_EQ(stack(), std::vector<std::uint32_t>{b->buffer + 40});
        // The whole storage must be zero, including any part beyond the 11 counted elements.
        for (std::uint32_t i = 0; i < b->capacity; ++i) EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(b->buffer)[i], 0);
    }
}

TEST_F(AggregateWords, StaticElementsAreInline)
{
    std::uint32_t a = array_(array_new("$A$$Int32$5", int32_, 5));
    EXPECT_EQ(run_on({a, 4, 3}, "[S"), 0);
    // Index 3 times 4 bytes is offset 12, counted from the array's own address. The second run
    // passes size 0 and must come to the same offset.
    EXPECT_EQ(stack(), std::vector<std::uint32_t>{a + 12});
    EXPECT_EQ(run_on({a, 0, 3}, "["), 0);   // the size from the type
    EXPECT_EQ(stack(), std::vector<std::uint32_t>{a + 12});
}

TEST_F(AggregateWords, IndexChecksOfAFixedArray)
{
    std::uint32_t a = array_(array_new("$A$$Int32$5", int32_, 5));
    machine().flags |= MF_INDEX_CHECKS;
    for (const char* word : {"$_vyChk_SARR_IND", "$_vyChk_IND"}) {
        reports_.clear();
        EXPECT_NE(run_on({a, 4, std::uint32_t(-1)}, word), 0) << word;
        EXPECT_TRUE(reported_("array index (-1) is negative")) << word;
        reports_.clear();
        EXPECT_NE(run_on({a, 4, 5}, word), 0) << word;
        EXPECT_TRUE(reported_("array index (5) is more then maximum (4)")) << word;
        // The last valid index of five elements: offset 16.
        EXPECT_EQ(run_on({a, 4, 4}, word), 0) << word;
        EXPECT_EQ(stack(), std::vector<std::uint32_t>{a + 16});
    }
    machine().flags &= ~std::uint32_t(MF_INDEX_CHECKS);
    EXPECT_EQ(run_on({a, 4, 5}, "$_vyChk_IND"), 0);   // checks off
}

TEST_F(AggregateWords, NegativeAndHugeDynamicIndexesAreRefused)
{
    std::uint32_t a = array_(array_new("$A$$Int32$0", int32_, 0));
    // Gives the array a count and a buffer first, so the comparisons below have something to lose.
    EXPECT_EQ(run_on({a, 4, 1}, "["), 0);
    // A copy of the body and not a pointer to it, so it keeps the old values. A refused index must
    // leave all three fields alone.
    ArrayBody before = *body_(a);
    for (const char* word : {"[", "[D", "$_vyChk_IND", "$_vyChk_DARR_IND"}) {
        reports_.clear();
        EXPECT_NE(run_on({a, 4, std::uint32_t(-1)}, word), 0) << word;
        EXPECT_TRUE(reported_("array index (-1) is negative")) << word;
        EXPECT_EQ(body_(a)->count, before.count);
        EXPECT_EQ(body_(a)->buffer, before.buffer);
        EXPECT_EQ(body_(a)->capacity, before.capacity);
    }
    // a byte offset beyond 31 bits: the no-memory error, nothing changed
    EXPECT_NE(run_on({a, 4, 0x20000000}, "["), 0);
    // 4 times 0x20000000 is 0x80000000, the first offset that no longer fits in 31 bits.
    EXPECT_EQ(body_(a)->count, before.count);
    EXPECT_EQ(body_(a)->capacity, before.capacity);
}

// The dynamic array addressed last is addressed without a call within its count and storage;
// every other case (past the count, a negative index, an offset beyond 31 bits, another array)
// takes the word's full path with its growth and reports.
TEST_F(AggregateWords, TheLastDynamicArrayIsAddressedWithinItsCountAndStorage)
{
    std::uint32_t a = array_(array_new("$A$$Int32$0", int32_, 0));
    std::uint32_t b = array_(array_new("$A$$Int32$0", int32_, 0));
    // Index 9 makes the count 10 and leaves this array as the remembered one.
    ASSERT_EQ(run_on({a, 4, 9}, "[D"), 0);
    EXPECT_EQ(vyn_last_array.array, a);
    // The rows build on each other, so their order matters. Index 10 is one past the count of 10
    // and raises it to 11; the row for b then takes over the remembered array, so the next row
    // comes back to a from another one. Index 100 raises the count to 101. The last row reads 8
    // bytes at offset 400, which runs past the 404 bytes of 101 elements: the count alone does not
    // tell whether an access fits the storage.
    const struct {
        std::uint32_t array, size;
        std::int32_t  index;
        const char*   word;
        std::uint32_t count;   // the array's count after the access
    } cases[] = {
        {a, 4, 3, "[D", 10},  {a, 1, 7, "$_vyChk_DARR_IND", 10}, {a, 4, 10, "[D", 11}, {b, 4, 0, "[D", 1},
        {a, 4, 2, "[D", 11},  {a, 4, 100, "$_vyChk_DARR_IND", 101}, {a, 8, 50, "[D", 101},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(run_on({c.array, c.size, std::uint32_t(c.index)}, c.word), 0) << c.index;
        EXPECT_EQ(stack(), std::vector<std::uint32_t>{body_(c.array)->buffer + c.size * std::uint32_t(c.index)}) << c.index;
        EXPECT_EQ(body_(c.array)->count, c.count) << c.index;
    }
    for (const char* word : {"[D", "$_vyChk_DARR_IND"}) {
        reports_.clear();
        EXPECT_NE(run_on({a, 4, std::uint32_t(-1)}, word), 0) << word;
        EXPECT_TRUE(reported_("array index (-1) is negative")) << word;
        // Index 4 is below the count of 101, and 2^32 cut to 32 bits would be 0, so neither the
        // count nor a wrapped offset would show that this must be refused.
        EXPECT_NE(run_on({a, 0x40000000, 4}, word), 0) << word;   // offset 2^32: no memory
        EXPECT_EQ(body_(a)->count, 101u);
    }
}

TEST_F(AggregateWords, CheckedFormsRefuseLowArrays)
{
    // The cell 0x1000 is not an array made here. Both words answer with the same code, although
    // this test does not switch on MF_INDEX_CHECKS.
    EXPECT_EQ(run_on({0x1000, 4, 1}, "$_vyChk_DARR_IND"), -69);
    EXPECT_EQ(run_on({0x1000, 1}, "B@"), -69);
}

TEST_F(AggregateWords, BitsNumberFromTheTopBitOfEachByte)
{
    std::uint32_t a = array_(array_new("$A$$Bit$64", bit_, 64));
    EXPECT_EQ(run_on({1, a, 0}, "!BIT"), 0);
    // Bit 8 is the top bit of the second byte, so both bytes become 0x80. The value 7 sets one
    // bit, just as 1 does.
    EXPECT_EQ(run_on({7, a, 8}, "!BIT"), 0);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(a);
    EXPECT_EQ(bytes[0], 0x80);
    EXPECT_EQ(bytes[1], 0x80);
    EXPECT_EQ(run_on({a, 8}, "B@"), 0);
    // A set bit is read as all ones and not as 1.
    EXPECT_EQ(stack(), std::vector<std::uint32_t>{0xFFFFFFFF});
    EXPECT_EQ(run_on({a, 9}, "B@"), 0);
    EXPECT_EQ(stack(), std::vector<std::uint32_t>{0});
    EXPECT_EQ(run_on({0, a, 0}, "!BIT"), 0);
    EXPECT_EQ(bytes[0], 0);
}

TEST_F(AggregateWords, DynamicBitArraysGrow)
{
    std::uint32_t a = array_(array_new("$A$$Bit$0", bit_, 0));
    EXPECT_EQ(run_on({1, a, 17}, "!BIT"), 0);
    EXPECT_EQ(body_(a)->count, 18u);
    // Bit 17 is bit 1 of byte 2, counted from the top: 0x80 shifted right once is 0x40. The count
    // is in bits, hence 18.
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(body_(a)->buffer)[2], 0x40);
    EXPECT_NE(run_on({1, a, std::uint32_t(-3)}, "!BIT"), 0);
    EXPECT_EQ(body_(a)->count, 18u);
}

TEST_F(AggregateWords, RegionsOverlap)
{
    // Rectangles are x, y, width and height. In the second row the x ranges 0 to 10 and 5 to 15
    // share 5 to 10, giving x 5 and width 5, and y likewise. In the third, x and width are written
    // before y is found not to overlap, so the result is complete only when the flag is set.
    struct Case {
        std::int32_t  r1[4], r2[4];
        std::uint32_t flag;
        std::int32_t  result[4];
    } cases[] = {
        {{0, 0, 10, 10}, {10, 0, 5, 5}, 0, {-7, -7, -7, -7}},     // touching: no overlap, nothing written
        {{0, 0, 10, 10}, {5, 5, 10, 10}, 0xFFFFFFFF, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {2, 20, 3, 3}, 0, {2, -7, 3, -7}},       // x overlaps only
    };
    for (const Case& c : cases) {
        // -7 marks the fields the word did not write.
        std::int32_t result[4] = {-7, -7, -7, -7};
        EXPECT_EQ(run_on({address(c.r2), address(c.r1), address(result)}, "reg_overlap"), 0);
        EXPECT_EQ(stack(), std::vector<std::uint32_t>{c.flag});
        EXPECT_EQ(std::vector<std::int32_t>(result, result + 4), std::vector<std::int32_t>(c.result, c.result + 4));
        // The same flag without a result rectangle. It means overlap and not containment: the
        // second row counts although neither rectangle lies inside the other.
        EXPECT_EQ(run_on({address(c.r2), address(c.r1)}, "reg_in_reg"), 0);
        EXPECT_EQ(stack(), std::vector<std::uint32_t>{c.flag});
    }
}

TEST_F(AggregateWords, ArrayConcatenationIsRefused)
{
    // The operands 1 and 2 are no arrays; the words report without needing real ones.
    for (const char* word : {"+A_", "$A_+="}) {
        reports_.clear();
        EXPECT_NE(run_on({1, 2}, word), 0);
        EXPECT_TRUE(reported_("Concatenation of arrays not supported yet")) << word;
    }
}

TEST_F(AggregateWords, ListCells)
{
    // Cells laid out by hand: the value is in word 0 and the address of the next cell in word 2,
    // with 0 at the end.
    std::uint32_t third[3] = {30, 0, 0};
    std::uint32_t second[3] = {20, 0, address(third)};
    std::uint32_t first[3] = {10, 0, address(second)};
    // $HEAD gives the cell itself and $HEADHEAD its value. Zero goes in and out unchanged, and
    // $TAILTAIL of the last cell stops at its zero link instead of following it.
    struct Case {
        const char*   word;
        std::uint32_t in, out;
    } cases[] = {
        {"$HEAD", address(first), address(first)}, {"$HEAD", 0, 0},
        {"$HEADHEAD", address(first), 10},         {"$HEADHEAD", 0, 0},
        {"$TAIL", address(first), address(second)}, {"$TAIL", 0, 0},
        {"$TAILTAIL", address(first), address(third)}, {"$TAILTAIL", address(third), 0}, {"$TAILTAIL", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_on({c.in}, c.word), 0);
        EXPECT_EQ(stack(), std::vector<std::uint32_t>{c.out}) << c.word;
    }
    // iteration: first, continue, next until the end, over cells the list words made (the first
    // step takes only a list: the cells above are none)
    EXPECT_EQ(run_on({address(int32_)}, "$LINK"), 0);
    std::uint32_t head = stack()[0];
    // Each +K_ puts a new cell in front, so head must be taken from the stack again. Two passes
    // make a list of three.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(run_on({head, address(int32_)}, "+K_"), 0);
        head = stack()[0];
    }
    std::uint32_t value = 10;
    // Fills in 10, 20 and 30 from the head on, which gives the sum of 60 below.
    for (std::uint32_t c = head; c; c = reinterpret_cast<const std::uint32_t*>(c)[2], value += 10)
        *reinterpret_cast<std::uint32_t*>(c) = value;
    std::uint32_t cursor = 0, sum = 0;
    EXPECT_EQ(run_on({head, address(&cursor)}, "$K_FIRST"), 0);
    EXPECT_EQ(cursor, head);
    // $K_CONT has to come before the cursor is read, since its flag says whether the cursor lies
    // on a cell.
    for (;;) {
        EXPECT_EQ(run_on({head, address(&cursor)}, "$K_CONT"), 0);
        if (!stack()[0]) break;
        sum += *reinterpret_cast<std::uint32_t*>(cursor);
        EXPECT_EQ(run_on({head, address(&cursor)}, "$K_NEXT"), 0);
    }
    EXPECT_EQ(sum, 60u);
    EXPECT_EQ(run_on({address(first), address(&cursor)}, "$K_FIRST"), 0);
    EXPECT_EQ(cursor, 0u);
}

TEST_F(AggregateWords, ArrayIterationMembershipAndSize)
{
    std::uint32_t a = array_(array_new("$A$$Int32$3", int32_, 3));
    // 5, 10 and 15, together 30.
    for (std::uint32_t i = 0; i < 3; ++i) reinterpret_cast<std::uint32_t*>(a)[i] = 5 * (i + 1);
    std::uint32_t cursor = 0, sum = 0;
    EXPECT_EQ(run_on({a, address(&cursor)}, "$I_FIRST"), 0);
    for (;;) {
        EXPECT_EQ(run_on({a, address(&cursor)}, "$_vy_ARR_CONT"), 0);
        if (!stack()[0]) break;
        sum += *reinterpret_cast<std::uint32_t*>(cursor);
        EXPECT_EQ(run_on({a, address(&cursor)}, "$I_NEXT"), 0);
    }
    EXPECT_EQ(sum, 30u);
    // At the end of the walk the cursor is back at 0 and does not point past the last element.
    EXPECT_EQ(cursor, 0u);
    // A cursor that never started (0, or the value its variable held) lies on no element: the
    // walk ends.
    for (std::uint32_t outside : {0u, 7u}) {
        cursor = outside;
        EXPECT_EQ(run_on({a, address(&cursor)}, "$I_NEXT"), 0);
        EXPECT_EQ(run_on({a, address(&cursor)}, "$_vy_ARR_CONT"), 0);
        EXPECT_EQ(stack(), std::vector<std::uint32_t>{0}) << outside;
        EXPECT_EQ(cursor, 0u);
    }
    // Membership goes by value and not by index: 10 is the second element, 11 is none.
    EXPECT_EQ(run_on({a, 10}, "$IAIN"), 0);
    EXPECT_EQ(stack(), std::vector<std::uint32_t>{0xFFFFFFFF});
    EXPECT_EQ(run_on({a, 11}, "$IAIN"), 0);
    EXPECT_EQ(stack(), std::vector<std::uint32_t>{0});
    EXPECT_EQ(run_on({a}, "$N_ELS"), 0);
    EXPECT_EQ(stack(), std::vector<std::uint32_t>{3});
    EXPECT_EQ(run_on({a}, "$ELS_P"), 0);
    // The elements of a fixed array start at the array's own address.
    EXPECT_EQ(stack(), std::vector<std::uint32_t>{a});
}

TEST_F(AggregateWords, NewListCellsAndArrayTypes)
{
    EXPECT_EQ(run_on({address(int32_)}, "$LINK"), 0);
    std::uint32_t first = stack()[0];
    const auto* f = reinterpret_cast<const std::uint32_t*>(first);
    EXPECT_EQ(f[2], 0u);
    // The cell also carries its element type, in word 3.
    EXPECT_EQ(f[3], address(int32_));
    EXPECT_EQ(run_on({first, address(int32_)}, "+K_"), 0);
    // The new cell links to the old one, so the list grows at its head.
    EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(stack()[0])[2], first);

    TypeRecord* array = array_new("$A$$Bit$0", nullptr, 0);
    // Takes the array type, the element type and the count, and changes the record in place: the
    // same address comes back, and whoever holds it sees the new definition. The element size of 4
    // follows from Int32.
    EXPECT_EQ(run_on({address(array), address(int32_), 7}, "$ARR_DEF"), 0);
    EXPECT_EQ(stack(), std::vector<std::uint32_t>{address(array)});
    EXPECT_EQ(array->element_type, address(int32_));
    EXPECT_EQ(array->element_size, 4u);
    EXPECT_EQ(array->count, 7u);
}

TEST_F(AggregateWords, TableOfZeroIsReported)
{
    EXPECT_NE(run_on({0, 5}, "[T"), 0);
    // The text is read from the current error message here and not from the collected reports.
    EXPECT_NE(std::string(error_message_text()).find("table object is NULL"), std::string::npos) << error_message_text();
}

}  // namespace
}  // namespace vyn::test
