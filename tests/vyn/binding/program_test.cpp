#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "foundation/core/exception.h"
#include "tests/vyn/runtime/word_builder.h"
#include "vyn/binding/context.h"
#include "vyn/binding/program.h"
#include "vyn/runtime/machine/task.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/compiler/declarations/api_type_lookups.h"
#include "vyn/runtime/startup/api_lookups.h"
#include "vyn/runtime/startup/vyn_api.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/type_records.h"

namespace vyn::test {

namespace {

class VynBinding : public ::testing::Test {
protected:
    // The compiler's lookups again: a test's own may have stood in when the context was made.
    void SetUp() override
    {
        vynDone();
        api_type_lookups_install();
    }
    void TearDown() override { vynDone(); }

    // The text of the orvel::Exception the call throws, or "" when it throws none.
    template <class F>
    static std::string thrown_(F call)
    {
        try {
            call();
        } catch (const orvel::Exception& e) {
            return e.what();
        }
        return "";
    }
};

// Two native classes as the type lookups find them: "orvel::Unit" and "orvel::Squad".
TypeRecord g_unit = [] {
    TypeRecord t{};
    t.size = 4;
    t.name = "Unit";
    return t;
}();
TypeRecord g_squad = [] {
    TypeRecord t{};
    t.size = 4;
    t.name = "Squad";
    return t;
}();
std::uint32_t ns_(std::uint32_t, const char* name) { return std::strcmp(name, "orvel") ? 0 : 1; }
std::uint32_t type_(std::uint32_t, const char* name, std::uint32_t, std::uint32_t* in)
{
    *in = 1;
    if (!std::strcmp(name, "Unit")) return reinterpret_cast<std::uint32_t>(&g_unit);
    if (!std::strcmp(name, "Squad")) return reinterpret_cast<std::uint32_t>(&g_squad);
    return 0;
}
struct Classes {
    Classes() : old(set_type_lookups({ns_, type_, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr})) {}
    ~Classes() { set_type_lookups(old); }
    TypeLookups old;
};

const char* g_native_type = "class orvel::Unit";
const char* type_of_(const void*) { return g_native_type; }

}  // namespace

TEST_F(VynBinding, NativeObjectWrappedTwiceGivesOneScriptObject)
{
    Classes classes;
    int native = 0;
    g_native_type = "class orvel::Unit";
    std::uint32_t first = wrap_object(&native, type_of_, true);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(wrap_object(&native, type_of_, true), first);
    EXPECT_EQ(unwrap_object(first, true), &native);
    EXPECT_EQ(wrap_object(&native, type_of_, false), reinterpret_cast<std::uint32_t>(&native));
    object_forget(&native);
}

// A native object that died unforgotten leaves its wrapper; a new object of another class at the
// same address gets a wrapper of its own class.
TEST_F(VynBinding, WrapperOfAnotherClassAtTheSameAddressIsReplaced)
{
    Classes classes;
    int native = 0;
    g_native_type = "class orvel::Unit";
    std::uint32_t unit = wrap_object(&native, type_of_, true);
    g_native_type = "class orvel::Squad";
    std::uint32_t squad = wrap_object(&native, type_of_, true);
    ASSERT_NE(squad, 0u);
    EXPECT_NE(squad, unit);
    EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(squad)[-1] & TYPE_ADDRESS_MASK,
              reinterpret_cast<std::uint32_t>(&g_squad));
    EXPECT_EQ(wrap_object(&native, type_of_, true), squad);
    object_forget(&native);
}

