/*
 * Feeds bytes as a terminal sends them into the fixture's memory terminal and checks what the
 * console keyboard driver makes of them. The same input can be read in two ways: read_key gives
 * translated key codes, read_char gives the raw characters and scan codes of BIOS pairs. Signals,
 * hooks, a pushed-back key and typed-ahead input meet in one driver state, so the order in which
 * they are answered matters. Tests that install a break handler or a hook take it out again,
 * because it would otherwise act on later reads.
 */
#include "tests/vyn/support/console_fixture.h"

#include "vyn/support/console_input.h"

#include <csignal>
#include <cstdio>
#include <vector>

namespace {

// Starts the console's own keyboard driver for the tests. Inside the class its name hides the
// global driver struct of the same name, which is why kb is declared with a leading ::.
class KeyboardDriver : public orvel::test::ConsoleFixture {
protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with kb
        // still null.
        ASSERT_EQ(keyboard_start(console_keyboard_driver()), 0);
        kb = keyboard_driver();
    }
    // Takes one key per call; bytes a sequence leaves over would turn up as a wrong code in the
    // next case.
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
    // A code is a key number plus modifier bits: 0x200 for Alt, 0x400 for Ctrl, 0x800 for Shift,
    // with 0x100 marking named keys. ESC [1;5P is F1 with Ctrl, so 0x116 + 0x400 = 0x516. Alt with
    // a letter uses the capital: ESC x is 0x200 + 0x58 = 0x258. F11 and F12, sent as 23~ and 24~,
    // share the codes of Shift+F1 and Shift+F2. The bytes D1 80 are one UTF-8 character and give
    // one code.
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

// Three keys give four reads. 224 is also the lead value of a grey key's pair, so the typed
// character 224 has to read as something else, or the caller would take the next value for a scan
// code.
TEST_F(KeyboardDriver, ReadCharGivesTheRawPairs)
{
    memory->inject("\eOP\xd1\x80\e[A");
    EXPECT_EQ(kb->read_char(), 0x3B);   // the 0 of F1's pair is passed over
    EXPECT_EQ(kb->read_char(), 254);    // a typed 224 reads raw as 254
    EXPECT_EQ(kb->read_char(), 224);    // the grey Up key: 224, then its scan code
    EXPECT_EQ(kb->read_char(), 0x48);
}

// Alt and a character key read raw as the character (the Alt bit goes to the translation only);
// Ctrl and Alt with a letter give no character and read as the BIOS pair's scan code.
TEST_F(KeyboardDriver, AltWithACharacterReadsRawAsTheCharacter)
{
    struct Case {
        const char* bytes;
        int32_t     raw, code;
    };
    // A capital after ESC counts as Shift too: 0x800 + 0x200 + 0x58 = 0xA58. ESC 01 is Ctrl+Alt+A,
    // which reads raw as 0x1E, the scan code of A, and translates to 0x400 + 0x200 + 0x41 = 0x641.
    const Case cases[] = {
        {"\ex", 'x', 0x258}, {"\eX", 'X', 0xA58}, {"\e1", '1', 0x231}, {"\e-", '-', 0x22D},
        {"\e\t", 9, 0x209}, {"\e\r", 13, 0x20D}, {"\e\x01", 0x1E, 0x641},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        memory->inject(c.bytes);
        EXPECT_EQ(kb->read_char(), c.raw);
        // Injected again because the raw read has consumed the key.
        memory->inject(c.bytes);
        EXPECT_EQ(kb->read_key(), c.code);
    }
}

// The pushed-back key wins although 'b' was queued before it, and it is given once. Either kind of
// read takes it.
TEST_F(KeyboardDriver, PushedBackKeyComesFirst)
{
    memory->inject("b");
    kb->unget(65);
    EXPECT_EQ(kb->read_key(), 65);
    EXPECT_EQ(kb->read_key(), 'b');
    kb->unget(66);
    EXPECT_EQ(kb->read_char(), 66);
}

// The signal has been delivered when raise returns, so the resize is pending as read_key starts.
// It is answered ahead of the queued 'a', which is not lost.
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
// Installed as the before-read hook, this makes the interrupt arrive inside read_key and not ahead
// of the call.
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
    // The hook raises SIGINT whenever it runs, so it has to come out before the next read, which
    // would otherwise end in another break.
    keyboard_set_before_read_hook(old);
    EXPECT_EQ(kb->read_key(), 'a');   // the flag was cleared: no spin, no second break
    set_break_handler(nullptr);
}

// The default action of SIGINT ends the process, so a started keyboard has to catch the signal
// even with no break handler set.
TEST_F(KeyboardDriver, CtrlCIsTheBreakWhileTheKeyboardReads)
{
    KeyHook old = keyboard_set_before_read_hook(break_now);   // no callback installed
    EXPECT_EQ(kb->read_key(), KEY_BREAK);
    keyboard_set_before_read_hook(old);
    memory->inject("a");
    EXPECT_EQ(kb->read_key(), 'a');
}

