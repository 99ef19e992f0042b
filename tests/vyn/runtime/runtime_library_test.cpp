// The runtime library: the string file, numbers as text, aggregates, references and elements,
// type sizes and relations.
#include <string>
#include <vector>

#include "tests/vyn/runtime/error_fixture.h"
#include "tests/vyn/runtime/record_builder.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/object_deletion.h"
#include "vyn/runtime/script_aggregates.h"
#include "vyn/runtime/script_strings.h"
#include "vyn/runtime/script_values.h"
#include "vyn/runtime/string_code.h"

using namespace vyn;
using namespace vyn::test;

namespace {

// Adds a running script heap, the name table and a small compiler to the error fixture. The order
// in SetUp matters: type_new takes its record from the heap and interns its name, so both must be
// up before the first type is made, and the String type must exist before the compiler that
// answers with it is installed.
class RuntimeLibrary : public ErrorTest {
protected:
    void SetUp() override
    {
        ErrorTest::SetUp();
        heap_start();
        names_init();
        compiler_.string = type_new("String", KIND_STRING, TYPE_OBJECT | TYPE_OWNS_BUFFER, 16);
        set_compiler_services(&compiler_);
        int32_ = type_new("Int32", KIND_INT32);
        bit_ = type_new("Bit", KIND_BIT, 0, 1);
    }
    void TearDown() override
    {
        names_free();
        ErrorTest::TearDown();
    }
    // Answers what these tests vary, the String type and the spare bytes given to a buffer, and
    // leaves the rest to the boot services. A String's capacity comes to length + 1 + reserve + 1.
    struct Compiler final : BootCompilerServices {
        std::uint32_t string_type() override { return address(string); }
        std::uint32_t darr_incr() override { return reserve; }
        TypeRecord* string = nullptr;
        std::uint32_t reserve = 2;
    };
    static std::string text_(std::uint32_t string)
    {
        const char* chars = nullptr;
        int n = string_chars(string, &chars);
        // A negative length means the cell is no string at all; the marker text keeps that apart
        // from a String without characters.
        return n < 0 ? "<none>" : std::string(chars, std::size_t(n));
    }
    static StringBody* body_(std::uint32_t string) { return reinterpret_cast<StringBody*>(string); }
    // An array object of the type: fixed elements in the object, or an empty dynamic body.
    static std::uint32_t array_(TypeRecord* type, std::vector<std::uint32_t> values = {})
    {
        std::uint32_t a = new_of_type(address(type), 0);
        // The values are raw 32-bit cells written from the object's start with no bound check, so
        // they suit fixed arrays only and must fit. An Int64 element takes two of them.
        for (std::size_t i = 0; i < values.size(); ++i) reinterpret_cast<std::uint32_t*>(a)[i] = values[i];
        return a;
    }
    static bool error_shown_(const char* text)
    {
        // The search runs over all messages collected so far, so a test that provokes several
        // errors clears g_host in between; otherwise an earlier message could satisfy a later
        // check.
        for (const std::string& m : g_host)
            if (m.find(text) != std::string::npos) return true;
        return false;
    }
    Compiler compiler_;
    TypeRecord *int32_ = nullptr, *bit_ = nullptr;
};

TEST_F(RuntimeLibrary, TheStringFileWritesNumbersAndTruthInItsMode)
{
    std::uint32_t s = string_new(-1, "");
    struct Case { std::uint32_t (*write)(std::uint32_t); bool hex; const char* text; };
    // Hex mode touches integers only: truth values and doubles read the same in both modes.
    // Negative numbers show their bit pattern in hex, at the full width of their type, so a 64-bit
    // -1 gives sixteen f digits, while 4000000000 checks that the unsigned writer does not turn
    // values above INT32_MAX negative.
    const Case cases[] = {
        {[](std::uint32_t s) { return swr_i32(s, INT32_MIN); }, true, "0x80000000"},
        {[](std::uint32_t s) { return swr_i32(s, INT32_MIN); }, false, "-2147483648"},
        {[](std::uint32_t s) { return swr_u32(s, 4000000000u); }, false, "4000000000"},
        {[](std::uint32_t s) { return swr_u32(s, 16); }, true, "0x10"},
        {[](std::uint32_t s) { return swr_i64(s, -1); }, true, "0xffffffffffffffff"},
        {[](std::uint32_t s) { return swr_i64(s, -5000000000LL); }, false, "-5000000000"},
        {[](std::uint32_t s) { return swr_bool(s, 1); }, true, "true"},
        {[](std::uint32_t s) { return swr_bool(s, 0); }, false, "false"},
        {[](std::uint32_t s) { return swr_double(s, 1.5); }, true, "1.500000"},
        {[](std::uint32_t s) { return swr_endl(s); }, false, "\n"},
        {[](std::uint32_t s) { return swr_str(s, address(name_intern("abc"))); }, false, "abc"},
    };
    for (const Case& c : cases) {
        // Setting the length to 0 empties the text but keeps the buffer, so one String serves all
        // cases. The mode outlasts a write and is therefore set anew for each case.
        body_(s)->length = 0;
        swr_hex(s, c.hex);
        EXPECT_EQ(c.write(s), s);
        EXPECT_EQ(text_(s), c.text);
    }
    std::uint32_t other = string_new(-1, "xyz");
    body_(s)->length = 0;
    // Writers answer the String they wrote to, which lets calls nest; the source may be a String
    // object or a plain text.
    swr_str(swr_str(s, other), address(""));
    EXPECT_EQ(text_(s), "xyz");
}

TEST_F(RuntimeLibrary, ANoneStringIsAnErrorAndChangesNothing)
{
    std::uint32_t s = string_new(-1, "kept");
    run_guarded([&] { swr_str(s, 0); });
    EXPECT_TRUE(error_shown_("cannot write NULL string object to string file"));
    EXPECT_EQ(text_(s), "kept");
    // A missing destination fails differently from a missing source: it raises the null error
    // itself rather than the message about string files.
    EXPECT_EQ(run_guarded([] { swr_bool(0, 1); }), VYN_ERR_NULL);
}

// Appending grows the buffer to hold the whole text and its terminator, plus the reserve.
TEST_F(RuntimeLibrary, AppendingGrowsTheBufferByWhatIsNeededPlusTheReserve)
{
    std::uint32_t s = string_new(-1, "abcd");
    // With the reserve of 2 the capacity is 4 characters, 1 terminator and 2 + 1 spare bytes, 8 in
    // all.
    ASSERT_EQ(body_(s)->capacity, 4u + 1 + 3);
    swr_str(s, address("efg"));   // fills it: 7 characters and the terminator
    EXPECT_EQ(body_(s)->capacity, 8u);
    swr_bool(s, 1);
    // 7 + 4 = 11 characters no longer fit in 8 bytes, so the new capacity is reckoned from the new
    // length, 11 + 1 + 3 = 15, and not by doubling the old one.
    EXPECT_EQ(body_(s)->capacity, 11u + 1 + 3);
    EXPECT_EQ(text_(s), "abcdefgtrue");
    std::string long_text(300, 'x');
    swr_str(s, address(long_text.c_str()));
    EXPECT_GE(body_(s)->capacity, body_(s)->length + 1);
    EXPECT_EQ(text_(s), "abcdefgtrue" + long_text);
    // The terminator lies outside the length but inside the capacity.
    EXPECT_EQ(body_(s)->buffer[body_(s)->length], 0);
}

// A String made short keeps its first buffer in its own block: growing moves the text to a
// buffer of its own (in pool 0 or the global area, as its flags say), and deleting it frees
// exactly what it took, whichever way it was made.
TEST_F(RuntimeLibrary, AStringsFirstBufferGrowsAndIsFreedWhateverItsLength)
{
    // Lengths and reserves around the short copies (4, 8, 16 bytes) and the one-block limit.
    const std::uint32_t lengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 238, 239, 240, 241, 600};
    // Longer than every reserve below 1000, so appending it forces a new buffer there: with
    // reserve 239 the capacity is n + 241 and the text needs n + 302. With reserve 1000 it still
    // fits, and the first buffer is the one deleted.
    const std::string tail(300, 't');
    auto delete_ = [](std::uint32_t string) {
        // The flags word lies 8 bytes before the object and a new String starts with a count of 1,
        // so the count bits are cleared before the object is deleted.
        reinterpret_cast<std::uint32_t*>(string - 8)[0] &= ~OBJ_COUNT_MASK;   // no holder left
        return vynDeleteObject(string);
    };
    for (std::uint32_t reserve : {0u, 2u, 14u, 15u, 239u, 1000u})
        for (bool global : {false, true})
            for (std::uint32_t n : lengths) {
                SCOPED_TRACE(testing::Message() << "length " << n << " reserve " << reserve << (global ? " global" : ""));
                compiler_.reserve = reserve;
                compiler_state_changed();   // the reserve is a kept answer
                // Taken before the String exists. Both rounds below must bring the heap back to
                // exactly this figure, so a buffer left behind or freed twice shows up for the
                // combination named in the trace.
                std::uint32_t before = heap_stats().in_use;
                std::string text(n, 'a');
                for (std::uint32_t i = 0; i < n; ++i) text[i] = char('a' + i % 26);
                std::uint32_t s = string_new(int(n), text.c_str());
                ASSERT_EQ(text_(s), text);
                // The flags word (the creator's reference, count 1), the type word, the fields.
                EXPECT_EQ(obj_words(s - 8)[0], 0x800001u);
                EXPECT_EQ(obj_words(s - 8)[1], address(compiler_.string));
                EXPECT_EQ(body_(s)->length, n);
                EXPECT_EQ(body_(s)->flags, 0u);
                // For length 5 and reserve 2 this is 5 + 1 + 2 + 1 = 9. The bytes from the
                // terminator to the end of the buffer must all be zero.
                ASSERT_EQ(body_(s)->capacity, n + 1 + reserve + 1);
                for (std::uint32_t i = n; i < body_(s)->capacity; ++i) ASSERT_EQ(body_(s)->buffer[i], 0) << i;
                // The global flag tells where a String's separate buffer lives, so it may be set
                // only while the text still sits inside the String's own block. A String that
                // began with a separate buffer has it elsewhere already; it is deleted and the
                // case skipped.
                if (global && !aggregate_buffer_inline(s, address(body_(s)->buffer))) {
                    EXPECT_EQ(delete_(s), 1);
                    continue;
                }
                if (global) body_(s)->flags |= AGG_GLOBAL_BUFFER;
                swr_str(s, address("+"));   // fits the reserve
                swr_str(s, address(tail.c_str()));
                EXPECT_EQ(text_(s), text + "+" + tail);
                // The copy has to own its text: it is deleted first, and the original must still
                // be deletable after it.
                std::uint32_t copy = string_copy(s);
                EXPECT_EQ(text_(copy), text + "+" + tail);
                EXPECT_EQ(delete_(copy), 1);
                EXPECT_EQ(delete_(s), 1);
                EXPECT_EQ(heap_stats().in_use, before);
                // The same String again, deleted without ever growing, so that the first buffer is
                // given back too and not only a later one.
                std::uint32_t unused = string_new(int(n), text.c_str());
                EXPECT_EQ(delete_(unused), 1);
                EXPECT_EQ(heap_stats().in_use, before);
            }
}