TEST_F(VynBinding, UndefinedRoutineReadsLikeItsPrototype)
{
    VynRoutine routine;
    EXPECT_EQ(thrown_([&] { routine.bind_void_ptr("foo"); }), "Undefined VYN routine : void foo(Ptr).");
    const char* types[3] = {"Int", "Float", "Float"};
    EXPECT_EQ(thrown_([&] { routine.init("g", "game", types, 2, 1); }),
              "Undefined VYN routine : Float game::g(Int, Float).");
    EXPECT_EQ(thrown_([&] { routine.init("h", nullptr, types + 2, 0, 1); }), "Undefined VYN routine : Float h(void).");
    // No name and no type names: an undefined routine all the same, not a crash.
    EXPECT_EQ(thrown_([&] { routine.init(nullptr, nullptr, nullptr, 1, 1); }), "Undefined VYN routine : void (void).");
}

TEST_F(VynBinding, ExitAndReinitAreThrownAfterTheCall)
{
    context_ensure();
    WordBuilder words;
    struct Case { const char* tokens; const char* text; } cases[] = {
        {"call:$_vy_EXIT", "`exit' requiested from within Program::exec()"},
        {"call:$_vy_REINIT", "`reinit' requiested from within Program::exec()"},
    };
    for (const Case& c : cases) {
        Program program;
        program.code = words.build(c.tokens);
        program.generation = heap_generation();
        ASSERT_NE(program.code, 0u) << words.error();
        EXPECT_EQ(thrown_([&] { program.exec(nullptr, nullptr, 0); }), c.text);
        EXPECT_EQ(request_scope(), nullptr);
    }
}

TEST_F(VynBinding, ScriptErrorIsThrownAndTheProcessGoesOn)
{
    context_ensure();
    WordBuilder words;
    Program divide;
    divide.code = words.build("0 7 call:$_vyChk_ISDIV");
    divide.generation = heap_generation();
    ASSERT_NE(divide.code, 0u);
    std::string text = thrown_([&] { divide.exec(nullptr, nullptr, 0); });
    EXPECT_NE(text.find("division by zero"), std::string::npos) << text;
    // The system still runs scripts.
    Program2<int, int, int> add;
    add.code = words.build("call:$_vy_I_ADD");
    add.generation = heap_generation();
    ASSERT_NE(add.code, 0u) << words.error();
    EXPECT_EQ(add(nullptr, 2, 40), 42);
}

// A program not bound is refused before any call; its typed form too.
TEST_F(VynBinding, UnboundProgramThrowsWithoutACall)
{
    Program unbound;
    EXPECT_EQ(thrown_([&] { unbound.exec(nullptr, nullptr, 0); }), "VYN API routine failed.");
    Program1<int, int> typed;
    EXPECT_EQ(thrown_([&] { typed(nullptr, 3); }), "VYN API routine failed.");
    EXPECT_EQ(request_scope(), nullptr);
}

TEST_F(VynBinding, TaskHandleWithoutFunction)
{
    ScriptTask task;
    EXPECT_STREQ(task.function_name(), "NULL");
    EXPECT_TRUE(task.is_alive());
    task.renew();
    EXPECT_NE(task.handle(), nullptr);
}

}  // namespace vyn::test

namespace vyn::test {

TEST_F(VynBinding, ExecuteStringThrowsTheRecordedCompileError)
{
    EXPECT_EQ(thrown_([] { execute_string(")"); }), "error C0136: unexpected ')'");
    EXPECT_EQ(execute_string("namespace N { }"), 0);
    EXPECT_EQ(thrown_([] { include_file(nullptr); }).empty(), false);
}

}  // namespace vyn::test

#include "vyn/compiler/declarations/compile_entry.h"
#include "vyn/compiler/declarations/runtime_startup.h"

namespace vyn::test {

// With the compiler's start-up: an include of no file raises -142; the started system is the
// one vynInit made.
TEST(VynStartup, IncludeOfNoFileRaises142)
{
    runtime_startup_install();
    vynDone();
    EXPECT_EQ(vynInclude(nullptr), -142);
    EXPECT_TRUE(vyn_started());
    EXPECT_TRUE(runtime_startup_done());
    vynDone();
    EXPECT_FALSE(runtime_startup_done());
}

}  // namespace vyn::test

#include "vyn/runtime/machine/native_thunks.h"

namespace vyn::test {

namespace {
struct Counter {
    int add(int n) { return value += n; }
    int value = 0;
};
}  // namespace

TEST_F(VynBinding, RestartAndShutdownDeleteEveryThunk)
{
    using orvel::runtime_compiler::Function;
    context_ensure();
    new Function<rt::MethodProxy<int (Counter::*)(int)>>(&Counter::add);   // keeps itself
    ASSERT_EQ(orvel::runtime_compiler::kept_functions(), 1u);
    reinit();
    EXPECT_EQ(orvel::runtime_compiler::kept_functions(), 0u);
    EXPECT_TRUE(vyn_started());
    new Function<rt::MethodProxy<int (Counter::*)(int)>>(&Counter::add);   // keeps itself
    done();
    EXPECT_EQ(orvel::runtime_compiler::kept_functions(), 0u);
    EXPECT_FALSE(vyn_started());
}

}  // namespace vyn::test

#include "vyn/binding/importers.h"

namespace vyn::test {

// An importer binds its typed program by name and the script type names of its signature; a
// missing routine reads like its prototype.
TEST_F(VynBinding, ImporterBindsByTheScriptTypeNames)
{
    Program2<float, int, const char*> program;
    VynProgramImporter<float, int, const char*> importer(program, "score");
    EXPECT_EQ(thrown_([] { vyn_bind_importers(vyn_importer_list()); }), "Undefined VYN routine : Float score(Int, const CString).");
}

// Importers join the list in the order they are made and leave it when destroyed; binding goes in
// list order and stops at the first routine missing, the importers after it stay unbound.
TEST_F(VynBinding, ImportersBindInRegistrationOrderUpToTheFirstMissing)
{
    context_ensure();
    ASSERT_EQ(vynExecStr("void known(Int a) { } void later(Int a) { }"), 0);
    const std::size_t before = vyn_importer_list().size();
    {
        Program1<void, int>           known, missing, later;
        VynProgramImporter<void, int> a(known, "known"), b(missing, "missing"), c(later, "later");
        const std::vector<VynImporter*> mine(vyn_importer_list().begin() + before, vyn_importer_list().end());
        EXPECT_EQ(mine, (std::vector<VynImporter*>{&a, &b, &c}));
        EXPECT_EQ(thrown_([&] { vyn_bind_importers(mine); }), "Undefined VYN routine : void missing(Int).");
        EXPECT_NE(known.code, 0u);
        EXPECT_EQ(later.code, 0u);
    }
    EXPECT_EQ(vyn_importer_list().size(), before);
}

}  // namespace vyn::test

namespace vyn::test {

// A routine's scope is its class: a class's own methods by signature, in a namespace too; a
// namespace is no scope (its functions are named with their prefixes).
TEST_F(VynBinding, ScopeNamesTheRoutinesClass)
{
    ASSERT_EQ(execute_string("class C { static Int s(Int a) { return a * 2; } Int m(Int a) { return a + 1; }"
                             " Int m(Int a, Int b) { return a + b; } };"
                             " namespace ns { class D { static Int s(Int a) { return a * 3; } }; Int h(Int a) { return a; } }"),
              0);
    const char* types[3] = {"Int", "Int", "Int"};
    Program1<int, int> twice, thrice;
    twice.init("s", "C", types, 1, 1);
    thrice.init("s", "ns::D", types, 1, 1);
    EXPECT_EQ(twice(nullptr, 7), 14);
    EXPECT_EQ(thrice(nullptr, 7), 21);
    VynRoutine one, two;
    one.init("m", "C", types, 1, 1);
    two.init("m", "C", types, 2, 1);
    EXPECT_NE(one.code, 0u);
    EXPECT_NE(two.code, 0u);
    EXPECT_NE(one.code, two.code);
    struct Case { const char* name; const char* scope; const char* text; } cases[] = {
        {"m", "ns::D", "Undefined VYN routine : Int ns::D::m(Int)."},   // not a method of that class
        {"s", "ns", "Undefined VYN routine : Int ns::s(Int)."},       // a namespace is no class
        {"h", "ns", "Undefined VYN routine : Int ns::h(Int)."},
        {"s", nullptr, "Undefined VYN routine : Int s(Int)."},        // a method is no function
    };
    for (const Case& c : cases) {
        VynRoutine r;
        EXPECT_EQ(thrown_([&] { r.init(c.name, c.scope, types, 1, 1); }), c.text);
    }
    VynRoutine h;
    h.init("ns::h", nullptr, types, 1, 1);
    EXPECT_NE(h.code, 0u);
}

}  // namespace vyn::test

namespace vyn::test {

// A task's run throws the script's error text, as Program::exec does; the next run goes on.
TEST_F(VynBinding, TaskRunThrowsTheScriptsError)
{
    ASSERT_EQ(execute_string("Int d(Int a) { return 7 / a; }"), 0);
    const char* types[2] = {"Int", "Int"};
    Program1<int, int> divide;
    divide.init("d", nullptr, types, 1, 1);
    ScriptTask task;
    const std::uint32_t zero[1] = {0};
    divide.set_call(&task, zero, 1);
    std::string text = thrown_([&] { task.run(); });
    EXPECT_NE(text.find("division by zero"), std::string::npos) << text;
    task.renew();
    const std::uint32_t seven[1] = {7};
    divide.set_call(&task, seven, 1);
    EXPECT_EQ(task.run(), 0);
    EXPECT_EQ(error_take(), "");
}

}  // namespace vyn::test

namespace vyn::test {

// 64-bit arguments and results take two words each, the low one first; the words of the arguments
// after them stay in place.
TEST_F(VynBinding, SixtyFourBitValuesTakeTwoWords)
{
    ASSERT_EQ(execute_string("Int64 add64(Int64 a, Int b) { return a + b; } Int after(Int64 a, Int b) { return b; }"
                             " Double mix(Double a, Float b) { return a / 2.0 + b; } UInt64 same(UInt64 a) { return a; }"),
              0);
    const char* add_types[3] = {"Int64", "Int", "Int64"};
    Program2<std::int64_t, std::int64_t, int> add64;
    add64.init("add64", nullptr, add_types, 2, 1);
    EXPECT_EQ(add64(nullptr, 0x100000003LL, 4), 0x100000007LL);
    EXPECT_EQ(add64(nullptr, -10, 3), -7);
    const char* after_types[3] = {"Int64", "Int", "Int"};
    Program2<int, std::int64_t, int> after;
    after.init("after", nullptr, after_types, 2, 1);
    EXPECT_EQ(after(nullptr, -1, 77), 77);
    const char* mix_types[3] = {"Double", "Float", "Double"};
    Program2<double, double, float> mix;
    mix.init("mix", nullptr, mix_types, 2, 1);
    EXPECT_DOUBLE_EQ(mix(nullptr, 1.0000001, 0.5f), 1.00000005);
    const char* same_types[2] = {"UInt64", "UInt64"};
    Program1<std::uint64_t, std::uint64_t> same;
    same.init("same", nullptr, same_types, 1, 1);
    EXPECT_EQ(same(nullptr, 0xFEDCBA9876543210ULL), 0xFEDCBA9876543210ULL);
}

}  // namespace vyn::test

#include "vyn/binding/exporters.h"

namespace vyn::test {

namespace {

// A native function the script calls, calling another script routine in turn.
Program1<int, int>* g_inner = nullptr;
int call_inner_(int a) { return (*g_inner)(nullptr, a) + 1000; }

}  // namespace

// An error or a request of a routine called from native code that a script called goes on to
// that script, and the outermost call throws it; the system goes on.
TEST_F(VynBinding, NestedCallsErrorReachesTheOutermostCaller)
{
    const ArgDescriptor ints[2] = {{"Int", 0, 0, 0, 0, 0}, {"Int", 0, 0, 0, 0, 0}};
    context_ensure();
    export_function(reinterpret_cast<std::uint32_t>(&call_inner_), "call_inner", 1, ints);
    ASSERT_EQ(execute_string("Int outer(Int a) { return call_inner(a) + 1; } Int triple(Int a) { return a * 3; }"
                             " Int divide(Int a) { return 7 / a; } Int leave(Int a) { exit; return a; }"),
              0);
    const char* types[2] = {"Int", "Int"};
    Program1<int, int> outer, triple, divide, leave;
    outer.init("outer", nullptr, types, 1, 1);
    triple.init("triple", nullptr, types, 1, 1);
    divide.init("divide", nullptr, types, 1, 1);
    leave.init("leave", nullptr, types, 1, 1);
    g_inner = &triple;
    EXPECT_EQ(outer(nullptr, 5), 1016);
    g_inner = &divide;
    std::string text = thrown_([&] { outer(nullptr, 0); });
    EXPECT_NE(text.find("division by zero"), std::string::npos) << text;
    EXPECT_EQ(request_scope(), nullptr);
    EXPECT_EQ(outer(nullptr, 1), 1008);
    g_inner = &leave;
    EXPECT_EQ(thrown_([&] { outer(nullptr, 1); }), "`exit' requiested from within Program::exec()");
    EXPECT_EQ(request_scope(), nullptr);
    g_inner = &triple;
    EXPECT_EQ(outer(nullptr, 2), 1007);
    EXPECT_EQ(error_take(), "");
}

}  // namespace vyn::test

namespace vyn::test {

// A task handle kept over a restart holds a task of the old heap: it counts as none, and
// destroying it leaves alone the task of the new start made at the same address.
TEST_F(VynBinding, TaskOfAnOlderStartIsNone)
{
    auto* old = new ScriptTask;
    ASSERT_NE(old->handle(), nullptr);
    reinit();
    ScriptTask fresh;
    EXPECT_EQ(old->handle(), nullptr);
    EXPECT_STREQ(old->function_name(), "NULL");
    EXPECT_FALSE(old->is_busy());
    delete old;
    ASSERT_NE(fresh.handle(), nullptr);
    EXPECT_NE(reinterpret_cast<const std::uint32_t*>(fresh.handle())[-1], 0xDEADBEAFu);
    ASSERT_EQ(execute_string("Int inc(Int a) { return a + 1; }"), 0);
    const char* types[2] = {"Int", "Int"};
    Program1<int, int> inc;
    inc.init("inc", nullptr, types, 1, 1);
    const std::uint32_t five[1] = {5};
    inc.set_call(&fresh, five, 1);
    EXPECT_EQ(fresh.run(), 0);
    EXPECT_EQ(pop(), 6u);
}

}  // namespace vyn::test

namespace vyn::test {

namespace {

int add_digits_(int a, int b) { return a * 10 + b; }

// Declares a class with a nested class, an enumeration of that class, constants and a function.
struct GameExporter : VynExporter {
    void declare_types() override
    {
        ClassDeclaration box("class game::Box", 16);
        box.add_field("a", 4, 4, {"Int", 0, 0, 0, 0, 0});
        box.add_field("b", 1, 11, {"UInt8", 0, 0, 0, 0, 0});
        declare_class(box);
        declare_class(ClassDeclaration("class game::Box::Inner", 4));
        EnumItem items[2] = {{"Red", -1}, {"Blue", 7}};
        declare_enum("enum game::Box::Colour", 2, items);
        declare_constant(2.5f, "float", "game::K");
        declare_constant(-0.5f, "const float", "game::Box::H");
    }
    void declare_functions() override
    {
        const ArgDescriptor ints[3] = {{"Int", 0, 0, 0, 0, 0}, {"Int", 0, 0, 0, 0, 0}, {"Int", 0, 0, 0, 0, 0}};
        export_function(reinterpret_cast<std::uint32_t>(&add_digits_), "game::add_digits", 2, ints);
    }
};

}  // namespace

TEST_F(VynBinding, ExportedDeclarationsCompileAndScriptsUseThem)
{
    GameExporter exporter;
    EXPECT_EQ(register_exporter("embedding", &exporter), 0);
    context_ensure();
    run_exporters("embedding");
    exporters_forget("embedding");
    ASSERT_EQ(execute_string("Int digits() { return game::add_digits(4, 2); }"
                             " Int colour() { return game::Box_Blue - game::Box_Red; }"
                             " Float constants() { return game::K + game::Box_H; }"
                             " Int sizes() { return sizeof(game::Box) * 100 + sizeof(game::Box_Inner); }"),
              0);
    const char* ints[1] = {"Int"};
    const char* floats[1] = {"Float"};
    Program0<int> digits, colour, sizes;
    Program0<float> constants;
    digits.init("digits", nullptr, ints, 0, 1);
    colour.init("colour", nullptr, ints, 0, 1);
    sizes.init("sizes", nullptr, ints, 0, 1);
    constants.init("constants", nullptr, floats, 0, 1);
    EXPECT_EQ(digits(nullptr), 42);
    EXPECT_EQ(colour(nullptr), 8);
    EXPECT_FLOAT_EQ(constants(nullptr), 2.0f);
    EXPECT_EQ(sizes(nullptr), 1604);
}

// A run-time error reaches the host as its report: position prefix with the running task and
// the last function, the message, the trace of the last functions. Each error of a row does.
TEST_F(VynBinding, RunTimeErrorsInARowEachReachTheHost)
{
    ASSERT_EQ(execute_string("Int d(Int a) { return 7 / a; }"), 0);
    const char* types[2] = {"Int", "Int"};
    Program1<int, int> d;
    d.init("d", nullptr, types, 1, 1);
    const std::string text = "error R0071: current task _main_task, last function called \"Int32 d(Int32)\": "
                             "division by zero\nLast functions:\n  Int32 d(Int32)                          ";
    EXPECT_EQ(thrown_([&] { d(nullptr, 0); }), text);
    EXPECT_EQ(thrown_([&] { d(nullptr, 0); }), text);
    EXPECT_EQ(d(nullptr, 7), 1);
}

}  // namespace vyn::test

namespace vyn::test {

// A restart frees the code of every bound routine, and new code may take its place: a program
// bound before is refused until bound again, instead of running whatever lies there now. The
// same after a shut-down; a task prepared with it gets no routine.
TEST_F(VynBinding, RoutineBoundBeforeARestartIsNotBound)
{
    const char* types[1] = {"Int"};
    for (bool restart : {true, false}) {
        SCOPED_TRACE(restart);
        ASSERT_EQ(execute_string("Int one() { return 1; }"), 0);
        Program0<int> one;
        one.init("one", nullptr, types, 0, 1);
        EXPECT_EQ(one(nullptr), 1);
        if (restart) reinit();
        else done();
        ASSERT_EQ(execute_string("Int other() { return 99; }"), 0);
        EXPECT_EQ(thrown_([&] { one(nullptr); }), "VYN API routine failed.") << restart;
        ScriptTask task;
        one.set_call(&task, nullptr, 0);
        EXPECT_EQ(task.handle()->routine, 0u);
        EXPECT_EQ(thrown_([&] { one.init("one", nullptr, types, 0, 1); }), "Undefined VYN routine : Int one(void).");
        one.init("other", nullptr, types, 0, 1);
        EXPECT_EQ(one(nullptr), 99);
    }
}

}  // namespace vyn::test
