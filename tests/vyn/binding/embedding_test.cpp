// The script system embedded as the game embeds it: exporters declare through the real compiler,
// scripts use the declarations, errors reach the host.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "foundation/core/exception.h"
#include "vyn/binding/context.h"
#include "vyn/binding/exporters.h"
#include "vyn/binding/program.h"
#include "vyn/compiler/declarations/api_type_lookups.h"
#include "vyn/runtime/startup/vyn_api.h"

namespace vyn::test {

namespace {

class VynEmbedding : public ::testing::Test {
protected:
    void SetUp() override
    {
        vynDone();
        api_type_lookups_install();
    }
    void TearDown() override { vynDone(); }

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

TEST_F(VynEmbedding, ExportedDeclarationsCompileAndScriptsUseThem)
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
TEST_F(VynEmbedding, RunTimeErrorsInARowEachReachTheHost)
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
