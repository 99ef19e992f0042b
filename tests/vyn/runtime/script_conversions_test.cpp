// The script conversions of messages, demangling, function descriptions and the coded text.
#include "vyn/runtime/script_conversions.h"

#include "tests/vyn/runtime/error_fixture.h"
#include "vyn/runtime/type_records.h"

using namespace vyn;
using namespace vyn::test;

namespace {

// Formats script addresses with the %M, %T and %V message conversions and compares the finished
// texts, along with the demangling and description helpers for the same names. SetUp() makes
// names_ the message services before conversions_install(), so records made with names_.record()
// are looked up there. One test takes the services away to print from the runtime's own TypeRecord
// layout, another shuts the error system down to show that the conversions go with it. The last
// test covers coded text, which goes to the system log.
class ScriptConversions : public ErrorTest {
protected:
    void SetUp() override
    {
        ErrorTest::SetUp();
        set_message_services(&names_);
        conversions_install();
    }
    std::string format_(const char* format, std::uint32_t a = 0, std::uint32_t b = 0, std::uint32_t c = 0)
    {
        char text[512];
        std::uint32_t args[3] = {a, b, c};
        rx_vformat_message(text, format, args);
        return text;
    }
    RecordNames names_;
};

TEST_F(ScriptConversions, FunctionsTypesAndVariablesPrintThroughTheirRecords)
{
    std::uint32_t f = names_.record("open");
    std::uint32_t t = names_.record("Door");
    std::uint32_t v = names_.record("count");
    names_.universal = names_.record("Univ");
    // Bit 31 is set, which no heap address has, so this can't be taken for a record.
    std::uint32_t bad = 0x80001000u;
    struct Case { const char* format; std::uint32_t a, b, c; const char* text; };
    const Case cases[] = {
        {"%M", f, 0, 0, "void open(void)"},
        {"%'T.", t, 0, 0, "\"Door\"."},
        {"[%-8V]", v, 0, 0, "[count   ]"},
        {"%T", 0, 0, 0, "Univ"},                          // none is the default type
        {"<%M><%V>", bad, 0x1234, 0, "<><>"},             // not heap records: empty texts
        {"%M, %T and %V", f, t, v, "void open(void), Door and count"},   // texts of one message coexist
        {"%M %d", f, 42, 0, "void open(void) 42"},         // the arguments go on after a conversion
    };
    for (const Case& c : cases) EXPECT_EQ(format_(c.format, c.a, c.b, c.c), c.text) << c.format;
}

TEST_F(ScriptConversions, WithoutTheCompilerRecordsPrintFromTheRuntimeLayout)
{
    set_message_services(nullptr);
    // Only the name is filled in; the zeroed rest of the record has to be enough for printing. A
    // null name gives an empty type text, and a function text of just "(void)".
    auto record = [](const char* name) {
        auto* t = static_cast<TypeRecord*>(mem_alloc_zero(sizeof(TypeRecord)));
        t->name = name;
        return reinterpret_cast<std::uint32_t>(t);
    };
    std::uint32_t door = record("Door");
    std::uint32_t open = record("$open$$Door$");
    std::uint32_t unnamed = record(nullptr);
    EXPECT_EQ(format_("%'T %M %M [%T] [%V]", door, open, record("main")), "\"Door\" Door::open(void) main(void) [] []");
    EXPECT_EQ(format_("[%T|%M]", unnamed, unnamed), "[|(void)]");
    EXPECT_STREQ(describe_function(open), "function 'Door::open'");
}

TEST_F(ScriptConversions, TheConversionsAreTakenBackAtShutdown)
{
    std::uint32_t f = names_.record("open");
    EXPECT_EQ(format_("%M", f), "void open(void)");
    errors_shutdown();
    // Only a difference is asked for, since the text of %M without its conversion is not fixed
    // here.
    EXPECT_NE(format_("%M", f), "void open(void)");
}

TEST_F(ScriptConversions, DemanglingNames)
{
    std::uint32_t door = names_.record("Door");
    // The type is the one whose name goes without saying: "$open$$Door$" is "open" for Door but
    // "Door::open" for type 0 or when the name belongs to Lock. Text after the last "$" shows in
    // the object form only, as in "x.y" against "x".
    struct Case { const char* name; std::uint32_t type; const char* object; const char* function; };
    const Case cases[] = {
        {"plain", door, "plain", "plain"},
        {"$open$$Door$", door, "open", "open"},
        {"$open$$Door$", 0, "Door.open", "Door::open"},
        {"$open$$Lock$", door, "Lock.open", "Lock::open"},
        {"$x$$Door$y", door, "x.y", "x"},
        {"$x$$Lock$y", door, "Lock.x.y", "Lock::x"},
        {"$ctor$$Door$", door, "ctor", "ctor"},
        {"$half", door, "$half", "$half"},      // no second "$": unchanged
        {"$half$x", door, "half", "half"},     // no "$$": the first part
        {"$half$$Door", door, "half", "half"}, // no closing "$": the first part
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(demangle_object_name(c.name, c.type), c.object);
        EXPECT_STREQ(demangle_function_name(c.name, c.type), c.function);
    }
    EXPECT_STREQ(demangle_object_name(nullptr, 0), "<bad object name>");
    // A low address that is not null must give the replacement text too, without being read.
    EXPECT_STREQ(demangle_function_name(reinterpret_cast<const char*>(0x10), 0), "<bad function name>");
}

TEST_F(ScriptConversions, DescribingFunctionsAndMethods)
{
    std::uint32_t door = names_.record("Door");
    EXPECT_STREQ(describe_function(names_.record("$open$$Door$", door)), "method 'Door::open'");
    EXPECT_STREQ(describe_function(names_.record("$dtor$$Door$", door)), "method 'Door::dtor'");
    EXPECT_STREQ(describe_function(names_.record("main")), "function 'main'");
    // The word "method" comes from the type given to the record, not from the name: this one names
    // Math but has no type, so it stays a function.
    EXPECT_STREQ(describe_function(names_.record("$f$$Math$")), "function 'Math::f'");
}

TEST_F(ScriptConversions, CodedIntermediateTextPrintsItsWordNames)
{
    // A byte 1 followed by n prints coded[n], and a byte 2 followed by n prints coded[256 + n], so
    // 2, 2 below gives "$FNC_ENTER".
    names_.coded[5] = "$DUP";
    names_.coded[256 + 2] = "$FNC_ENTER";
    const char text[] = {1, 5, 'x', ' ', 2, 2, ' ', 1, 5, 1, 9, 0};
    sys_printf_coded("[%s]\n", text);
    // A name is followed by a blank only before a printed character; an empty slot prints nothing.
    EXPECT_EQ(read_file("vyn_sys.log"), "[$DUP x $FNC_ENTER $DUP]\n");
    // Without the coded form the bytes go out as they are.
    sys_printf("%s", "\x01\x05");
    EXPECT_EQ(read_file("vyn_sys.log"), "[$DUP x $FNC_ENTER $DUP]\n\x01\x05");
}

}  // namespace
