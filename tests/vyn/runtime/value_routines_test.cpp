// Value routines: texts in their three forms, Strings built and compared, names of values, and
// numbers read from texts.
#include <string>
#include <vector>

#include "tests/vyn/runtime/error_fixture.h"
#include "tests/vyn/runtime/record_builder.h"
#include "vyn/runtime/script_strings.h"
#include "vyn/runtime/script_values.h"
#include "vyn/runtime/value_parsing.h"
#include "vyn/runtime/value_routines.h"

using namespace vyn;
using namespace vyn::test;

namespace {

// Runs the value routines on a fresh heap and name table for each test, with a small compiler
// service that supplies the String type. Values are 32-bit addresses of shared names, String
// objects, other heap objects or plain slots, and the tests check how each form is told apart.
// Calls that may raise an error go through guarded(), which turns the unwinding into a code. The
// messages collect in g_host, so a test clears it before it looks for the next one or for none.
class ValueRoutines : public ErrorTest {
protected:
    void SetUp() override
    {
        ErrorTest::SetUp();
        heap_start();
        // Types are made after the heap and the names have started, and the String type comes
        // before the service that hands it out is installed.
        names_init();
        compiler_.string = type_new("String", KIND_STRING, TYPE_OBJECT | TYPE_OWNS_BUFFER, 16);
        set_compiler_services(&compiler_);
        int32_ = type_new("Int32", KIND_INT32);
    }
    void TearDown() override
    {
        names_free();
        ErrorTest::TearDown();
    }
    struct Compiler final : BootCompilerServices {
        std::uint32_t string_type() override { return address(string); }
        TypeRecord* string = nullptr;
    };
    static std::string text_(std::uint32_t value)
    {
        const char* chars = nullptr;
        std::uint32_t n = text_of(value, &chars);
        return chars ? std::string(chars, n) : "<none>";
    }
    static std::uint32_t shared_(const char* text) { return address(name_intern(text)); }
    // The code an error unwound with (0: none) and the value work gave.
    template <class F>
    int guarded(F work, std::int64_t* value = nullptr)
    {
        // Static and volatile, so the value can still be read after an error has unwound past the
        // assignment. It is zeroed first, so a failed call gives 0 whatever the caller's variable
        // held.
        static volatile std::int64_t result;
        result = 0;
        int code = run_guarded([&] { result = work(); });
        if (value) *value = result;
        return code;
    }
    static bool shown_(const char* text)
    {
        for (const std::string& m : g_host)
            if (m.find(text) != std::string::npos) return true;
        return false;
    }
    Compiler compiler_;
    TypeRecord* int32_ = nullptr;
};

TEST_F(ValueRoutines, NumbersFromTexts)
{
    std::int64_t v = 0;
    EXPECT_EQ(guarded([] { return parse_int32(address(name_intern("42"))); }, &v), 0);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(parse_int64(shared_("42")), 42);
    EXPECT_EQ(parse_uint8(shared_("42")), 42u);
    EXPECT_EQ(parse_uint16(shared_("42")), 42u);
    EXPECT_EQ(parse_int(shared_("-42")), -42);
    // Reading stops at the first character that is no digit, and the digits before it count.
    EXPECT_EQ(parse_int32(shared_("12ab")), 12);
    // The narrow readers wrap instead of failing: 300 - 256 = 44.
    EXPECT_EQ(parse_uint8(shared_("300")), 44u);
    EXPECT_DOUBLE_EQ(parse_double(string_make("2.5", -1)), 2.5);
    // This number is below the Int32 range, so it shows that no step cuts the value to 32 bits.
    EXPECT_EQ(parse_int64(string_make("-5000000000", -1)), -5000000000LL);
    // Neither the trailing letters nor the wrapped number has produced a message.
    EXPECT_TRUE(g_host.empty());
    EXPECT_NE(guarded([] { return parse_int32(address(name_intern("99999999999999"))); }), 0);
    EXPECT_TRUE(shown_("number overflow"));
    g_host.clear();
    EXPECT_NE(guarded([] { return parse_int32(address(name_intern("abc"))); }), 0);
    EXPECT_TRUE(shown_("bad number"));
    // A slot holding a plain text is read through it.
    static const char plain[] = "77";
    const char* slot = plain;
    EXPECT_EQ(parse_int32(address(&slot)), 77);
    double d = 0;
    EXPECT_EQ(parse_double_to(shared_("1.25"), address(&d)), address(&d));
    EXPECT_DOUBLE_EQ(d, 1.25);
}

TEST_F(ValueRoutines, NonTextsThrowTheNullError)
{
    std::uint32_t array = new_fixed(address(int32_), 12, 0);
    // A low address outside the heap, an object that is no String, and an address near the top of
    // the 32-bit range.
    const std::uint32_t values[] = {0x1234, array, 0xFFFFF000u};
    for (std::uint32_t value : values) {
        g_host.clear();
        // Starts at 7 so that the 0 expected below must come from guarded() and not from the
        // initial value.
        std::int64_t v = 7;
        EXPECT_EQ(guarded([&] { return parse_int32(value); }, &v), VYN_ERR_NULL) << std::hex << value;
        EXPECT_EQ(v, 0);
    }
    // An empty slot would get a new String, but a nonzero value that is no object is an error.
    std::uint32_t slot = 0x500;
    EXPECT_EQ(guarded([&] { return string_of(&slot); }), VYN_ERR_NULL);
}

TEST_F(ValueRoutines, StringsJoinCompareAndGrow)
{
    std::uint32_t cd = string_make("cd", -1);
    std::uint32_t joined = string_join(shared_("ab"), cd);
    EXPECT_EQ(text_(joined), "abcd");
    EXPECT_EQ(reinterpret_cast<StringBody*>(joined)->length, 4u);
    // A text that is the beginning of the other sorts first.
    EXPECT_EQ(string_compare(shared_("ab"), shared_("abc")), -1);
    EXPECT_EQ(string_compare(shared_("abc"), shared_("ab")), 1);
    EXPECT_EQ(string_compare(string_make("ab", -1), shared_("ab")), 0);
    // Bytes compare unsigned: 0xE9 is 233 and sorts after 'a' (97), while as a signed char it
    // would be -23 and sort before it.
    EXPECT_EQ(string_compare(shared_("\xE9"), shared_("a")), 1);
    EXPECT_EQ(string_compare(0, shared_("")), 0);
    // A non-null start value proves that text_of itself writes the null.
    const char* chars = reinterpret_cast<const char*>(1);
    EXPECT_EQ(text_of(0, &chars), 0u);
    EXPECT_EQ(chars, nullptr);
    EXPECT_EQ(text_of(new_fixed(address(int32_), 12, 0), &chars), 0u);
    // string_of: empty slot, text copied, other objects replaced.
    std::uint32_t slot = 0;
    std::uint32_t s = string_of(&slot);
    EXPECT_EQ(slot, s);
    EXPECT_EQ(text_(s), "");
    slot = shared_("xy");
    EXPECT_EQ(text_(string_of(&slot)), "xy");
    EXPECT_TRUE(is_string_object(slot));
    slot = new_fixed(address(int32_), 12, 0);
    EXPECT_EQ(text_(string_of(&slot)), "");
    // Appending one character at a time grows the buffer geometrically.
    std::uint32_t grown = 0;
    std::uint32_t growths = 0, capacity = 0;
    for (int i = 0; i < 1000; ++i) {
        string_append(&grown, shared_("z"));
        // The first append counts as a growth because capacity starts at 0. Doubling from 1 passes
        // 1000 after 10 steps, while a fixed step of 16 would need about 63 and break the limit
        // below.
        if (reinterpret_cast<StringBody*>(grown)->capacity != capacity) ++growths;
        capacity = reinterpret_cast<StringBody*>(grown)->capacity;
    }
    EXPECT_EQ(text_(grown), std::string(1000, 'z'));
    EXPECT_LT(growths, 20u);
    // A String appended to itself.
    std::uint32_t self = string_make("ab", -1);
    std::uint32_t self_slot = self;
    // Source and target are one object, so the two characters must survive a buffer change during
    // the append. The result is read through self, which shows that the object stays at its
    // address.
    string_append(&self_slot, self);
    EXPECT_EQ(text_(self), "abab");
    string_push_char(self, 'c');
    EXPECT_EQ(reinterpret_cast<StringBody*>(self)->length, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<StringBody*>(self)->buffer, 5), "ababc");
}