// With nothing queued the poll returns 0 at once. Here the break is raised before the call, so it
// is already pending when poll_key looks.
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

// Asking whether a key is there empties the queue down to its last key: of "abc" the first two are
// dropped, and 'c' waits for the next read.
TEST_F(KeyboardDriver, KeyPressedKeepsOnlyTheNewestKey)
{
    EXPECT_EQ(kb->key_pressed(), 0);
    memory->inject("abc");
    EXPECT_EQ(kb->key_pressed(), 1);
    EXPECT_EQ(kb->read_key(), 'c');
    EXPECT_EQ(kb->key_pressed(), 0);
}

// With the input closed no key can ever come, so both reads give -1 where they would otherwise
// wait.
TEST_F(KeyboardDriver, EndOfInputEndsTheWait)
{
    memory->close_input();
    EXPECT_EQ(kb->read_key(), -1);
    EXPECT_EQ(kb->read_char(), -1);
}

// Calls the table and the translation directly, without the fixture or a terminal. A scan code
// that has no entry, such as 0x02, gives 0 by either way.
TEST(KeyTable, DoubledScanCodesTakeTheCodeTheirPairMeans)
{
    EXPECT_EQ(key_table_code(0x9D), 0x309);
    EXPECT_EQ(key_table_code(0x9B), 0x30A);
    EXPECT_EQ(key_table_code(0x20), 0x244);
    EXPECT_EQ(key_table_code(0x02), 0);
    // The leading 27 makes the next byte a scan code to look up, so 0x6B becomes 0x319, the same
    // code that ESC [1;3S gives when read. A single byte is the character itself.
    const uint8_t alt_f4[] = {27, 0x6B};
    EXPECT_EQ(key_translate(alt_f4, 2, KEY_LEFT_ALT), 0x319);
    const uint8_t letter[] = {'x'};
    EXPECT_EQ(key_translate(letter, 1, KEY_RIGHT_ALT), 0x258);   // Alt upper-cases
    const uint8_t unknown[] = {27, 0x02};
    EXPECT_EQ(key_translate(unknown, 2, KEY_LEFT_CTRL), 0);
}

}  // namespace

