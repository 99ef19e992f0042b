// Truth values between native code and scripts: all bits set on the script side, a C++ bool on the
// native side, through every way across: exported functions and methods (arguments and results)
// and script programs that native code calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "vyn/binding/context.h"
#include "vyn/binding/exporters.h"
#include "vyn/binding/program.h"
#include "vyn/compiler/declarations/compile_entry.h"
#include "vyn/runtime/machine/native_thunks.h"
#include "vyn/runtime/startup/vyn_api.h"

namespace vyn::test {

namespace {

// The byte a native's bool argument arrived as, and the values the script reported.
unsigned char g_byte;
std::int32_t  g_equal, g_raw;

unsigned char byte_of_(bool b)
{
    unsigned char c;
    std::memcpy(&c, &b, 1);
    return c;
}

bool same_(bool b)
{
    g_byte = byte_of_(b);
    return b;
}

void report_(std::int32_t equal, std::int32_t raw)
{
    g_equal = equal;
    g_raw = raw;
}

struct Switch {
    bool same(bool b) { return same_(b); }
    int  state = 0;
};
Switch  g_switch;
Switch* the_switch_() { return &g_switch; }

template <class F> std::uint32_t address_(F* f) { return std::uint32_t(reinterpret_cast<std::uintptr_t>(f)); }

const ArgDescriptor kBool{"Bool", 0, 0, 0, 0, 0};
const ArgDescriptor kInt{"Int", 0, 0, 0, 0, 0};
const ArgDescriptor kVoid{"void", 0, 0, 0, 0, 0};
const ArgDescriptor kSwitch{"class Switch", 1, 0, 1, 0, 0};

class TruthValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        done();
        context_ensure();
        ArgDescriptor same[2] = {kBool, kBool};
        export_function(address_(&same_), "same", 1, same);
        ArgDescriptor report[3] = {kInt, kInt, kVoid};
        export_function(address_(&report_), "report", 2, report);
        declare_class(ClassDeclaration("class Switch", sizeof(Switch)));
        export_function(address_(&the_switch_), "the_switch", 0, &kSwitch);
        export_method(orvel::runtime_compiler::bind_method(&Switch::same)->entry(), "same", "class Switch", 1, same);
    }
    void TearDown() override { done(); }

    // Runs the text; the byte the native saw and what the script reported, 0x55 when unseen.
    void expect_(const std::string& text, bool value)
    {
        g_byte = 0x55;
        g_equal = g_raw = 0x55;
        ASSERT_EQ(vynExecStr(text.c_str()), 0) << text;
        EXPECT_EQ(g_byte, value ? 1 : 0) << text;
        EXPECT_EQ(g_equal, value ? -1 : 0) << text;
        EXPECT_EQ(g_raw, value ? -1 : 0) << text;
    }
};

TEST_F(TruthValues, ExportedFunctionsAndMethodsTakeAndGiveThem)
{
    expect_("Bool f1 = same(true); report(f1 == true, f1);", true);
    expect_("Bool f2 = same(false); report(f2 == true, f2);", false);
    expect_("Bool b3 = 1 < 2; report(same(b3) == true, same(b3));", true);
    expect_("Switch s = the_switch(); Bool m1 = s.same(true); report(m1 == true, m1);", true);
    expect_("Switch t = the_switch(); Bool m2 = t.same(false); report(m2 == true, m2);", false);
}

TEST_F(TruthValues, ProgramsPassAndTakeThem)
{
    ASSERT_EQ(vynExecStr("Bool both(Bool a) { report(a == true, a); return a; }"), 0);
    Program1<bool, bool> both;
    const char* types[2] = {"Bool", "Bool"};
    both.init("both", nullptr, types, 1, 1);
    for (bool value : {true, false}) {
        g_equal = g_raw = 0x55;
        EXPECT_EQ(both(nullptr, value), value);
        EXPECT_EQ(g_equal, value ? -1 : 0);
        EXPECT_EQ(g_raw, value ? -1 : 0);
    }
    EXPECT_EQ(to_word(true), 0xFFFFFFFFu);
    EXPECT_TRUE(from_word<bool>(0xFFFFFFFFu));
    EXPECT_TRUE(from_word<bool>(1));
    EXPECT_FALSE(from_word<bool>(0));
}

}  // namespace

}  // namespace vyn::test
