// extern declarations in script text: bound to this program's exports, to a script module's and
// to registered natives, called from scripts; the declarations that must fail.
#include <cstring>
#include <string>

#include "tests/vyn/compiler/decl_fixture.h"
#include "vyn/compiler/declarations/compile_entry.h"
#include "vyn/compiler/externs/extern_functions.h"
#include "vyn/compiler/externs/extern_natives.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/compiler/calls/calls.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/native_thunks.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/startup/modules.h"
#include "vyn/runtime/startup/system_words.h"
#include "vyn/support/rx_search_list.h"

// Exported by this program.
extern "C" int ext_mul(int a, int b) { return a * b; }
extern "C" int ext_weights(int a, int b, int c, int d, int e, int f, int g)
{
    return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g;
}
extern "C" double ext_third(int a) { return a / 3.0; }
extern "C" long long ext_big(int a) { return (long long)a << 32; }
int g_noted = 0;
extern "C" void ext_note(int v) { g_noted = v; }
// Six cells: the counted thunk. The object's second field, then the weighted numbers.
extern "C" int ext_field_sum(const int* p, int a, int b, int c, int d, int e)
{
    return p[1] * 1000 + a + 2 * b + 3 * c + 4 * d + 5 * e;
}

namespace vyn::test {

namespace {

class Meter {
public:
    int read(int scale) { return value * scale; }
    int weigh(int a, int b, int c, int d, int e, int f) { return value + a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f; }
    int value = 7;
};

class ExternBindingScripts : public DeclTest {
protected:
    void SetUp() override
    {
        module_path_override(ORVEL_TEST_BIN "/bin/host");
        DeclTest::SetUp();
    }
    void TearDown() override
    {
        DeclTest::TearDown();
        module_path_override(nullptr);
    }
    // The value of a 32-bit global (its word leaves the address of its cell).
    static std::uint32_t global_(const char* name) { return *reinterpret_cast<const std::uint32_t*>(vyn_word_value(name)); }
    int run_(const std::string& text) { return vynExecStr(text.c_str()); }
};

TEST_F(ExternBindingScripts, ProgramExportsBindAndReturnRight)
{
    ASSERT_EQ(run_("extern int ext_mul(int a, int b); Int32 r = ext_mul(6, 7);"), 0) << last();
    EXPECT_EQ(global_("r"), 42u);
    ASSERT_EQ(run_("extern int ext_weights(int a, int b, int c, int d, int e, int f, int g);"
                   "Int32 w = ext_weights(1, 2, 3, 4, 5, 6, 7);"), 0) << last();
    EXPECT_EQ(global_("w"), 140u);
    ASSERT_EQ(run_("extern Double ext_third(int a); Double t = ext_third(1); Int32 ok = t > 0.333 && t < 0.334;"), 0) << last();
    EXPECT_EQ(global_("ok"), 0xFFFFFFFFu);
    ASSERT_EQ(run_("extern Int64 ext_big(int a); Int64 b = ext_big(3); Int32 hi = Int32(b / 4294967296);"), 0) << last();
    EXPECT_EQ(global_("hi"), 3u);
}

TEST_F(ExternBindingScripts, ScriptModuleExports)
{
    ASSERT_EQ(run_("using xmod; extern int xmod_triple(int a); Int32 r = xmod_triple(11);"), 0) << last();
    EXPECT_EQ(global_("r"), 33u);
}

TEST_F(ExternBindingScripts, RefusedDeclarations)
{
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"extern int f2(int a) { return a; }", "extern function \"f2\"\n can not have VYN body"},
        {"extern int nosuch(int a);", "extern C function \"nosuch\"\n is not found"},
        {"extern int puts(CString s);", "extern C function \"puts\"\n is not found"},
        {"extern void f3(int a) new nosuch3;", "old name of renamed C function \"nosuch3\" is not found"},
        {"extern void f4(int a) new 0;", "old name of renamed C function \"0\" is not found"},
        {"extern Int32, Int32 fnc ext_mul(int a, int b);", "extern C function \"ext_mul\" has 2 return values (must be 1)"},
    };
    for (const Case& c : cases) {
        g_reports.clear();
        EXPECT_NE(run_(c.text), 0) << c.text;
        EXPECT_HAS(last(), c.message);
    }
}