TEST_F(RuntimeLibrary, NumbersBecomeStringsAndNames)
{
    EXPECT_EQ(text_(int_to_string(-42)), "-42");
    EXPECT_STREQ(int_to_name(-42), "-42");
    // The name forms answer interned texts, so equal numbers give the same address and the result
    // needs no freeing by the caller.
    EXPECT_TRUE(name_is_interned(uint_to_name(7)));
    EXPECT_EQ(text_(uint_to_string(0xFFFFFFFFu)), "4294967295");
    EXPECT_EQ(text_(int64_to_string(-5000000000LL)), "-5000000000");
    EXPECT_STREQ(uint64_to_name(18446744073709551615ULL), "18446744073709551615");
    EXPECT_EQ(text_(double_to_string(0.25)), "0.250000");
}

TEST_F(RuntimeLibrary, TheHashIsBelowSixteenAndTheSizeAndZeroForSizeZero)
{
    std::uint32_t text = address(name_intern("hello"));
    // Size 0 is answered before any reduction by the size, which would divide by zero.
    EXPECT_EQ(str_hash(text, 0), 0u);
    EXPECT_EQ(str_hash(text, 16), name_hash("hello", -1) & 0xF);
    for (std::uint32_t size : {1u, 3u, 7u, 100u}) EXPECT_LT(str_hash(text, size), size);
    // A String object and an interned text with the same characters must hash alike, or a lookup
    // with one would miss an entry stored under the other.
    EXPECT_EQ(str_hash(string_new(-1, "hello"), 16), str_hash(text, 16));
}

