/*
 * Runs the line editor with scripted keys on a one-line screen held in memory, then checks the
 * text left in the buffer and what the screen shows. The editor's hooks are plain functions, so
 * they share the global g_screen: read_key_ takes keys from it, while move_ and put_ draw on it. A
 * call to edit() is one edit from start text to ending key. History and overwrite mode belong to
 * the editor object and carry over between edits until fresh() sets up a new one, so the order of
 * edits within a test matters.
 */
#include "vyn/support/console_line_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// A one-line screen the editor draws on, and the keys it reads.
struct Screen {
    std::string      cells;
    // move_ may take this below zero; put_ brings it back to 0 before drawing.
    int              column = 0;
    std::deque<int>  keys;
    std::vector<int> marks;
    int              extra = 0;
};
Screen g_screen;

// Once the script is used up, further reads give 13, Enter, which ends the edit.
int32_t read_key_()
{
    if (g_screen.keys.empty()) return 13;   // never wait
    int key = g_screen.keys.front();
    g_screen.keys.pop_front();
    return key;
}
void move_(int delta) { g_screen.column += delta; }
// Draws at the column and steps right. A column beyond the end fills the gap with blanks: with two
// cells and column 4, the line grows to five cells.
void put_(int ch)
{
    if (g_screen.column < 0) g_screen.column = 0;
    if (size_t(g_screen.column) >= g_screen.cells.size()) g_screen.cells.resize(size_t(g_screen.column) + 1, ' ');
    g_screen.cells[size_t(g_screen.column++)] = static_cast<char>(ch);
}
void mark_(int marked) { g_screen.marks.push_back(marked); }
void extra_() { ++g_screen.extra; }

const char* g_clipboard_text = nullptr;
const char* clipboard_() { return g_clipboard_text; }

class LineEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_screen = Screen{};
        line_editor_init(&editor, nullptr, read_key_, move_, put_, nullptr, nullptr);
    }
    void TearDown() override
    {
        line_editor_free(&editor);
        // The clipboard source is set without naming an editor, so freeing the editor is not
        // enough to keep it from the next test.
        line_editor_set_clipboard(nullptr);
    }
    // Edits with a pre-filled text and keys; gives the text left in the buffer.
    std::string edit(const std::string& initial, std::vector<int> keys, int size = 64, int* result = nullptr)
    {
        g_screen.keys.assign(keys.begin(), keys.end());
        g_screen.cells.clear();
        g_screen.column = 0;
        // The eight spare bytes let a start text longer than size be stored, so that cutting it is
        // left to the editor: "hello" with size 4 has to come out as "hel".
        std::vector<char> buffer(size_t(size > 0 ? size : 1) + 8, 0);
        std::snprintf(buffer.data(), buffer.size(), "%s", initial.c_str());
        // Returns the key that ended the edit, such as Enter, Esc or Ctrl+J.
        int key = line_edit(&editor, buffer.data(), size);
        if (result) *result = key;
        return buffer.data();
    }
    // Gives an editor with an empty history in insert mode. The old one is freed first, as init
    // sets up the same object again.
    void fresh(const char* prompt = nullptr, LineMarkHook mark = nullptr, LineExtraKey extra = nullptr)
    {
        line_editor_free(&editor);
        line_editor_init(&editor, prompt, read_key_, move_, put_, mark, extra);
    }
    // Types the lines one after another to fill the history, oldest first.
    void enter(std::initializer_list<const char*> lines)
    {
        for (const char* line : lines) {
            std::vector<int> keys(line, line + std::strlen(line));
            keys.push_back(13);
            edit("", keys);
        }
    }
    std::string shown() const   // the screen line without trailing blanks
    {
        // Cells are overwritten but not taken away during an edit, so erased characters remain as
        // blanks at the end. Blanks that belong to the text are cut as well, so those have to be
        // checked in the buffer.
        std::string s = g_screen.cells;
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    ::LineEditor editor{};
};

// Same code layout as the keyboard driver's: 256 marks a named key, 1024 adds Ctrl and 2048 adds
// Shift. Ctrl+Del is 259 + 1024 = 1283, and Shift+Ins is 258 + 2048 = 2306.
enum { Enter = 13, Esc = 27, Bs = 8, Tab = 9, Home = 257, Ins = 258, Del = 259, End = 260,
       Up = 263, Down = 264, Right = 265, Left = 266, F1 = 278, CtrlJ = 1034, CtrlU = 1045,
       CtrlDel = 1283, CtrlRight = 1289, CtrlLeft = 1290, ShiftIns = 2306 };

// The first key decides. The cursor starts behind the text, so Right does not move it, but it
// still counts as a cursor key and keeps "hello".
TEST_F(LineEditor, TypingReplacesAPrefilledTextUnlessTheCursorMovedFirst)
{
    EXPECT_EQ(edit("hello", {'x', Enter}), "x");
    EXPECT_EQ(shown(), "x");
    EXPECT_EQ(edit("hello", {Right, 'x', Enter}), "hellox");
    EXPECT_EQ(edit("hello", {Home, 'x', Enter}), "xhello");
    EXPECT_EQ(shown(), "xhello");
}

// A character inserted before others shows them moved right, the last one too.
TEST_F(LineEditor, InsertingRedrawsTheCharactersAfterTheCursor)
{
    const struct {
        std::vector<int> keys;
        const char*      text;
    } cases[] = {
        {{'a', Home, 'x', Enter}, "xa"},
        {{'a', 'b', Left, 'x', Enter}, "axb"},
        {{'a', 'b', 'c', Home, Right, 'x', 'y', Enter}, "axybc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(edit("", c.keys), c.text);
        EXPECT_EQ(shown(), c.text);
    }
}

// Overwrite mode does not shift the rest of the line, so Backspace puts a blank over the 'c' and
// the text keeps its length. Ins switches between the two modes, which is why the last edit is
// back in insert mode.
TEST_F(LineEditor, BackspaceInOverwriteModeLeavesABlank)
{
    EXPECT_EQ(edit("", {'a', 'b', 'c', Ins, Bs, Enter}), "ab ");
    EXPECT_EQ(editor.overwrite, 1);   // the mode lasts into the next edit
    EXPECT_EQ(edit("", {'a', 'b', Home, 'x', Enter}), "xb");
    EXPECT_EQ(edit("", {Ins, 'a', 'b', 'c', Left, Bs, Enter}), "ac");   // insert mode deletes
}

// Escape ends an edit much as Enter does: the text stays and goes into the history, where the next
// edit finds it. The caller can tell them apart by the returned key and by editor.escaped, which
// the next Enter clears.
TEST_F(LineEditor, EscapeKeepsTheTextAndTheHistory)
{
    int key = 0;
    EXPECT_EQ(edit("", {'q', 'u', 'i', 't', Esc}, 64, &key), "quit");
    EXPECT_EQ(key, Esc);
    EXPECT_EQ(editor.escaped, 1);
    EXPECT_EQ(edit("", {Up, Enter}, 64, &key), "quit");
    EXPECT_EQ(key, Enter);
    EXPECT_EQ(editor.escaped, 0);
    EXPECT_EQ(edit("", {'x', CtrlJ}, 64, &key), "x");
    EXPECT_EQ(key, CtrlJ);
}

TEST_F(LineEditor, HistoryRecallsNewestFirst)
{
    enter({"one", "two", "three"});
    EXPECT_EQ(edit("", {Up, Enter}), "three");
    // A fresh editor with the same three lines keeps each check independent of what the one before
    // left in the history.
    fresh();
    enter({"one", "two", "three"});
    EXPECT_EQ(edit("", {Up, Up, Enter}), "two");
    EXPECT_EQ(shown(), "two");
    fresh();
    enter({"one", "two", "three"});
    EXPECT_EQ(edit("", {Up, Up, Up, Enter}), "one");
    EXPECT_EQ(shown(), "one");
}

TEST_F(LineEditor, ALineEnteredTwiceIsStoredOnce)
{
    enter({"one", "two", "one"});
    // Stored: one, two. Up walks two, one, and round to two again.
    EXPECT_EQ(edit("", {Up, Up, Up, Enter}), "two");
}

// Ctrl+Del on a recalled line removes it from the history and empties the text. The next edit then
// has nothing to recall, so Up leaves the typed 'z' alone.
TEST_F(LineEditor, DeletedHistoryLinesAreSkipped)
{
    edit("", {'a', Enter});
    EXPECT_EQ(edit("", {Up, CtrlDel, Enter}), "");
    EXPECT_EQ(edit("", {'z', Up, Enter}), "z");   // every line deleted: unchanged
}

// The size includes the terminating zero: 1 leaves no room for a character, and 0 not even for the
// zero. Neither typing nor Tab may store or draw anything.
TEST_F(LineEditor, ShortBuffersTakeNoCharacters)
{
    for (int size : {0, 1}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(edit("", {'a', 'b', Tab, Enter}, size), "");
        EXPECT_EQ(shown(), "");
    }
}

TEST_F(LineEditor, TabOnAFullLineStopsAtTheLastCell)
{
    int key = 0;
    EXPECT_EQ(edit("", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', Tab, Enter}, 9, &key), "abcdefgh");
    EXPECT_EQ(key, Enter);
    EXPECT_EQ(edit("", {Ins, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', Home, Tab, Enter}, 9), "abcdefgh");
    // Ins flips the mode kept from the edit before, so this edit inserts and the next overwrites.
    // Tab stops lie 8 columns apart, so the 'b' lands in column 8. With size 6 the line has five
    // cells, and Tab stops at the last one, column 4.
    EXPECT_EQ(edit("", {Ins, 'a', Tab, 'b', Enter}), "a       b");
    EXPECT_EQ(edit("", {Ins, 'a', Tab, 'b', Enter}, 6), "a   b");
}

// Size 4 holds three characters. After "abc" the 'd' replaces the 'c' and the 'e' replaces the
// 'd', giving "abe". On a full line a character typed at the start replaces the one under the
// cursor, as nothing can move right.
TEST_F(LineEditor, AFullLineReplacesTheLastCharacter)
{
    EXPECT_EQ(edit("", {'a', 'b', 'c', 'd', 'e', Enter}, 4), "abe");
    EXPECT_EQ(edit("", {'a', 'b', 'c', 'd', Home, 'x', Enter}, 4), "xbd");   // in insert mode too
}

TEST_F(LineEditor, PasteTakesTheFirstLine)
{
    g_clipboard_text = "one\ntwo";
    line_editor_set_clipboard(clipboard_);
    EXPECT_EQ(edit("", {ShiftIns, Enter}), "one");
    EXPECT_EQ(edit("", {ShiftIns, 'x', Enter}), "x");   // a paste is no edit: typing clears
    line_editor_set_clipboard(nullptr);
    EXPECT_EQ(edit("", {ShiftIns, Enter}), "");   // no window layer: nothing to paste
}

// On "ab cd", Ctrl+Right from the start and Ctrl+Left from the end both stop on the 'c', in column
// 3. Ctrl+U empties the whole line.
TEST_F(LineEditor, WordMovesDeleteAndClear)
{
    EXPECT_EQ(edit("", {'a', 'b', ' ', 'c', 'd', Home, CtrlRight, Del, Enter}), "ab d");
    EXPECT_EQ(edit("", {'a', 'b', ' ', 'c', 'd', CtrlLeft, 'x', Enter}), "ab xcd");
    EXPECT_EQ(edit("", {'a', 'b', CtrlU, 'c', Enter}), "c");
    EXPECT_EQ(edit("", {'a', 'b', Home, Del, End, 'c', Enter}), "bc");
}

// F1 goes to the extra hook and leaves the text alone, so the Right after it still keeps "abc".
// The prompt is drawn on the screen but is not part of the returned text.
TEST_F(LineEditor, HooksForTheMarkAndF1)
{
    fresh("> ", mark_, extra_);
    EXPECT_EQ(edit("abc", {F1, Right, 'd', Enter}), "abcd");
    EXPECT_EQ(g_screen.extra, 1);
    EXPECT_EQ(g_screen.marks, (std::vector<int>{1, 3}));
    EXPECT_EQ(shown(), "> abcd");
}

}  // namespace

namespace {

// Keys at both ends of the line and of a full line: the text left and what the screen shows.
TEST_F(LineEditor, KeysAtTheEndsOfTheLine)
{
    // A key with nowhere to go changes nothing. On "  a", the first Ctrl+Left reaches the 'a' and
    // the second goes on to column 0, so the 'x' lands in front. Backspace and Del edit a
    // pre-filled text without clearing it, unlike a typed character.
    const struct {
        const char*      initial;
        std::vector<int> keys;
        int              size;
        const char*      text;
    } cases[] = {
        {"", {Bs, Enter}, 64, ""},
        {"", {'a', Home, Bs, Enter}, 64, "a"},
        {"", {'a', 'b', Del, Enter}, 64, "ab"},
        {"", {'a', 'b', Home, Left, 'x', Enter}, 64, "xab"},
        {"", {'a', 'b', End, Right, 'x', Enter}, 64, "abx"},
        {"", {'a', 'b', 'c', Right, 'x', Enter}, 4, "abx"},
        {"", {'a', 'b', 'c', Home, Del, Del, Del, Del, Enter}, 4, ""},
        {"", {'a', ' ', ' ', CtrlRight, CtrlRight, 'x', Enter}, 64, "a  x"},
        {"", {' ', ' ', 'a', CtrlLeft, CtrlLeft, 'x', Enter}, 64, "x  a"},
        {"hello", {Enter}, 64, "hello"},
        {"hello", {Enter}, 4, "hel"},
        {"hello", {Esc}, 64, "hello"},
        {"hello", {Bs, Enter}, 64, "hell"},
        {"hello", {Del, Enter}, 64, "hello"},
        {"hello", {Home, Del, Enter}, 64, "ello"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys) + " on \"" + c.initial + "\" size " + std::to_string(c.size));
        fresh();
        EXPECT_EQ(edit(c.initial, c.keys, c.size), c.text);
        EXPECT_EQ(shown(), c.text);
    }
}

TEST_F(LineEditor, HistoryAtBothEnds)
{
    // The lines form a ring, and the walk starts at the oldest, "one". Up goes round to "three"
    // and Down moves to "two"; Down from "three" comes back to "one". Key 24 acts as Down and 1029
    // as Up.
    const struct {
        std::vector<int> keys;
        const char*      text;
    } cases[] = {
        {{Up, Up, Up, Up, Enter}, "three"},   // past the oldest: the newest again
        {{Up, Down, Enter}, "one"},
        {{Up, Up, Down, Enter}, "three"},
        {{'z', Down, Enter}, "two"},
        {{'z', 24, Enter}, "two"},
        {{Up, Up, Up, 1029, Enter}, "three"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        fresh();
        enter({"one", "two", "three"});
        EXPECT_EQ(edit("", c.keys), c.text);
        EXPECT_EQ(shown(), c.text);
    }
    fresh();
    EXPECT_EQ(edit("", {'z', Up, Down, Enter}), "z");   // an empty history changes nothing
}

}  // namespace
