/*
 * Checks that log channels can be found by name before anything has been logged, and that
 * selection text switches them on and off. Selections belong to the whole process, so the test
 * that turns one off puts it back through a guard object, while the last test starts a separate
 * program and judges the log file it leaves.
 */
#include "foundation/core/registrations.h"

#include "foundation/core/log_selection.h"
#include "tests/foundation/probe_runner.h"

#include <gtest/gtest.h>

#include <sstream>

namespace orvel {
namespace {

TEST(Registrations, ChannelNamesAreRegisteredBeforeAnythingLogs)
{
    for (const char* name : {"orvel.xml", "exception", "orvel.io", "assertion", "ScreenSystem",
                             "vyncpp", "Renderer"})
        EXPECT_NE(log_selection(name), nullptr) << name;
    EXPECT_STREQ(xml::warning_log().name(), "orvel.xml");
    EXPECT_EQ(xml::warning_log().level(), log_level_warning);
    EXPECT_EQ(vyncpp_error_log().level(), log_level_error);
    EXPECT_EQ(renderer_log().level(), log_level_message);
}

// Restores every selection to "everything on" when it goes.
struct SelectionReset {
    ~SelectionReset()
    {
        std::istringstream all("[*] *\n");
        apply_log_selection_text(all);
    }
};

TEST(Registrations, OneSelectionSwitchesTheThreeIoChannelsTogether)
{
    // Acts when the test ends, so tests that follow in this process do not find orvel.io still
    // switched off.
    SelectionReset reset;
    std::istringstream off("[orvel.io] -*\n");
    apply_log_selection_text(off);
    EXPECT_FALSE(io::error_log().entry());
    EXPECT_FALSE(io::warning_log().entry());
    EXPECT_FALSE(io::message_log().entry());
    std::istringstream on("[orvel.io] *\n");
    apply_log_selection_text(on);
    const LogSelection* io = log_selection("orvel.io");
    for (int level : {log_level_error, log_level_warning, log_level_message})
        EXPECT_TRUE(io->allows(level, 0));
}

// The selection file beside a program silences the file layer's channels of that program.
TEST(Registrations, LogIniSilencesTheIoChannels)
{
    using test::ProbeFolder;
    for (bool silenced : {false, true}) {
        ProbeFolder probe(ORVEL_DIAG_PROBE);
        // The selection file has to be in place before the run and carries the program's own name,
        // as the log does.
        if (silenced) test::write_file(probe.path(probe.name() + ".log.ini"), "[orvel.io] -*\n");
        ASSERT_TRUE(probe.run({"entries"}).exited(0));
        std::string log = test::read_file(probe.path(probe.name() + ".log"));
        // Compared with the flag, one line covers both rounds: the error text is missing when
        // silenced and present otherwise.
        EXPECT_EQ(log.find("[orvel.io] error: a") == std::string::npos, silenced) << log;
        EXPECT_NE(log.find("[alpha] alpha m 0"), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace orvel
