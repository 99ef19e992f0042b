#include "tests/vyn/support/console_fixture.h"

#include "vyn/support/console_input.h"

#include <csignal>

namespace {

class KeyboardDriver : public orvel::test::ConsoleFixture {
protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        ASSERT_EQ(keyboard_start(console_keyboard_driver()), 0);
        kb = keyboard_driver();
    }
    int32_t key_of(const std::string& bytes)
    {
        memory->inject(bytes);
        return kb->read_key();
    }
    ::KeyboardDriver* kb = nullptr;
};

TEST_F(KeyboardDriver, TerminalKeysBecomeKeyCodes)
{
    struct Case {
        const char* bytes;
        int32_t     code;
    };
    const Case cases[] = {
        {"\eOP", 0x116},   {"\e[1;5P", 0x516}, {"\ex", 0x258},    {"\e[Z", 0x809},
        {"\x01", 0x401},   {"\ea", 0x241},     {"\e[23~", 0x916}, {"\e[1;3S", 0x319},
        {"\ed", 0x244},    {"\e[1;3C", 0x309}, {"\e[1;3D", 0x30A}, {"\n", 0x40A},
        {"\xd1\x80", 224}, {"\r", 13},         {"\x7f", 8},       {"a", 'a'},
        {"\e[A", 0x107},   {"\eOB", 0x108},    {"\e[5~", 0x105},  {"\e[3;5~", 0x503},
        {"\e[1;5H", 0x501}, {"\e[24~", 0x917}, {"\e1", 0x231},    {"\e[15;2~", 0x91A},
        {"\e", 27},        {"\e\x7f", 0x208},  {"\e\r", 0x20D},   {"\e[[A", 0x116},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(key_of(c.bytes), c.code);
    }
}

TEST_F(KeyboardDriver, ReadCharGivesTheRawPairs)
{
    memory->inject("\eOP\xd1\x80\e[A");
    EXPECT_EQ(kb->read_char(), 0x3B);   // the 0 of F1's pair is passed over
    EXPECT_EQ(kb->read_char(), 254);    // a typed 224 reads raw as 254
    EXPECT_EQ(kb->read_char(), 224);    // the grey Up key: 224, then its scan code
    EXPECT_EQ(kb->read_char(), 0x48);
}

TEST_F(KeyboardDriver, PushedBackKeyComesFirst)
{
    memory->inject("b");
    kb->unget(65);
    EXPECT_EQ(kb->read_key(), 65);
    EXPECT_EQ(kb->read_key(), 'b');
    kb->unget(66);
    EXPECT_EQ(kb->read_char(), 66);
}

TEST_F(KeyboardDriver, WindowResizeGivesOneCode)
{
    memory->inject("a");
    std::raise(SIGWINCH);
    EXPECT_EQ(kb->read_key(), KEY_RESIZE);
    EXPECT_EQ(kb->read_key(), 'a');
    int w = 0, h = 0;
    keyboard_resize_size(&w, &h);
    EXPECT_EQ(w, 80);
    EXPECT_EQ(h, 25);
}

int32_t g_breaks = 0;
int32_t count_break(int32_t) { return ++g_breaks; }
int32_t break_now()
{
    std::raise(SIGINT);
    return 0;
}

TEST_F(KeyboardDriver, BreakDuringReadKeyIsAnsweredOnce)
{
    g_breaks = 0;
    set_break_handler(count_break);
    KeyHook old = keyboard_set_before_read_hook(break_now);
    memory->inject("a");
    EXPECT_EQ(kb->read_key(), KEY_BREAK);
    EXPECT_EQ(g_breaks, 1);
    keyboard_set_before_read_hook(old);
    EXPECT_EQ(kb->read_key(), 'a');   // the flag was cleared: no spin, no second break
    set_break_handler(nullptr);
}

TEST_F(KeyboardDriver, CtrlCIsTheBreakWhileTheKeyboardReads)
{
    KeyHook old = keyboard_set_before_read_hook(break_now);   // no callback installed
    EXPECT_EQ(kb->read_key(), KEY_BREAK);
    keyboard_set_before_read_hook(old);
    memory->inject("a");
    EXPECT_EQ(kb->read_key(), 'a');
}

TEST_F(KeyboardDriver, PollKeyDoesNotWaitAndTellsABreak)
{
    EXPECT_EQ(kb->poll_key(), 0);
    memory->inject("\eOQ");
    EXPECT_EQ(kb->poll_key(), 0x117);
    set_break_handler(count_break);
    std::raise(SIGINT);
    EXPECT_EQ(kb->poll_key(), KEY_BREAK);
    set_break_handler(nullptr);
    keyboard_reset();
}

TEST_F(KeyboardDriver, KeyPressedKeepsOnlyTheNewestKey)
{
    EXPECT_EQ(kb->key_pressed(), 0);
    memory->inject("abc");
    EXPECT_EQ(kb->key_pressed(), 1);
    EXPECT_EQ(kb->read_key(), 'c');
    EXPECT_EQ(kb->key_pressed(), 0);
}

TEST_F(KeyboardDriver, EndOfInputEndsTheWait)
{
    memory->close_input();
    EXPECT_EQ(kb->read_key(), -1);
    EXPECT_EQ(kb->read_char(), -1);
}

TEST(KeyTable, DoubledScanCodesTakeTheCodeTheirPairMeans)
{
    EXPECT_EQ(key_table_code(0x9D), 0x309);
    EXPECT_EQ(key_table_code(0x9B), 0x30A);
    EXPECT_EQ(key_table_code(0x20), 0x244);
    EXPECT_EQ(key_table_code(0x02), 0);
    const uint8_t alt_f4[] = {27, 0x6B};
    EXPECT_EQ(key_translate(alt_f4, 2, KEY_LEFT_ALT), 0x319);
    const uint8_t letter[] = {'x'};
    EXPECT_EQ(key_translate(letter, 1, KEY_RIGHT_ALT), 0x258);   // Alt upper-cases
    const uint8_t unknown[] = {27, 0x02};
    EXPECT_EQ(key_translate(unknown, 2, KEY_LEFT_CTRL), 0);
}

}  // namespace

namespace {

TEST_F(KeyboardDriver, MouseAwarePollingAnswersABreakWith3)
{
    keyboard_set_mouse_aware(1);
    EXPECT_EQ(kb->poll_key(), 0);
    memory->inject("\e[1;5A");
    EXPECT_EQ(kb->poll_key(), 0x507);
    memory->inject("x");
    set_break_handler(count_break);
    std::raise(SIGINT);
    EXPECT_EQ(kb->poll_key(), 3);
    set_break_handler(nullptr);
    keyboard_reset();
}

int g_focus = 0;
void focus_(int gained) { g_focus += gained; }

TEST_F(KeyboardDriver, FocusReportsCallTheHook)
{
    g_focus = 0;
    keyboard_set_focus_hook(focus_);
    memory->inject("\e[I\e[Oz");
    EXPECT_EQ(kb->read_key(), 'z');
    EXPECT_EQ(g_focus, 2);
    keyboard_set_focus_hook(nullptr);
}

}  // namespace