TEST_F(RuntimeLibrary, SpreadingAnArrayLeavesTheFirstElementOnTop)
{
    TypeRecord* fixed = array_new("$A$$Int32$3", int32_, 3);
    std::vector<std::uint32_t> pushed;
    auto push = [](std::uint32_t cell, void* context) { static_cast<std::vector<std::uint32_t>*>(context)->push_back(cell); };
    // Cells are pushed from the last element to the first, so {10, 20, 30} arrives as 30, 20, 10
    // and a stack ends with 10 on top.
    aggregate_spread(array_(fixed, {10, 20, 30}), push, &pushed);
    EXPECT_EQ(pushed, (std::vector<std::uint32_t>{30, 20, 10}));
    pushed.clear();
    // A cell that is no aggregate goes through unchanged as a single value.
    aggregate_spread(1234, push, &pushed);
    EXPECT_EQ(pushed, (std::vector<std::uint32_t>{1234}));
    TypeRecord* bits = array_new("$A$$Bit$0", bit_, 0);
    // array_new gives each element 4 bytes, but Bits are stored one to a byte, so the size is
    // corrected before the array object is made.
    bits->element_size = 1;
    std::uint32_t b = array_(bits);
    aggregate_append(b, 1, 0);
    EXPECT_EQ(aggregate_append(b, 0, 0), 0);
    pushed.clear();
    aggregate_spread(b, push, &pushed);
    // A set Bit spreads as 255, not 1. It is the first element and is therefore pushed last.
    EXPECT_EQ(pushed, (std::vector<std::uint32_t>{0, 255}));

    // Within the room given every cell goes, beyond it none (an 8-byte element takes two cells).
    TypeRecord* wide = array_new("$A$$Int64$2", type_new("Int64", KIND_INT64), 2);
    // The room is checked before the first push: two Int64 need 2 * 2 = 4 cells, so with room for
    // 3 the answer is false and nothing has been pushed. Even a plain number needs room for its
    // one cell.
    struct Case { std::uint32_t aggregate, room; bool spread; std::size_t cells; };
    const Case cases[] = {
        {array_(fixed, {1, 2, 3}), 3, true, 3}, {array_(fixed, {1, 2, 3}), 2, false, 0},
        {array_(wide, {1, 2, 3, 4}), 4, true, 4}, {array_(wide, {1, 2, 3, 4}), 3, false, 0},
        {1234, 1, true, 1}, {1234, 0, false, 0},
    };
    for (const Case& c : cases) {
        pushed.clear();
        EXPECT_EQ(aggregate_spread(c.aggregate, push, &pushed, c.room), c.spread) << c.room;
        EXPECT_EQ(pushed.size(), c.cells) << c.room;
    }
}

