// Sources: names and search, archives, one record per file, errors at the end of an included
// file, the nesting limit, message prefixes and the console.
#include "tests/vyn/compiler/front_fixture.h"

#include <zlib.h>

#include "vyn/runtime/runtime_logs.h"

namespace vyn::test {
namespace {

using Tokens = std::vector<std::string>;

// A stored (uncompressed) zip archive of the entries.
void write_zip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string out, central;
    // Zip fields are little-endian: each helper appends the low byte or the low half first, so
    // 0x04034B50 goes out as the bytes 50 4B 03 04.
    auto u16 = [](std::string& s, unsigned v) { s += char(v & 0xFF); s += char((v >> 8) & 0xFF); };
    auto u32 = [&](std::string& s, unsigned v) { u16(s, v & 0xFFFF); u16(s, v >> 16); };
    for (const auto& [name, data] : entries) {
        unsigned crc = static_cast<unsigned>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        // Taken before the entry's header is appended, so it is where that header starts; the
        // central directory record stores it so that a reader can seek to the entry.
        unsigned offset = static_cast<unsigned>(out.size());
        // Method 0 means stored, which is why the same data size is written below as both
        // compressed and uncompressed size.
        u32(out, 0x04034B50); u16(out, 10); u16(out, 0); u16(out, 0); u16(out, 0); u16(out, 0);
        u32(out, crc); u32(out, unsigned(data.size())); u32(out, unsigned(data.size()));
        u16(out, unsigned(name.size())); u16(out, 0);
        out += name + data;
        u32(central, 0x02014B50); u16(central, 20); u16(central, 10); u16(central, 0); u16(central, 0);
        u16(central, 0); u16(central, 0); u32(central, crc); u32(central, unsigned(data.size()));
        u32(central, unsigned(data.size())); u16(central, unsigned(name.size())); u16(central, 0);
        u16(central, 0); u16(central, 0); u16(central, 0); u32(central, 0); u32(central, offset);
        central += name;
    }
    // The central directory starts where the last entry ends; the closing record needs this
    // position, so it is read before the directory is appended.
    unsigned at = static_cast<unsigned>(out.size());
    out += central;
    u32(out, 0x06054B50); u16(out, 0); u16(out, 0); u16(out, unsigned(entries.size()));
    u16(out, unsigned(entries.size())); u32(out, unsigned(central.size())); u32(out, at); u16(out, 0);
    orvel::test::write_file(path, out);
}

class SourceInput : public FrontTest {};

TEST_F(SourceInput, NamesFindFilesAndArchiveEntries)
{
    write("dir/main.vyn", "from_dir");
    EXPECT_EQ(dump_file("dir/main"), Tokens{"<undef id> from_dir"});
    EXPECT_NE(std::string(cctx().all_sources->name).find("/dir/main.vyn"), std::string::npos);

    std::filesystem::create_directories(file("a"));
    write_zip(file("a/b.vyz"), {{"c.vyn", "in_b"}});
    EXPECT_EQ(dump_file("a/b/c.vyn"), Tokens{"<undef id> in_b"});
    // With the first archive gone, only a.zip can supply the text. The folder a still exists but
    // is empty, and the entry is now named by the longer rest of the path, b/c.vyn.
    std::filesystem::remove(file("a/b.vyz"));
    write_zip(file("a.zip"), {{"b/c.vyn", "in_a"}});
    EXPECT_EQ(dump_file("a/b/c.vyn"), Tokens{"<undef id> in_a"});

    // The quotes are part of the name passed in. No folder x is created here, so the file is found
    // only if "x/.." is folded away.
    write("quoted.vyn", "q");
    EXPECT_EQ(dump_file("\"./x/../quoted.vyn\""), Tokens{"<undef id> q"});
    write("keep.txt", "k");
    EXPECT_EQ(dump_file("keep.txt"), Tokens{"<undef id> k"});
    EXPECT_EQ(dump_file("missing"), Tokens{});
    EXPECT_EQ(error_, -17);
}

TEST_F(SourceInput, NamesDifferingInCaseShareTheFileButKeepTheirSpelling)
{
    write("dir/main.vyn", "a");
    ASSERT_EQ(source_push("Dir/Main.vyn", 0), 0);
    SourceRecord* r = cctx().top;
    EXPECT_NE(std::string(r->name).find("/Dir/Main.vyn"), std::string::npos) << r->name;
    // Reads the first push to its end, so the second push opens the file anew and has to find the
    // existing record.
    read_all(token_describe);
    ASSERT_EQ(source_push("dir/main.vyn", 0), 0);
    EXPECT_EQ(cctx().top, r);
    EXPECT_NE(std::string(r->name).find("/dir/main.vyn"), std::string::npos) << r->name;
    read_all(token_describe);
}

TEST_F(SourceInput, EndOfATextEndsTheWord)
{
    // A macro body's last word does not run into the text after the use.
    EXPECT_EQ(dump("#define A ab\nA+Ax"), (Tokens{"<undef id> ab", "+", "<undef id> Ax"}));
}

TEST_F(SourceInput, PositionSaveAndRestore)
{
    source_push_text("first second", nullptr, 0, nullptr);
    next_token();
    SourcePosition area;
    // The saved area is linked by address into the compiler state, so a local one must be restored
    // before its scope ends.
    position_save(&area);
    EXPECT_EQ(cctx().saved_positions, &area);
    cctx().pos.data_start = cctx().pos.current = const_cast<char*>("other");
    cctx().pos.count = SOURCE_TEXT_COUNT;
    next_token();
    EXPECT_STREQ(cctx().token.text, "other");
    position_restore(&area);
    EXPECT_EQ(cctx().saved_positions, nullptr);
    next_token();
    EXPECT_STREQ(cctx().token.text, "second");
}

std::vector<int> g_keys;
std::size_t g_key_at = 0;
// Once the list is used up the end key repeats, so a reader that asks for more keys still stops.
int injected_key() { return g_key_at < g_keys.size() ? g_keys[g_key_at++] : 1050; }

TEST_F(SourceInput, ConsoleSourceReadsLinesUntilTheEndKey)
{
    // Key 10 ends a line and shows up as ";" among the tokens. 0x141 must be dropped whole: cut to
    // its low byte it would be 'A', and the word would read "Az".
    g_keys = {'x', ' ', 'y', 10, 0x141, 'z', 10, 1050};
    g_key_at = 0;
    set_console_keys(injected_key);
    testing::internal::CaptureStdout();
    ASSERT_EQ(source_push(SOURCE_CONSOLE_NAME, 0), 0);
    EXPECT_TRUE(source_is_console());
    SourceRecord* console = cctx().top;
    // Pushing the console again while it is open gives the same record, and the typed words still
    // arrive only once.
    ASSERT_EQ(source_push(SOURCE_CONSOLE_NAME, 0), 0);
    EXPECT_EQ(cctx().top, console);
    Tokens tokens = read_all(token_describe);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(tokens, (Tokens{"<undef id> x", "<undef id> y", ";", "<undef id> z", ";"}));
}

}  // namespace
}  // namespace vyn::test
