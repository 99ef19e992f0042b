// The printing words as they take their format and arguments from the data stack.
#include "vyn/runtime/print_words.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "tests/vyn/runtime/error_fixture.h"
#include "vyn/runtime/object_areas.h"

using namespace vyn;
using namespace vyn::test;

namespace {

std::uint32_t word_(const char* text) { return reinterpret_cast<std::uint32_t>(text); }

class PrintWords : public ErrorTest {
protected:
    void SetUp() override
    {
        ErrorTest::SetUp();
        set_message_services(&names_);
    }
    // Prints from a stack of the given cells (top first) and answers what went to the console.
    std::string print_(PrintTarget target, std::vector<std::uint32_t> cells, std::uint32_t* dropped = nullptr)
    {
        testing::internal::CaptureStdout();
        std::uint32_t n = print_word(target, cells.data(), static_cast<std::uint32_t>(cells.size()));
        if (dropped) *dropped = n;
        return testing::internal::GetCapturedStdout();
    }
    RecordNames names_;
};

TEST_F(PrintWords, EachWordWritesToItsDestinations)
{
    output_options() = OUTPUT_USER_LOG;
    std::uint32_t dropped = 0;
    EXPECT_EQ(print_(PRINT_CONSOLE, {word_("%d-%s\n"), 2, 7, word_("a"), 99}, &dropped), "7-a\n");
    EXPECT_EQ(dropped, 4u);   // the cell below the arguments stays
    EXPECT_EQ(print_(PRINT_DEBUG, {word_("dbg %d\n"), 1, 1}), "dbg 1\n");
    EXPECT_EQ(print_(PRINT_USER_LOG, {word_("log %d\n"), 1, 2}), "");
    EXPECT_EQ(print_(PRINT_SYSTEM, {word_("sys\n"), 0}), "");
    EXPECT_EQ(print_(PRINT_DOS, {word_("\xC0\xFF%s\n"), 1, word_("\xE0")}), "\x80\xEF\xA0\n");
    EXPECT_EQ(read_file("vyn_usr.log"), "dbg 1\nlog 2\n");
    EXPECT_EQ(read_file("vyn_sys.log"), "sys\n");
}

TEST_F(PrintWords, LogPrintfWritesOnlyWhileTheOptionIsOn)
{
    std::uint32_t dropped = 0;
    print_(PRINT_USER_LOG, {word_("a %d\n"), 1, 1}, &dropped);
    EXPECT_EQ(dropped, 3u);   // the arguments go even so
    output_options() = OUTPUT_USER_LOG;
    print_(PRINT_USER_LOG, {word_("b %d\n"), 1, 2});
    output_options() = 0;
    print_(PRINT_USER_LOG, {word_("c %d\n"), 1, 3});
    EXPECT_EQ(read_file("vyn_usr.log"), "b 2\n");
}

TEST_F(PrintWords, StringObjectsPrintAsTheirCharacters)
{
    std::uint32_t format = names_.string("<%s|%.2s|%s>\n");
    std::uint32_t text = names_.string("hello");
    EXPECT_EQ(print_(PRINT_CONSOLE, {format, 3, text, text, word_("c")}), "<hello|he|c>\n");
}

TEST_F(PrintWords, WithoutTheCompilerStringObjectsAreReadByTheirHeader)
{
    set_message_services(nullptr);
    auto* string_type = static_cast<std::uint32_t*>(mem_alloc_zero(16));
    string_type[0] = 23;
    // {flags, type word (area bits around the type's address), first field}
    auto object = [](std::uint32_t* type, const char* text) {
        auto* block = static_cast<std::uint32_t*>(mem_alloc_zero(12));
        block[1] = reinterpret_cast<std::uint32_t>(type) | 0x80000001u;
        block[2] = reinterpret_cast<std::uint32_t>(text);
        return reinterpret_cast<std::uint32_t>(block + 2);
    };
    std::uint32_t format = object(string_type, "<%s|%s>\n");
    std::uint32_t empty = object(string_type, nullptr);
    EXPECT_EQ(print_(PRINT_CONSOLE, {format, 2, empty, word_("c")}), "<|c>\n");
    // A deleted object, or one of another type, is not a String.
    string_type[0] = 22;
    std::uint32_t text = 0;
    EXPECT_EQ(message_services().string_chars(format, reinterpret_cast<const char**>(&text)), -1);
    string_type[0] = 23;
    reinterpret_cast<std::uint32_t*>(format)[-1] = TYPE_DELETED;
    EXPECT_EQ(message_services().string_chars(format, reinterpret_cast<const char**>(&text)), -1);
}

// Texts of the screen's buffered print start at column 0 and take the console's tab stops and
// escapes, whatever the console's own column; the console keeps its column.
TEST_F(PrintWords, FormattedTextsStartAtColumnZeroWithTabStopsAndEscapes)
{
    EXPECT_EQ(print_(PRINT_CONSOLE, {word_("abc"), 0}), "abc");
    char text[64];
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(print_to_text(std::vector<std::uint32_t>{word_("a\tb|%s\\tc\\n"), 1, word_("xy")}.data(), 3, text, sizeof text), 3u);
        EXPECT_STREQ(text, "a        b|xy    c\n") << pass;
    }
    EXPECT_EQ(print_(PRINT_CONSOLE, {word_("\tz\n"), 0}), "      z\n");
}

// A Float read through its address ("&") needs its own 4 bytes readable, a Double 8: a Float at the
// end of readable memory prints, a Double there prints nothing.
TEST_F(PrintWords, RealsThroughTheirAddressNeedTheirOwnBytesReadable)
{
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    char* area = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(area, MAP_FAILED);
    ASSERT_EQ(mprotect(area + page, page, PROT_NONE), 0);
    const float f = 2.5f;
    char* at = area + page - sizeof f;
    std::memcpy(at, &f, sizeof f);
    const std::uint32_t p = word_(at);
    EXPECT_EQ(print_(PRINT_CONSOLE, {word_("%&r|%&R|%&lf|%&Lr|%&f|%d\n"), 6, p, p, p, p, p, 7}),
              "2.500000|2.500000|2.500000|2.500000||7\n");
    munmap(area, 2 * page);
}

TEST_F(PrintWords, AFormatThatIsNoTextOrACountBeyondTheStackIsAnError)
{
    struct Case { std::uint32_t format; std::uint32_t count; std::uint32_t depth; int code; };
    const Case cases[] = {
        {0, 0, 2, -69},
        {0xFFFF, 0, 2, -69},
        {0x7FFF0000, 0, 2, -69},            // not mapped
        {word_("%d"), 3, 4, -253},          // three cells named, two there
        {word_("%d"), 0xFFFFFFFF, 4, -253},
        {word_("x"), 0, 1, -253},           // no room for the count
    };
    for (const Case& c : cases) {
        std::uint32_t cells[4] = {c.format, c.count, 1, 2};
        EXPECT_EQ(run_guarded([&] { print_word(PRINT_CONSOLE, cells, c.depth); }), c.code) << std::hex << c.format;
    }
}

}  // namespace
