/*
 * Checks how a raised error travels through the per-thread context: to the innermost frame, to a
 * handler, or back to the caller as a plain return code. RX_TRY gives 0 on the first pass and the
 * error code when a raise unwinds to it; rx_catch then takes the frame off, while the path without
 * an error has to pop it. The mode bits, the busy field and the default context change which route
 * is taken, so the fixture resets them around each test.
 */
#include "vyn/support/rx_context.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Leaves the thread's context as a fresh one after each test.
class RxContextTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        RxContext* c = rx_context();
        // Frames are locals of the tests, so a link left behind would point into a stack frame
        // that has ended.
        c->frame = nullptr;
        c->handler = nullptr;
        c->mode = 0;
        c->busy = 0;
        c->answer = 0;
        c->error_code = 0;
        rx_set_default_context(nullptr);
    }
};

int g_handled = 0;
void count_handler(RxContext* c)
{
    g_handled = c->error_code;
}

int nested_raise(int code)
{
    return rx_raise(code);   // does not return when a frame catches
}

TEST_F(RxContextTest, FreshContextStartsAsMessageWithMarker)
{
    // A new thread gets an untouched context, whereas the test thread's own has already been
    // through reset.
    std::thread([] {
        RxContext* c = rx_context();
        EXPECT_EQ(c, rx_context());
        EXPECT_EQ(c->kind, RX_KIND_MESSAGE);
        EXPECT_EQ(c->marker, 255);
        EXPECT_EQ(c->frame, nullptr);
        EXPECT_EQ(c->error_code, 0);
    }).join();
}

TEST_F(RxContextTest, EachThreadHasItsOwnContext)
{
    RxContext* mine = rx_context();
    RxContext* other = nullptr;
    std::thread([&] { other = rx_context(); }).join();
    EXPECT_NE(mine, other);
}

TEST_F(RxContextTest, ErrorInsideFrameLandsInThatFrame)
{
    RxContext* ctx = rx_context();
    RxErrorFrame frame;
    // The variable changes after RX_TRY first returns and is read after it returns again; volatile
    // makes sure that the later value is seen.
    volatile int stage = 0;
    if (int code = RX_TRY(ctx, frame)) {
        rx_catch(ctx, &frame);
        EXPECT_EQ(code, -17);
        EXPECT_EQ(stage, 1);
        stage = 2;
    } else {
        stage = 1;
        nested_raise(-17);
        stage = 99;
        // Needed only when nothing was raised: the frame must leave the chain before it goes out
        // of scope.
        rx_frame_pop(ctx, &frame);
    }
    EXPECT_EQ(stage, 2);
    EXPECT_EQ(ctx->frame, nullptr);
    EXPECT_EQ(ctx->error_code, 0);      // rx_catch clears the recorded details
    EXPECT_EQ(ctx->marker, 255);
}

TEST_F(RxContextTest, InnermostFrameCatchesThenOuterOnRethrow)
{
    RxContext* ctx = rx_context();
    RxErrorFrame outer, inner;
    volatile int inner_code = 0, outer_code = 0;
    if (int code = RX_TRY(ctx, outer)) {
        rx_catch(ctx, &outer);
        outer_code = code;
    } else {
        if (int code2 = RX_TRY(ctx, inner)) {
            rx_catch(ctx, &inner);
            inner_code = code2;
            // rx_catch has already removed the inner frame, so the rethrow lands in the outer one.
            rx_rethrow(ctx, code2);
        } else {
            nested_raise(-35);
        }
        rx_frame_pop(ctx, &outer);
    }
    EXPECT_EQ(inner_code, -35);
    EXPECT_EQ(outer_code, -35);
    EXPECT_EQ(ctx->frame, nullptr);
}

TEST_F(RxContextTest, WithoutFrameOrWithUnwindOffTheCodeIsReturned)
{
    RxContext* ctx = rx_context();
    // With neither frame nor handler, the raise simply returns its code after recording it; -1
    // stands in for the line.
    EXPECT_EQ(rx_raise(-2), -2);
    EXPECT_EQ(ctx->error_code, -2);
    EXPECT_EQ(ctx->error_line, -1);

    // With both bits set, even an active frame is passed over: the code returns to the caller, and
    // the frame must be popped as on the normal path.
    ctx->mode = RX_MODE_NO_HANDLER | RX_MODE_NO_UNWIND;
    RxErrorFrame frame;
    volatile bool caught = false;
    if (RX_TRY(ctx, frame)) {
        rx_catch(ctx, &frame);
        caught = true;
    } else {
        EXPECT_EQ(rx_raise_file(-17, "x.txt"), -17);
        EXPECT_STREQ(ctx->error_file, "x.txt");
        rx_frame_pop(ctx, &frame);
    }
    EXPECT_FALSE(caught);
    EXPECT_EQ(rx_raise(0), 0);
}

TEST_F(RxContextTest, HandlerRunsInsteadOfUnwindingAndDefaultServesOtherThreads)
{
    RxContext* ctx = rx_context();
    ctx->handler = count_handler;
    g_handled = 0;
    EXPECT_EQ(rx_raise(-20), -20);
    EXPECT_EQ(g_handled, -20);

    // The new thread has no handler of its own, so its error reaches the one in the default
    // context. Joining before the check makes g_handled ready to read.
    rx_set_default_context(ctx);
    g_handled = 0;
    std::thread([] { EXPECT_EQ(rx_raise(-19), -19); }).join();
    EXPECT_EQ(g_handled, -19);

    ctx->mode = RX_MODE_NO_HANDLER;
    g_handled = 0;
    EXPECT_EQ(rx_raise(-21), -21);
    EXPECT_EQ(g_handled, 0);
}

TEST_F(RxContextTest, BusyContextReturnsCodesWithoutRecording)
{
    RxContext* ctx = rx_context();
    // While the context is busy, a raise returns its code but leaves error_code untouched.
    ctx->busy = 1;
    EXPECT_EQ(rx_raise(-4), -4);
    EXPECT_EQ(ctx->error_code, 0);
}

TEST_F(RxContextTest, StaleAnswerDoesNotMaskALaterCode)
{
    RxContext* ctx = rx_context();
    // An ignore answer left over from an earlier error must not turn this new code into success.
    ctx->answer = RX_ANSWER_IGNORE;
    EXPECT_EQ(rx_raise(-2), -2);
}

}  // namespace
