/*
 * Drives the debugger's text console and its windows against an in-memory terminal: a test injects
 * key and mouse bytes, calls the console functions, then reads back rows, cells and window fields.
 * The fixture resets the console around a test and destroys the windows made through its helper.
 * Two ways of counting meet here: window positions and line numbers start at 1, while screen rows,
 * cell columns and the window fields `first` and `selected` start at 0. A window at (5, 3) thus
 * has its frame's corner at column 4 of row 2, and its first line of text on row 3.
 */
#include "tests/vyn/support/console_fixture.h"
#include "vyn/debugger/debugger_console.h"
#include "vyn/debugger/text_window.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace vyn::debugger;

// Only eight of the twelve entries are given, so the last four are zero. The four corners come
// first, then the edges.
const char kBorder[12] = {'+', '+', '+', '+', '-', '|', '-', '|'};

class DebuggerConsole : public orvel::test::ConsoleFixture {
protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        // The console functions take no handle and share their state between tests. Without this
        // reset an attribute or title left by one test would show in the next.
        console_reset();
    }
    void TearDown() override
    {
        // Windows go before the allocation hooks are cleared, so a test that installs hooks has
        // its windows released under the same set that allocated them.
        for (TextWindow* w : windows) window_destroy(w);
        console_set_alloc_hooks(nullptr);
        console_reset();
        ConsoleFixture::TearDown();
    }
    // Registers the window for TearDown, so a test must not destroy it itself. The style is set
    // before a line is added, because wrapping, tab expansion and borrowing take effect as lines
    // come in.
    TextWindow* make(int x, int y, int width, int height, const char* title = nullptr,
                     uint32_t style = 0, const char* border = kBorder)
    {
        TextWindow* w = window_create(x, y, width, height, 0x17, border, title);
        window_set_style(w, style);
        windows.push_back(w);
        return w;
    }
    std::vector<std::string> lines(const TextWindow* w) const
    {
        std::vector<std::string> out;
        // Line numbers start at 1, and the null pointer returned past the last line ends the loop.
        for (int n = 1; window_line(w, n); ++n) out.emplace_back(window_line(w, n));
        return out;
    }
    std::vector<TextWindow*> windows;
};

using Lines = std::vector<std::string>;

TEST_F(DebuggerConsole, ScreensAlternateUnderTheirTitles)
{
    debugger_set_titles("Vyn 1.7", "Vyn debugger");
    console_open();
    EXPECT_TRUE(memory->started());
    EXPECT_FALSE(memory->own_screen());
    EXPECT_EQ(memory->title(), "Vyn debugger");
    console_to_output();
    EXPECT_TRUE(memory->own_screen());
    EXPECT_EQ(memory->title(), "Vyn 1.7");
    // The result tells whether a switch took place, so the same call made again answers false.
    EXPECT_TRUE(console_to_debugger());
    EXPECT_FALSE(memory->own_screen());
    EXPECT_FALSE(console_to_debugger());   // already there
}

TEST_F(DebuggerConsole, CellPrimitivesDrawAndSaveRectangles)
{
    // The setter answers the attribute it replaces, here the 7 in force after a reset.
    EXPECT_EQ(attr_set(0x1E), 7);
    put_text_at(2, 3, "abc");
    put_char_at(6, 3, 'z');
    cursor_to(8, 3);
    put_char('\t');   // below 32: a blank
    put_char('q');
    EXPECT_EQ(row(3).substr(0, 11), "  abc z  q ");
    EXPECT_EQ(cursor_x(), 10);
    // Inverting swaps the two halves of the byte: 0x1E becomes 0xE1.
    attr_invert();
    EXPECT_EQ(attr_get(), 0xE1);
    // Saves columns 2 to 6, "abc z". The fill then covers columns 0 to 9, so after the restore two
    // '#' remain on the left and three on the right. Restoring does not release the image; that
    // takes its own call.
    void* image = save_rect(2, 3, 5, 1);
    ASSERT_NE(image, nullptr);
    fill_rect(0, 3, 10, 1, '#');
    EXPECT_EQ(row(3).substr(0, 10), "##########");
    restore_rect(image, 2, 3);
    free_rect(image);
    EXPECT_EQ(row(3).substr(0, 10), "##abc z###");
    EXPECT_EQ(vyn::debugger::cursor_hide() & 0x200, 0x200);
    EXPECT_EQ(vyn::debugger::cursor_show() & 0x200, 0);
}

