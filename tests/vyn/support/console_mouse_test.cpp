/*
 * Injects xterm's SGR mouse reports into the memory terminal and checks the event codes and the
 * mouse snapshot that come out. A report is ESC [< button;column;row, ending in M for a press or
 * movement and in m for a release. Columns and rows count from 1 in the report and from 0 in the
 * snapshot. The snapshot describes the latest read, so it is checked before the next one. Position
 * and held buttons carry over from report to report.
 */
#include "tests/vyn/support/console_fixture.h"

namespace {

class MouseInput : public orvel::test::ConsoleFixture {
protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        ASSERT_EQ(keyboard_start(console_keyboard_driver()), 0);
        ASSERT_EQ(mouse_init(), 0);
    }
    int32_t next_code()   // the first code a few reads give
    {
        // A read may take in a report and still return 0, as the first movement does. Five tries
        // bound the wait; 0 means that none gave a code.
        for (int i = 0; i < 5; ++i)
            if (int32_t code = read_input_event()) return code;
        return 0;
    }
};

TEST_F(MouseInput, MovementGivesTheDistance)
{
    memory->inject("\e[<35;11;5M");
    EXPECT_EQ(read_input_event(), 0);   // the first report only tells where the mouse is
    memory->inject("\e[<35;14;5M");
    // Column 11 to 14 is a distance of 3, and the snapshot's x is 14 - 1 = 13.
    EXPECT_EQ(read_input_event(), 0x1008);
    EXPECT_EQ(mouse_snapshot()->dx, 3);
    EXPECT_EQ(mouse_snapshot()->dy, 0);
    EXPECT_EQ(mouse_snapshot()->x, 13);
    EXPECT_EQ(mouse_snapshot()->y, 4);
    EXPECT_EQ(read_input_event(), 0);   // nothing moved since
}

// One call takes in both reports and gives their movement as one code. A call with nothing queued
// clears the flags and distances but keeps the position.
TEST_F(MouseInput, StateFillsTheSnapshotAlsoWhenNothingHappened)
{
    memory->inject("\e[<35;11;5M\e[<35;14;6M");
    EXPECT_EQ(mouse_state(), 0x1008);
    EXPECT_EQ(mouse_snapshot()->dx, 3);
    EXPECT_EQ(mouse_snapshot()->dy, 1);
    EXPECT_EQ(mouse_state(), 0);
    EXPECT_EQ(mouse_snapshot()->flags, 0);
    EXPECT_EQ(mouse_snapshot()->dx, 0);
    EXPECT_EQ(mouse_snapshot()->dy, 0);
    EXPECT_EQ(mouse_snapshot()->x, 13);
    EXPECT_EQ(mouse_snapshot()->y, 5);
}

// The release must not swallow the press, although both are queued before the first read.
TEST_F(MouseInput, PressAndReleaseQueuedTogetherGiveTwoCodes)
{
    memory->inject("\e[<0;11;5M\e[<0;11;5m");
    EXPECT_EQ(next_code(), 0x1001);
    EXPECT_EQ(next_code(), 0x1010);
    EXPECT_EQ(read_input_event(), 0);
}

TEST_F(MouseInput, ModifiersAndWheel)
{
    struct Case {
        const char* report;
        int32_t     code;
        int16_t     wheel;
    };
    // 0x1000 marks a mouse event, and the low bits tell the button: 1 left, 2 right, 4 middle. In
    // the report's button number, 4 is Shift, 8 Alt and 16 Ctrl, which become 0x800, 0x200 and
    // 0x400. 64 and 65 are the wheel turned up and down, told apart by the sign of wheel.
    const Case cases[] = {
        {"\e[<16;11;5M", 0x1401, 0},  {"\e[<8;11;5M", 0x1201, 0},   {"\e[<4;11;5M", 0x1801, 0},
        {"\e[<64;11;5M", 0x1100, 120}, {"\e[<65;11;5M", 0x1100, -120}, {"\e[<2;11;5M", 0x1002, 0},
        {"\e[<1;11;5M", 0x1004, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.report)));
        mouse_reset();
        vyn::console::console_set_backend(memory.get());   // a fresh reader: no button held
        ASSERT_EQ(mouse_init(), 0);
        memory->inject(c.report);
        EXPECT_EQ(read_input_event(), c.code);
        EXPECT_EQ(mouse_snapshot()->wheel, c.wheel);
    }
}

