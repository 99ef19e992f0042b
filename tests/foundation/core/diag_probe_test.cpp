// The log, the reported throw and the error box seen from outside a program.
#include "../probe_runner.h"

#include <gtest/gtest.h>

using orvel::test::ProbeFolder;
using orvel::test::read_file;
using orvel::test::write_file;

namespace {

bool has_line(const std::string& text, const std::string& line)
{
    // The added "\n" lets the first line of the text match too. The line must be complete: "alpha
    // w 5" does not match "alpha w 50", and a missing "\r\n" fails.
    return ("\n" + text).find("\n" + line + "\r\n") != std::string::npos;
}

}  // namespace

// Two runs in one folder: the second must move the first log aside unchanged and start an empty
// one, so nothing from "alpha" may show up in it.
TEST(LogProbe, LogBesideTheProgramAndThePreviousRunKept)
{
    ProbeFolder probe(ORVEL_DIAG_PROBE);
    ASSERT_TRUE(probe.run({"entries"}).exited(0));
    std::string first = read_file(probe.path(probe.name() + ".log"));
    // Continuation lines are indented by the width of the prefix, here 18 characters, so that the
    // text lines up.
    std::string indent(std::string("[orvel.io] error: ").size(), ' ');
    EXPECT_EQ(first.rfind("[orvel.io] error: a\r\n" + indent + "b\r\n", 0), 0u) << first;
    EXPECT_TRUE(has_line(first, "[alpha] warning: alpha w 5"));
    EXPECT_TRUE(has_line(first, "[beta] beta m 0"));

    ASSERT_TRUE(probe.run({"throw"}).exited(0));
    EXPECT_EQ(read_file(probe.path(probe.name() + ".prev.log")), first);
    std::string second = read_file(probe.path(probe.name() + ".log"));
    EXPECT_EQ(second.find("alpha"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(probe.path("_orvel.log")));
}

TEST(LogProbe, SelectionFileBesideTheProgram)
{
    // Each row gives a selection text and the log lines that must and must not come out. With
    // "[alpha] -4" the highest value let through is 3, so "alpha m 0" is written and "alpha m 5"
    // is not.
    struct Case {
        const char*              ini;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"[*] -*\n[alpha] w =5\n",
         {"[alpha] warning: alpha w 0", "[alpha] warning: alpha w 5"},
         {"[alpha] error: alpha e 0", "[beta] warning: beta w 0", "[orvel.io] error: a"}},
        {"[alpha] =3\n", {"[alpha] alpha m 5", "[beta] error: beta e 5"}, {}},
        {"[alpha] -4\n", {"[alpha] alpha m 0", "[beta] beta m 5"}, {"[alpha] alpha m 5", "[alpha] error: alpha e 5"}},
        {"[alpha] e -*\n", {"[alpha] warning: alpha w 0", "[alpha] alpha m 5"}, {"[alpha] error: alpha e 0"}},
        {"[alpha] -*\n[*] *\n", {"[alpha] alpha m 0"}, {}},   // rules for "*" replace earlier ones
        {"[*] *\n[alpha] -*\n", {"[beta] beta m 0"}, {"[alpha] alpha m 0"}},
        {"[alpha] -1", {"[alpha] alpha m 5"}, {}},            // a last number without a line end
        {"[alpha] += 2\n[beta] -*\n", {"[alpha] alpha m 5"}, {"[beta] beta m 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        // A new folder for each row keeps the log and selection file of one row away from the
        // next.
        ProbeFolder probe(ORVEL_DIAG_PROBE);
        write_file(probe.path(probe.name() + ".log.ini"), c.ini);
        ASSERT_TRUE(probe.run({"entries"}).exited(0));
        std::string log = read_file(probe.path(probe.name() + ".log"));
        for (const std::string& line : c.present) EXPECT_TRUE(has_line(log, line)) << line << "\n" << log;
        for (const std::string& line : c.absent) EXPECT_FALSE(has_line(log, line)) << line << "\n" << log;
    }
}

TEST(LogProbe, MasterSelectionOffWritesNoLogAndPlusEqualsIsWarnedAbout)
{
    ProbeFolder off(ORVEL_DIAG_PROBE);
    // "!" is the master selection: with it off, the log file is not even created.
    write_file(off.path(off.name() + ".log.ini"), "[!] -*\n");
    ASSERT_TRUE(off.run({"entries"}).exited(0));
    EXPECT_FALSE(std::filesystem::exists(off.path(off.name() + ".log")));

    ProbeFolder warned(ORVEL_DIAG_PROBE);
    write_file(warned.path(warned.name() + ".log.ini"), "[alpha]\n-= 2\n");
    ASSERT_TRUE(warned.run({"entries"}).exited(0));
    std::string log = read_file(warned.path(warned.name() + ".log"));
    // The warning about the selection file comes before the probe's own entries and has the empty
    // channel name.
    EXPECT_EQ(log.rfind("[] warning: '", 0), 0u) << log;
    EXPECT_NE(log.find(".log.ini' line 2: '-=' is not supported; line ignored\r\n"), std::string::npos);
    // The ignored line changes no threshold, so a message at 5 still passes.
    EXPECT_TRUE(has_line(log, "[alpha] alpha m 5"));
}

TEST(LogProbe, ReportedThrowLogsTheLocationAndMessage)
{
    ProbeFolder probe(ORVEL_DIAG_PROBE);
    auto r = probe.run({"throw"});
    ASSERT_TRUE(r.exited(0)) << r.err;
    // The probe prints the length of the caught message and then its text: 4 for "boom".
    EXPECT_EQ(r.out, "4 boom\n");
    std::string indent(std::string("[exception] error: ").size(), ' ');
    EXPECT_EQ(read_file(probe.path(probe.name() + ".log")),
              "[exception] error: std::runtime_error\r\n" +
              indent + "    probe.cpp(42) : probe::run : \r\n" +
              indent + "    boom\r\n");

    // With a number the probe throws a message of that many 'x'. 3000 is cut to 2047, both in the
    // exception and in the log.
    r = probe.run({"throw", "3000"});
    EXPECT_EQ(r.out, "2047 \n");
    std::string log = read_file(probe.path(probe.name() + ".log"));
    EXPECT_NE(log.find("    " + std::string(2047, 'x') + "\r\n"), std::string::npos);
    // Finding 2047 in a row but not 2048 pins the cut to the exact character.
    EXPECT_EQ(log.find(std::string(2048, 'x')), std::string::npos);
}
