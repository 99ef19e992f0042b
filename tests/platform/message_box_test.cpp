/*
 * Checks how a message box is answered without a window: by default the text goes to stderr and a
 * fixed answer comes back, while an installed handler receives the request and decides the answer
 * itself.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>

using namespace orvel::platform;

TEST(MessageBox, HeadlessAnswersTheWayThatContinuesWithoutADebugger)
{
    // The answer need not be one of the buttons: retry_cancel also returns ok.
    struct Case {
        MessageButtons buttons;
        MessageAnswer  answer;
    } cases[] = {
        {MessageButtons::ok, MessageAnswer::ok},
        {MessageButtons::ok_cancel, MessageAnswer::ok},
        {MessageButtons::retry_cancel, MessageAnswer::ok},
        {MessageButtons::abort_retry_ignore, MessageAnswer::ignore},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        MessageAnswer answer = message_box("the text", "Caption", c.buttons, MessageIcon::error);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(err, "Caption:\nthe text\n");
    }
}

TEST(MessageBox, AHandlerTakesOverUntilRemoved)
{
    // Static, so the lambda can write to it without a capture.
    static MessageBoxRequest seen;
    MessageBoxHandler previous = set_message_box_handler([](const MessageBoxRequest& r) {
        seen = r;
        return MessageAnswer::retry;
    });
    EXPECT_EQ(previous, nullptr);
    EXPECT_EQ(message_box(nullptr, "C", MessageButtons::retry_cancel), MessageAnswer::retry);
    EXPECT_EQ(seen.text, nullptr);
    EXPECT_EQ(seen.buttons, MessageButtons::retry_cancel);
    // Removing the handler returns the one that was installed, and the default answer applies
    // again.
    EXPECT_NE(set_message_box_handler(nullptr), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(message_box(nullptr, nullptr), MessageAnswer::ok);
    // A null caption leaves out its line, and a null text prints as an empty one.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n");
}