TEST_F(RuntimeLibrary, ComparingAggregates)
{
    TypeRecord* fixed = array_new("$A$$Int32$2", int32_, 2);
    TypeRecord* cls = type_new("C", KIND_CLASS, TYPE_OBJECT | TYPE_CLASS, 4);
    std::uint32_t a = array_(fixed, {1, 2}), b = array_(fixed, {1, 3});
    std::uint32_t c = new_instance(address(cls), 0);
    struct Case { std::uint32_t x, y; int sign; };
    // Arrays compare element by element: {1, 2} and {1, 3} tie on the first and the second
    // decides, giving -1. Read as signed char, the byte 0xFF would be -1 and sort before 'a',
    // which is why that pair is here. Equal small numbers compare as equal without being followed
    // as addresses.
    const Case cases[] = {
        {0, address(""), 0},
        {address(""), 0, 0},
        {address("abc"), address("abd"), -1},
        {string_new(-1, "b"), address("a"), 1},
        {address("\xff"), address("a"), 1},   // unsigned bytes
        {a, b, -1},
        {a, a, 0},
        {a, address("a"), -1},                // different kinds
        {5, 5, 0},
        {c, c, 0},
    };
    for (const Case& k : cases) {
        int r = aggregate_compare(k.x, k.y);
        // Only the sign of the answer is a promise, so it is folded to -1, 0 or 1 before the
        // check.
        EXPECT_EQ((r > 0) - (r < 0), k.sign) << k.x << " " << k.y;
    }
    // A small number is no empty text: it differs from every string, the empty one too.
    for (std::uint32_t s : {address(""), string_new(0, "")}) {
        // Both orders are tried, because either side may be the one that cannot be read as text.
        EXPECT_NE(aggregate_compare(s, 7), 0);
        EXPECT_NE(aggregate_compare(7, s), 0);
    }
}