TEST_F(ExternBindingScripts, RenamedAndRepeatedDeclarations)
{
    // A repeated declaration leaves the binding as it was; naming another native is refused.
    ASSERT_EQ(run_("extern int ext_mul(int a, int b); extern int ext_mul(int a, int b);"
                   "extern int times(int a, int b) new ext_mul; Int32 r = times(3, 5) + ext_mul(2, 2);"), 0) << last();
    EXPECT_EQ(global_("r"), 19u);
    EXPECT_NE(run_("extern int times(int a, int b) new ext_weights;"), 0);
    EXPECT_HAS(last(), "is redefined with different body");
    // Repeated bindings to a complete word and to a renamed raw word.
    EXPECT_EQ(run_("extern UInt32 fix_cos(UInt32 a); extern UInt32 fix_cos(UInt32 a);"
                   "extern int mul2(int a, int b) new ext_mul; extern int mul2(int a, int b) new ext_mul;"), 0) << last();
}

TEST_F(ExternBindingScripts, CallsBeforeTheDeclarationReachTheNative)
{
    ASSERT_EQ(run_("void early() { ext_note(20); } extern void ext_note(int v); early();"), 0) << last();
    EXPECT_EQ(g_noted, 20);
}

TEST_F(ExternBindingScripts, MethodsGetTheirObject)
{
    make_type_record(ident_make(name_intern("Meter"), TK_TY_ID, IDENT_TYPE_FLAGS), KIND_CLASS, RECORD_CLASS);
    int (Meter::*member)(int) = &Meter::read;
    std::uint32_t parts[2];
    std::memcpy(parts, &member, sizeof parts);
    ASSERT_EQ(vynAddWords("Meter", KIND_METHOD_REQUEST, "read", parts[0]), 0);
    ASSERT_EQ(run_("extern Int32 Meter::read(Int32 scale);"), 0) << last();
    WordRecord* w = word_lookup("$read$$Meter$");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(reinterpret_cast<const PrimitiveDescriptor*>(w->action), primitive_find("_vynRtCallUCMeth2"));
    // The object on top, as a call of the method leaves it.
    Meter meter;
    meter.value = 9;
    push_cell(3);
    push_cell(reinterpret_cast<std::uint32_t>(&meter));
    ASSERT_EQ(run_word(w->code), 0);
    EXPECT_EQ(pop_cell(), 27u);
}

// A script object of a class whose method is native: the call passes the object's address first.
TEST_F(ExternBindingScripts, NativeMethodOfAScriptClassIsCalledOnItsObject)
{
    int (Meter::*member)(int) = &Meter::read;
    std::uint32_t parts[2];
    std::memcpy(parts, &member, sizeof parts);
    ASSERT_EQ(vynAddWords("Gauge", KIND_METHOD_REQUEST, "read", parts[0]), 0);
    int (Meter::*many)(int, int, int, int, int, int) = &Meter::weigh;
    std::memcpy(parts, &many, sizeof parts);
    ASSERT_EQ(vynAddWords("Gauge", KIND_METHOD_REQUEST, "weigh", parts[0]), 0);
    ASSERT_EQ(run_("class Gauge { Int32 value; } extern Int32 Gauge::read(Int32 scale);"
                   "extern Int32 Gauge::weigh(Int32 a, Int32 b, Int32 c, Int32 d, Int32 e, Int32 f);"
                   "Gauge g = new Gauge; g.value = 9; Int32 r = g.read(3); Int32 w = g.weigh(1, 1, 1, 1, 1, 1);"), 0) << last();
    EXPECT_EQ(global_("r"), 27u);
    EXPECT_EQ(global_("w"), 9u + 21u);   // seven cells: the counted method thunk
}

// An object held inline passed to a fixed parameter goes as its address, one cell: the count of
// cells that the counted thunk takes says so, and the caller's stack keeps its values.
TEST_F(ExternBindingScripts, InlineObjectArgumentIsOneCellOfTheCount)
{
    ASSERT_EQ(run_("class P { Int32 x; Int32 y; Int32 z; }"
                   "extern Int32 ext_field_sum(P p, Int32 a, Int32 b, Int32 c, Int32 d, Int32 e);"
                   "Int32 r; Int32 k;"
                   "void f() { Int32 q = 9; inline P a; a.y = 5; r = ext_field_sum(a, 1, 1, 1, 1, 1); k = q; } f();"), 0) << last();
    EXPECT_EQ(global_("r"), 5015u);
    EXPECT_EQ(global_("k"), 9u);
}

