#include "tests/vyn/support/console_fixture.h"

#include "vyn/support/rx_pool.h"

#include <vector>

namespace {

class ScreenDriver : public orvel::test::ConsoleFixture {
protected:
    void start()
    {
        ASSERT_EQ(screen_start(console_screen_driver()), 0);
        sd = screen_driver();
        memory->runs.clear();
    }
    ::ScreenDriver* sd = nullptr;
};

TEST_F(ScreenDriver, LineFeedFillsTheRestOfTheLine)
{
    start();
    sd->print("ab\n");
    EXPECT_EQ(memory->runs, std::vector<int>{80});
    EXPECT_EQ(row(0), "ab" + std::string(78, ' '));
    EXPECT_EQ(sd->cursor_x(), 0);
    EXPECT_EQ(sd->cursor_y(), 1);
    EXPECT_EQ(memory->cursor_x(), 0);
    EXPECT_EQ(memory->cursor_y(), 1);
}

TEST_F(ScreenDriver, CarriageReturnDropsTheUnwrittenText)
{
    start();
    sd->print("abc\rd");
    EXPECT_EQ(row(0).substr(0, 4), "d   ");
    EXPECT_EQ(sd->cursor_x(), 1);
}

TEST_F(ScreenDriver, LongTextIsWrittenInBufferFulls)
{
    start();
    sd->print("%s", std::string(300, 'x').c_str());
    EXPECT_EQ(memory->runs, (std::vector<int>{256, 44}));
    EXPECT_EQ(sd->cursor_x(), 80);       // the tracked column stops at the width
    EXPECT_EQ(memory->cursor_x(), 79);   // the device's cursor on the last column
    EXPECT_EQ(row(0), std::string(80, 'x'));
    EXPECT_EQ(row(1), std::string(80, ' '));
}

TEST_F(ScreenDriver, PlacesAreClippedToTheWindow)
{
    start();
    sd->goto_xy(500, 500);
    EXPECT_EQ(sd->cursor_x(), 79);
    EXPECT_EQ(sd->cursor_y(), 24);
    EXPECT_EQ(memory->cursor_x(), 79);
    EXPECT_EQ(memory->cursor_y(), 24);

    EXPECT_EQ(sd->fill_attribute(1000, 70, 24, 0x1F), 10);
    EXPECT_EQ(memory->cells()[24 * 80 + 69].attribute, 7);
    EXPECT_EQ(memory->cells()[24 * 80 + 70].attribute, 0x1F);
    EXPECT_EQ(memory->cells()[24 * 80 + 79].attribute, 0x1F);
    EXPECT_EQ(sd->fill_attribute(5, 90, 0, 0x1F), 0);
    EXPECT_EQ(sd->fill_attribute(5, -1, 0, 0x1F), 0);
    EXPECT_EQ(sd->fill_attribute(5, 0, 25, 0x1F), 0);
    EXPECT_EQ(memory->cursor_x(), 79);   // the cursor stays where it was

    sd->put_char_at(200, -3, 'q');
    EXPECT_EQ(row(0)[79], 'q');
}

TEST_F(ScreenDriver, SetSizeOfTheSameCellCountResizesAtOnce)
{
    use_screen(80, 25, 200, 100);
    start();
    EXPECT_EQ(sd->set_size(40, 50), 0);
    EXPECT_EQ(sd->width(), 40);
    EXPECT_EQ(sd->height(), 50);
    EXPECT_EQ(memory->width(), 40);
    sd->set_size(0, 0);   // the largest
    EXPECT_EQ(sd->width(), 200);
    EXPECT_EQ(sd->height(), 100);
    EXPECT_EQ(sd->set_width(90), 200);
    EXPECT_EQ(sd->width(), 90);
    EXPECT_EQ(sd->height(), 100);
}

TEST_F(ScreenDriver, SavedRegionHeadTellsWhatWasSaved)
{
    start();
    sd->write_string_at(70, 20, "abcdefghij");
    ASSERT_EQ(sd->region_size(20, 10), 20 * 10 * 4 + 12);
    auto* record = reinterpret_cast<SavedRegionHead*>(sd->save_region(nullptr, 70, 20, 20, 10));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, SAVED_REGION_KIND);
    EXPECT_EQ(record->width, 10);   // cut to the cells there are
    EXPECT_EQ(record->height, 5);
    EXPECT_EQ(record->size, uint32_t(20 * 10 * 4 + 12));
    sd->clear();
    EXPECT_EQ(sd->restore_region(record, 0, 0), 1);
    EXPECT_EQ(row(0).substr(0, 11), "abcdefghij ");
    EXPECT_EQ(sd->restore_region(record, 75, 23), 1);   // cut at the window's edge
    EXPECT_EQ(row(23).substr(75), "abcde");
    rx_free(record);
    record = reinterpret_cast<SavedRegionHead*>(sd->save_region(nullptr, 80, 0, 5, 5));
    ASSERT_NE(record, nullptr);   // outside the window: an empty head
    EXPECT_EQ(record->width, 0);
    EXPECT_EQ(record->height, 0);
    rx_free(record);
}