TEST_F(RuntimeLibrary, PushBackNeedsADynamicArray)
{
    TypeRecord* fixed = array_new("$A$$Int32$2", int32_, 2);
    std::uint32_t f = array_(fixed, {5, 6});
    // A fixed array has its elements in the object with no room behind them, so the append is
    // refused before it writes, and both elements keep their values.
    run_guarded([&] { aggregate_append(f, 7, 0); });
    EXPECT_TRUE(error_shown_("'push_back' is defined only for dynamic arrays"));
    EXPECT_EQ(reinterpret_cast<std::uint32_t*>(f)[0], 5u);
    EXPECT_EQ(reinterpret_cast<std::uint32_t*>(f)[1], 6u);
    g_host.clear();
    // A String has a growing buffer too, but it is no array: it is turned away by its type, with a
    // message of its own.
    run_guarded([&] { aggregate_append(string_new(-1, "s"), 7, 0); });
    EXPECT_TRUE(error_shown_("incorrect type \"String\" in function 'push_back'")) << (g_host.empty() ? "" : g_host[0]);

    TypeRecord* dynamic = array_new("$A$$Int32$0", int32_, 0);
    std::uint32_t d = array_(dynamic);
    // Ten elements go well past the reserve of 2, so the buffer has to grow along the way while
    // the count and the new element stay in step.
    for (std::uint32_t v = 1; v <= 10; ++v) aggregate_append(d, v * 10, 0);
    EXPECT_EQ(aggregate_count(d), 10u);
    EXPECT_EQ(reinterpret_cast<std::uint32_t*>(aggregate_data(d))[9], 100u);
    // This one takes the address of the variable that holds the array, whereas aggregate_count
    // takes the array itself and, for a text, answers its number of characters.
    EXPECT_EQ(array_count_of(address(&d)), 10u);
    aggregate_clear(d);
    EXPECT_EQ(aggregate_count(d), 0u);
    EXPECT_EQ(aggregate_count(address("four")), 4u);
}

TEST_F(RuntimeLibrary, CopyingInstancesNeedsEqualSizes)
{
    TypeRecord* big = type_new("Big", KIND_CLASS, TYPE_OBJECT | TYPE_CLASS, 12);
    TypeRecord* small = type_new("Small", KIND_CLASS, TYPE_OBJECT | TYPE_CLASS, 8);
    std::uint32_t source = new_instance(address(big), 0);
    // Cell 2 is the last of the 12 bytes, so finding 99 there after the copy shows that the whole
    // instance was carried over.
    reinterpret_cast<std::uint32_t*>(source)[2] = 99;
    std::uint32_t dest = new_instance(address(small), 0);
    run_guarded([&] { aggregate_copy(&dest, source); });
    EXPECT_TRUE(error_shown_("destination class size (8) is not equal to source class size (12)"));
    std::uint32_t none = 0;
    // An empty variable has no size to compare with, so it receives a new instance of the source's
    // type: its own object with equal fields, not a second reference to the source.
    aggregate_copy(&none, source);
    ASSERT_NE(none, 0u);
    EXPECT_NE(none, source);
    EXPECT_EQ(reinterpret_cast<std::uint32_t*>(none)[2], 99u);
    EXPECT_EQ(compiler_.object_type(none), address(big));

    TypeRecord* fixed = array_new("$A$$Int32$2", int32_, 2);
    TypeRecord* dynamic = array_new("$A$$Int32$0", int32_, 0);
    std::uint32_t d = array_(dynamic);
    // A fixed source may go into a dynamic destination, which takes over its count and gets a
    // buffer for the elements.
    aggregate_copy(&d, array_(fixed, {3, 4}));
    EXPECT_EQ(aggregate_count(d), 2u);
    EXPECT_EQ(reinterpret_cast<std::uint32_t*>(aggregate_data(d))[1], 4u);

    // Elements of another size: the destination's buffer holds its count of its own elements, the
    // bytes copied first and zeros after them.
    TypeRecord* wide = array_new("$A$$Int64$0", type_new("Int64", KIND_INT64), 0);
    std::uint32_t w = array_(wide);
    aggregate_copy(&w, array_(fixed, {3, 4}));
    ASSERT_EQ(aggregate_count(w), 2u);
    // Two elements of 8 bytes need 16, although the source brings only 2 * 4 = 8. Sizing the
    // buffer by the source's bytes would leave the second element outside it.
    EXPECT_GE(reinterpret_cast<ArrayBody*>(w)->capacity, 16u);
    const auto* cells = reinterpret_cast<const std::uint32_t*>(aggregate_data(w));
    EXPECT_EQ(std::vector<std::uint32_t>(cells, cells + 4), (std::vector<std::uint32_t>{3, 4, 0, 0}));
    aggregate_clear(w);
    EXPECT_EQ(aggregate_count(w), 0u);
}

