#include "vyn/support/rx_settings.h"

#include "platform/process.h"
#include "vyn/support/rx_context.h"
#include "vyn/support/rx_pool.h"
#include "tests/test_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using orvel::test::read_file;

class RxSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = orvel::test::test_temp_path("rx_settings_", ".his");
        std::remove(path_.c_str());
        settings_set_default_file(path_.c_str());
    }
    void TearDown() override
    {
        settings_discard();
        settings_set_pool_hooks(nullptr);
        settings_set_default_file(nullptr);
        std::remove(path_.c_str());
    }
    void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    std::string get(const char* section, const char* key)
    {
        const char* v = settings_get_string(section, key, "<default>");
        return v ? v : "<null>";
    }
    std::string path_;
};

TEST_F(RxSettingsTest, SetFlushAndReadBackWithoutRegardToCase)
{
    EXPECT_EQ(get("Options", "Version"), "<default>");   // a missing file gives the default
    EXPECT_EQ(settings_set("Options", "Version", "3"), 1);
    EXPECT_EQ(settings_set("Options", "Line_1", "first\nsecond"), 1);
    EXPECT_EQ(settings_set("Watches", "File_0", "a.vy"), 1);
    settings_write_all();
    EXPECT_EQ(read_file(path_), "\n[Options]\nVersion=3\nLine_1=first\x80nsecond\n"
                                "\n[Watches]\nFile_0=a.vy\n");

    EXPECT_EQ(get("OPTIONS", "version"), "3");
    EXPECT_EQ(get("options", "LINE_1"), "first\nsecond");
    EXPECT_EQ(settings_get_int_default("watches", "file_0", 7), 0);
    EXPECT_EQ(settings_get_int_default("watches", "missing", 7), 7);
    char buffer[4];
    EXPECT_EQ(settings_get_string_buffer("Options", "Line_1", "", buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "fir");
}

TEST_F(RxSettingsTest, ParsesTheFileAsWritten)
{
    write("stray=ignored\r\n"
          "[Options]\r\n"
          "a = b\r\n"
          "\r\n"
          "\n"
          "no equals sign here\n"
          "Key=v=[x]\t y\n"
          "\tTabbed=1\n"
          "[Common]\n"
          "Yes=Yes\n"
          "Num=12abc\n"
          "Empty=\n"
          "Esc=\x80\x80n\x80x\x80");
    EXPECT_EQ(get("Options", "stray"), "<default>");   // keys before the first header
    EXPECT_EQ(get("Options", "a "), " b");              // blanks inside a key line count
    EXPECT_EQ(get("Options", "key"), "v=[x]\t y");      // blank lines before it do not matter
    EXPECT_EQ(get("Options", "Tabbed"), "1");
    EXPECT_EQ(get("Options", "no equals sign here"), "<default>");
    EXPECT_EQ(settings_get_int_default("Common", "Yes", 0), 1);
    EXPECT_EQ(settings_get_int_default("Common", "Num", 0), 12);
    EXPECT_EQ(settings_get_int_default("Common", "Empty", 5), 0);
    EXPECT_EQ(get("Common", "Esc"), "\x80n\x80x\x80");
}

TEST_F(RxSettingsTest, LongValuesAreCutAndRepeatedNamesSearchedNewestFirst)
{
    write("[S]\nlong=" + std::string(5000, 'v') + "\nafter=1\n[s]\nafter=2\n");
    EXPECT_EQ(get("S", "long"), std::string(4095, 'v'));
    EXPECT_EQ(get("s", "after"), "2");
    EXPECT_EQ(get("S", "long"), std::string(4095, 'v'));   // found in the older section too
}

TEST_F(RxSettingsTest, WritingReplacesTheFileWhole)
{
    write("[A]\nx=1\n");
    chmod(path_.c_str(), 0640);
    EXPECT_EQ(get("A", "x"), "1");
    settings_set("A", "x", "2");
    settings_set("B", "y", "3");
    settings_write_all();
    EXPECT_EQ(read_file(path_), "\n[A]\nx=2\n\n[B]\ny=3\n");
    struct stat st;
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A file in a folder that does not exist cannot be written; nothing is left behind.
    std::string missing = path_ + ".d/inner.his";
    settings_get(missing.c_str(), "A", "k", "v", 1);
    settings_write_all();
    EXPECT_FALSE(std::ifstream(missing).good());

    // Discarding drops the changes.
    settings_set("A", "x", "9");
    settings_discard();
    EXPECT_EQ(get("A", "x"), "2");
}

TEST_F(RxSettingsTest, ReplacedValuesGoBackToThePool)
{
    static int blocks = 0;
    SettingsPoolHooks hooks{
        rx_pool_create,
        [](int pool, uint32_t size) -> void* {
            ++blocks;
            return rx_pool_alloc(pool, size);
        },
        rx_pool_free,
        [](int pool, void* block) {
            --blocks;
            rx_pool_free_block(pool, block);
        },
    };
    settings_set_pool_hooks(&hooks);
    settings_set("S", "k", "value 0");
    int settled = blocks;
    for (int i = 1; i <= 50; ++i) settings_set("S", "k", ("value " + std::to_string(i)).c_str());
    EXPECT_EQ(blocks, settled);
    EXPECT_EQ(get("S", "k"), "value 50");
}

// The asked name is followed by a byte that a lookup must never read: "a" finds the stored "a "
// whatever lies behind the asked text's terminator.
TEST_F(RxSettingsTest, LookupsStopAtTheEndOfTheAskedName)
{
    write("[Opt ]\na = b\n");
    const char key[] = {'a', 0, 'X'};
    const char section[] = {'o', 'p', 't', 0, 'X'};
    EXPECT_EQ(get(section, key), " b");
    EXPECT_EQ(get("OPT  ", "A   "), " b");   // blanks at the asked end match the stored end
    EXPECT_EQ(get("Opt", "a b"), "<default>");
    EXPECT_EQ(get("Opt x", "a"), "<default>");
}

// Equal up to bit 0x20 of each character and up to trailing blanks, the rule lookups follow.
bool same_name(std::string a, std::string b)
{
    while (!a.empty() && a.back() == ' ') a.pop_back();
    while (!b.empty() && b.back() == ' ') b.pop_back();
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if ((a[i] & ~0x20) != (b[i] & ~0x20)) return false;
    return true;
}

// Every prefix and every blank-padded form of every key, each asked through a block of exactly
// its own size: the answer is the newest key equal to it, or the default.
TEST_F(RxSettingsTest, EveryPrefixAndPaddingFindsExactlyTheEqualKeys)
{
    const std::vector<std::string> keys = {"a ", "ab", "AB  ", "abc", "A", "b  x", "b", "key one"};
    std::string text = "[S]\n";
    for (size_t i = 0; i < keys.size(); ++i) text += keys[i] + "=v" + std::to_string(i) + "\n";
    write(text);
    for (const std::string& key : keys) {
        for (size_t n = 0; n <= key.size(); ++n) {
            for (int pad = 0; pad < 3; ++pad) {
                std::string asked = key.substr(0, n) + std::string(size_t(pad), ' ');
                std::string expect = "<default>";
                for (size_t i = 0; i < keys.size(); ++i)   // the file's last key is the newest
                    if (same_name(keys[i], asked)) expect = "v" + std::to_string(i);
                std::unique_ptr<char[]> exact(new char[asked.size() + 1]);
                std::memcpy(exact.get(), asked.c_str(), asked.size() + 1);
                EXPECT_EQ(get("S", exact.get()), expect) << '"' << asked << '"';
            }
        }
    }
}

// What a set stores is what the written file gives back; a key or value the file could not carry
// is refused with a code and leaves the file loadable with everything else.
TEST_F(RxSettingsTest, SetsLoadBackOrAreRefused)
{
    struct Case { std::string section, key, value; int result; };
    const std::vector<Case> cases = {
        {"S", "a=b", "1", SETTINGS_ERR_REFUSED},
        {"S", "[x]", "2", SETTINGS_ERR_REFUSED},
        {"S", "a[x", "2", SETTINGS_ERR_REFUSED},
        {"S", " lead", "3", SETTINGS_ERR_REFUSED},
        {"S", "tab\there", "4", SETTINGS_ERR_REFUSED},
        {"S", "line\nfeed", "5", SETTINGS_ERR_REFUSED},
        {"S", "cr\r", "6", SETTINGS_ERR_REFUSED},
        {"S", "crlf", "one\r\ntwo", SETTINGS_ERR_REFUSED},
        {"S]x", "k", "7", SETTINGS_ERR_REFUSED},
        {"S", std::string(4096, 'k'), "8", SETTINGS_ERR_TOO_LONG},
        {"S", "long", std::string(4096, 'v'), SETTINGS_ERR_TOO_LONG},
        {"S", "escaped", std::string(2048, '\n'), SETTINGS_ERR_TOO_LONG},
        {"S", "trailing ", " padded value ", 1},
        {"S", "lines", "one\ntwo\n", 1},
        {"S", "escape before a line end", "x\x80\ny\x80", 1},
        {"S", "escapes", "\x80n\x80\x80\x80x\x80\n\x80", 1},
        {"S", "odd=chars", "[v]=\t w", SETTINGS_ERR_REFUSED},
        {"S", "odd chars", "[v]=\t w", 1},
        {"S[1", "in a section with a bracket", "z", 1},
        {"S", "longest", std::string(4095, 'v'), 1},
    };
    for (const Case& c : cases) {
        rx_context()->error_code = 0;
        EXPECT_EQ(settings_set(c.section.c_str(), c.key.c_str(), c.value.c_str()), c.result) << c.key;
        EXPECT_EQ(rx_context()->error_code, c.result == 1 ? 0 : c.result) << c.key;
    }
    rx_context()->error_code = 0;
    EXPECT_EQ(settings_get(path_.c_str(), "S", "a=b", "v", 1), std::string("v"));   // nothing stored
    EXPECT_EQ(rx_context()->error_code, SETTINGS_ERR_REFUSED);
    rx_context()->error_code = 0;
    settings_write_all();

    for (const Case& c : cases) {
        std::string expect = c.result == 1 ? c.value : "<default>";
        EXPECT_EQ(get(c.section.c_str(), c.key.c_str()), expect) << c.key;
    }
}

TEST_F(RxSettingsTest, BlankLinesAndBareLinesBetweenKeysOfOneSection)
{
    write("[S]\nfirst=1\n\nsecond=2\n\n\nbare line\nthird=3\n");
    EXPECT_EQ(get("S", "first"), "1");
    EXPECT_EQ(get("S", "second"), "2");
    EXPECT_EQ(get("S", "third"), "3");
}

// A write cut short (here by the file size limit) leaves the old file as it was.
TEST_F(RxSettingsTest, AnInterruptedWriteLeavesTheOldFileWhole)
{
    const std::string old = "[A]\nx=1\n";
    write(old);
    settings_set("A", "big", std::string(4000, 'b').c_str());
    for (int i = 0; i < 20; ++i) settings_set("B", ("k" + std::to_string(i)).c_str(), std::string(4000, 'c').c_str());

    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    settings_write_all();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);

    EXPECT_EQ(read_file(path_), old);
    EXPECT_EQ(rx_context()->error_code, RX_ERR_MAP_CREATE);
    rx_context()->error_code = 0;
}

}  // namespace
