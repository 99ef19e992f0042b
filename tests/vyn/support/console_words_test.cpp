/*
 * Exercises the scr_ functions on the fixture's in-memory screen, in two paths. Buffered calls
 * fill cells in console_state() after scr_buf_setup has made them, and scr_buf_flush carries the
 * change to the device; direct calls show up on the device without a flush. The tests therefore
 * look at the cell buffer, the device's rows and cells, or the bytes sent, according to the path
 * taken. Where a test picks its own screen size, it calls use_screen and then console_host_reset
 * before the first scr_ call.
 */
#include "tests/vyn/support/console_fixture.h"

#include "vyn/support/rx_context.h"
#include "vyn/support/rx_pool.h"

#include <cstring>

namespace {

class ScreenWords : public orvel::test::ConsoleFixture {};

TEST_F(ScreenWords, AFlushWritesOnlyAfterAChange)
{
    ASSERT_EQ(scr_buf_setup(), 0);
    scr_buf_put_text(0, 0, "hi");
    ASSERT_EQ(console_state()->dirty, 1);
    // Drains what was sent so far, so the next check sees the bytes of the flush alone.
    memory->take_output();
    scr_buf_flush();
    EXPECT_NE(memory->take_output(), "");
    EXPECT_EQ(row(0).substr(0, 2), "hi");
    // Cell 1 got its 'i' from "hi", so this write changes nothing and leaves dirty at 0.
    scr_buf_put_char(1, 0, 'i');   // what the cell holds already
    EXPECT_EQ(console_state()->dirty, 0);
    scr_buf_flush();
    EXPECT_EQ(memory->take_output(), "");
}

// A cell buffer that cannot be made raises -2; the buffered words then do nothing.
TEST_F(ScreenWords, BufferedScreenWithoutMemoryRaisesAndDrawsNothing)
{
    RxContext* ctx = rx_context();
    uint8_t mode = ctx->mode;
    // With these bits the failed setup comes back as a return value and in error_code, which lets
    // the test go on.
    ctx->mode = RX_MODE_NO_HANDLER | RX_MODE_NO_UNWIND;
    ctx->error_code = 0;
    int pool = rx_pool_select(99);   // no pool: every allocation fails
    EXPECT_EQ(scr_buf_setup(), RX_ERR_MEMORY);
    EXPECT_EQ(ctx->error_code, RX_ERR_MEMORY);
    scr_buf_put_char(0, 0, 'x');
    scr_buf_flush();
    rx_pool_select(pool);
    ctx->mode = mode;
    ctx->error_code = 0;
    EXPECT_EQ(console_published_buf_write(), nullptr);
    EXPECT_EQ(row(0)[0], ' ');
    // The earlier failure does not stick: with the pool selected again, setup succeeds.
    EXPECT_EQ(scr_buf_setup(), 0);
}

TEST_F(ScreenWords, BufferedWritesClampAndStopAtTheLastCell)
{
    scr_buf_set_attr(7);
    scr_buf_clr();
    scr_buf_set_attr(30);
    // Column -5 becomes 0 and row 1000 becomes 24, so the 'x' lands in cell 80 * 24 + 0 = 1920.
    // Its neighbour keeps the 7 from the clear.
    scr_buf_put_text(-5, 1000, "x");
    int last = scr_height() - 1;
    EXPECT_EQ(last, 24);
    EXPECT_EQ(scr_buf_attr_at(0, last), 30);
    EXPECT_EQ(scr_buf_attr_at(1, last), 7);
    EXPECT_EQ(console_state()->cells[80 * 24].ch, 'x');
    EXPECT_EQ(scr_buf_attr_at(80, 0), 0);   // outside the buffer
    EXPECT_EQ(scr_buf_attr_at(0, -1), 0);
    EXPECT_EQ(scr_buf_attr(), 30);

    // Column 78 of row 24 is cell 1998 of 2000, so 'a' and 'b' fit and "cdef" is dropped.
    scr_buf_put_text(78, 24, "abcdef");   // runs to the last cell, no further
    EXPECT_EQ(console_state()->cells[80 * 25 - 1].ch, 'b');
    scr_buf_put_char_attr(200, 200, 'z', 0x1F);
    EXPECT_EQ(console_state()->cells[80 * 25 - 1].ch, 'z');
    EXPECT_EQ(scr_buf_attr_at(79, 24), 0x1F);
}

TEST_F(ScreenWords, BufPrintStaysInItsBuffer)
{
    std::string long_text(3000, 'y');
    const char* text = long_text.c_str();
    uint32_t args[1];
    std::memcpy(args, &text, sizeof text);
    // The full text would be 3001 characters. It runs on across row ends: cell 1022 is row 12,
    // column 62.
    scr_buf_print(0, 0, "%s!", args);
    const ConsoleCell* cells = console_state()->cells;
    EXPECT_EQ(cells[1022].ch, 'y');
    EXPECT_EQ(cells[1023].ch, 0);   // cut at 1023 characters: the rest of the cells untouched
    int n = 7;
    std::memcpy(args, &n, sizeof n);
    scr_buf_print(5, 1, "n=%d", args);
    EXPECT_EQ(row(0).size(), 80u);
    EXPECT_EQ(cells[85].ch, 'n');
    EXPECT_EQ(cells[87].ch, '7');
}

TEST_F(ScreenWords, SizeKeepsAtMost255)
{
    use_screen(300, 40);
    console_host_reset();
    EXPECT_EQ(scr_width(), 255);
    EXPECT_EQ(scr_height(), 40);
    ASSERT_EQ(scr_buf_setup(), 0);
    // Both places are clamped, to column 254 and row 39. Rows are 255 cells apart, so the cell is
    // 39 * 255 + 254 = 10199, the last one.
    scr_buf_put_char(1000, 1000, 'q');
    EXPECT_EQ(console_state()->cells[255 * 40 - 1].ch, 'q');
}

TEST_F(ScreenWords, AttributesOfTheConsoleAndTheBuffer)
{
    scr_set_attr(0xF0);
    // Bright adds bit 3, 0xF0 to 0xF8; normal then leaves 0x70 (112), with bits 3 and 7 both gone.
    scr_set_bright();
    EXPECT_EQ(scr_attr(), 0xF8);
    EXPECT_EQ(console_state()->attribute, 0xF8);
    scr_set_normal();
    EXPECT_EQ(scr_attr(), 112);
    EXPECT_EQ(console_state()->attribute, 112);
    scr_put_text_at_attr(3, 2, "ab", 0x1E);
    EXPECT_EQ(memory->cells()[2 * 80 + 3].attribute, 0x1E);
    EXPECT_EQ(scr_attr(), 112);   // the console's attribute is put back
    scr_put_char_at_attr(0, 0, 'c', 0x2A);
    EXPECT_EQ(memory->cells()[0].attribute, 0x2A);
}

TEST_F(ScreenWords, ResizeTakesTheLargestForZero)
{
    use_screen(80, 25, 120, 60);
    console_host_reset();
    scr_set_lx(0);
    EXPECT_EQ(scr_width(), 120);
    EXPECT_EQ(scr_height(), 25);
    scr_set_ly(1000);
    EXPECT_EQ(scr_height(), 60);
    scr_set_lx(100);
    EXPECT_EQ(scr_width(), 100);
    ASSERT_EQ(scr_buf_setup(), 0);
    EXPECT_EQ(console_state()->width, 100);
    EXPECT_EQ(console_state()->height, 60);
}

// Only the four setters change the current attribute: a resize, which makes a new cell buffer,
// keeps it, black on black (0) too.
TEST_F(ScreenWords, AResizeKeepsTheCurrentAttribute)
{
    use_screen(80, 25, 120, 60);
    console_host_reset();
    // Each case pairs one of the two attribute setters with a resize in one direction. The last
    // width is 90 and the last height 30, which the checks after the loop rely on.
    const struct {
        void (*set)(int32_t);
        void (*resize)(int32_t);
        int32_t size;
        int32_t attribute;
    } cases[] = {
        {scr_buf_set_attr, scr_set_lx, 100, 0},
        {scr_buf_set_attr, scr_set_ly, 40, 0x1F},
        {scr_set_attr, scr_set_lx, 90, 0},
        {scr_set_attr, scr_set_ly, 30, 0x4E},
    };
    ASSERT_EQ(scr_buf_setup(), 0);
    for (const auto& c : cases) {
        c.set(c.attribute);
        c.resize(c.size);
        EXPECT_EQ(scr_buf_attr(), c.attribute) << c.size;
        // Clearing fills the new buffer with the current attribute, so a cell read back shows what
        // the buffer really uses.
        scr_buf_clr();
        EXPECT_EQ(scr_buf_attr_at(1, 1), c.attribute) << c.size;
    }
    EXPECT_EQ(console_state()->width, 90);
    EXPECT_EQ(console_state()->height, 30);
}

TEST_F(ScreenWords, DirectOutput)
{
    scr_goto_xy(79, 3);
    memory->runs.clear();
    scr_clr_to_eol();
    EXPECT_EQ(memory->runs, std::vector<int>{1});   // one blank at the last column

    scr_goto_xy(5, 3);
    scr_put_char('\n');   // the console is in raw mode: the line feed still starts a line
    EXPECT_EQ(scr_x(), 0);
    EXPECT_EQ(scr_y(), 4);

    scr_put_text_at(0, 6, "text");
    scr_put_text_at(0, 7, "more");
    scr_goto_xy(2, 6);
    // Clearing starts at the cursor: "te" to its left stays, row 7 goes blank, and the cursor does
    // not move.
    scr_clr_down();
    EXPECT_EQ(row(6).substr(0, 4), "te  ");
    EXPECT_EQ(row(7).substr(0, 4), "    ");
    EXPECT_EQ(scr_x(), 2);
    EXPECT_EQ(scr_y(), 6);
    scr_clr();
    EXPECT_EQ(row(0), std::string(80, ' '));
    EXPECT_EQ(scr_x(), 0);
    scr_hide_curs();
    EXPECT_FALSE(memory->cursor_visible());
    scr_show_curs();
    EXPECT_EQ(memory->cursor_size(), 25);
}

// The register callback is a plain function pointer, so what it receives is kept in globals for
// the test to read.
int32_t g_registered_count = 0;
const char* g_registered_text = nullptr;
int32_t record_module(const ConsoleWord*, int32_t count, const char* text)
{
    g_registered_count = count;
    g_registered_text = text;
    return 0;
}

TEST_F(ScreenWords, TheModuleIsRegisteredOnceWithItsTable)
{
    g_registered_count = 0;
    // The callback has to be in place before the scr_ calls below, during which the registration
    // reaches it.
    console_set_module_register(record_module);
    ASSERT_EQ(scr_buf_setup(), 0);
    scr_buf_clr();
    int32_t count = 0;
    const ConsoleWord* table = console_word_table(&count);
    EXPECT_EQ(g_registered_count, count);
    EXPECT_NE(std::strstr(g_registered_text, "extern int width(void) new $scr_width;"), nullptr);
    bool clr_down = false;
    for (int i = 0; i < count; ++i) clr_down |= std::strcmp(table[i].name, "clr_down") == 0;
    EXPECT_TRUE(clr_down);   // bound, though the text declares it not
    EXPECT_EQ(std::strstr(g_registered_text, "clr_down"), nullptr);
    EXPECT_NE(console_published_buf_write(), nullptr);
    console_set_module_register(nullptr);
}

}  // namespace
