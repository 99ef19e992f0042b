// The built-in modules through the vyn host: their words declared by their texts, imported with
// `using`; the console's words work without a terminal and write no escape byte.
#include <gtest/gtest.h>

#include <string>

#include "tests/vyn/host/vyn_text_run.h"

namespace {

using VynBuiltinModules = orvel::test::VynTextRun;

TEST_F(VynBuiltinModules, WordsOfTheModulesAsTheirTextsDeclare)
{
    const struct {
        const char* text;
        const char* out;
    } cases[] = {
        // The buffered screen clamps the place; attributes are read back per cell.
        {"using console; buf_set_attr(7); buf_clr(); buf_set_attr(30); buf_put(-5, 1000, \"x\");"
         " printf(\"%d %d\\n\", buf_attr(0, height() - 1), buf_attr(1, height() - 1));",
         "30 7\n"},
        {"using console; set_attr(0xF0); set_bright(); set_normal(); printf(\"%d\\n\", attr());", "112\n"},
        // buf_print formats its script arguments (a String among them) and stores the text.
        {"using console; buf_set_attr(7); buf_clr(); buf_set_attr(9); String s = \"ab\";"
         " buf_print(0, 0, \"%d%s\", 42, s);"
         " printf(\"%d %d %d\\n\", buf_attr(3, 0), buf_attr(4, 0), buf_attr(0, 1));",
         "9 7 7\n"},
        // A text longer than the print buffer is cut, never written past it or the cells.
        {"using console; buf_set_attr(7); buf_clr(); buf_set_attr(5); buf_print(0, 0, \"%3000d\", 1);"
         " printf(\"%d %d %d\\n\", buf_attr(62, 12), buf_attr(63, 12), width());",
         "5 7 80\n"},
        {"using console, io; printf(\"%d %d\\n\", BRIGHT, SYS);", "8 16384\n"},
        {"using io; printf(\"%d %d %d\\n\", SYS, CREATE, ERR_CREATE);", "16384 1024 -18\n"},
        {"using io; printf(\"%d %u %u %u %u\\n\", CLOCK_TICK, fix_sin(512), fix_sin(1024), fix_cos(1536), fix_sin(2560));",
         "1000 65534 0 0 65534\n"},
        {"printf(\"%s\\n\", time_str(1500));", "time - 1 sec 500 msecs\n"},
        // A dynamic module's words belong to the namespace of its name, and are seen after `using`.
        {"using foo; printf(\"%d %d\\n\", foo::foo_answer(), foo_answer());", "42 42\nfoo exit\n"},
        // The task flags are constants of the class Task; a global of the same name is another word.
        {"using io; printf(\"%d %u\\n\", CLOCK_TICK, Task::TERMINATED);", "1000 1073741824\n"},
        {"Int NONE = 4; printf(\"%d %u %u\\n\", NONE, Task::NONE, Task::C_SUSPENDED);", "4 0 2147483648\n"},
    };
    for (const auto& c : cases) {
        Run r = vyn(c.text);
        EXPECT_EQ(r.out, c.out) << c.text;
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << c.text;
        EXPECT_EQ(r.status, 0) << c.text << "\n" << r.err;
    }
}

// The words of a module are unknown until it is imported (CLOCK_TICK is io's); Task::SAVED has no
// value, so it is not declared at all.
TEST_F(VynBuiltinModules, UndeclaredWordsAreReported)
{
    for (const char* text : {"printf(\"%d\\n\", BRIGHT);", "printf(\"%d\\n\", CLOCK_TICK);", "printf(\"%u\\n\", Task::SAVED);"}) {
        Run r = vyn(text);
        EXPECT_NE(r.status, 0) << text;
        EXPECT_NE(r.out.find("error"), std::string::npos) << r.out;
    }
}

}  // namespace

namespace {

// A parameter written as a type alone with a star ("const char*") takes the pointer type: the text
// passed to log_mem_stat reaches the statistics' heading.
TEST_F(VynBuiltinModules, TypeOnlyPointerParametersTakeTheirPointerType)
{
    Run r = vyn("log_mem_stat(\"Pool\"); log_mem_stat();");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    std::string log = orvel::test::read_file(scratch_.path / "vyn_sys.log");
    std::size_t at = log.find("Pool memory statistics:\n  total        - ");
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find("\nMemory statistics:\n", at), std::string::npos) << log;
}

}  // namespace