TEST_F(ValueRoutines, FormatsAppendToTheSlotsString)
{
    // The slot starts with a shared name, which becomes a String before the formatted text is
    // added to it.
    std::uint32_t slot = shared_(">");
    const std::uint32_t args[] = {42, shared_("x")};
    std::uint32_t s = string_format(shared_("%d-%s"), &slot, args, 2);
    EXPECT_EQ(slot, s);
    EXPECT_EQ(text_(s), ">42-x");
    // The cells are the format, the argument count 1, the argument 7 and an unrelated 99. The word
    // uses up 1 + 1 + 1 = 3 cells, so 99 stays for its owner.
    const std::uint32_t cells[] = {string_make("[%d]", -1), 1, 7, 99};
    std::uint32_t drop = 0;
    EXPECT_EQ(text_(string_format_word(cells, 4, &drop)), "[7]");
    EXPECT_EQ(drop, 3u);
}

TEST_F(ValueRoutines, ValuesToNamesNeverReadPastTheirBlock)
{
    auto name = [](std::uint32_t v) { return address(value_to_name(v)); };
    EXPECT_EQ(value_to_name(0), nullptr);
    std::uint32_t shared = shared_("name");
    EXPECT_EQ(name(shared), shared);
    // The String's text is looked up as a name, so equal texts give the same record.
    EXPECT_EQ(name(string_make("str", -1)), shared_("str"));
    std::uint32_t object = new_fixed(address(int32_), 12, 0);
    EXPECT_EQ(name(object), object);
    // A plain block with a text, and one whose bytes hold no NUL.
    char* text = mem_strdup("plain");
    EXPECT_EQ(name(address(text)), shared_("plain"));
    std::uint32_t size = block_payload_size(address(text));
    // Every byte up to the end of the block becomes 'x', so a search for the NUL has to stop at
    // the block size. With none found, the value comes back unchanged.
    std::memset(text, 'x', size);
    EXPECT_EQ(name(address(text)), address(text));
    EXPECT_TRUE(g_host.empty());
    EXPECT_STREQ(upper_name(shared_("aBc")), "ABC");
    EXPECT_STREQ(lower_name(string_make("aBc", -1)), "abc");
    EXPECT_EQ(name_of(name_intern("n")), name_intern("n"));
}