// An array is copied only into an array and an instance only into an instance: a destination of
// another kind is refused as an assignment between the two types and keeps its fields.
TEST_F(RuntimeLibrary, CopiesGoOnlyIntoAnObjectOfTheirKind)
{
    TypeRecord* cls = type_new("Small", KIND_CLASS, TYPE_OBJECT | TYPE_CLASS, 4);
    TypeRecord* dynamic = array_new("$A$$Int32$0", int32_, 0);
    TypeRecord* fixed = array_new("$A$$Int32$3", int32_, 3);
    std::uint32_t instance = new_instance(address(cls), 0);
    reinterpret_cast<std::uint32_t*>(instance)[0] = 7;
    std::uint32_t string = string_new(-1, "text");
    struct Case {
        std::uint32_t destination, source;
        const char*   message;
    };
    // Messages name an array by its element type and empty brackets, so the fixed array of three
    // is shown as Int32[] as well.
    const Case cases[] = {
        {instance, array_(fixed, {1, 2, 3}), "cannot assign value of type \"Int32[]\" to variable of type \"Small\""},
        {string, array_(dynamic), "cannot assign value of type \"Int32[]\" to variable of type \"String\""},
        {array_(dynamic), instance, "cannot assign value of type \"Small\" to variable of type \"Int32[]\""},
        // A String variable holding an interned text is a String all the same.
        {address(name_intern("held")), array_(dynamic), "cannot assign value of type \"Int32[]\" to variable of type \"String\""},
        {address(name_intern("held")), instance, "cannot assign value of type \"Small\" to variable of type \"String\""},
    };
    for (const Case& c : cases) {
        g_host.clear();
        // The copy goes through the address of a variable and could replace what it holds. A local
        // copy of the cell lets the test see that a refusal leaves the variable as it was.
        std::uint32_t variable = c.destination;
        run_guarded([&] { aggregate_copy(&variable, c.source); });
        EXPECT_TRUE(error_shown_(c.message)) << c.message << " / " << (g_host.empty() ? "" : g_host[0]);
        EXPECT_EQ(variable, c.destination);
    }
    EXPECT_EQ(reinterpret_cast<std::uint32_t*>(instance)[0], 7u);
    EXPECT_EQ(text_(string), "text");
}

TEST_F(RuntimeLibrary, TypesAreRelatedAlongTheirBasesAndSizedByWordOne)
{
    TypeRecord* base = type_new("Base", KIND_CLASS, TYPE_CLASS, 8);
    TypeRecord* derived = type_new("Derived", KIND_CLASS, TYPE_CLASS, 12);
    TypeRecord* other = type_new("Other", KIND_CLASS, TYPE_CLASS, 4);
    base_add(derived, base);
    EXPECT_TRUE(types_related(address(derived), address(base)));
    // The relation holds in both directions, from the derived type to its base and back.
    EXPECT_TRUE(types_related(address(base), address(derived)));
    EXPECT_FALSE(types_related(address(base), address(other)));
    // A damaged chain that loops below its start ends.
    TypeRecord* a = type_new("A", KIND_CLASS, TYPE_CLASS);
    TypeRecord* b = type_new("B", KIND_CLASS, TYPE_CLASS);
    TypeRecord* c = type_new("C", KIND_CLASS, TYPE_CLASS);
    base_add(a, b);
    base_add(b, c);
    // The bases now run a, b, c, b, c and so on without coming back to a, so a walk that watched
    // only for its starting type would never stop. It must still find c and still give up on a
    // type that is not there.
    base_add(c, b);
    EXPECT_FALSE(types_related(address(a), address(other)));
    EXPECT_TRUE(types_related(address(a), address(c)));

    // Sizes are read from the second word of a type record, so the size field has to keep that
    // place.
    EXPECT_EQ(reinterpret_cast<std::uint32_t*>(derived)[1], 12u);
    struct Case { std::uint32_t kind; TypeRecord* t; std::uint32_t size; };
    // Any and class kinds take the size from the record; the scalar kinds are sized by kind alone
    // and need no record. An array counts as the 4 bytes of its reference.
    const Case cases[] = {{KIND_ANY, derived, 12}, {KIND_CLASS, base, 8}, {KIND_BIT, nullptr, 1}, {KIND_INT16, nullptr, 2},
                          {KIND_FLOAT, nullptr, 4}, {KIND_DOUBLE, nullptr, 8}, {KIND_ARRAY, nullptr, 4}};
    for (const Case& k : cases) EXPECT_EQ(type_size(k.kind, address(k.t)), k.size) << k.kind;
    EXPECT_EQ(type_cell_size(KIND_REST64, 0, 0), 8u);
    EXPECT_EQ(type_cell_size(KIND_CLASS, address(derived), 0), 4u);
    // The same class type counts 4 bytes without 0x20 and its full 12 with it.
    EXPECT_EQ(type_cell_size(KIND_CLASS, address(derived), 0x20), 12u);
    EXPECT_EQ(vyn_type_size(KIND_INT64), 8u);
    EXPECT_EQ(vyn_type_size(KIND_INT32), 4u);
}