TEST_F(ScreenDriver, CursorShapesAndAttributes)
{
    start();
    EXPECT_EQ(sd->hide_cursor(), SCREEN_CURSOR_VISIBLE);
    EXPECT_FALSE(memory->cursor_visible());
    EXPECT_EQ(sd->show_cursor(), 0);
    EXPECT_TRUE(memory->cursor_visible());
    EXPECT_EQ(memory->cursor_size(), 25);
    EXPECT_EQ(sd->cursor_block(), 0);
    sd->hide_cursor();
    sd->show_cursor();
    EXPECT_EQ(memory->cursor_size(), 99);
    EXPECT_EQ(sd->cursor_normal(), SCREEN_CURSOR_BLOCK);

    sd->set_attribute(0x17);
    sd->set_foreground(0x0E);
    EXPECT_EQ(sd->attribute(), 0x1E);
    sd->set_background(0x0C);   // bits 4-6 only
    EXPECT_EQ(sd->attribute(), 0x4E);
    sd->put_char_buffered('z');
    sd->flush();
    EXPECT_EQ(sd->read_cell(), 7 * 256 + ' ');   // the cursor is past the cell
    sd->goto_xy(0, 0);
    EXPECT_EQ(sd->read_cell(), 0x4E * 256 + 'z');
}

TEST_F(ScreenDriver, ImmediateOutputFollowsTheCharacters)
{
    start();
    sd->put_char('a');
    sd->put_char('b');
    sd->put_char('\b');
    EXPECT_EQ(sd->cursor_x(), 1);
    EXPECT_EQ(row(0).substr(0, 2), "a ");
    sd->write_string("xy\nz");
    EXPECT_EQ(sd->cursor_x(), 1);
    EXPECT_EQ(sd->cursor_y(), 1);
    EXPECT_EQ(row(0).substr(0, 3), "axy");
}

TEST_F(ScreenDriver, ScrollAndFillRectangles)
{
    start();
    sd->write_string_at(0, 0, "top");
    sd->write_string_at(0, 1, "next");
    sd->scroll(0, 0, 80, 25, 1);
    EXPECT_EQ(row(0).substr(0, 4), "next");
    sd->scroll(0, 0, 80, 25, -2);
    EXPECT_EQ(row(2).substr(0, 4), "next");
    EXPECT_EQ(row(0).substr(0, 4), "    ");
    sd->fill_rect(78, 24, 10, 10, '#');
    EXPECT_EQ(row(24).substr(76), "  ##");
}

TEST_F(ScreenDriver, PlainDriverReportsItsFixedSize)
{
    const ::ScreenDriver* plain = plain_screen_driver();
    EXPECT_EQ(plain->width(), 80);
    EXPECT_EQ(plain->height(), 50);
    EXPECT_EQ(plain->attribute(), 7);
    EXPECT_EQ(plain->cursor_x(), 0);
    EXPECT_EQ(plain->set_width(120), 80);
    EXPECT_EQ(console_screen_driver()->identifier, -3);
    EXPECT_EQ(console_keyboard_driver()->identifier, -2);
}

}  // namespace

