/*
 * Checks what an error report writes, which answer it returns and what it leaves in the context.
 * Without a box handler the report goes to stderr, so those tests capture it and search the text;
 * with one installed, the handler's answer is translated into a report answer. The context and the
 * box handler outlive a test, so both have to be put back afterwards.
 */
#include "vyn/support/rx_context.h"

#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace platform = orvel::platform;

void report_handler(RxContext* c)
{
    // The handler returns nothing, so the answer can only get back to the raising code through the
    // context, where rx_report stores it.
    rx_report(c->error_file, c->error_line, c->error_code, "handled");
}

class RxReportTest : public ::testing::Test {
protected:
    // Resets the context alone. A test that installs a box handler has to remove it itself.
    void TearDown() override
    {
        RxContext* c = rx_context();
        c->handler = nullptr;
        c->kind = RX_KIND_MESSAGE;
        c->answer = 0;
        c->error_code = 0;
    }
};

TEST_F(RxReportTest, HeadlessBoxLogsAndAnswersIgnore)
{
    rx_context()->kind = RX_KIND_ERROR;
    testing::internal::CaptureStderr();
    int answer = rx_report("src/thing.c", 12, -2, "bad %s %d", "thing", 7);
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, RX_ANSWER_IGNORE);
    EXPECT_EQ(rx_context()->answer, RX_ANSWER_IGNORE);
    EXPECT_NE(text.find("Error Message:\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Program     : "), std::string::npos) << text;
    EXPECT_NE(text.find("File        : src/thing.c\nLine        : 12\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Error Code  : 0xFFFFFFFE (-2)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nbad thing 7\n\nPress Retry to debug the application"), std::string::npos)
        << text;
}

TEST_F(RxReportTest, ErrorCodeRowShowsLow16BitsSigned)
{
    testing::internal::CaptureStderr();
    // The hexadecimal part shows the whole code, but the decimal part takes the low 16 bits as
    // signed: 0x1FFFF keeps 0xFFFF, which is -1. A null file leaves its row out, and a null format
    // is accepted.
    rx_report(nullptr, 0, 0x1FFFF, nullptr);
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("Error Code  : 0x0001FFFF (-1)\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("File"), std::string::npos);
    EXPECT_NE(text.find("Message:\n"), std::string::npos);
}

TEST_F(RxReportTest, FileWithoutLineLeavesAnEmptyLineAndLongPathsAreShortened)
{
    std::string path = "/" + std::string(100, 'd') + "/file.c";
    testing::internal::CaptureStderr();
    rx_report(path.c_str(), 0, 0, nullptr);
    std::string text = testing::internal::GetCapturedStderr();
    std::string shown = "..." + path.substr(path.size() - 61);
    EXPECT_NE(text.find("File        : " + shown + "\n\n"), std::string::npos) << text;
}

TEST_F(RxReportTest, OverlongMessageIsCut)
{
    std::string big(1000, 'm');
    testing::internal::CaptureStderr();
    rx_report(nullptr, 0, 0, "%s", big.c_str());
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find(std::string(511, 'm') + "\nUser message too long"), std::string::npos);
    // The search above would also succeed on the tail of a longer run, so this one proves that the
    // cut comes after exactly 511 characters.
    EXPECT_EQ(text.find(std::string(512, 'm')), std::string::npos);
}

TEST_F(RxReportTest, ErrorReturnsTheAnswerOfAReportingHandler)
{
    rx_context()->handler = report_handler;
    testing::internal::CaptureStderr();
    EXPECT_EQ(rx_raise_file(-17, "missing.txt"), RX_ANSWER_IGNORE);
    std::string text = testing::internal::GetCapturedStderr();
    // The handler passes only "handled" as its text, so the file name has to come from what was
    // raised.
    EXPECT_NE(text.find("missing.txt"), std::string::npos);
}

// The box handler is a plain function without data of its own, so the test passes it the wanted
// answer here before each report.
platform::MessageAnswer g_box_answer = platform::MessageAnswer::ignore;
platform::MessageAnswer answer_box(const platform::MessageBoxRequest&)
{
    return g_box_answer;
}

// Retry asks for the debugger, Ignore goes on, Abort ends the process with the error code.
TEST_F(RxReportTest, BoxAnswersGiveTheirCodesAndAbortEndsTheProcess)
{
    platform::set_message_box_handler(answer_box);
    const struct {
        platform::MessageAnswer box;
        int                     answer;
    } cases[] = {{platform::MessageAnswer::retry, RX_ANSWER_DEBUG},
                 {platform::MessageAnswer::ignore, RX_ANSWER_IGNORE},
                 {platform::MessageAnswer::ok, RX_ANSWER_IGNORE}};
    for (const auto& c : cases) {
        g_box_answer = c.box;
        // A box closed with ok counts as Ignore, so execution goes on.
        EXPECT_EQ(rx_report(nullptr, 0, -17, "text"), c.answer);
        EXPECT_EQ(rx_context()->answer, c.answer);
    }
    g_box_answer = platform::MessageAnswer::abort;
    // Abort ends the process, so the statement runs in a child process and its change to the error
    // code does not reach this one. The exit status is the 42 from the context, not the -17 passed
    // to the report.
    EXPECT_EXIT(
        {
            rx_context()->error_code = 42;
            rx_report(nullptr, 0, -17, "text");
        },
        testing::ExitedWithCode(42), "");
    // Left installed, the handler would answer in place of the stderr output that other tests
    // capture.
    platform::set_message_box_handler(nullptr);
}

TEST_F(RxReportTest, DebugBreakWithoutDebuggerDoesNothing)
{
    rx_debug_break();   // would end the test program with SIGTRAP otherwise
    SUCCEED();
}

TEST_F(RxReportTest, SupportReportErrorRecordsTheFormattedText)
{
    RxContext* c = rx_context();
    EXPECT_EQ(support_report_error(RX_KIND_WARNING, "%d items", 3), RX_ERR_MESSAGE);
    EXPECT_STREQ(c->error_text, "3 items");
    EXPECT_EQ(c->kind, RX_KIND_WARNING);
}

}  // namespace
