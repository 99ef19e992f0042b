// Sources: names and search, archives, one record per file, errors at the end of an included
// file, the nesting limit, message prefixes and the console.
#include "tests/vyn/compiler/source/front_fixture.h"

#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/runtime_logs.h"

namespace vyn::test {
namespace {

using Tokens = std::vector<std::string>;

// Opens sources by name, from files, archives, standard input or the console, or pushes a text,
// and checks the tokens, the source record on top and the reported errors. source_push() puts a
// record on top and reading to the end uses its input up; opening the same file or console again
// gives the same record. The reading position lives in cctx(), where tests inspect it, save it and
// restore it.
class SourceInput : public FrontTest {};

TEST_F(SourceInput, NamesFindFilesAndArchiveEntries)
{
    write("dir/main.vyn", "from_dir");
    EXPECT_EQ(dump_file("dir/main"), Tokens{"<undef id> from_dir"});
    EXPECT_NE(std::string(cctx().all_sources->name).find("/dir/main.vyn"), std::string::npos);

    std::filesystem::create_directories(file("a"));
    write_zip(file("a/b.vyz"), {{"c.vyn", "in_b"}});
    EXPECT_EQ(dump_file("a/b/c.vyn"), Tokens{"<undef id> in_b"});
    // The archive goes away first, so that the second lookup of the same name can be met only by
    // entry b/c.vyn of a.zip.
    std::filesystem::remove(file("a/b.vyz"));
    write_zip(file("a.zip"), {{"b/c.vyn", "in_a"}});
    EXPECT_EQ(dump_file("a/b/c.vyn"), Tokens{"<undef id> in_a"});

    write("quoted.vyn", "q");
    // The quotes are dropped and "x/.." cancels out by name, as no directory x is made here.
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
    read_all(token_describe);
    ASSERT_EQ(source_push("dir/main.vyn", 0), 0);
    EXPECT_EQ(cctx().top, r);
    EXPECT_NE(std::string(r->name).find("/dir/main.vyn"), std::string::npos) << r->name;
    read_all(token_describe);
}

// Entries are read through a 1024-byte buffer: no word is split at its boundaries, and lines
// are counted across them.
TEST_F(SourceInput, BufferedEntriesKeepWordsWhole)
{
    std::string text;
    Tokens expected;
    // Word lengths vary with i, so the words do not line up with the buffer size; every fifth
    // separator, starting at i = 0, is a newline.
    for (int i = 0; text.size() < 5000; ++i) {
        std::string word = "word" + std::to_string(i) + std::string(std::size_t(i % 37), 'x');
        text += word + (i % 5 ? " " : "\n");
        expected.push_back("<undef id> " + word);
    }
    // An overlong character literal on the last line raises an error on purpose: its message
    // carries the line number compared below, and it adds no token.
    text += "'ab'";
    int lines = 1;
    for (char ch : text) lines += ch == '\n';
    write_zip(file("pack.vyz"), {{"big.vyn", text}});
    Tokens tokens = dump_file("pack/big");
    EXPECT_EQ(tokens, expected);
    EXPECT_NE(last_message().find("big.vyn(" + std::to_string(lines) + ") : "), std::string::npos) << last_message();
}

int failing_read(int, void*, uint32_t) { return -19; }
int32_t no_tell(int) { return 0; }

TEST_F(SourceInput, ReadErrorsAreReported)
{
    // Starts from a copy of the defaults so that only read and tell differ; the default hooks are
    // put back before the checks.
    DescriptorHooks hooks = *default_descriptor_hooks();
    hooks.read = failing_read;
    hooks.tell = no_tell;
    set_descriptor_hooks(&hooks);
    dump_file(SOURCE_STDIN_NAME);
    set_descriptor_hooks(nullptr);
    EXPECT_EQ(error_, -16);
    EXPECT_NE(last_message().find("I/O error -19"), std::string::npos) << last_message();
}

TEST_F(SourceInput, NameReadGivesTheNextBlankDelimitedWord)
{
    source_push_text("  first-word\n\tsecond", nullptr, 0, nullptr);
    char buffer[8];
    // The count leaves room for the terminating zero, 7 of the 8 bytes. The rest of the cut word,
    // "ord", is dropped, since the next call gives "second".
    EXPECT_EQ(compiler_services().name_read(buffer, sizeof buffer), 7);
    EXPECT_STREQ(buffer, "first-w");
    EXPECT_EQ(compiler_services().name_read(buffer, sizeof buffer), 6);
    EXPECT_STREQ(buffer, "second");
    EXPECT_EQ(compiler_services().name_read(buffer, sizeof buffer), 0);
}

TEST_F(SourceInput, DebugLineRecordsGiveThePosition)
{
    write("dbg.vyn", "a\n\nb\n");
    cctx().flags |= CFLAG_DEBUG;
    ASSERT_EQ(source_push("dbg.vyn", 0), 0);
    next_token();
    ASSERT_NE(cctx().token.line_record, nullptr);
    EXPECT_EQ(cctx().token.line_record->line, 1);
    next_token();
    ASSERT_NE(cctx().token.line_record, nullptr);
    EXPECT_EQ(cctx().token.line_record->line, 3);
    const char* name = nullptr;
    int line = 0;
    ASSERT_TRUE(compiler_services().position(&name, &line));
    EXPECT_EQ(line, 3);
    EXPECT_STREQ(name, cctx().top->name);
    // The cast to std::uint32_t compiles only where pointers are no wider than 32 bits.
    EXPECT_EQ(compiler_services().position_record(), reinterpret_cast<std::uint32_t>(cctx().token.line_record));
    int records = 0;
    for (LineRecord* l = cctx().lines_head; l; l = l->link) ++records;
    EXPECT_EQ(records, 3);   // lines 1 to 3 have been reached
    EXPECT_EQ(cctx().debug_info_bytes, 3 * sizeof(LineRecord));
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
    position_save(&area);
    // The saved area itself is linked into cctx(), so it has to stay alive until
    // position_restore() unlinks it.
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
// Returns 1050, the end key, once the list is used up, so reading stops even if a list lacks it.
int injected_key() { return g_key_at < g_keys.size() ? g_keys[g_key_at++] : 1050; }

TEST_F(SourceInput, ConsoleSourceReadsLinesUntilTheEndKey)
{
    // Key 10 ends a line and yields ";", while 0x141 yields no token, so the two lines read as x y
    // ; and z ;.
    g_keys = {'x', ' ', 'y', 10, 0x141, 'z', 10, 1050};
    g_key_at = 0;
    set_console_keys(injected_key);
    testing::internal::CaptureStdout();
    ASSERT_EQ(source_push(SOURCE_CONSOLE_NAME, 0), 0);
    EXPECT_TRUE(source_is_console());
    SourceRecord* console = cctx().top;
    ASSERT_EQ(source_push(SOURCE_CONSOLE_NAME, 0), 0);
    EXPECT_EQ(cctx().top, console);
    Tokens tokens = read_all(token_describe);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(tokens, (Tokens{"<undef id> x", "<undef id> y", ";", "<undef id> z", ";"}));
}

}  // namespace
}  // namespace vyn::test