TEST_F(RuntimeLibrary, NewInstancesTakeTheLargestSizeAndTheMembersInitialValues)
{
    TypeRecord* base = type_new("Base", KIND_CLASS, TYPE_OBJECT | TYPE_CLASS, 16);
    TypeRecord* cls = type_new("C", KIND_CLASS, TYPE_OBJECT | TYPE_CLASS, 8);
    base_add(cls, base);
    MemberRecord* wide = heap_new<MemberRecord>();
    wide->size = 8;
    wide->initial[0] = 1;
    wide->initial[1] = 2;
    MemberRecord* byte = heap_new<MemberRecord>();
    byte->size = 1;
    byte->initial[0] = 0x1FF;
    // The list runs byte, then wide, and the initial values are packed without alignment. The byte
    // keeps the low 8 bits of 0x1FF at offset 0, and the 8-byte member follows at offset 1, so its
    // first cell begins at byte 1 and its second at byte 5.
    byte->next = wide;
    cls->members = byte;
    std::uint32_t o = new_instance(address(cls), 0);
    // The base is larger than the class itself, so the instance gets 16 bytes, plus the 8 of the
    // two header words in front of it.
    EXPECT_GE(block_payload_size(o - 8), 16u + 8);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(o);
    EXPECT_EQ(bytes[0], 0xFFu);
    EXPECT_EQ(bytes[1], 1u);
    EXPECT_EQ(bytes[5], 2u);
    EXPECT_EQ(compiler_.object_type(o), address(cls));
    TypeRecord* holder = type_new("H", KIND_CLASS, TYPE_OBJECT | TYPE_CLASS | TYPE_INDIRECT, 100);
    EXPECT_LT(block_payload_size(new_instance(address(holder), 0) - 8), 100u);   // a 24-byte holder
    EXPECT_EQ(reinterpret_cast<std::uint32_t*>(new_counted_holder(12) - 8)[0], 0x40000001u);
}

TEST_F(RuntimeLibrary, StrongAssignmentReleasesTheOldObject)
{
    TypeRecord* cls = type_new("C", KIND_CLASS, TYPE_OBJECT | TYPE_CLASS, 4);
    std::uint32_t old = new_instance(address(cls), 0);
    std::uint32_t variable = 0;
    strong_assign(&variable, old);
    // After the assignment the variable is the only holder, with a count of 1.
    EXPECT_EQ(reinterpret_cast<std::uint32_t*>(old - 8)[0] & OBJ_COUNT_MASK, 1u);
    std::uint32_t next = new_instance(address(cls), 0);
    // Taking the new object releases the old one. Its last reference goes, so it is deleted, which
    // shows as the deleted mark in its type word.
    strong_assign(&variable, next);
    EXPECT_EQ(variable, next);
    EXPECT_EQ(reinterpret_cast<std::uint32_t*>(old - 8)[1], TYPE_DELETED);
    // Assigning 0 is the way to let go: it releases the held object and stores nothing in its
    // place.
    strong_assign(&variable, 0);
    EXPECT_EQ(reinterpret_cast<std::uint32_t*>(next - 8)[1], TYPE_DELETED);
    EXPECT_EQ(run_guarded([] { strong_assign(nullptr, 0); }), VYN_ERR_NULL);
}

// The record the variable holds is written to after its reference is released: it stays alive.
TEST_F(RuntimeLibrary, TheLogVariableAssignmentKeepsItsRecordAlive)
{
    TypeRecord* log = type_new("LogVar", KIND_LOG_VAR, TYPE_OBJECT | TYPE_CLASS, 16);
    std::uint32_t record = new_of_type(address(log), 0);
    // The variable is the sole holder with a count of 1, so a plain release during the assignment
    // would reach 0 and delete the record just before the value is written into it.
    reinterpret_cast<std::uint32_t*>(record - 8)[0] = OBJ_STRONG | 1;
    std::uint32_t variable = record;
    log_var_assign(0x4, address(int32_), address(&variable), 77, 0);
    EXPECT_EQ(variable, record);
    EXPECT_EQ(reinterpret_cast<std::uint32_t*>(record - 8)[1], address(log));
    EXPECT_EQ(reinterpret_cast<std::uint32_t*>(record - 8)[0] & OBJ_COUNT_MASK, 1u);
    const std::uint32_t* r = reinterpret_cast<const std::uint32_t*>(record);
    EXPECT_EQ(r[0], 77u);
    EXPECT_EQ(r[2], address(int32_));
    EXPECT_EQ(r[3], 0x4u);
}

