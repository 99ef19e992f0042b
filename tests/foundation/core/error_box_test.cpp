/*
 * Checks what error and assertion boxes show, which answer they return and what they leave in the
 * log. Most in-process tests install a handler in place of the platform's message box, which
 * records the request and gives a chosen answer; the handler is cleared again when the recorder
 * goes out of scope. What a box prints without a screen, and how it picks recent log lines, is
 * checked by running the probe, whose log starts fresh with each run.
 */
#include "foundation/core/error_box.h"

#include "foundation/core/assert_box.h"
#include "foundation/core/exception.h"
#include "foundation/core/log_channel.h"
#include "platform/message_box.h"
#include "../probe_runner.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orvel;
namespace fs = std::filesystem;

namespace {

// Records the boxes shown and answers with `answer`.
struct BoxRecorder {
    // Static because the handler is a plain function pointer and has no object to reach. Only one
    // recorder can therefore be in use at a time.
    static inline platform::MessageAnswer   answer = platform::MessageAnswer::ok;
    static inline platform::MessageBoxRequest last;
    // Copies of the strings, because `last` keeps only the pointers from the request.
    static inline std::string               text, caption;
    static inline int                       shown = 0;

    static platform::MessageAnswer show(const platform::MessageBoxRequest& r)
    {
        last = r;
        text = r.text ? r.text : "";
        caption = r.caption ? r.caption : "";
        ++shown;
        return answer;
    }
    // Resets the answer and the count, but `last`, `text` and `caption` keep their values from the
    // previous box until a new one is shown.
    BoxRecorder(platform::MessageAnswer a)
    {
        answer = a;
        shown = 0;
        platform::set_message_box_handler(&show);
    }
    // Also clears a handler that a test installed later in place of `show`, so no lambda stays
    // behind for the next test.
    ~BoxRecorder() { platform::set_message_box_handler(nullptr); }
};

}  // namespace

