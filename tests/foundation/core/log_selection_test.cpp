#include "foundation/core/log_selection.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>

using namespace orvel;

namespace {

// Applies a selection text and returns the thresholds of `name`.
struct Applied {
    std::vector<std::string> warnings;
    int32_t                  error, warning, message;
};

Applied apply(const std::string& text, const std::string& name)
{
    std::istringstream in(text);
    Applied a;
    a.warnings = apply_log_selection_text(in);
    LogSelection* s = log_selection(name.c_str());
    EXPECT_NE(s, nullptr) << name;
    if (!s) return a;
    a.error = s->thresholds[0];
    a.warning = s->thresholds[1];
    a.message = s->thresholds[2];
    return a;
}

}  // namespace

TEST(LogSelection, ValuesOfTheSelectionText)
{
    const int32_t on = INT32_MAX;
    struct Case {
        const char* text;
        const char* name;
        int32_t     error, warning, message;
    } cases[] = {
        {"[t1] =3\n", "t1", on, on, on},                   // a positive value only widens
        {"[t2] -4\n", "t2", 3, 3, 3},                      // -n lets values up to n - 1 through
        {"[t3] -*\n", "t3", -1, -1, -1},
        {"[t4] -* w =5\n", "t4", -1, 5, -1},               // a level word picks one level
        {"[t5] e -* warnings -2 info =0 7\n", "t5", -1, 1, 0},  // bare digits are ignored
        {"[t6] -*\n *\n", "t6", on, on, on},               // "*" is "+*"
        {"[t7] = -*\n", "t7", -1, -1, -1},
        {"[t8] = \n[t8x]\n", "t8", 0, 0, 0},               // a bare "=" reads as 0
        {"[t9] -1", "t9", on, on, on},                     // a number at the very end is ignored
        {"[t10] -1 ", "t10", 0, 0, 0},
        {"[t15] -3 =", "t15", 2, 2, 2},                    // a sign at the very end is ignored
        {"[t16] -3 -  ", "t16", 2, 2, 2},
        {"[t17] -3 = +", "t17", 2, 2, 2},
        {"[ 'q t11' ] -*\n", "q t11", -1, -1, -1},         // quoted names, blanks after "["
        {"[\"a\\]b\\tc\"] -*\n", "a]b\tc", -1, -1, -1},    // escapes inside names
        {"[t12] ; -*\n// -*\n# dir -*\n", "t12", on, on, on},  // comments and directives
        {"[t13] += 3 -*\n-2\n", "t13", 1, 1, 1},           // "+=" loses its line only
        {"[t14] / -*\n", "t14", -1, -1, -1},               // "/" takes one character with it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Applied a = apply(c.text, c.name);
        EXPECT_EQ(a.error, c.error);
        EXPECT_EQ(a.warning, c.warning);
        EXPECT_EQ(a.message, c.message);
    }
}

TEST(LogSelection, PlusEqualsAndMinusEqualsAreReportedAndIgnored)
{
    Applied a = apply("[pe1]\n+= 4\n-=2\n-3\n", "pe1");
    ASSERT_EQ(a.warnings.size(), 2u);
    EXPECT_NE(a.warnings[0].find("line 2"), std::string::npos) << a.warnings[0];
    EXPECT_NE(a.warnings[0].find("'+='"), std::string::npos);
    EXPECT_NE(a.warnings[1].find("'-='"), std::string::npos);
    EXPECT_EQ(a.error, 2);  // the rules after them still apply
}

TEST(LogSelection, EnableAndDisableByLevelBits)
{
    LogSelection s;
    s.disable_from(log_error_bit | log_message_bit, 3);
    EXPECT_EQ(s.thresholds[0], 2);
    EXPECT_EQ(s.thresholds[1], INT32_MAX);
    EXPECT_EQ(s.thresholds[2], 2);
    s.enable_up_to(log_message_bit, 10);
    EXPECT_EQ(s.thresholds[2], 10);
    EXPECT_TRUE(s.allows(log_level_message, 10));
    EXPECT_FALSE(s.allows(log_level_error, 3));
    s.suppression = 1;
    EXPECT_FALSE(s.allows(log_level_warning, 0));

    configure_log_channel("cfg.test", 7, INT32_MIN + 1);
    LogSelection* off = log_selection("cfg.test");
    ASSERT_NE(off, nullptr);
    for (int32_t t : off->thresholds) EXPECT_EQ(t, INT32_MIN);
    EXPECT_EQ(log_selection("never.registered"), nullptr);
    EXPECT_EQ(log_selection("!"), &log_selection_for("!"));
}