int g_waits = 0;
// Adds up the requested milliseconds without sleeping, so the repeat times can be checked exactly
// and at once.
void count_wait(uint32_t ms) { g_waits += static_cast<int>(ms); }

TEST_F(MouseInput, HeldButtonRepeatsAfter200ThenEvery30)
{
    g_waits = 0;
    mouse_set_wait(count_wait);
    mouse_options = 1;
    memory->inject("\e[<0;11;5M");
    EXPECT_EQ(read_input_event(), 0x1001);
    EXPECT_EQ(g_waits, 0);
    EXPECT_EQ(read_input_event(), 0x1001);
    EXPECT_EQ(g_waits, 200);
    EXPECT_EQ(read_input_event(), 0x1001);
    EXPECT_EQ(g_waits, 230);
    EXPECT_EQ(read_input_event(), 0x1001);
    EXPECT_EQ(g_waits, 260);
    memory->inject("\e[<0;11;5m");
    EXPECT_EQ(read_input_event(), 0x1010);   // released: the repeat is disarmed
    // A new press is reported without a wait, so the sum stays at 260.
    memory->inject("\e[<0;11;5M");
    EXPECT_EQ(read_input_event(), 0x1001);
    EXPECT_EQ(g_waits, 260);
}

TEST_F(MouseInput, KeysStillComeThroughTheEventRead)
{
    memory->inject("\e[<35;11;5Mq");
    EXPECT_EQ(next_code(), 'q');
    memory->inject("\e[<0;3;3M\e[<0;3;3mz");
    EXPECT_EQ(read_command_key(), 0x1009);   // pressed where the mouse moved to
    EXPECT_EQ(read_command_key(), 0x1010);
    EXPECT_EQ(read_command_key(), 'z');
}

}  // namespace

namespace {

// A sequence of reports from one reader: each read's code and the movement it tells.
TEST_F(MouseInput, ButtonsDragsAndReleases)
{
    struct Step {
        const char* report;
        int32_t     code;
        int         dx, dy;
    };
    // The steps build on one another and cannot be reordered. Button number 25 is middle 1 + Alt 8
    // + Ctrl 16, so the press is 0x1000 + 0x600 + 4 = 0x1604. Its release comes from another cell,
    // so it adds movement: 0x1000 + 0x600 + 0x40 + 8 = 0x1648.
    const Step steps[] = {
        {"\e[<2;11;5M", 0x1002, 0, 0},    {"\e[<2;11;5m", 0x1020, 0, 0},
        {"\e[<1;11;5M", 0x1004, 0, 0},    {"\e[<1;11;5m", 0x1040, 0, 0},
        {"\e[<0;11;5M", 0x1001, 0, 0},    {"\e[<32;14;7M", 0x1009, 3, 2},
        {"\e[<34;12;7M", 0x1009, -2, 0},  {"\e[<0;12;7m", 0x1010, 0, 0},
        {"\e[<20;12;7M", 0x1C01, 0, 0},   {"\e[<20;12;7m", 0x1C10, 0, 0},
        {"\e[<25;12;7M", 0x1604, 0, 0},   {"\e[<25;10;6m", 0x1648, -2, -1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::PrintToString(std::string(s.report)));
        memory->inject(s.report);
        EXPECT_EQ(next_code(), s.code);
        EXPECT_EQ(mouse_snapshot()->dx, s.dx);
        EXPECT_EQ(mouse_snapshot()->dy, s.dy);
    }
}

}  // namespace
