/*
 * Checks the declaration text generated for native classes, functions, enumerations and constants,
 * with a stub standing where the script compiler would be. The fixture installs a stub that stores
 * each text in g_texts and reports success, so a test can compare either the string a call returns
 * or the texts compiled along the way. Two tests swap in stubs that fail and check the exception
 * that comes out. The ordering test compiles nothing and records the exporters' callbacks in
 * g_order instead. Both vectors outlive a test, so they are cleared before use.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/core/exception.h"
#include "tests/foundation/io/test_objects.h"
#include "vyn/binding/context.h"
#include "vyn/binding/exporters.h"

namespace vyn::test {

namespace {

// The texts the builders compile, in order.
std::vector<std::string> g_texts;
// Zero means the text compiled. The failing stubs below return negative codes, which the export
// functions turn into exceptions.
int capture_(const char* text)
{
    // The vector holds std::string, so the characters are copied here and the pointer need not
    // stay valid after the call.
    g_texts.push_back(text);
    return 0;
}
// Fails without reporting anything, so the caller has no message to pass on and must fall back on
// its general one.
int refuse_(const char*) { return -1; }
// A compiler that reports its error through the error callback, as the script system does.
int report_(const char* text)
{
    vyn_err_fnc((std::string("error C0136: unexpected ')' in ") + text).c_str());
    return -136;
}

class VynExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_texts.clear();
        // Installing a compiler returns the one it replaces, which is kept for TearDown.
        old_ = set_declaration_compiler(capture_);
    }
    // Puts back the compiler found before SetUp, so a test may install another stub and leave it
    // there.
    void TearDown() override { set_declaration_compiler(old_); }
    DeclarationCompiler old_ = nullptr;
};

const ArgDescriptor kInt{"Int", 0, 0, 0, 0, 0};
const ArgDescriptor kVoid{"void", 0, 0, 0, 0, 0};

}  // namespace

TEST_F(VynExport, ClassWithPaddingBeforeAndAfterAField)
{
    // The field covers bytes 4 to 8 of 12, leaving a gap of four bytes on each side. A filler is
    // named after the offset where its gap ends, hence __4 and __12.
    ClassDeclaration foo("class Foo", 12);
    foo.add_field("value", 4, 4, kInt);
    EXPECT_EQ(declare_class(foo), "extern class Foo { UInt32 __4;\n  Int value; UInt32 __12; };");
}

// A property is declared as two methods of its class after the class: a getter without
// parameters and a setter of one parameter returning void, both under the property's name.
TEST_F(VynExport, PropertiesBecomeAGetterAndASetter)
{
    ClassDeclaration cls("class ui::Gauge", 8);
    cls.add_field("raw", 4, 0, kInt);
    // 11 and 12 are the getter's and setter's numbers and appear after "new". The prefix "raw"
    // goes with the value: on the getter's result and the setter's parameter, but not on the
    // setter's void.
    cls.add_property("level", 11, 12, {"Float", 0, 0, 0, 0, 0}, "raw");
    declare_class(cls);
    // One declare_class call compiles three texts here. The assertion ends the test on any other
    // count, before the indexing below could run past the vector.
    ASSERT_EQ(g_texts.size(), 3u);
    EXPECT_EQ(g_texts[0], "namespace ui { extern class Gauge {\n  Int raw; UInt32 __8; }; }");
    EXPECT_EQ(g_texts[1], "namespace ui { extern raw Float Gauge::level(void) new 11; }");
    EXPECT_EQ(g_texts[2], "namespace ui { extern void Gauge::level(raw Float) new 12; }");
}

TEST_F(VynExport, PaddingForms)
{
    // The gap runs from from_size to field_offset. Gaps of 4 and 12 bytes are filled with UInt32
    // words, gaps of 1 and 3 with UInt8; a filler of more than one element becomes an inline
    // array, and a gap of 0 adds nothing.
    struct Case { std::uint32_t from_size, field_offset; const char* padding; } cases[] = {
        {4, 7, " UInt8[3] inline __7;"},
        {4, 5, " UInt8 __5;"},
        {4, 16, " UInt32[3] inline __16;"},
        {4, 8, " UInt32 __8;"},
        {4, 4, ""},
    };
    for (const Case& c : cases) {
        // Field "b" is one byte long, so this size ends the class right after it and no tail
        // filler joins the expected text.
        ClassDeclaration cls("struct Bar", c.field_offset + 1);
        cls.add_field("head", c.from_size, 0, kInt);
        cls.add_field("b", 1, c.field_offset, {"UInt8", 0, 0, 0, 0, 0});
        std::string text = declare_class(cls);
        std::string expected = std::string("extern class Bar {\n  Int head;") + c.padding + "\n  UInt8 b; };";
        EXPECT_EQ(text, expected) << c.field_offset;
    }
}

TEST_F(VynExport, BasesAndFieldsInOffsetOrder)
{
    ClassDeclaration cls("class ns::Derived", 16);
    cls.add_field("second", 4, 12, kInt);
    // The base occupies bytes 0 to 8, so "first" at offset 8 follows without filler. The fields
    // are added in reverse to show that offsets decide their order.
    cls.add_base("class ns::Base", 8, 0);
    cls.add_field("first", 4, 8, {"Float", 0, 0, 0, 0, 0});
    EXPECT_EQ(declare_class(cls),
              "namespace ns { extern class Derived : ns::Base {\n  Float first;\n  Int second; }; }");
}

TEST_F(VynExport, NestedClassInsideItsNamespaceUnderItsPathName)
{
    // Outer is declared first; Inner then keeps only ns as a namespace and joins the class names
    // with an underscore.
    declare_class(ClassDeclaration("class ns::Outer", 4));
    EXPECT_EQ(declare_class(ClassDeclaration("class ns::Outer::Inner", 4)),
              "namespace ns { extern class Outer_Inner { UInt32 __4; }; }");
}

TEST_F(VynExport, FunctionsMethodsConstructorsDestructors)
{
    EXPECT_EQ(export_function(4096, "f", 0, &kVoid), "extern void f(void) new 4096;");
    // Descriptor arrays list the parameters first and the result last, so a count of 2 needs three
    // entries. The prefixes follow the same indexes, which puts "raw" on the Float result.
    ArgDescriptor two[3] = {kInt, {"const CString", 0, 0, 0, 0, 0}, {"Float", 0, 0, 0, 0, 0}};
    const char* prefixes[3] = {nullptr, nullptr, "raw"};
    EXPECT_EQ(export_function(77, "game::g", 2, two, prefixes),
              "namespace game { extern raw Float g(Int, const CString) new 77; }");
    ArgDescriptor self[2] = {{"class orvel::Unit", 1, 0, 0, 0, 0}, kVoid};
    EXPECT_EQ(export_method(5, "attach", "class orvel::Squad", 1, self),
              "namespace orvel { extern void Squad::attach(orvel::Unit) new 5; }");
    // The same array with a count of 1 gives one Int parameter; a constructor's text names no
    // result.
    EXPECT_EQ(export_ctor(6, "class Foo", 1, two), "extern Foo::ctor(Int) new 6;");
    EXPECT_EQ(export_dtor(7, "class Foo"), "extern Foo::dtor(void) new 7;");
}

TEST_F(VynExport, ClassByValueIsRefused)
{
    // The second value is 0 here, while the accepted orvel::Unit parameter of attach has 1 there.
    ArgDescriptor by_value[2] = {{"class orvel::Unit", 0, 0, 0, 0, 0}, kVoid};
    try {
        export_function(1, "f", 1, by_value);
        // Reached when nothing was thrown; FAIL() records the failure and leaves the test body.
        FAIL();
    } catch (const orvel::Exception& e) {
        EXPECT_STREQ(e.what(), "Passing native class by value as a function argument is not supported.");
    }
    ArgDescriptor result[1] = {{"class orvel::Unit", 0, 0, 0, 0, 0}};
    try {
        // With a count of 0 the only entry is the result, so the same descriptor now draws the
        // message about results.
        export_function(1, "f", 0, result);
        FAIL();
    } catch (const orvel::Exception& e) {
        EXPECT_STREQ(e.what(), "Returning native class by value as a function result is not supported.");
    }
}

// The value in general format with six significant digits, whatever the float holds beyond them.
TEST_F(VynExport, ConstantsWithSixSignificantDigits)
{
    // 1234567 needs seven digits, so it is rounded and takes an exponent. -0.000125 is 1.25e-4,
    // still within the range that general format writes without one.
    struct Case { float value; const char* name; const char* text; } cases[] = {
        {3.1415927f, "pi", "const pi : Float = 3.14159;"},
        {0.1f, "game::TENTH", "namespace game { const TENTH : Float = 0.1; }"},
        {1234567.0f, "BIG", "const BIG : Float = 1.23457e+06;"},
        {16777216.0f, "HUGE", "const HUGE : Float = 1.67772e+07;"},
        {-0.000125f, "TINY", "const TINY : Float = -0.000125;"},
        {10.0f, "TEN", "const TEN : Float = 10;"},
    };
    for (const Case& c : cases) EXPECT_EQ(declare_constant(c.value, "Float", c.name), c.text) << c.name;
}

TEST_F(VynExport, EnumerationItemsCarryTheClassPath)
{
    declare_class(ClassDeclaration("class ui::Panel", 4));
    // Items take the path of the enclosing class but not the enumeration's own name: LEFT becomes
    // Panel_LEFT, not Panel_Side_LEFT.
    EnumDeclaration e("enum ui::Panel::Side");
    e.add({"LEFT", 0});
    e.add({"RIGHT", -1});
    e.declare();
    ASSERT_EQ(g_texts.size(), 2u);
    EXPECT_EQ(g_texts[1], "namespace ui { enum Panel_Side {\n  Panel_LEFT = 0,\n  Panel_RIGHT = -1 }; }");
}

TEST_F(VynExport, TemplateNamesAndQualifiers)
{
    // The words class and enum and a trailing * or & disappear. An outer const moves to the front,
    // wherever it was written, while a const inside template arguments is dropped. Brackets,
    // commas and the :: inside arguments become single underscores, but the template's own
    // namespace keeps its ::.
    struct Case { const char* native; const char* argument; } cases[] = {
        {"class orvel::Ptr<class orvel::Unit> *", "orvel::Ptr_orvel_Unit"},
        {"class orvel::Ptr<class orvel::Unit const > *", "orvel::Ptr_orvel_Unit"},
        {"class orvel::Pair<int,class orvel::Unit const *>", "orvel::Pair_int_orvel_Unit"},
        {"const class Foo *", "const Foo"},
        {"class Foo const &", "const Foo"},
        {"const CString", "const CString"},
        {"enum game::Side", "game::Side"},
    };
    for (const Case& c : cases) EXPECT_EQ(TypeName(c.native).argument_form(), c.argument) << c.native;
}

TEST_F(VynExport, FailedCompileThrows)
{
    // TearDown restores the earlier compiler, even if the test ends early through FAIL().
    set_declaration_compiler(refuse_);
    try {
        export_function(1, "f", 0, &kVoid);
        FAIL();
    } catch (const orvel::Exception& e) {
        EXPECT_STREQ(e.what(), "[vyncpp] vynExecStr() failed");
    }
}

// The compiler's report is thrown, and logged as the error callback's report.
TEST_F(VynExport, RefusedDeclarationThrowsTheCompilersReport)
{
    set_declaration_compiler(report_);
    // Marks the current end of the log, so the checks below see just what this test adds.
    std::size_t mark = orvel::test::log_mark();
    try {
        export_function(1, "f", 0, &kVoid);
        FAIL();
    } catch (const orvel::Exception& e) {
        EXPECT_STREQ(e.what(), "error C0136: unexpected ')' in extern void f(void) new 1;");
    }
    std::string log = orvel::test::log_text(mark);
    EXPECT_NE(log.find("vyn::vyn_err_fnc : "), std::string::npos) << log;
    EXPECT_EQ(log.find("compile_"), std::string::npos) << log;
}

namespace {

std::vector<int> g_order;
// Pushes the bare id for types and 100 plus the id for functions, so one vector shows both the
// phase and the exporter.
struct Recorder : VynExporter {
    Recorder(int id, std::int32_t p) : id(id), p(p) {}
    std::int32_t priority() override { return p; }
    void declare_types() override { g_order.push_back(id); }
    void declare_functions() override { g_order.push_back(100 + id); }
    int id;
    std::int32_t p;
};

}  // namespace

TEST_F(VynExport, PrioritiesThenRegistrationOrder)
{
    Recorder a(1, 0), b(2, 0), c(3, -100);
    // The returned index follows registration, not priority: c gets 2 although it runs first.
    EXPECT_EQ(register_exporter("test", &a), 0);
    EXPECT_EQ(register_exporter("test", &b), 1);
    EXPECT_EQ(register_exporter("test", &c), 2);
    g_order.clear();
    run_exporters("test");
    // Priority -100 puts 3 ahead, and the tie at 0 keeps 1 before 2. All types come before the
    // first function, so functions can refer to types of any exporter in the group.
    EXPECT_EQ(g_order, (std::vector<int>{3, 1, 2, 103, 101, 102}));
    // The recorders are locals registered by address, so the group is dropped before they go out
    // of scope.
    exporters_forget("test");
}

}  // namespace vyn::test

namespace vyn::test {

// Fields of class, enumeration, const and prefixed types; prefixed method parameters and result;
// a constructor without parameters; a function two namespaces deep; a method and an enumeration
// of a nested class; the extreme enumeration value; negative zero; two bases and a tail of bytes.
TEST_F(VynExport, EveryKindOfMember)
{
    const ArgDescriptor unit{"class orvel::Unit", 1, 0, 1, 0, 0};
    ClassDeclaration cls("class ns::Holder", 24);
    cls.add_field("unit", 4, 0, unit);
    cls.add_field("side", 4, 4, {"enum game::Side", 0, 0, 0, 1, 0});
    // The last descriptor value, 1 here, is what puts const before the type.
    cls.add_field("limit", 4, 8, {"Int", 0, 0, 0, 0, 1});
    cls.add_field("raw", 4, 12, kInt, "strong");
    cls.add_field("name", 4, 16, {"const CString", 0, 0, 0, 0, 0});
    EXPECT_EQ(declare_class(cls), "namespace ns { extern class Holder {\n  orvel::Unit unit;\n  game::Side side;"
                                  "\n  const Int limit;\n  strong Int raw;\n  const CString name; UInt32 __24; }; }");
    ArgDescriptor pick[3] = {unit, {"Int", 0, 0, 0, 0, 1}, unit};
    const char* prefixes[3] = {"weak", nullptr, "strong"};
    EXPECT_EQ(export_method(9, "pick", "class ns::Holder", 2, pick, prefixes),
              "namespace ns { extern strong orvel::Unit Holder::pick(weak orvel::Unit, const Int) new 9; }");
    EXPECT_EQ(export_ctor(10, "class ns::Holder", 0, &kVoid), "namespace ns { extern Holder::ctor(void) new 10; }");
    EXPECT_EQ(export_dtor(11, "class ns::Holder"), "namespace ns { extern Holder::dtor(void) new 11; }");
    EXPECT_EQ(export_function(4294967295u, "a::b::f", 0, &kVoid),
              "namespace a { namespace b { extern void f(void) new 4294967295; } }");
    declare_class(ClassDeclaration("class ns::Holder::Part", 4));
    EXPECT_EQ(export_method(12, "m", "class ns::Holder::Part", 0, &kVoid),
              "namespace ns { extern void Holder_Part::m(void) new 12; }");
    EXPECT_EQ(declare_enum("enum ns::Holder::Part::Mode", 0, nullptr), "namespace ns { enum Holder_Part_Mode { }; }");
    // 2147483648 does not fit a 32-bit int, so the lowest value is written as a difference.
    const EnumItem lowest[1] = {{"ON", -2147483647 - 1}};
    EXPECT_EQ(declare_enum("enum ns::Holder::Part::Mode", 1, lowest),
              "namespace ns { enum Holder_Part_Mode {\n  Holder_Part_ON = -2147483648 }; }");
    EXPECT_EQ(declare_constant(-0.0f, "Float", "ns::Holder::Z"), "namespace ns { const Holder_Z : Float = -0; }");
    EXPECT_EQ(declare_constant(1e-7f, "const Float", "E"), "const E : const Float = 1e-07;");
    ClassDeclaration two("struct Two", 12);
    two.add_base("class A", 4, 0);
    two.add_base("class B", 4, 4);
    // The size passed in counts, not the type name: this Int ends at byte 10, leaving two bytes up
    // to 12 for the UInt8[2] tail.
    two.add_field("x", 2, 8, kInt);
    EXPECT_EQ(declare_class(two), "extern class Two : A, B {\n  Int x; UInt8[2] inline __12; };");
}

}  // namespace vyn::test
