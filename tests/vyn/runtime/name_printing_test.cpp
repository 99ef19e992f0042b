// The printers behind "%M", "%T" and "%V", the names of temporaries, and the banner.
#include "vyn/runtime/name_printing.h"

#include "tests/vyn/runtime/error_fixture.h"
#include "tests/vyn/runtime/record_builder.h"
#include "vyn/runtime/script_conversions.h"
#include "vyn/support/console_debugger.h"
#include "vyn/support/console_host.h"

using namespace vyn;
using namespace vyn::test;

namespace {

// Gives each test a started heap, an empty name table and four basic types from which it builds
// its records. The records go to the printers by address, mostly through format_, and the tests
// compare the text that comes back.
class NamePrinting : public ErrorTest {
protected:
    void SetUp() override
    {
        ErrorTest::SetUp();
        // The heap and the names come up before the types, which are made with names of their own.
        heap_start();
        names_init();
        conversions_install();
        int32_ = type_new("Int32", KIND_INT32);
        string_ = type_new("String", KIND_STRING, TYPE_OBJECT | TYPE_ARRAY, 24);
        void_ = type_new("Void", KIND_VOID);
        cls_ = type_new("Cls", KIND_CLASS, TYPE_OBJECT | TYPE_CLASS, 8);
    }
    void TearDown() override
    {
        names_free();
        ErrorTest::TearDown();
    }
    // Formats one message with up to two record addresses as its arguments. They travel as 32-bit
    // words, as the printer takes them from a plain array; a format with a single directive leaves
    // the second at 0. The text is copied into the returned string before the local buffer goes.
    static std::string format_(const char* format, std::uint32_t a, std::uint32_t b = 0)
    {
        char text[512];
        std::uint32_t args[2] = {a, b};
        rx_vformat_message(text, format, args);
        return text;
    }
    TypeRecord *int32_ = nullptr, *string_ = nullptr, *void_ = nullptr, *cls_ = nullptr;
};

TEST_F(NamePrinting, FunctionsPrintWithTheirSignatures)
{
    FunctionRecord* method = function_new("$m$$Cls$", int32_, 0, cls_);
    // The parameter marked as `this` is not printed, so a method that has no other one shows
    // "(void)".
    method->parameters = parameter_new(cls_, PARAM_THIS);
    FunctionRecord* variadic = function_new("f", void_, FUNC_VARIADIC);
    FunctionRecord* plain = function_new("f", void_);
    FunctionRecord* full = function_new("g", int32_, FUNC_EXTERN | FUNC_STATIC);
    full->results->flags = ELEM_CONST;   // a result prints as its type alone
    full->parameters = parameter_new(int32_, ELEM_CONST, parameter_new(string_, ELEM_STRONG, parameter_new(nullptr, PARAM_REST)));
    // Made without a result type and then given a list of three, counting the closing "..." entry.
    // Several results print after "return" instead of in front of the name, and their const and
    // weak marks are dropped as for a single one.
    FunctionRecord* two = function_new("h", nullptr, FUNC_VIRTUAL);
    two->results = parameter_new(int32_, ELEM_CONST, parameter_new(string_, ELEM_WEAK, parameter_new(nullptr, PARAM_REST)));
    two->result_count = 3;
    // Open results print as "..." before the name, and the no-parameters flag leaves out the
    // parentheses altogether, where an empty list alone would give "(void)".
    FunctionRecord* open = function_new("k", nullptr, FUNC_OPEN_RESULTS | FUNC_NO_PARAMETERS);
    FunctionRecord* other = function_new("$m$$Cls$", int32_);   // a member printed without its class
    struct Case { FunctionRecord* f; const char* text; };
    const Case cases[] = {
        {method, "Int32 Cls::m(void)"},
        {variadic, "void f(...)"},
        {plain, "void f(void)"},
        {full, "extern static Int32 g(const Int32, strong String, ...)"},
        {two, "virtual h(void) return Int32, String, ..."},
        {open, "... k"},
        {other, "Int32 Cls::m(void)"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_("%M", address(c.f)), c.text);
    // The apostrophe in the directive puts the printed name in double quotes.
    EXPECT_EQ(format_("%'M", address(plain)), "\"void f(void)\"");

    // A function of a namespace is stored under "$name$$N::M$" with its namespace as owner: the
    // namespaces are named once, from the outermost; a method of a class in a namespace is named
    // through its class.
    TypeRecord* geo = type_new("geo", TYPE_KIND_NAMESPACE);
    TypeRecord* inner = type_new("inner", TYPE_KIND_NAMESPACE);
    inner->owner = address(geo);
    TypeRecord* point = type_new("Point", KIND_CLASS, TYPE_OBJECT | TYPE_CLASS, 8);
    point->owner = address(geo);
    FunctionRecord* in_geo = function_new("$h$$geo$", void_);
    in_geo->owner = address(geo);
    in_geo->parameters = parameter_new(int32_);
    FunctionRecord* in_inner = function_new("$h$$geo::inner$", void_);
    in_inner->owner = address(inner);
    // The stored name is a bare "k" without the "$" form, so the "geo::" can come from the owner
    // alone.
    FunctionRecord* plain_in_geo = function_new("k", void_);
    plain_in_geo->owner = address(geo);
    // Both the method and its class have geo as owner, yet the expected text names geo once.
    FunctionRecord* of_point = function_new("$m$$Point$", void_, 0, point);
    of_point->owner = address(geo);
    const Case scoped[] = {
        {in_geo, "void geo::h(Int32)"},
        {in_inner, "void geo::inner::h(void)"},
        {plain_in_geo, "void geo::k(void)"},
        {of_point, "void geo::Point::m(void)"},
    };
    for (const Case& c : scoped) EXPECT_EQ(format_("%M", address(c.f)), c.text);
    // The short description keeps the class but drops the result, the parameters and the
    // signature; a class turns "function" into "method".
    EXPECT_STREQ(describe_function(address(method)), "method 'Cls::m'");
    EXPECT_STREQ(describe_function(address(plain)), "function 'f'");
}

TEST_F(NamePrinting, TypesPrintAsWrittenWithTheirNamespaceAndOuterClasses)
{
    TypeRecord* dynamic = array_new("$A$$Int32$0", int32_, 0);
    // A table prints its element type first and its key type in brackets after it, whatever its
    // stored name looks like: element Int32 and key String give "Int32[String]".
    TypeRecord* table = type_new("$T$$Int32$String", KIND_TABLE, TYPE_OBJECT | TYPE_CLASS, 4);
    table->element_type = address(int32_);
    table->key_type = address(string_);
    // With an array as the element, the array's own brackets come before the key's: "Int32[]" and
    // then "[String]".
    TypeRecord* nested = type_new("$T$$A$$String", KIND_TABLE, TYPE_OBJECT | TYPE_CLASS, 4);
    nested->element_type = address(dynamic);
    nested->key_type = address(string_);
    TypeRecord* geo = type_new("geo", 245);
    TypeRecord* point = type_new("Point", KIND_CLASS, TYPE_CLASS);
    // `owner` leads to the namespace and `outer`, set on the next type, to the enclosing class.
    // Both print as a prefix with "::".
    point->owner = address(geo);
    TypeRecord* inner = type_new("Inner", KIND_CLASS, TYPE_CLASS);
    inner->outer = address(cls_);
    struct Case { TypeRecord* t; const char* text; };
    const Case cases[] = {
        {dynamic, "Int32[]"}, {table, "Int32[String]"}, {nested, "Int32[][String]"},
        {point, "geo::Point"}, {inner, "Cls::Inner"}, {int32_, "Int32"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_("%T", address(c.t)), c.text);
}

// A namespace opened inside another names it by `outer`: types, variables and methods of the inner
// one are qualified by the whole path, from the outermost.
TEST_F(NamePrinting, NestedNamespacesQualifyByTheirWholePath)
{
    // The three namespaces are linked by `outer` alone, K to M to N, while the types and the
    // variable below name just their innermost namespace by `owner`. The rest of the path has to
    // be found by following the links.
    TypeRecord* outer = type_new("N", TYPE_KIND_NAMESPACE);
    TypeRecord* middle = type_new("M", TYPE_KIND_NAMESPACE);
    middle->outer = address(outer);
    TypeRecord* inner = type_new("K", TYPE_KIND_NAMESPACE);
    inner->outer = address(middle);
    TypeRecord* in_middle = type_new("C", KIND_CLASS, TYPE_OBJECT | TYPE_CLASS, 8);
    in_middle->owner = address(middle);
    TypeRecord* in_inner = type_new("D", KIND_CLASS, TYPE_OBJECT | TYPE_CLASS, 8);
    in_inner->owner = address(inner);
    IdentRecord* v = heap_new<IdentRecord>();
    v->name = name_intern("v");
    v->owner = address(middle);
    FunctionRecord* method = function_new("$m$$C$", void_, 0, in_middle);
    method->owner = address(middle);
    // The second parameter lives one namespace deeper than the method, which shows that a
    // parameter's type gets its own full path and not the method's.
    method->parameters = parameter_new(in_middle, PARAM_THIS, parameter_new(in_inner));
    struct Case { const char* format; std::uint32_t record; const char* text; };
    const Case cases[] = {
        {"%T", address(in_middle), "N::M::C"},
        {"%T", address(in_inner), "N::M::K::D"},
        {"%V", address(v), "N::M::v"},
        {"%M", address(method), "void N::M::C::m(N::M::K::D)"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_(c.format, c.record), c.text) << c.text;
    // print_qualifier returns the place where its text ends, and the test puts the NUL there
    // itself before it compares.
    char text[64];
    *print_qualifier(text, text + sizeof text, address(inner), "::") = 0;
    EXPECT_STREQ(text, "N::M::K::");
}

// Damaged records whose element or outer chains loop print what they can and end.
TEST_F(NamePrinting, LoopingTypeChainsEnd)
{
    // Each array needs the other as its element, so the first is made without one and closed into
    // a loop once the second exists.
    TypeRecord* a = array_new("$A$$a$0", nullptr, 0);
    TypeRecord* b = array_new("$A$$b$0", a, 0);
    a->element_type = address(b);
    TypeRecord* x = type_new("X", KIND_CLASS, TYPE_CLASS);
    TypeRecord* y = type_new("Y", KIND_CLASS, TYPE_CLASS);
    x->outer = address(y);
    y->outer = address(x);
    // The walk prints one pair of brackets for each of the two arrays and stops on coming round to
    // the first, with no element name to put in front.
    EXPECT_EQ(format_("%T", address(a)), "[][]");
    // From X the outer class is Y, whose outer class is X again: the prefix ends there instead of
    // growing to "X::Y::X".
    EXPECT_EQ(format_("%T", address(x)), "Y::X");
}

TEST_F(NamePrinting, VariablesQualifiersAndTemporaries)
{
    TypeRecord* geo = type_new("geo", 245);
    IdentRecord* v = heap_new<IdentRecord>();
    v->name = name_intern("count");
    v->owner = address(geo);
    EXPECT_EQ(format_("%V", address(v)), "geo::count");
    // The buffer is used twice. The second call gets a number that is no namespace record and must
    // write nothing, so the NUL lands on the first character and wipes out the earlier "geo::".
    char text[64];
    *print_qualifier(text, text + sizeof text, address(geo), "::") = 0;
    EXPECT_STREQ(text, "geo::");
    *print_qualifier(text, text + sizeof text, 0x1234, "::") = 0;
    EXPECT_STREQ(text, "");
    // Starts the numbering again, so the names below don't depend on temporaries made earlier.
    temp_names_reset();
    EXPECT_STREQ(temp_local_name(), "L$0");
    EXPECT_STREQ(temp_local_name(), "L$1");
    // Locals and globals are counted apart: after L$0 and L$1 the first global still gets 0.
    EXPECT_STREQ(temp_global_name(), "G$0");
    EXPECT_TRUE(name_is_interned(temp_global_name()));
}

TEST_F(NamePrinting, TheBannerIsPrintedOnce)
{
    // The "already shown" state outlives a single test, so it is cleared here and again after the
    // capture; otherwise the order of the tests would decide whether anything is printed.
    console_host_reset();
    testing::internal::CaptureStdout();
    banner_show();
    banner_show();
    std::string out = testing::internal::GetCapturedStdout();
    console_host_reset();
    EXPECT_EQ(out.rfind("VYN System. Version1.7.69", 0), 0u) << out;
    // The first line end must also be the last character. A second banner would bring a second
    // line end and move the last character away from the first one.
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
    EXPECT_TRUE(console_shown());
}

// Showing the program's console switches the auto-scroll of its output on.
TEST_F(NamePrinting, ShowingTheConsoleSwitchesAutoScrollOn)
{
    console_host_reset();
    console_flags |= CONSOLE_PRESENT;   // the process has a console of its own
    ASSERT_EQ(console_missing(), 0);
    // The setter returns the setting it replaces, so it doubles as a query. This call sets 0 and
    // finds 0 there; after console_show the same call finds 0x10000, which can only have come from
    // the showing.
    ASSERT_EQ(console_set_autoscroll(0), 0);
    console_show();
    EXPECT_EQ(console_set_autoscroll(0), 0x10000);
    console_host_reset();
}

}  // namespace
