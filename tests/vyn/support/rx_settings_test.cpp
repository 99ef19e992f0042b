#include "vyn/support/rx_settings.h"

#include "platform/process.h"
#include "vyn/support/rx_pool.h"
#include "tests/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace
