// The script system embedded through the binding layer as the game uses it: texts and native
// classes between native code and scripts, errors as the host sees them, calls nested across
// native code, restarts and out-of-order calls.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "foundation/core/exception.h"
#include "vyn/binding/context.h"
#include "vyn/binding/exporters.h"
#include "vyn/binding/program.h"
#include "vyn/compiler/declarations/compile_entry.h"
#include "vyn/runtime/machine/native_thunks.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/startup/vyn_api.h"

namespace vyn::test {

namespace {

template <class F>
std::string thrown_(F call)
{
    try {
        call();
    } catch (const orvel::Exception& e) {
        return e.what();
    }
    return "";
}

template <class F> std::uint32_t address_(F* f) { return std::uint32_t(reinterpret_cast<std::uintptr_t>(f)); }

const ArgDescriptor kInt{"Int", 0, 0, 0, 0, 0};
const ArgDescriptor kFloat{"Float", 0, 0, 0, 0, 0};
const ArgDescriptor kVoid{"void", 0, 0, 0, 0, 0};
const ArgDescriptor kText{"const CString", 0, 0, 0, 0, 0};

class Embedding : public ::testing::Test {
protected:
    void SetUp() override
    {
        done();
        context_ensure();
    }
    void TearDown() override { done(); }

    // A routine of the compiled program taking Int and returning Int.
    static void bind_int_(Program1<int, int>& program, const char* name)
    {
        const char* types[2] = {"Int", "Int"};
        program.init(name, nullptr, types, 1, 1);
    }
};

std::string g_seen;
void        see_(const char* text) { g_seen = text ? text : "(none)"; }
const char* hello_() { return "hello"; }

}  // namespace

// Texts go to scripts as they are and come back as the script's; an interned name too.
TEST_F(Embedding, TextsBothWays)
{
    ArgDescriptor see[2] = {kText, kVoid};
    export_function(address_(&see_), "see", 1, see);
    export_function(address_(&hello_), "hello", 0, &kText);
    ASSERT_EQ(execute_string("void pass(const CString s) { see(s); } const CString back() { return hello(); }"
                             " const CString lit() { return \"lit\"; }"),
              0);
    const char* pass_types[2] = {"const CString", "void"};
    Program1<void, const char*> pass;
    pass.init("pass", nullptr, pass_types, 1, 1);
    pass(nullptr, "abc");
    EXPECT_EQ(g_seen, "abc");
    pass(nullptr, string_data("interned"));
    EXPECT_EQ(g_seen, "interned");
    const char* text_type[1] = {"const CString"};
    Program0<const char*> back, lit;
    back.init("back", nullptr, text_type, 0, 1);
    lit.init("lit", nullptr, text_type, 0, 1);
    EXPECT_STREQ(back(nullptr), "hello");
    EXPECT_STREQ(lit(nullptr), "lit");
    const char* once = string_data("some name");
    EXPECT_EQ(string_data(once), once);
    EXPECT_EQ(string_data("some name"), once);
    EXPECT_EQ(string_data(nullptr), nullptr);
}

namespace {

struct Unit {
    std::int32_t hp = 0;
    float        speed = 0;
    std::int32_t level = 0;
    int   hit(int damage) { return hp -= damage; }
    float faster(float by) { return speed += by; }
    int   get_level() { return level; }
    void  set_level(int l) { level = l; }
};
Unit  g_unit;
Unit* the_unit_() { return &g_unit; }
int   unit_hp_(Unit* u) { return u ? u->hp : -1; }

const ArgDescriptor kUnit{"class orvel::Unit", 1, 0, 1, 0, 0};

// orvel::Unit with two fields, a property, two methods, and two functions.
void declare_unit_()
{
    using orvel::runtime_compiler::bind_method;
    ClassDeclaration unit("class orvel::Unit", sizeof(Unit));
    unit.add_field("hp", 4, offsetof(Unit, hp), kInt);
    unit.add_field("speed", 4, offsetof(Unit, speed), kFloat);
    unit.add_property("lvl", bind_method(&Unit::get_level)->entry(), bind_method(&Unit::set_level)->entry(), kInt);
    declare_class(unit);
    export_function(address_(&the_unit_), "orvel::the_unit", 0, &kUnit);
    ArgDescriptor hp[2] = {kUnit, kInt};
    export_function(address_(&unit_hp_), "orvel::unit_hp", 1, hp);
    ArgDescriptor hit[2] = {kInt, kInt};
    export_method(bind_method(&Unit::hit)->entry(), "hit", "class orvel::Unit", 1, hit);
    ArgDescriptor faster[2] = {kFloat, kFloat};
    export_method(bind_method(&Unit::faster)->entry(), "faster", "class orvel::Unit", 1, faster);
}

const char* unit_type_(const void*) { return "class orvel::Unit"; }

}  // namespace

// Scripts read and write the fields of an exported class in the native object, call its methods
// and use its property as a getter and a setter; a program takes the object as its class.
TEST_F(Embedding, ExportedClassFieldsMethodsAndProperty)
{
    declare_unit_();
    g_unit = Unit{};
    g_unit.hp = 50;
    ASSERT_EQ(execute_string("Int use() { orvel::Unit u = orvel::the_unit(); u.hp = u.hp + 1; u.hit(11);"
                             " u.faster(1.5); u.lvl(7); return u.lvl() * 1000 + orvel::unit_hp(u); }"
                             " Int hp_of(orvel::Unit u) { return u.hp; }"),
              0);
    const char* int_type[1] = {"Int"};
    Program0<int> use;
    use.init("use", nullptr, int_type, 0, 1);
    EXPECT_EQ(use(nullptr), 7040);
    EXPECT_EQ(g_unit.hp, 40);
    EXPECT_FLOAT_EQ(g_unit.speed, 1.5f);
    EXPECT_EQ(g_unit.level, 7);
    const char* hp_types[2] = {"class orvel::Unit", "Int"};
    Program1<int, Unit*> hp_of;
    hp_of.init("hp_of", nullptr, hp_types, 1, 1);
    EXPECT_EQ(hp_of(nullptr, &g_unit), 40);
}

// Constants of each script type as scripts read them.
TEST_F(Embedding, ConstantsOfEachType)
{
    struct Case { float value; const char* type; const char* name; } cases[] = {
        {7, "Int", "k_int"}, {-3, "int", "k_native_int"}, {4000000000.0f, "UInt", "k_uint"}, {1, "Bool", "k_bool"},
        {2.5f, "Float", "k_float"}, {0.25f, "float", "k_native_float"}, {0.125f, "Double", "k_double"},
    };
    for (const Case& c : cases) EXPECT_EQ(thrown_([&] { declare_constant(c.value, c.type, c.name); }), "") << c.type;
    ASSERT_EQ(execute_string("Int ci() { return k_int * 10 + k_native_int; } Float cf() { return k_float + k_native_float; }"
                             " UInt cu() { return k_uint; } Bool cb() { return k_bool; } Double cd() { return k_double; }"),
              0);
    const char* ti[1] = {"Int"};
    const char* tf[1] = {"Float"};
    const char* tu[1] = {"UInt"};
    const char* tb[1] = {"Bool"};
    const char* td[1] = {"Double"};
    Program0<int> ci;
    Program0<float> cf;
    Program0<unsigned> cu;
    Program0<bool> cb;
    Program0<double> cd;
    ci.init("ci", nullptr, ti, 0, 1);
    cf.init("cf", nullptr, tf, 0, 1);
    cu.init("cu", nullptr, tu, 0, 1);
    cb.init("cb", nullptr, tb, 0, 1);
    cd.init("cd", nullptr, td, 0, 1);
    EXPECT_EQ(ci(nullptr), 67);
    EXPECT_FLOAT_EQ(cf(nullptr), 2.75f);
    EXPECT_EQ(cu(nullptr), 4000000000u);
    EXPECT_TRUE(cb(nullptr));
    EXPECT_DOUBLE_EQ(cd(nullptr), 0.125);
}

namespace {

Program1<int, int>* g_level2 = nullptr;
Program1<int, int>* g_level4 = nullptr;
int native1_(int a) { return (*g_level2)(nullptr, a + 1) * 2; }
int native3_(int a) { return (*g_level4)(nullptr, a + 1) * 3; }
int bad_text_(int) { return execute_string("Int )"); }

}  // namespace

// Script, native, script, native, script: results come back through every level; an error or a
// request at the deepest reaches the outermost caller, and the next call works.
TEST_F(Embedding, CallsNestedFiveLevelsDeep)
{
    ArgDescriptor ints[2] = {kInt, kInt};
    export_function(address_(&native1_), "native1", 1, ints);
    export_function(address_(&native3_), "native3", 1, ints);
    export_function(address_(&bad_text_), "bad_text", 1, ints);
    ASSERT_EQ(execute_string("Int level0(Int a) { return native1(a) + 1; } Int level2(Int a) { return native3(a) + 5; }"
                             " Int level4(Int a) { return 100 / a; } Int leave(Int a) { reinit; return a; }"
                             " Int compiles(Int a) { return bad_text(a) + 1; }"),
              0);
    Program1<int, int> level0, level2, level4, leave, compiles;
    bind_int_(level0, "level0");
    bind_int_(level2, "level2");
    bind_int_(level4, "level4");
    bind_int_(leave, "leave");
    bind_int_(compiles, "compiles");
    g_level2 = &level2;
    g_level4 = &level4;
    EXPECT_EQ(level0(nullptr, 0), ((100 / 2) * 3 + 5) * 2 + 1);
    std::string text = thrown_([&] { level0(nullptr, -2); });
    EXPECT_NE(text.find("division by zero"), std::string::npos) << text;
    EXPECT_EQ(request_scope(), nullptr);
    EXPECT_EQ(level0(nullptr, 1), ((100 / 3) * 3 + 5) * 2 + 1);
    g_level4 = &leave;
    EXPECT_EQ(thrown_([&] { level0(nullptr, 1); }), "`reinit' requiested from within Program::exec()");
    EXPECT_EQ(request_scope(), nullptr);
    g_level4 = &level4;
    EXPECT_EQ(level0(nullptr, 0), ((100 / 2) * 3 + 5) * 2 + 1);
    // A text a native compiles while a script runs: its error too.
    EXPECT_EQ(thrown_([&] { compiles(nullptr, 1); }),
              "error C0136: unexpected ')'\nLast functions:\n  Int32 compiles(Int32)                   ");
    EXPECT_EQ(level0(nullptr, 0), ((100 / 2) * 3 + 5) * 2 + 1);
}

namespace {

struct BadExporter : VynExporter {
    void declare_types() override
    {
        declare_class(ClassDeclaration("class bad::Thing", 4));
        ClassDeclaration part("class bad::Part", 4);
        part.add_field("x", 4, 0, {"NoSuchType", 0, 0, 0, 0, 0});
        declare_class(part);
    }
    void declare_functions() override { ran = true; }
    bool ran = false;
};

}  // namespace

// A declaration an exporter gets wrong stops the group with the compiler's report; what was
// declared before stays, and the system goes on.
TEST_F(Embedding, ErrorInsideAnExporter)
{
    BadExporter bad;
    register_exporter("bad", &bad);
    std::string text = thrown_([] { run_exporters("bad"); });
    exporters_forget("bad");
    EXPECT_EQ(text, "error C0122: incorrect usage of word \"x\"");
    EXPECT_FALSE(bad.ran);
    ASSERT_EQ(execute_string("Int size() { return sizeof(bad::Thing); }"), 0);
    const char* t[1] = {"Int"};
    Program0<int> size;
    size.init("size", nullptr, t, 0, 1);
    EXPECT_EQ(size(nullptr), 4);
}

// A wrapper and a task of the start before a restart are not handed out again: the object is
// wrapped anew once its class is declared again.
TEST_F(Embedding, RestartWithLiveObjects)
{
    declare_unit_();
    std::uint32_t before = wrap_object(&g_unit, unit_type_, true);
    ASSERT_NE(before, 0u);
    EXPECT_EQ(wrap_object(&g_unit, unit_type_, true), before);
    ScriptTask task;
    reinit();
    EXPECT_EQ(wrap_object(&g_unit, unit_type_, true), 0u);   // no class orvel::Unit yet
    declare_unit_();
    std::uint32_t after = wrap_object(&g_unit, unit_type_, true);
    ASSERT_NE(after, 0u);
    EXPECT_EQ(unwrap_object(after, true), &g_unit);
    EXPECT_EQ(wrap_object(&g_unit, unit_type_, true), after);
    object_forget(&g_unit);
    EXPECT_EQ(task.handle(), nullptr);
}

// Shut-down twice, a restart of a stopped system, a start of a started one; the error callback
// and the current task each give back the previous one.
TEST_F(Embedding, RepeatedAndOutOfOrderCalls)
{
    done();
    done();
    EXPECT_FALSE(vyn_started());
    EXPECT_EQ(vynReinit(), 0);
    EXPECT_TRUE(vyn_started());
    EXPECT_EQ(vynInit(), 0);
    EXPECT_EQ(execute_string("Int alive() { return 1; }"), 0);
    VynErrFnc old = vynSetErrFnc(nullptr);
    EXPECT_EQ(old, &vyn_err_fnc);
    EXPECT_EQ(vynSetErrFnc(old), nullptr);
    ScriptTask a, b;
    Task* before = a.set_current();
    EXPECT_EQ(b.set_current(), a.handle());
    EXPECT_EQ(vynTskSetCurrent(before), b.handle());
    // `exit` and `reinit` of a text the host runs end that text only.
    EXPECT_EQ(execute_string("exit;"), 0);
    EXPECT_EQ(execute_string("reinit;"), 0);
    EXPECT_TRUE(vyn_started());
    EXPECT_EQ(execute_string("Int after() { return 1; }"), 0);
}

// A routine that suspends runs to its end under Program::exec; run as a task it goes on (1) and
// then ends (0), naming its function while suspended. Arguments of mixed widths keep their order.
TEST_F(Embedding, SuspendingRoutineAndMixedWidths)
{
    ASSERT_EQ(execute_string("Int slow(Int a) { suspend; return a + 1; }"
                             " Double mixed(Int64 a, Float b, Int c, Double d) { return a + b + c + d; }"),
              0);
    Program1<int, int> slow;
    bind_int_(slow, "slow");
    EXPECT_EQ(slow(nullptr, 1), 2);
    const char* mixed_types[5] = {"Int64", "Float", "Int", "Double", "Double"};
    Program4<double, std::int64_t, float, int, double> mixed;
    mixed.init("mixed", nullptr, mixed_types, 4, 1);
    EXPECT_DOUBLE_EQ(mixed(nullptr, 1LL << 40, 0.5f, -3, 0.25), double(1LL << 40) - 2.25);
    ScriptTask task;
    const std::uint32_t one[1] = {1};
    slow.set_call(&task, one, 1);
    EXPECT_STREQ(task.function_name(), "NULL");
    EXPECT_FALSE(task.is_busy());
    EXPECT_EQ(task.run(), 1);
    EXPECT_STREQ(task.function_name(), "slow");
    EXPECT_TRUE(task.is_busy());
    EXPECT_TRUE(task.is_alive());
    EXPECT_EQ(task.run(), 0);
    EXPECT_EQ(pop(), 2u);
    EXPECT_FALSE(task.is_busy());
    EXPECT_FALSE(task.is_alive());
}

// A compile error in an included file reaches the host with the file, the line and the line's text.
TEST_F(Embedding, IncludedFileErrorNamesFileAndLine)
{
    const std::string file = ::testing::TempDir() + "embedding_error.vyn";
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("Int a = 1;\nInt b = ) ;\n", f);
    std::fclose(f);
    EXPECT_EQ(thrown_([&] { include_file(file.c_str()); }), file + "(2) : error C0136: unexpected ')'\nInt b = ) ;");
    std::remove(file.c_str());
}

}  // namespace vyn::test

namespace vyn::test {

// The same across a task the host runs: an error of a routine that native code called from the
// task's routine ends that run with the error, and the next run and calls go on.
TEST_F(Embedding, TaskWithNestedCallError)
{
    ArgDescriptor ints[2] = {kInt, kInt};
    export_function(address_(&native1_), "native1", 1, ints);
    ASSERT_EQ(execute_string("Int top(Int a) { return native1(a) + 1; } Int inner(Int a) { return 100 / a; }"
                             " Int sus(Int a) { suspend; return 100 / a; }"),
              0);
    Program1<int, int> top, inner, sus;
    bind_int_(top, "top");
    bind_int_(inner, "inner");
    bind_int_(sus, "sus");
    g_level2 = &inner;
    ScriptTask task;
    const std::uint32_t arg[1] = {static_cast<std::uint32_t>(-1)};
    top.set_call(&task, arg, 1);
    std::string text = thrown_([&] { task.run(); });
    EXPECT_NE(text.find("division by zero"), std::string::npos) << text;
    task.renew();
    const std::uint32_t arg2[1] = {1};
    top.set_call(&task, arg2, 1);
    EXPECT_EQ(task.run(), 0);
    EXPECT_EQ(pop(), 101u);
    g_level2 = &sus;
    task.renew();
    top.set_call(&task, arg, 1);
    text = thrown_([&] { while (task.run()) {} });
    EXPECT_NE(text.find("division by zero"), std::string::npos) << text;
    EXPECT_EQ(top(nullptr, 1), 101);
}

}  // namespace vyn::test

namespace vyn::test {

// A text or a file handed to the script system while the current task is suspended resumes that
// task and is ignored, whichever task the host made current.
TEST_F(Embedding, BusyCurrentTaskIsResumedInsteadOfTheText)
{
    ASSERT_EQ(execute_string("Int g_after = 0; Int slow2(Int a) { suspend; g_after = g_after + a; suspend; return a; }"
                             " Int after() { return g_after; }"),
              0);
    Program1<int, int> slow2;
    bind_int_(slow2, "slow2");
    const char* int_type[1] = {"Int"};
    Program0<int> after;
    after.init("after", nullptr, int_type, 0, 1);
    ScriptTask task;
    const std::uint32_t five[1] = {5};
    slow2.set_call(&task, five, 1);
    EXPECT_EQ(task.run(), 1);
    EXPECT_EQ(current_task(), task.handle());   // a run leaves the task current
    Task* before = vynTskSetCurrent(main_task());
    EXPECT_EQ(vynExecStr("Int compiled() { return 1; }"), 0);
    EXPECT_TRUE(task.is_busy());
    EXPECT_EQ(task.set_current(), main_task());
    EXPECT_EQ(vynExecStr("this ) is ignored"), 1);
    EXPECT_EQ(vynInclude("/nonexistent/ignored.vyn"), 0);
    EXPECT_FALSE(task.is_busy());
    vynTskSetCurrent(before);
    EXPECT_EQ(after(nullptr), 5);
}

}  // namespace vyn::test
