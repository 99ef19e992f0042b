/*
 * Input messages are recorded step by step to a file and played back from it. The saver takes one
 * queue per step and writes records just for steps with input; the player loads the file whole and
 * then fills the caller's queue for each step until the step of the last record. AppInput joins
 * both on one file. Expected and damaged files are put together by hand from header() and
 * record_of, so the layout is checked independently of the saver. The last test covers the step
 * length derived from a time difference.
 */
#include <gtest/gtest.h>

#include "foundation/io/object_stream_file.h"
#include "game/app/app_hooks.h"
#include "game/app/app_input.h"
#include "tests/foundation/io/test_objects.h"
#include "tests/game/app/shell_fixture.h"

namespace orvel::ek {
namespace {

using test::le32;

const InputMessage key_f5{0x100, 0x74, 1};

// A record is a step number, a message count (here 1) and three words per message. With four bytes
// to a word, that makes 20 bytes for a single message.
std::string record_of(int32_t step, const InputMessage& m)
{
    return le32(uint32_t(step)) + le32(1) + le32(m.message) + le32(m.wparam) + le32(uint32_t(m.lparam));
}

class InputReplay : public test::ShellFolder {
protected:
    // Records eight steps, with the key in steps 3 and 7.
    void record(const std::string& path)
    {
        MessageAutoSaver saver;
        saver.open(path);
        for (int32_t step = 0; step < 8; ++step) {
            // An empty queue is added as well, because add counts the steps and returns the count
            // so far: 1 after step 0, 8 after step 7. Leaving out empty steps would shift the
            // later step numbers.
            InputQueue queue;
            if (step == 3 || step == 7) queue.push_back(key_f5);
            EXPECT_EQ(saver.add(queue), step + 1);
        }
    }
};

TEST_F(InputReplay, RecordsOnlyStepsWithInput)
{
    record("../saves/messages.res");
    EXPECT_EQ(test::read_file(above("saves/messages.res")), header() + record_of(3, key_f5) + record_of(7, key_f5));
}

TEST_F(InputReplay, PlaysRecordedStepsAndEndsWithTheLast)
{
    record("m.res");
    InputPlayer player;
    player.load("m.res");
    for (int32_t step = 0; step < 8; ++step) {
        // The queue starts with a foreign message to show that a step replaces the content: live
        // input is dropped even in a step without a record.
        InputQueue queue{{1, 2, 3}};
        bool       goes_on = player.step(queue);
        // Step 7 delivers its messages and returns false in the same call, so a caller must still
        // handle the queue before it stops.
        EXPECT_EQ(goes_on, step != 7) << step;
        EXPECT_EQ(queue, (step == 3 || step == 7) ? InputQueue{key_f5} : InputQueue{}) << step;
    }
    InputQueue queue{{1, 2, 3}};
    EXPECT_FALSE(player.step(queue));
    EXPECT_EQ(queue.size(), 1u);  // a finished player changes nothing
}

// Play and record on one file: it is read whole first, then rewritten step by step.
TEST_F(InputReplay, ReplayWhileRecordingRewritesTheFile)
{
    record("m.res");
    const std::string original = test::read_file("m.res");
    {
        // The inner scope ends app, and the recorder with it, before the file is read for the
        // comparison.
        AppInput app;
        app.play = app.record = true;
        app.player.load("m.res");
        app.recorder.open("m.res");
        std::vector<InputMessage> seen;
        // The sink refers to the local vector `seen`, so the previous sink has to be put back
        // before the scope ends.
        InputMessageSink previous = set_input_message_sink(
            [&](uint32_t message, uint32_t wparam, int32_t lparam) { seen.push_back({message, wparam, lparam}); });
        while (app.play) app.process_input_messages();
        set_input_message_sink(previous);
        EXPECT_EQ(seen, (std::vector<InputMessage>{key_f5, key_f5}));
        EXPECT_TRUE(app.queue.empty());
    }
    EXPECT_EQ(test::read_file("m.res"), original);
}

TEST_F(InputReplay, SecondOpenThrows)
{
    MessageAutoSaver saver;
    saver.open("m.res");
    try {
        saver.open("other.res");
        // Reached if the second open does not throw, which would otherwise pass unnoticed.
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "File already is open. Call 'close' at first");
    }
}

TEST_F(InputReplay, MissingFilePlaysOneEmptyStep)
{
    InputPlayer player;
    player.load("none.res");
    // The queue is filled beforehand to show that this step clears it, unlike a step of a finished
    // player, which leaves the queue alone.
    InputQueue queue{key_f5};
    EXPECT_FALSE(player.step(queue));
    EXPECT_TRUE(queue.empty());
}

// A recording cut by a crash, or with an impossible count, keeps and plays its complete records;
// the cut is logged with the path, the last step and the offset of the damaged record.
TEST_F(InputReplay, DamagedTailKeepsCompleteRecords)
{
    // The header takes 21 bytes and the two records 20 each, so the damaged record starts at 21 +
    // 40 = 61, the offset expected in the log line.
    const std::string good = header() + record_of(3, key_f5) + record_of(5, key_f5);
    // Each tail starts a record for step 7 and breaks it in another place: within its 20 bytes,
    // within the count, or by the count's value. A count of 2, for instance, needs 24 bytes of
    // messages where 12 are left.
    const struct {
        const char* what;
        std::string tail;
    } cases[] = {
        {"cut record", record_of(7, key_f5).substr(0, 13)},
        {"cut count", le32(7) + "\x01"},
        {"count 0", le32(7) + le32(0)},
        {"negative count", le32(7) + le32(uint32_t(-5))},
        {"count above the bytes left", le32(7) + le32(2) + le32(0x100) + le32(0x74) + le32(1)},
        {"huge count", le32(7) + le32(0x7FFFFFFF)},
    };
    for (const auto& c : cases) {
        test::write_file("m.res", good + c.tail);
        // The mark limits the search to the lines this load writes, so a line from an earlier case
        // cannot satisfy the check.
        size_t      mark = test::log_mark();
        InputPlayer player;
        EXPECT_NO_THROW(player.load("m.res")) << c.what;
        EXPECT_EQ(player.steps().size(), 2u) << c.what;
        // The damaged step 7 must not count as the last step, or the replay would run two steps
        // too long.
        EXPECT_EQ(player.last_step(), 5) << c.what;
        EXPECT_NE(test::log_text(mark).find("Autosave file 'm.res' truncated after step 5 (offset 61)."),
                  std::string::npos)
            << c.what << ": " << test::log_text(mark);
        // The complete records play; the replay ends with step 5.
        for (int32_t step = 0; step <= 5; ++step) {
            InputQueue queue;
            EXPECT_EQ(player.step(queue), step != 5) << c.what << " step " << step;
            EXPECT_EQ(queue, (step == 3 || step == 5) ? InputQueue{key_f5} : InputQueue{}) << c.what << " step " << step;
        }
    }
}

// A whole recording logs no cut.
TEST_F(InputReplay, WholeRecordingLogsNoCut)
{
    test::write_file("m.res", header() + record_of(3, key_f5));
    size_t      mark = test::log_mark();
    InputPlayer player;
    player.load("m.res");
    EXPECT_EQ(player.steps().size(), 1u);
    EXPECT_EQ(test::log_text(mark).find("truncated"), std::string::npos) << test::log_text(mark);
}

TEST_F(InputReplay, FirstRecordOfAStepIsPlayed)
{
    const InputMessage other{0x101, 0x20, 0};
    // Both records carry step 2. The third call reaches that step, plays the first record and ends
    // the replay.
    test::write_file("m.res", header() + record_of(2, key_f5) + record_of(2, other));
    InputPlayer player;
    player.load("m.res");
    InputQueue queue;
    player.step(queue);
    player.step(queue);
    EXPECT_FALSE(player.step(queue));
    EXPECT_EQ(queue, InputQueue{key_f5});
}

// The replay ends with the step of the last record in the file, whatever the numbers before it.
TEST_F(InputReplay, TheLastRecordInTheFileEndsTheReplay)
{
    const InputMessage other{0x101, 0x20, 0};
    test::write_file("m.res", header() + record_of(5, key_f5) + record_of(2, other));
    InputPlayer player;
    player.load("m.res");
    // The last step is taken from file order and not from the highest number, so the replay stops
    // at step 2 and the record for step 5 is not played.
    EXPECT_EQ(player.last_step(), 2);
    InputQueue queue;
    EXPECT_TRUE(player.step(queue));
    EXPECT_TRUE(player.step(queue));
    EXPECT_FALSE(player.step(queue));
    EXPECT_EQ(queue, InputQueue{other});
}

TEST_F(InputReplay, LogLines)
{
    // The lambdas capture nothing and so fit a plain function pointer. Each works on a temporary
    // that is gone when the call returns.
    const struct {
        const char* what;
        void (*act)();
        const char* line;
    } cases[] = {
        {"recorder", [] { MessageAutoSaver().open("r.res"); }, "Saving messages to file 'r.res'."},
        {"player", [] { InputPlayer().load("r.res"); }, "Loading messages autosave from file 'r.res'."},
        {"missing", [] { InputPlayer().load("none.res"); }, "Autosave file 'none.res' cannot be loaded."},
    };
    for (const auto& c : cases) {
        size_t mark = test::log_mark();
        c.act();
        EXPECT_NE(test::log_text(mark).find(c.line), std::string::npos) << c.what << ": " << test::log_text(mark);
    }
}

TEST(StepLength, FromDt)
{
    // The result is one above the time in milliseconds: 32 gives 33 and 25 gives 26.
    EXPECT_EQ(step_length_of(0.032f), 33u);
    EXPECT_EQ(step_length_of(0.025f), 26u);
}

}  // namespace
}  // namespace orvel::ek