TEST_F(DebuggerConsole, RingWindowKeepsTheNewestLines)
{
    TextWindow* ring = make(1, 1, 20, 3, nullptr, WINDOW_RING);
    TextWindow* growing = make(1, 1, 20, 3);
    for (const char* text : {"1", "2", "3", "4", "5"}) {
        window_add_line(ring, text);
        window_add_line(growing, text);
    }
    EXPECT_EQ(lines(ring), (Lines{"3", "4", "5"}));
    EXPECT_EQ(ring->capacity, 3);
    EXPECT_EQ(lines(growing), (Lines{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(window_line(ring, 0), nullptr);
    EXPECT_EQ(window_line(ring, 4), nullptr);
}

TEST_F(DebuggerConsole, LongTitleShowsDotsAndItsEnd)
{
    std::string title = "0123456789abcdefghijklmnopqrstuvwxyzABCD";   // 40 characters
    TextWindow* w = make(2, 2, 20, 3, title.c_str());
    ASSERT_EQ(window_show(w), 0);
    // Three dots and the last 17 of the 40 characters (40 - 23) fill the width of 20 exactly.
    std::string expected = "..." + title.substr(23);
    EXPECT_EQ(row(1).substr(2, 20), expected);
    EXPECT_TRUE(w->flags & WINDOW_TITLE_OWNED);

    TextWindow* narrow = make(30, 10, 2, 1, "title");   // no room for a title
    ASSERT_EQ(window_show(narrow), 0);
    EXPECT_EQ(row(9).substr(29, 4), "+--+");
}

TEST_F(DebuggerConsole, WrapSplitsAtTheLastBlankAndDropsIt)
{
    TextWindow* w = make(1, 1, 78, 10, nullptr, WINDOW_WRAP);   // usable width 78 on 80 columns
    std::string first(70, 'a');
    std::string text = first + " bbbbbbbbbb ccc";                // 85 characters
    EXPECT_EQ(window_add_line(w, text.c_str()), 2);
    EXPECT_EQ(lines(w), (Lines{first, "bbbbbbbbbb ccc"}));

    window_clear(w);
    std::string solid(100, 'x');                                  // no blank: cut at the width
    window_add_line(w, solid.c_str());
    EXPECT_EQ(lines(w), (Lines{std::string(78, 'x'), std::string(22, 'x')}));

    window_clear(w);
    std::string exact(78, 'y');                                   // fits: not wrapped
    window_add_line(w, (exact).c_str());
    EXPECT_EQ(lines(w), (Lines{exact}));
}

TEST_F(DebuggerConsole, CentredWindowStaysCentredAfterAResize)
{
    use_screen(80, 25, 120, 50);
    // A position of -1 asks for centring. The frame adds 2 to each size, so x = (80 - 22) / 2 + 1
    // = 30 and y = (25 - 7) / 2 + 1 = 10. The request must outlive the computed position: on the
    // 100 by 41 screen the same sums give 40 and 18.
    TextWindow* w = make(-1, -1, 20, 5);
    ASSERT_EQ(window_show(w), 0);
    EXPECT_EQ(w->x, 30);
    EXPECT_EQ(w->y, 10);
    window_hide(w);
    memory->resize(100, 41);
    // Zero sizes make the console take the terminal's current size.
    console_resize(0, 0);
    EXPECT_EQ(screen_width(), 100);
    ASSERT_EQ(window_show(w), 0);
    EXPECT_EQ(w->x, 40);
    EXPECT_EQ(w->y, 18);
    EXPECT_EQ(row(17).substr(39, 22), "+" + std::string(20, '-') + "+");
}

TEST_F(DebuggerConsole, SortIgnoresEachLinesFirstCharacter)
{
    TextWindow* w = make(1, 1, 20, 5, nullptr, WINDOW_VALUES);
    for (const char* text : {"zb", "ac", "ma", "b\xE0", "x"}) window_add_line(w, text);
    // Values equal the original line numbers, so after the sort they show that a value travels
    // with its line: "ma" was added third and "b\xE0" fourth.
    for (int n = 1; n <= 5; ++n) window_set_value(w, n, n);
    window_sort(w);
    // The keys are "", "a", "b", "c" and "\xE0". Compared as signed characters, the last would
    // come before "a".
    EXPECT_EQ(lines(w), (Lines{"x", "ma", "zb", "ac", "b\xE0"}));   // bytes compare unsigned
    EXPECT_EQ(window_value(w, 2), 3);
    EXPECT_EQ(window_value(w, 5), 4);
}

TEST_F(DebuggerConsole, FitStylesFollowTheLines)
{
    // The size given at creation is the upper limit: the later 16-character line and the fifth
    // line are cut off at 10 by 4.
    TextWindow* w = make(1, 1, 10, 4, nullptr, WINDOW_FIT_WIDTH | WINDOW_FIT_HEIGHT);
    window_add_line(w, "abc");
    window_add_line(w, "abcdef");
    EXPECT_EQ(w->width, 6);
    EXPECT_EQ(w->height, 2);
    for (const char* text : {"a", "b", "a very long line"}) window_add_line(w, text);
    EXPECT_EQ(w->width, 10);
    EXPECT_EQ(w->height, 4);
}

TEST_F(DebuggerConsole, ShowDrawsFrameLinesAndTheFocusedSelection)
{
    TextWindow* w = make(5, 3, 8, 3, "T", WINDOW_HIGHLIGHT);
    window_add_line(w, "one");
    window_add_line(w, "two\tx");
    ASSERT_EQ(window_show(w), 0);
    EXPECT_EQ(row(2).substr(4, 10), "+---T----+");
    EXPECT_EQ(row(3).substr(4, 10), "|one     |");
    EXPECT_EQ(row(4).substr(4, 10), "|two x   |");   // control characters as blanks
    EXPECT_EQ(row(5).substr(4, 10), "|        |");
    window_focus(w);
    window_select(w, 2, 0);
    auto attribute = [&](int x, int y) { return memory->cells()[y * memory->width() + x].attribute; };
    // The selected line is drawn in the inverted attribute with the bright bit added, 0x79, and
    // only while the window has the focus.
    EXPECT_EQ(attribute(5, 4), 0x71 | 0x08);
    EXPECT_EQ(attribute(5, 3), 0x17);
    window_unfocus(w);
    EXPECT_EQ(attribute(5, 4), 0x17);
}

TEST_F(DebuggerConsole, CyrillicTextOfCodePage1251IsDrawnIn866)
{
    TextWindow* w = make(1, 1, 6, 2);
    window_add_line(w, "\xF0\xF1\xF2");   // 1251 letters of 240 and above
    ASSERT_EQ(window_show(w), 0);
    EXPECT_EQ(row(1).substr(1, 3), "\xE0\xE1\xE2");
    // The code page is judged over the window's whole text when it is shown. Four bytes of 160 to
    // 175 now outweigh the three of 240 and above, so the first line, converted before, is drawn
    // unchanged.
    window_add_line(w, "\xA0\xA1\xA2\xA3");   // now as many of 160 to 175: taken as 866
    window_show(w);
    EXPECT_EQ(row(1).substr(1, 3), "\xF0\xF1\xF2");
}

TEST_F(DebuggerConsole, TabsExpandToEightColumns)
{
    TextWindow* w = make(1, 1, 30, 2, nullptr, WINDOW_TABS);
    window_add_line(w, "a\tb\t\tc");
    // Tabs are replaced in the stored line, not just on screen: "b" lands at column 8, and the two
    // tabs after it lead through 16 to 24.
    EXPECT_EQ(lines(w), (Lines{"a       b               c"}));
}

TEST_F(DebuggerConsole, MarksSitInTheLeftBorder)
{
    TextWindow* w = make(5, 3, 8, 3, nullptr, WINDOW_MARKS);
    window_add_line(w, "one");
    // Applies to the line added next, so it must come before "two"; "one" keeps the plain border.
    window_mark_next(w, '>');
    window_add_line(w, "two");
    ASSERT_EQ(window_show(w), 0);
    EXPECT_EQ(row(3)[4], '|');
    EXPECT_EQ(row(4)[4], '>');
    EXPECT_EQ(window_mark_of(w, 2), '>');
    // Answers the mark it replaces, with 0 standing for the ordinary border character.
    EXPECT_EQ(window_mark(w, 1, '='), 0);
    EXPECT_EQ(window_mark(w, 1, 0), '=');   // back to the default
    EXPECT_EQ(window_mark_of(w, 1), 0);
    EXPECT_EQ(row(3)[4], '|');
}

TEST_F(DebuggerConsole, BorrowedLinesEndAtTheirNewline)
{
    // Static because the window keeps the pointer and is destroyed in TearDown, after the test
    // body's locals are gone.
    static const char text[] = "first\nsecond\n";
    TextWindow* w = make(1, 1, 10, 2, nullptr, WINDOW_BORROWED | WINDOW_NEWLINE_ENDS);
    window_add_line(w, text);
    window_add_line(w, text + 6);
    // Compares addresses, not characters, which proves that no copy was made.
    EXPECT_EQ(window_line(w, 1), text);   // the pointer as given
    ASSERT_EQ(window_show(w), 0);
    EXPECT_EQ(row(1).substr(1, 10), "first     ");
    EXPECT_EQ(row(2).substr(1, 10), "second    ");
}

TEST_F(DebuggerConsole, SaveUnderIsRestoredWhenHidden)
{
    put_text_at(0, 5, "background text here");
    std::string before = row(5);
    TextWindow* w = make(3, 5, 6, 1, nullptr, WINDOW_SAVE_UNDER);
    window_add_line(w, "xx");
    ASSERT_EQ(window_show(w), 0);
    EXPECT_NE(row(5), before);
    window_hide(w);
    EXPECT_EQ(row(5), before);
    EXPECT_EQ(w->saved_under, nullptr);
}

// How many more allocations succeed, shared by the two functions below. Refused calls count it
// down too, so a test sets it afresh before each step.
int g_allowed = 0;
void* limited_alloc_(size_t size) { return g_allowed-- > 0 ? std::malloc(size) : nullptr; }
void* limited_realloc_(void* block, size_t size) { return g_allowed-- > 0 ? std::realloc(block, size) : nullptr; }
void  plain_free_(void* block) { std::free(block); }

TEST_F(DebuggerConsole, OutOfMemoryGivesMinusTwoAndKeepsTheWindow)
{
    ConsoleAllocHooks hooks{limited_alloc_, limited_realloc_, plain_free_};
    console_set_alloc_hooks(&hooks);
    g_allowed = 100;
    TextWindow* w = make(1, 1, 10, 1);
    window_add_line(w, "kept");
    g_allowed = 0;
    EXPECT_EQ(window_add_line(w, "lost"), -2);   // the copy fails
    g_allowed = 1;
    EXPECT_EQ(window_add_line(w, "lost"), -2);   // the array cannot grow
    EXPECT_EQ(lines(w), (Lines{"kept"}));
    g_allowed = 100;
    // The new line gets number 2, so the two failed additions left no gap behind.
    EXPECT_EQ(window_add_line(w, "next"), 2);
}

TEST_F(DebuggerConsole, NavigateMovesTheSelectionAndReturnsOtherKeys)
{
    TextWindow* w = make(1, 1, 10, 2);
    for (const char* text : {"a", "b", "c", "d"}) window_add_line(w, text);
    ASSERT_EQ(window_show(w), 0);
    memory->inject("\x1b[B\x1b[B\x1b[Bq");   // Down three times, then q
    EXPECT_EQ(window_navigate(w, 0), 'q');
    EXPECT_EQ(w->selected, 3);
    // With a height of 2, the fourth line (index 3) is visible only once the window has scrolled
    // to index 2.
    EXPECT_EQ(w->first, 2);
    memory->inject("x");
    // The second argument is a key handled before input is read: Home moves the selection to the
    // top, then 'x' is returned. Zero means no such key.
    EXPECT_EQ(window_navigate(w, KEY_HOME), 'x');
    EXPECT_EQ(w->selected, 0);
}

TEST_F(DebuggerConsole, ClickSelectsAndASecondClickAccepts)
{
    TextWindow* w = make(1, 1, 10, 3);
    for (const char* text : {"a", "b", "c"}) window_add_line(w, text);
    ASSERT_EQ(window_show(w), 0);
    // Presses and releases at column 3, row 3 (one-based): the window's second line.
    memory->inject("\x1b[<0;3;3M\x1b[<0;3;3m\x1b[<0;3;3M");
    // The first press selects the line, and the second press on it accepts.
    EXPECT_EQ(window_navigate(w, 0), WINDOW_ACCEPT);
    EXPECT_EQ(w->selected, 1);
}

TEST_F(DebuggerConsole, SelectKeepsTheMarginVisible)
{
    TextWindow* w = make(1, 1, 10, 4);
    for (int i = 0; i < 20; ++i) window_add_line(w, "line");
    EXPECT_EQ(window_select(w, 15, 1), 11);
    EXPECT_EQ(w->first, 11);
    EXPECT_EQ(window_select(w, 12, 2), -2);   // two lines before it stay visible
    EXPECT_EQ(w->first, 9);
    EXPECT_EQ(window_select(w, 99, 0), 7);    // clamped to the last line
    EXPECT_EQ(w->selected, 19);
}

TEST_F(DebuggerConsole, LineEditReturnsTheFinishingKeyAndText)
{
    char buffer[32] = "";
    memory->inject("abc\r");
    EXPECT_EQ(line_edit("Name", 0x1F, buffer, sizeof buffer), 13);
    EXPECT_STREQ(buffer, "abc");
}

TEST_F(DebuggerConsole, FileSelectEntersFoldersAndChoosesAFile)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("vyn_file_select_" + std::to_string(::getpid()));
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "sub" / "B.VYN") << "x";  // names compare without case
    std::ofstream(dir / "a.vyn") << "x";
    std::ofstream(dir / "a.txt") << "x";
    std::string start = dir.string() + "/*.vyn";
    char mask[512];
    std::snprintf(mask, sizeof mask, "%s", start.c_str());
    // The list: "..", "sub/", "a.vyn". Down to "sub/", Enter; then "..", "B.VYN": Down, Enter.
    memory->inject("\x1b[B\r\x1b[B\r");
    // The buffer carries the folder and pattern in and the chosen path out. The pattern stays in
    // force inside "sub". A failed EXPECT lets the test go on to remove the folder, which an
    // ASSERT would skip.
    EXPECT_EQ(file_select(mask, sizeof mask, nullptr, 0x1F, "Open"), 13);
    EXPECT_EQ(std::string(mask), dir.string() + "/sub/B.VYN");
    fs::remove_all(dir);
}

}  // namespace