TEST(RecentLogLines, LastNineNonEmptyLinesHoweverLong)
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/orvel_recent_XXXXXX";
    fs::path folder = ::mkdtemp(pattern);
    std::string twenty, long_lines;
    for (int i = 1; i <= 20; ++i) twenty += "line " + std::to_string(i) + "\r\n" + (i % 5 ? "" : "\r\n");
    // Nine of these lines take almost 19000 bytes, so a reader that looks at a short tail of the
    // file would lose some of them.
    for (int i = 1; i <= 12; ++i) long_lines += std::string(2100, char('a' + i)) + "\n";
    struct Case {
        std::string              content;
        std::vector<std::string> expected;
    } cases[] = {
        {twenty, {"line 12", "line 13", "line 14", "line 15", "line 16", "line 17", "line 18", "line 19", "line 20"}},
        {"one\n\ntwo\nthree", {"one", "two", "three"}},
        {"one\ntwo\nthree\n", {"one", "two", "three"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        test::write_file(folder / "t.log", c.content);
        EXPECT_EQ(read_recent_log_lines((folder / "t.log").c_str()), c.expected);
    }
    test::write_file(folder / "t.log", long_lines);
    std::vector<std::string> lines = read_recent_log_lines((folder / "t.log").c_str());
    ASSERT_EQ(lines.size(), 9u);
    // Of 12 lines the last nine are 4 to 12, which are the letters 'e' to 'm'.
    EXPECT_EQ(lines.front(), std::string(2100, char('a' + 4)));
    EXPECT_EQ(lines.back(), std::string(2100, char('a' + 12)));
    // A missing file gives an empty list and not an error.
    EXPECT_TRUE(read_recent_log_lines((folder / "missing.log").c_str()).empty());
    fs::remove_all(folder);
}

TEST(ErrorBox, ButtonSetsAndAnswers)
{
    // The "Recent log entries" heading checked below appears only once the message channel has its
    // stream, so this entry must come before the first box.
    message_log().entry() << "the message channel has its stream" << std::endl;
    // Each row gives the button mask passed in, the answer of the box, the button set it must ask
    // for and the result. Cancel and abort both mean stop.
    struct Case {
        int                     buttons;
        platform::MessageAnswer answer;
        platform::MessageButtons shown;
        int                     result;
    } cases[] = {
        {1, platform::MessageAnswer::ok, platform::MessageButtons::ok, error_box_other},
        {3, platform::MessageAnswer::retry, platform::MessageButtons::retry_cancel, error_box_retry},
        {3, platform::MessageAnswer::cancel, platform::MessageButtons::retry_cancel, error_box_stop},
        {7, platform::MessageAnswer::abort, platform::MessageButtons::abort_retry_ignore, error_box_stop},
        {7, platform::MessageAnswer::ignore, platform::MessageButtons::abort_retry_ignore, error_box_ignore},
    };
    for (const Case& c : cases) {
        BoxRecorder box(c.answer);
        EXPECT_EQ(report_error("text", "caption", c.buttons, nullptr, "extra"), c.result);
        EXPECT_EQ(box.last.buttons, c.shown);
        EXPECT_EQ(box.last.icon, platform::MessageIcon::error);
        EXPECT_TRUE(box.last.topmost);
        EXPECT_EQ(box.last.default_button, c.buttons == 7 ? 1 : 0);
        EXPECT_EQ(box.text.rfind("text\n\nRecent log entries (\"", 0), 0u) << box.text;
        EXPECT_TRUE(box.text.ends_with("\n\nextra"));
    }
    BoxRecorder box(platform::MessageAnswer::ok);
    // The caption is taken from the type name of the exception and the text from what().
    report_error_for(std::out_of_range("index 7"));
    EXPECT_EQ(box.caption, "std::out_of_range");
    EXPECT_EQ(box.text.rfind("index 7\n\n", 0), 0u);
}

TEST(AssertionBox, DetailsAndAnswers)
{
    struct Case {
        platform::MessageAnswer answer;
        int                     result;
    } cases[] = {
        {platform::MessageAnswer::ignore, assertion_continue},
        {platform::MessageAnswer::retry, assertion_debug},
        {platform::MessageAnswer::abort, assertion_stop},
    };
    const std::string press = "Press 'Abort'  to stop program execution\n"
                              "Press 'Retry'  to debug program\n"
                              "Press 'Ignore' to continue program execution\n";
    for (const Case& c : cases) {
        BoxRecorder box(c.answer);
        EXPECT_EQ(show_assertion_message({"a.cpp", 12, "f"}, "broken"), c.result);
        EXPECT_EQ(box.caption, "Assertion failed!");
        EXPECT_EQ(box.last.buttons, platform::MessageButtons::abort_retry_ignore);
        // ends_with leaves the start of the text open and checks that the location comes last
        // before the explanation of the buttons.
        EXPECT_TRUE(box.text.ends_with("\n\nFile:     a.cpp\nLine:     12\nFunction: f\n\n" + press))
            << box.text;
    }
    BoxRecorder box(platform::MessageAnswer::ignore);
    // With no file, line or function, the details are left out and only line breaks stand before
    // the button help.
    show_assertion_message({"", 0, nullptr}, "x");
    EXPECT_TRUE(box.text.ends_with("\n\n\n" + press)) << box.text;
}

TEST(AssertionBox, ABoxOpenedFromInsideABoxIsOnlyLogged)
{
    BoxRecorder box(platform::MessageAnswer::ignore);
    // Replaces the handler the recorder installed. If the inner assertion opened a box, this
    // lambda would be called again and `shown` would pass 1; instead it returns continue at once,
    // and the outer box still gets its own answer, retry.
    platform::set_message_box_handler([](const platform::MessageBoxRequest& r) {
        BoxRecorder::show(r);
        EXPECT_EQ(show_assertion_message({"inner.cpp", 1, "g"}, "inner"), assertion_continue);
        return platform::MessageAnswer::retry;
    });
    EXPECT_EQ(show_assertion_message({"outer.cpp", 2, "f"}, "outer"), assertion_debug);
    EXPECT_EQ(BoxRecorder::shown, 1);
}

TEST(AssertionBox, ReportsAskTheBoxOnlyWhileDialogsAreOn)
{
    BoxRecorder box(platform::MessageAnswer::ignore);
    // With dialogs off the report returns false, meaning no debugger was asked for, and the
    // handler is not called.
    EXPECT_FALSE(report_exception(ORVEL_HERE, std::runtime_error("quiet")));
    EXPECT_EQ(BoxRecorder::shown, 0);
    // Declared after `box`, so it is destroyed first: dialogs go back to their former setting
    // while the recorder is still installed.
    ReportDialogsScope on(true);
    // The answer is ignore, so the function goes on to throw after the box closes.
    EXPECT_THROW(throw_runtime_error(ORVEL_HERE, "asked"), std::runtime_error);
    EXPECT_EQ(BoxRecorder::shown, 1);
    EXPECT_EQ(box.caption, "Assertion failed!");
    EXPECT_EQ(box.text.rfind("asked\n\n", 0), 0u);
    BoxRecorder::answer = platform::MessageAnswer::retry;
    // Retry makes the report functions return true, the request to debug.
    EXPECT_TRUE(report_exception(ORVEL_HERE, std::runtime_error("debug me")));
    EXPECT_TRUE(report_unknown_exception(ORVEL_HERE));
}

TEST(ErrorBoxProbe, HeadlessBoxNamesTheLogAndShowsItsLastNineLines)
{
    test::ProbeFolder probe(ORVEL_DIAG_PROBE);
    // The number is how many lines the probe logs before it opens the box. Of 20, the box shows 12
    // to 20.
    auto r = probe.run({"box", "20"});
    ASSERT_TRUE(r.exited(0)) << r.err;
    EXPECT_EQ(r.out, "answer 0\n");
    std::string log_path = fs::canonical(probe.path(probe.name() + ".log")).string();
    std::string expected = "Probe:\nsomething broke\n\nRecent log entries (\"" + probe.name() + ".log\"):\n";
    for (int i = 12; i <= 20; ++i) expected += "[] line " + std::to_string(i) + "\n";
    expected += "\n";
    EXPECT_EQ(r.err, expected);
    // The box's text also went to the log.
    std::string log = test::read_file(log_path);
    // The line break between caption and text on the error output becomes a space in the log
    // entry.
    EXPECT_NE(log.find("[] error: Probe: something broke\r\n"), std::string::npos) << log;
}

// The heading appears only once the message channel has its stream, and lines only from the log
// this run opened: the previous run's log, still under the log's name, is never shown.
TEST(ErrorBoxProbe, NoHeadingBeforeTheMessageChannelHasAStreamAndNoStaleLines)
{
    test::ProbeFolder probe(ORVEL_DIAG_PROBE);
    // Leaves a log with entries under the log's name, so there are stale lines a later run could
    // wrongly pick up.
    ASSERT_TRUE(probe.run({"box", "3"}).exited(0));
    struct Case {
        const char* lines;
        std::string err;
    } cases[] = {
        {"0", "Probe:\nsomething broke\n\n"},
        {"-1", "Probe:\nsomething broke\n\nRecent log entries (\"" + probe.name() + ".log\"):\n\n"},
    };
    // The same folder is kept on purpose, so each run finds the log of the run before it.
    for (const Case& c : cases) {
        auto r = probe.run({"box", c.lines});
        ASSERT_TRUE(r.exited(0)) << r.err;
        EXPECT_EQ(r.err, c.err) << c.lines;
    }
}

// What the body leaves in the log file (opened on the log's first entry).
template <class F>
std::string logged_by(F body)
{
    // The path is empty until the log is opened, and then the old size counts as 0. Otherwise the
    // size before the body marks where its output starts, since earlier tests in this process may
    // have written to the same file.
    std::string  path = error_log().log_file_path();
    const size_t before = path.empty() ? 0 : test::read_file(path).size();
    body();
    // Asks for the path again because the body's first entry may be what opened the file.
    return test::read_file(error_log().log_file_path()).substr(before);
}

// A box that fails inside answers 1 (stop) and leaves its failure on the error channel; a nested
// assertion box leaves only its log entry.
TEST(ErrorBox, FailuresInsideAreLoggedAndAnswerStop)
{
    // Its answer is not used here; it is declared so that its destructor clears the handlers set
    // below.
    BoxRecorder box(platform::MessageAnswer::ok);
    struct Case {
        // One handler throws a standard exception, whose text must reach the log, and the other
        // throws an int, which has no text to log. The lambdas state their return type because a
        // body that only throws would otherwise be taken as void.
        platform::MessageAnswer (*show)(const platform::MessageBoxRequest&);
        const char* logged;
    } cases[] = {
        {[](const platform::MessageBoxRequest&) -> platform::MessageAnswer { throw std::runtime_error("no screen"); },
         "[] error: o::report_error() failed with std::exception: no screen\r\n"},
        {[](const platform::MessageBoxRequest&) -> platform::MessageAnswer { throw 5; },
         "[] error: o::report_error() failed\r\n"},
    };
    for (const Case& c : cases) {
        platform::set_message_box_handler(c.show);
        const std::string logged = logged_by([] {
            EXPECT_EQ(report_error("text", "caption", 7), error_box_stop);
            EXPECT_EQ(show_assertion_message({"x.cpp", 3, "h"}, "boom"), assertion_stop);
        });
        EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
    }

    // The box itself succeeds here, so the outer answer is ignore and therefore continue, while
    // the inner assertion leaves just its text and location in the log.
    platform::set_message_box_handler([](const platform::MessageBoxRequest&) {
        show_assertion_message({"inner.cpp", 1, "g"}, "inner");
        return platform::MessageAnswer::ignore;
    });
    const std::string logged = logged_by(
        [] { EXPECT_EQ(show_assertion_message({"outer.cpp", 2, "f"}, "outer"), assertion_continue); });
    EXPECT_NE(logged.find("[assertion] error: Nested failed assertion: \r\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find("inner.cpp(1) : g : inner\r\n"), std::string::npos) << logged;
}