TEST_F(ValueRoutines, CaseNamesMapCyrillicLettersOfCodePage866)
{
    // Letters of both halves of the lower-case block, upper-case ones, and bytes that are no letters.
    struct Case { const char* text; const char* upper; const char* lower; };
    // The lower-case letters lie in two ranges with different distances: 0xA0 - 0x20 = 0x80, but
    // 0xE0 - 0x50 = 0x90. 0xB0 lies between them and must not change, so one test from 0xA0 to
    // 0xEF would be wrong. The literal is split before "1" because the hex escape would otherwise
    // take that digit in.
    const Case cases[] = {
        {"ab\xA0\xAF\xE0\xEFz", "AB\x80\x8F\x90\x9FZ", "ab\xA0\xAF\xE0\xEFz"},
        {"\x80\x8F\x90\x9F", "\x80\x8F\x90\x9F", "\xA0\xAF\xE0\xEF"},
        {"\xB0\xF0\xFF" "1", "\xB0\xF0\xFF" "1", "\xB0\xF0\xFF" "1"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(upper_name(shared_(c.text)), c.upper) << c.text;
        EXPECT_STREQ(lower_name(string_make(c.text, -1)), c.lower) << c.text;
        // The result is the shared name itself, so callers can compare addresses.
        EXPECT_EQ(upper_name(shared_(c.text)), name_intern(c.upper));
    }
}

TEST_F(ValueRoutines, TypesOfValuesAndDeletion)
{
    std::uint32_t object = new_fixed(address(int32_), 12, 0);
    EXPECT_STREQ(type_name_of(object, "none"), "Int32");
    EXPECT_EQ(type_name_of(object, "none"), name_intern("Int32"));
    EXPECT_STREQ(type_name_of(0x500, "none"), "none");
    // A slot outside the heap that holds an object is no value of a type.
    static std::uint32_t slot_outside;
    slot_outside = object;
    EXPECT_STREQ(type_name_of(reinterpret_cast<std::uint32_t>(&slot_outside), "none"), "none");
    EXPECT_STREQ(type_name_of(string_make("s", -1), "none"), "String");
    EXPECT_NE(guarded([&] { return type_by_name(shared_("NoSuchType")); }), 0);
    EXPECT_TRUE(shown_("incorrect type name \"NoSuchType\""));
    EXPECT_EQ(release(0), 0u);
    std::uint32_t slot = 0;
    release_and_clear(&slot);
    EXPECT_EQ(slot, 0u);
    EXPECT_EQ(delete_object(0, address(int32_)), 0u);
    EXPECT_EQ(delete_object(object, address(int32_)), address(int32_));   // not a class: unchanged
    TypeRecord* ext = type_new("Ext", KIND_CLASS, TYPE_OBJECT | TYPE_CLASS | TYPE_EXTERN, 8);
    g_host.clear();
    // The object is still the Int32 array: the type passed in decides how it is deleted, not the
    // type it was made with.
    EXPECT_NE(guarded([&] { return delete_object(object, address(ext)); }), 0);
    EXPECT_TRUE(shown_("'delete' for extern class \"Ext\" called with undefined 'dtor'"));
}

}  // namespace