namespace {

TEST_F(ScreenDriver, PrintsScrollAtTheLastRowOnlyWithAutoscroll)
{
    start();
    sd->goto_xy(0, 24);
    sd->print("a\n");
    EXPECT_EQ(row(24)[0], 'a');   // no scroll: the row stays the last one
    EXPECT_EQ(sd->cursor_y(), 24);
    console_set_autoscroll(1);
    sd->print("b\n");
    EXPECT_EQ(row(23)[0], 'b');
    EXPECT_EQ(row(24)[0], ' ');
    sd->put_char_buffered('c');
    sd->put_char_buffered('\n');   // only the print operations scroll
    EXPECT_EQ(row(24)[0], 'c');
    console_set_autoscroll(0);
}

TEST_F(ScreenDriver, StoppingLeavesTheDeviceGivenBack)
{
    start();
    EXPECT_TRUE(memory->started());
    screen_driver()->set_width(40);
    screen_stop();
    EXPECT_FALSE(memory->started());   // giving the size back does not start it again
    EXPECT_NE(memory->take_output().find("\x1b[?1049l"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(ScreenDriver, OperationsAtTheEdgesOfTheWindow)
{
    start();
    // A backspace takes back the last buffered cell; a line feed fills from the buffered end.
    sd->put_char_buffered('a');
    sd->put_char_buffered('b');
    sd->put_char_buffered('\b');
    sd->put_char_buffered('\n');
    EXPECT_EQ(row(0), "a" + std::string(79, ' '));
    EXPECT_EQ(memory->runs, std::vector<int>{80});
    EXPECT_EQ(sd->cursor_y(), 1);

    // goto_xy writes what is buffered at the old place first.
    sd->put_char_buffered('c');
    sd->goto_xy(10, 5);
    EXPECT_EQ(row(1)[0], 'c');
    EXPECT_EQ(sd->cursor_x(), 10);

    // Placed writes are clipped to the last column and row and cut at the edge.
    sd->write_string_at(500, 500, "xyz");
    EXPECT_EQ(row(24)[79], 'x');
    EXPECT_EQ(sd->cursor_x(), 10);   // the cursor is put back
    EXPECT_EQ(memory->cursor_x(), 10);
    EXPECT_EQ(memory->cursor_y(), 5);
    sd->write_string_at(-4, -4, "pq");
    EXPECT_EQ(row(0).substr(0, 2), "pq");

    // clear_to_eol at the last column blanks that one cell only.
    sd->goto_xy(79, 24);
    sd->clear_to_eol();
    EXPECT_EQ(row(24)[79], ' ');
    EXPECT_EQ(row(24)[78], ' ');
    sd->write_string_at(78, 23, "mn");
    sd->goto_xy(79, 23);
    sd->clear_to_eol();
    EXPECT_EQ(row(23).substr(78), "m ");

    // A line feed on the last row keeps the row; without auto-scroll nothing moves.
    sd->write_string_at(0, 0, "keep");
    sd->goto_xy(0, 24);
    sd->print("end\n");
    EXPECT_EQ(sd->cursor_y(), 24);
    EXPECT_EQ(row(0).substr(0, 4), "keep");

    // A fill past the right edge goes on in the next row; fill_rect keeps to the window.
    sd->clear();
    EXPECT_EQ(sd->fill_attribute(3, 79, 0, 0x2F), 3);
    EXPECT_EQ(memory->cells()[79].attribute, 0x2F);
    EXPECT_EQ(memory->cells()[81].attribute, 0x2F);
    EXPECT_EQ(memory->cells()[82].attribute, 7);
    sd->fill_rect(-5, -5, 3, 2, '#');
    EXPECT_EQ(row(0).substr(0, 4), "### ");
    EXPECT_EQ(row(1).substr(0, 4), "### ");
    EXPECT_EQ(row(2).substr(0, 4), "    ");
}

TEST_F(ScreenDriver, ScrollCountsAreLimitedToTheRectangle)
{
    start();
    const struct {
        int         n;
        const char* rows;   // rows 0-3 of a rectangle 0,0-9,3 holding "0123", first letters
    } cases[] = {
        {1, "123 "}, {-1, " 012"}, {3, "3   "}, {4, "    "}, {9, "    "}, {0, "    "}, {-9, "    "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        for (int r = 0; r < 4; ++r) sd->write_string_at(0, r, std::string(1, char('0' + r)).c_str());
        sd->write_string_at(0, 4, "4");
        sd->scroll(0, 0, 10, 4, c.n);
        std::string first;
        for (int r = 0; r < 4; ++r) first += row(r)[0];
        EXPECT_EQ(first, c.rows);
        EXPECT_EQ(row(4)[0], '4');   // below the rectangle nothing moves
    }
}

}  // namespace

namespace {

// The bytes the terminal gets for each operation: the place, the colours when they change, the
// characters as UTF-8, and the cursor put back last.
TEST_F(ScreenDriver, BytesOfEachOperation)
{
    start();
    auto sent = [&](const std::string& run, const std::string& last) {
        std::string out = memory->take_output();
        EXPECT_NE(out.find(run), std::string::npos) << testing::PrintToString(out);
        EXPECT_EQ(out.substr(out.size() - std::min(out.size(), last.size())), last);
    };
    memory->take_output();
    sd->goto_xy(500, 500);
    sent("", "\x1b[25;80H");
    sd->set_attribute(0x1E);
    sd->put_char_at(0, 0, 0xE0);
    sent("\x1b[1;1H\x1b[0;93;44m\xd1\x80", "\x1b[25;80H");
    sd->write_string_at(78, 0, "xyz");   // cut at the right edge
    sent("\x1b[1;79Hxy\x1b", "\x1b[25;80H");
    sd->set_attribute(0x07);
    sd->clear_to_eol();
    sent("\x1b[25;80H\x1b[0;37;40m \x1b", "\x1b[25;80H");
    sd->fill_attribute(2, 79, 0, 0x4F);   // on into the next row
    sent("\x1b[1;80H\x1b[0;97;41my\x1b[25;80H\x1b[2;1H \x1b", "\x1b[25;80H");
}

}  // namespace