TEST_F(RuntimeLibrary, ElementsHoldValuesWithTheWidthOfTheirType)
{
    TypeRecord* byte = type_new("UInt8", KIND_UINT8, 0, 1);
    TypeRecord* wide = type_new("Int64", KIND_INT64, 0, 8);
    TypeRecord* uchar = type_new("UChar", KIND_UCHAR, 0, 1);
    std::uint32_t variable = 0;
    // The variable is empty, so a new element is made and stored in it as well as returned.
    std::uint32_t e = typ_el_assign(address(byte), address(&variable), 0x1FF, 0);
    EXPECT_EQ(variable, e);
    std::uint32_t cells[2] = {};
    // The answer is the number of cells written: 1 for this type and 2 for an Int64.
    EXPECT_EQ(dyn_el_deref(address(byte), e, cells), 1);
    EXPECT_EQ(cells[0], 0xFFu);
    // The same element, read as another type, still shows all of 0x1FF: the element keeps the
    // whole cell and the narrowing to 0xFF happens on reading.
    EXPECT_EQ(dyn_el_deref(address(uchar), e, cells), 1);
    EXPECT_EQ(cells[0], 0x1FFu);   // kind 10 is a whole cell for elements
    EXPECT_EQ(typ_el_assign(address(int32_), address(&variable), 5, 0), e);   // wide enough: reused
    // The extra reference keeps the element alive when the variable lets go of it, so its count
    // can be seen falling from 2 to 1.
    ++reinterpret_cast<std::uint32_t*>(e - 8)[0];   // held elsewhere too
    std::uint32_t w = typ_el_assign(address(wide), address(&variable), 1, 2);
    EXPECT_NE(w, e);   // too narrow: released, a new one made
    EXPECT_EQ(reinterpret_cast<std::uint32_t*>(e - 8)[0] & OBJ_COUNT_MASK, 1u);
    EXPECT_EQ(dyn_el_deref(address(wide), w, cells), 2);
    EXPECT_EQ(cells[1], 2u);
    // No type is passed here or in the read that follows; both go by the type the element itself
    // carries, so the two cells of an Int64 are written and read back.
    dyn_el_assign(w, 9, 8);
    EXPECT_EQ(dyn_ty_deref(w, cells), 2);
    EXPECT_EQ(cells[0], 9u);
    std::uint32_t raw = 0;
    raw_w_assign(address(int32_), address(&raw), 33);
    EXPECT_EQ(reinterpret_cast<std::uint32_t*>(raw)[0], 33u);
    EXPECT_EQ(reinterpret_cast<std::uint32_t*>(raw - 8)[0] & 0xFF000000u, std::uint32_t(ELEMENT_RAW));
    EXPECT_EQ(run_guarded([] { raw_w_assign(0, 0x100, 1); }), VYN_ERR_NULL);
}

TEST_F(RuntimeLibrary, StringsNameFunctionsAndGrowCStringVariables)
{
    // The dictionary is not part of SetUp; this test starts it and drops its table again at the
    // end.
    dict_init();
    auto word = [](const char* name, std::uint32_t flags, std::uint32_t code) {
        WordRecord* w = heap_new<WordRecord>();
        w->flags = flags;
        w->code = code;
        dict_word_link(w, dict_name_get(name), current_vocabulary());
    };
    word("main", WORD_FUNCTION, 0x501000);
    // A member function is filed under its own name followed by its class, so the text Shape::draw
    // has to be rearranged into this form before it is looked up.
    word("$draw$$Shape$", WORD_FUNCTION, 0x502000);
    word("count", 0, 0x503000);
    word("$h$$N::M$", WORD_FUNCTION, 0x504000);   // a function of a nested namespace
    struct Case { std::uint32_t text; std::uint32_t code; };
    // Leading qualifiers of the text may be dropped until a word fits: geo::Shape::draw finds the
    // draw of Shape. The filed name is never shortened, so M::h does not find the h of N::M. A
    // leading :: is ignored, and count answers 0 because its word is not marked as a function.
    const Case cases[] = {
        {address("main"), 0x501000}, {string_new(-1, "Shape::draw"), 0x502000}, {address("geo::Shape::draw"), 0x502000},
        {address("count"), 0}, {address("missing"), 0}, {0, 0}, {address(""), 0},
        {address("N::M::h"), 0x504000}, {address("::main"), 0x501000}, {address("::N::M::h"), 0x504000},
        {address("M::h"), 0}, {address("::"), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(string_to_function(c.text), c.code) << c.text;

    std::uint32_t variable = address(name_intern("ab"));
    EXPECT_STREQ(z_add_assign(address(&variable), string_new(-1, "cd")), "abcd");
    // The joined text is interned before it is stored, so the variable can be compared by address;
    // the old text ab is not changed in place.
    EXPECT_EQ(variable, address(name_intern("abcd")));
    // Adding nothing leaves the variable on the same interned text.
    z_add_assign(address(&variable), 0);
    EXPECT_EQ(variable, address(name_intern("abcd")));
    dict_forget_table();
}

}  // namespace