// Exporters name natives by their address in decimal; addresses from 2 GB up are UInt32 literals.
TEST_F(ExternBindingScripts, RenamingToHighAddresses)
{
    ASSERT_EQ(run_("extern void high(int a) new 4026531840; extern void high2(int a) new 0xF7001234;"
                   "extern void high(int a) new 4026531840;"), 0) << last();
    EXPECT_NE(run_("extern void high(int a) new 0xF7001234;"), 0);
    EXPECT_HAS(last(), "is redefined with different body");
    for (auto [name, address] : {std::pair{"high", 0xF0000000u}, std::pair{"high2", 0xF7001234u}}) {
        FunctionRecord* d = function_definitions(ident_lookup(name_intern(name)));
        ASSERT_TRUE(d && d->word) << name;
        EXPECT_EQ(native_entry_address(d->word), address) << name;
    }
}

// A virtual member of a derived class with two bases, bound as the exporters bind methods: a
// thunk of its own named by its address in a renaming clause.
struct Tagged {
    virtual ~Tagged() = default;
    int tag = 1;
};
struct Shape {
    virtual ~Shape() = default;
    virtual int area(int k) { return k; }
};
struct Square : Tagged, Shape {
    int area(int k) override { return side * side * k; }
    int side = 3;
};

TEST_F(ExternBindingScripts, VirtualMethodsThroughThunksGetTheirObject)
{
    TypeRecord* shape = make_type_record(ident_make(name_intern("Shape"), TK_TY_ID, IDENT_TYPE_FLAGS), KIND_CLASS, RECORD_CLASS);
    auto* thunk = orvel::runtime_compiler::bind_method(&Shape::area);
    std::string text = "extern Int32 Shape::area(Int32 k) new " + std::to_string(thunk->entry()) + ";";
    ASSERT_EQ(run_(text), 0) << last();
    // The method is in its class's list at its declaration, not a global name.
    IdentRecord* global = ident_lookup(name_intern("area"));
    EXPECT_TRUE(!global || global->kind != TK_FNC_ID);
    ASSERT_TRUE(shape->methods);
    auto* d = reinterpret_cast<FunctionRecord*>(shape->methods->descriptor);
    ASSERT_TRUE(d && d->word);
    EXPECT_EQ(code_word_find(d->word->code), d->word);   // in the code-address table
    EXPECT_EQ(reinterpret_cast<const PrimitiveDescriptor*>(d->word->action), primitive_find("_vynRtCallUCMeth2"));
    Square square;
    push_cell(2);
    push_cell(reinterpret_cast<std::uint32_t>(static_cast<Shape*>(&square)));
    ASSERT_EQ(run_word(d->word->code), 0);
    EXPECT_EQ(pop_cell(), 18u);
    orvel::runtime_compiler::delete_functions();
}

// The declaration texts of the built-in modules std and io bind to the natives their modules
// registered, and the natives answer through them.
TEST_F(ExternBindingScripts, SystemModuleTextsBind)
{
    ASSERT_EQ(run_(std_text()), 0) << last();
    ASSERT_EQ(run_("using io;"), 0) << last();
    ASSERT_EQ(run_(io_text()), 0) << last();
    ASSERT_EQ(run_("UInt32 s = fix_sin(512); Int32 e = exist(\"no such file\"); UInt32 k = CLOCK_TICK; UInt32 m = MEM;"), 0) << last();
    EXPECT_EQ(global_("s"), 65534u);
    EXPECT_EQ(global_("e"), 0u);
    EXPECT_EQ(global_("k"), 1000u);
    EXPECT_EQ(global_("m"), 6u);
}

// A module's natives: registered first, then its declaration text compiled.
TEST_F(ExternBindingScripts, BuiltinDeclarationTexts)
{
    BuiltinTextCompiler old = set_builtin_text_compiler(builtin_declarations_compile);
    const WordTableEntry words[] = {
        {"tbl_scale", std::uint32_t(reinterpret_cast<std::uintptr_t>(&ext_mul)), NATIVE_RAW},
        {nullptr, 0, 0},
    };
    EXPECT_EQ(vocabulary_register(words, "extern Int32 tbl_scale(Int32 a, Int32 b);"), 0) << last();
    // A data-stack native (std's fix_sin takes its argument from the data stack itself).
    ASSERT_EQ(run_("extern UInt32 fix_sin(UInt32 angle); using foo;"
                   "Int32 r = tbl_scale(6, 4); UInt32 s = fix_sin(512); Int32 a = foo_answer();"), 0) << last();
    EXPECT_EQ(global_("r"), 24u);
    EXPECT_EQ(global_("s"), 65534u);
    EXPECT_EQ(global_("a"), 42u);
    set_builtin_text_compiler(old);
}

}  // namespace

}  // namespace vyn::test