namespace {

// With mouse awareness on, a break is answered with 3, the Ctrl+C character, in place of
// KEY_BREAK. It comes ahead of the 'x' already queued.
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

namespace {

// Every named key of a terminal, plain and with Shift, Ctrl and Alt: the BIOS pair of the key and
// modifier, looked up in the key table, with the modifier bits added.
TEST_F(KeyboardDriver, NamedKeysWithEachModifier)
{
    struct Case {
        const char* name;
        const char* csi;     // the sequence with %d for xterm's modifier parameter
        int32_t     plain, shift, ctrl, alt;
    };
    // 0 and -1 differ. 0 means the key uses up a read and returns code 0, as Alt+Down does; -1
    // means it gives no key at all, so the first read already returns the 'z' behind it. F11 is
    // treated as Shift+F1, so with Ctrl it is 0x116 + 0x800 + 0x400 = 0xD16.
    const Case cases[] = {
        {"Home", "\e[1;%dH", 0x101, 0x901, 0x501, 0x301},
        {"End", "\e[1;%dF", 0x104, 0x904, 0x504, 0x304},
        {"Up", "\e[1;%dA", 0x107, 0x907, 0x507, 0x307},
        {"Down", "\e[1;%dB", 0x108, 0x908, 0x508, 0},
        {"Right", "\e[1;%dC", 0x109, 0x909, 0x509, 0x309},
        {"Left", "\e[1;%dD", 0x10A, 0x90A, 0x50A, 0x30A},
        {"PgUp", "\e[5;%d~", 0x105, 0x905, 0x505, 0x305},
        {"PgDn", "\e[6;%d~", 0x106, 0x906, 0x506, 0},
        {"Ins", "\e[2;%d~", 0x102, 0x902, 0x502, 0},
        {"Del", "\e[3;%d~", 0x103, 0x903, 0x503, 0},
        {"Centre", "\e[1;%dE", 0x10B, 0x90B, 0x50B, -1},
        {"F1", "\e[1;%dP", 0x116, 0x916, 0x516, 0x316},
        {"F2", "\e[1;%dQ", 0x117, 0x917, 0x517, 0x317},
        {"F3", "\e[1;%dR", 0x118, 0x918, 0x518, 0x318},
        {"F4", "\e[1;%dS", 0x119, 0x919, 0x519, 0x319},
        {"F5", "\e[15;%d~", 0x11A, 0x91A, 0x51A, 0x31A},
        {"F6", "\e[17;%d~", 0x11B, 0x91B, 0x51B, 0x31B},
        {"F7", "\e[18;%d~", 0x11C, 0x91C, 0x51C, 0x31C},
        {"F8", "\e[19;%d~", 0x11D, 0x91D, 0x51D, 0x31D},
        {"F9", "\e[20;%d~", 0x11E, 0x91E, 0x51E, 0x31E},
        {"F10", "\e[21;%d~", 0x11F, 0x91F, 0x51F, 0x31F},
        {"F11", "\e[23;%d~", 0x916, 0x916, 0xD16, 0xB16},
        {"F12", "\e[24;%d~", 0x917, 0x917, 0xD17, 0xB17},
    };
    for (const Case& c : cases) {
        const int32_t want[4] = {c.plain, c.shift, c.ctrl, c.alt};
        // In the order of want. xterm sends 1 plus the sum of Shift 1, Alt 2 and Ctrl 4, so Ctrl
        // alone is 5 and Alt alone is 3.
        const int parameter[4] = {1, 2, 5, 3};
        for (int m = 0; m < 4; ++m) {
            char bytes[32];
            std::snprintf(bytes, sizeof bytes, c.csi, parameter[m]);
            SCOPED_TRACE(std::string(c.name) + " modifier " + std::to_string(parameter[m]));
            // The 'z' shows that the sequence was consumed to its end: Up with Ctrl is sent as ESC
            // [1;5Az, and a leftover byte would be read in place of the 'z'.
            memory->inject(std::string(bytes) + "z");
            if (want[m] >= 0) {
                EXPECT_EQ(kb->read_key(), want[m]);
            }
            EXPECT_EQ(kb->read_key(), 'z');   // a key without a pair is dropped
        }
    }
}

TEST_F(KeyboardDriver, CharacterKeysAndTheirModifiers)
{
    struct Case {
        const char* bytes;
        int32_t     code;
    };
    // Where the code is 'z', the sequence names no known key and is dropped whole. Combined
    // modifiers add up: parameter 6 is 1 + Shift 1 + Ctrl 4, so ESC [1;6A is 0x107 + 0x800 + 0x400
    // = 0xD07.
    const Case cases[] = {
        {"\x01", 0x401}, {"\x1a", 0x41A}, {"\x1d", 0x41D}, {"\x1f", 0x41F}, {"\b", 8},
        {"\t", 9},       {"\r", 13},
        {"\n", 0x40A},   {"\x7f", 8},     {" ", 32},      {"~", 126},      {"\e\x01", 0x641},
        {"\eA", 0xA41},  {"\ez", 0x25A},  {"\e0", 0x230}, {"\e-", 0x22D}, {"\e=", 0x23D},
        {"\e]", 0x25D},  {"\e;", 0x23B}, {"\e'", 0x227},  {"\e`", 0x260},
        {"\e\\", 0x25C}, {"\e,", 0x22C},  {"\e.", 0x22E}, {"\e/", 0x22F},  {"\e ", 0x220},
        {"\e\b", 0x208}, {"\e\t", 0x209},     {"\e[1;6A", 0xD07}, {"\e[1;7A", 0x707},
        {"\e[1;4A", 0xB07}, {"\e[1;6P", 0xD16}, {"\eOH", 0x101}, {"\eOF", 0x104},
        {"\e[1~", 0x101}, {"\e[4~", 0x104}, {"\e[7~", 0x101}, {"\e[8~", 0x104},
        {"\eOM", 13},     {"\e[99~", 'z'}, {"\e[1;5X", 'z'}, {"\eO5", 'z'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        memory->inject(std::string(c.bytes) + "z");
        int32_t got = kb->read_key();
        EXPECT_EQ(got, c.code);
        // If the first read already returned the 'z', nothing is left for a second one.
        if (got != 'z') {
            EXPECT_EQ(kb->read_key(), 'z');
        }
    }
}

}  // namespace

namespace {

// Keys typed ahead (or pasted) keep their own modifiers: a plain key before a Ctrl or Alt key
// stays plain.
TEST_F(KeyboardDriver, KeysTypedAheadKeepTheirOwnModifiers)
{
    struct Case {
        const char*          bytes;
        std::vector<int32_t> codes;
    };
    // The last case queues Up, Alt+Down and Ctrl+Right. Alt+Down has no code but still takes a
    // read, hence the 0 between 0x107 and 0x509.
    const Case cases[] = {
        {"ab\ncd", {'a', 'b', 0x40A, 'c', 'd'}},
        {"a\x01", {'a', 0x401}},
        {"a\ex", {'a', 0x258}},
        {"a\e[1;5A", {'a', 0x507}},
        {"\e[A\e[1;3B\e[1;5C", {0x107, 0, 0x509}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        memory->inject(c.bytes);
        std::vector<int32_t> got;
        // Reads as many times as codes are expected, since one read more would find no input.
        for (size_t i = 0; i < c.codes.size(); ++i) got.push_back(kb->read_key());
        EXPECT_EQ(got, c.codes);
    }
    // A sequence translated without a key event takes the modifiers of the events queued.
    memory->inject("\x01");
    const uint8_t letter[] = {'a'};
    // The queued Ctrl+A lends its Ctrl to the letter: 0x400 + 0x61 = 0x461. Translating does not
    // consume that event, so the read below still returns it.
    EXPECT_EQ(translate_key(letter, 1), 0x461);
    EXPECT_EQ(kb->read_key(), 0x401);
}

}  // namespace
