// The conversion words and the file and stream words, built from tokens and run by the machine.
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/vyn/runtime/machine/families_fixture.h"
#include "tests/vyn/runtime/record_builder.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_values.h"
#include "vyn/runtime/script_files.h"
#include "vyn/runtime/script_strings.h"

namespace vyn::test {
namespace {

// Comparing bit patterns makes the float checks exact and lets them share the cell comparison used
// for integers.
std::uint32_t bits_of(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// A double takes two cells, split in the same way as a 64-bit integer.
Cells double_cells(double d)
{
    std::uint64_t b;
    std::memcpy(&b, &d, 8);
    return wide(b);
}

class ConversionWords : public FamiliesTest {
protected:
    void SetUp() override
    {
        FamiliesTest::SetUp();
        names_init();
        // The two type records are what the compiler services hand out during the test: one for
        // new string objects, one for lookup by name.
        compiler_.string = type_new("String", KIND_STRING, TYPE_OBJECT | TYPE_OWNS_BUFFER, 16);
        compiler_.int32 = type_new("Int32", KIND_INT32);
        set_compiler_services(&compiler_);
    }
    void TearDown() override
    {
        // The services are withdrawn first because compiler_ belongs to this fixture. The standard
        // files are closed before the name table goes.
        set_compiler_services(nullptr);
        std_files_close();
        names_free();
        FamiliesTest::TearDown();
    }
    struct Compiler final : BootCompilerServices {
        std::uint32_t string_type() override { return address(string); }
        // Returns 0 for names other than "Int32", which is how the test provokes the type name
        // error.
        std::uint32_t type_named(const char* name) override { return std::strcmp(name, "Int32") ? 0 : address(int32); }
        TypeRecord *string = nullptr, *int32 = nullptr;
    };
    // Token for the address of an interned text, so that the built word pushes it like a number.
    static std::string text_token(const char* t) { return std::to_string(address(name_intern(t))); }
    static std::string chars(std::uint32_t value)
    {
        const char* c = nullptr;
        int n = string_chars(value, &c);
        return n < 0 ? "<none>" : std::string(c, std::size_t(n));
    }
    Compiler compiler_;
};

// Each case runs inline (as the compiler copies it) and called; the x87 stack is left as found.
TEST_F(ConversionWords, NumericConversionsInlineAndCalled)
{
    struct Case { const char* word; std::string operands; Cells result; };
    // Bits above the source width are ignored, so 0x1280 read as 8 bits gives 0x80. Not every W
    // word is unsigned: $W32>64 extends 0xFFFFFFFF with zeros, while $W32>F makes it -1.0. Out of
    // range, $F>W32 gives 0x80000000 for 3.0e9, but $D>W32 keeps the low half of a 64-bit result,
    // so 4294967297.0 becomes 1.
    const Case cases[] = {
        {"$I8>32", "128", {0xFFFFFF80u}},
        {"$W8>32", "0x1280", {0x80}},
        {"$I16>32", "0x18000", {0xFFFF8000u}},
        {"$W16>32", "0x18000", {0x8000}},
        {"$W32>8", "0x1234", {0x34}},
        {"$W32>16", "0x123456", {0x3456}},
        {"$W8>64", "0x1FF", wide(0xFF)},
        {"$W32>64", "0xFFFFFFFF", wide(4294967295u)},
        {"$I8>64", "0xFF", wide(~0ull)},
        {"$I16>64", "0x7FFF", wide(0x7FFF)},
        {"$I32>64", "-2", wide(~1ull)},
        {"$W64>32", wide_tokens(0x100000005ull), {5}},
        {"$W8>F", "0xFF", {bits_of(255.0f)}},
        {"$W16>F", "0xFFFF", {bits_of(65535.0f)}},
        {"$W32>F", "0xFFFFFFFF", {bits_of(-1.0f)}},
        {"$W64>F", wide_tokens(std::uint64_t(-3)), {bits_of(-3.0f)}},
        {"$W8>D", "0x80", double_cells(128.0)},
        {"$W32>D", "-7", double_cells(-7.0)},
        {"$W64>D", wide_tokens(1ull << 40), double_cells(1099511627776.0)},
        {"$F>D", float_tokens(1.5f), double_cells(1.5)},
        {"$D>F", double_tokens(0.1), {bits_of(0.1f)}},
        {"$F>W32", float_tokens(-2.7f), {std::uint32_t(-2)}},
        {"$F>W32", float_tokens(2.7f), {2}},
        {"$F>W32", float_tokens(3.0e9f), {0x80000000u}},
        {"$F>W64", float_tokens(-2.7f), wide(std::uint64_t(-2))},
        {"$D>W64", double_tokens(-1e19), wide(0x8000000000000000ull)},
        {"$D>W64", double_tokens(8589934591.9), wide(8589934591ull)},
        {"$D>W32", double_tokens(4294967297.0), {1}},
        {"$D>W32", double_tokens(-2.5), {std::uint32_t(-2)}},
    };
    for (const Case& c : cases) {
        for (const char* form : {"", "call:"}) {
            SCOPED_TRACE(std::string(form) + c.word + " " + c.operands);
            // A conversion that left a value on the x87 stack would move its top; repeated, that
            // would fill the eight registers.
            int top = x87_top();
            EXPECT_EQ(eval(c.operands + " " + form + c.word), c.result);
            EXPECT_EQ(x87_top(), top);
        }
    }
}

// The truncating words round toward zero for their store only: the rounding mode stays.
TEST_F(ConversionWords, TruncationLeavesTheControlWord)
{
    std::uint16_t before = 0, after = 0;
    asm volatile("fnstcw %0" : "=m"(before));
    // The cells are listed from the top: 2 and 0 are the low and high halves of the last result,
    // and the final 2 is the first one.
    EXPECT_EQ(eval(double_tokens(2.5) + " $D>W32 " + double_tokens(2.5) + " $D>F $F>D $D>W64"), (Cells{2, 0, 2}));
    asm volatile("fnstcw %0" : "=m"(after));
    EXPECT_EQ(after, before);
}

TEST_F(ConversionWords, TextsToNumbersAndBack)
{
    // Parsing stops at the first character that is not part of the number, here after 12.
    EXPECT_EQ(eval(text_token("12ab") + " $S>W32"), (Cells{12}));
    EXPECT_EQ(eval(text_token("-42") + " $S>W32"), (Cells{std::uint32_t(-42)}));
    // Values too wide for the target are cut rather than refused: 300 is 0x12C, and its low byte
    // 0x2C is 44.
    EXPECT_EQ(eval(text_token("300") + " $S>W8"), (Cells{44}));
    EXPECT_EQ(eval(text_token("0x12345") + " $S>W16"), (Cells{0x2345}));
    // The source here is a string object and not an interned name; the same words accept both.
    EXPECT_EQ(eval(std::to_string(string_new(-1, "-5000000000")) + " $S>W64"), wide(std::uint64_t(-5000000000LL)));
    EXPECT_EQ(eval(text_token("2.5") + " $S>F"), (Cells{bits_of(2.5f)}));
    EXPECT_EQ(eval(text_token("-0.25") + " $S>D"), double_cells(-0.25));

    // The cell is narrowed to the named width before it is printed, so 0x80 is read as the signed
    // byte -128.
    EXPECT_EQ(chars(eval("0x80 $I8>S")[0]), "-128");
    EXPECT_EQ(chars(eval("0x18000 $I16>Z")[0]), "-32768");
    EXPECT_EQ(chars(eval("0xFFFFFFFF $W32>S")[0]), "4294967295");
    EXPECT_EQ(chars(eval("0xFFFFFFFF $I32>Z")[0]), "-1");
    EXPECT_EQ(chars(eval(wide_tokens(~0ull) + " $W64>S")[0]), "18446744073709551615");
    EXPECT_EQ(chars(eval(wide_tokens(~0ull) + " $I64>Z")[0]), "-1");
    EXPECT_EQ(chars(eval(float_tokens(2.5f) + " $F>Z")[0]), "2.500000");
    EXPECT_EQ(chars(eval(double_tokens(-0.5) + " $D>S")[0]), "-0.500000");
    std::uint32_t s = eval("7 $I32>S")[0];
    EXPECT_TRUE(is_string_object(s));
    std::uint32_t z = eval(std::to_string(s) + " $S>Z")[0];
    // $S>Z turns the object into an interned name, which str_to_c then leaves as it is.
    EXPECT_TRUE(name_is_interned(reinterpret_cast<const char*>(z)));
    EXPECT_EQ(eval(std::to_string(z) + " str_to_c"), (Cells{z}));
    EXPECT_EQ(eval("0 str_to_c"), (Cells{0}));
    static char raw[] = "raw text";
    std::uint32_t interned = eval(address_token(raw) + " str_from_c")[0];
    // The raw array is not in the name table, so the result must be a different address. An
    // address that is interned already comes back unchanged from $C>Z.
    EXPECT_NE(interned, address(raw));
    EXPECT_EQ(eval(std::to_string(interned) + " $C>Z"), (Cells{interned}));
}

TEST_F(ConversionWords, BadTextsAndTypeNamesAreErrors)
{
    struct Case { std::string tokens; const char* message; };
    const Case cases[] = {
        {text_token("abc") + " $S>W32", "bad number"},
        {text_token("99999999999999") + " $S>W32", "number overflow"},
        {text_token("Foo") + " $S>Y", "incorrect type name \"Foo\""},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that exactly one report can be demanded.
        reports_.clear();
        EXPECT_NE(run(c.tokens), 0) << c.tokens;
        ASSERT_EQ(reports_.size(), 1u) << c.tokens;
        EXPECT_NE(reports_[0].find(c.message), std::string::npos) << reports_[0];
    }
    // 16 is not the address of a text; the word must end with an error result while the test
    // process carries on.
    EXPECT_EQ(run("16 $S>W32"), -69);
    EXPECT_EQ(eval(text_token("Int32") + " $S>Y"), (Cells{address(compiler_.int32)}));
}

class FileWords : public ConversionWords {};

TEST_F(FileWords, WritesChainAndReadsFillTheirVariables)
{
    // The flags lie under the name, and the word leaves the new file object on the stack.
    std::uint32_t file = eval(std::to_string(FILE_CREATE | FILE_WR | FILE_BIN) + " " + text_token("words.bin") + " fopen_md")[0];
    ASSERT_EQ(file_object(file)->err_no, 0);
    std::string f = std::to_string(file);
    // Each write takes its value and leaves the file for the next, so the file alone remains. The
    // narrow words store the low part: 0x1FF is written as 0xFF and 0x12345 as 0x2345.
    EXPECT_EQ(eval(f + " 0x1FF $B<W08 0x12345 $B<W16 7 $B<W32 " + wide_tokens(0x1122334455667788ull) + " $B<W64 " +
                   text_token("abc") + " $B<STR " + std::to_string(string_new(0, nullptr)) + " $B<STR"),
              (Cells{file}));
    EXPECT_EQ(eval(f + " obj_fclose"), Cells{});
    std::uint32_t r = eval(text_token("rb") + " " + text_token("words.bin") + " fopen")[0];
    std::string rt = std::to_string(r);
    // The 64-bit read fills cells[4] and cells[5]; cells[3] is skipped to keep that pair aligned
    // to 8 bytes.
    alignas(8) std::uint32_t cells[6] = {};
    // One variable starts at 0 and the other with old text, so the reads cover both filling an
    // unset variable and replacing a string with an empty one.
    std::uint32_t s = 0, empty = string_new(-1, "old");
    EXPECT_EQ(eval(rt + " " + address_token(&cells[0]) + " $B>W08 " + address_token(&cells[1]) + " $B>W16 " +
                   address_token(&cells[2]) + " $B>W32 " + address_token(&cells[4]) + " $B>W64 " + address_token(&s) +
                   " $B>STR " + address_token(&empty) + " $B>STR ferrno"),
              (Cells{0}));
    EXPECT_EQ(chars(empty), "");
    EXPECT_EQ(cells[0], 0xFFu);
    EXPECT_EQ(cells[1], 0x2345u);
    EXPECT_EQ(cells[2], 7u);
    EXPECT_EQ(cells[4], 0x55667788u);
    EXPECT_EQ(cells[5], 0x11223344u);
    EXPECT_EQ(chars(s), "abc");
    // The numbers take 1 + 2 + 4 + 8 = 15 bytes. Each string has 8 bytes in front of its
    // characters, giving 11 for "abc" and 8 for the empty one, 34 in all.
    EXPECT_EQ(eval(rt + " ftell"), (Cells{1 + 2 + 4 + 8 + 8 + 3 + 8}));
    EXPECT_EQ(eval(rt + " fclose"), Cells{});
    std::remove("words.bin");
}

TEST_F(FileWords, TextWritesInHexadecimalAndBack)
{
    std::uint32_t file = eval(text_token("w") + " " + text_token("words.txt") + " fopen")[0];
    std::string f = std::to_string(file);
    // The number base stays in force until changed. In hexadecimal the signed word prints -1 as
    // 0xffffffff; after $T<DEC it prints -1. Nothing is put between values, and a nonzero boolean
    // such as 5 prints as true.
    EXPECT_EQ(eval(f + " $T<HEX 255 $T<W32 32 $T<I32 0xFFFFFFFF $T<I32 $T<DEC 32 $T<I32 0xFFFFFFFF $T<I32 $T<EOL 0 $T<BOO "
                   "5 $T<BOO " + wide_tokens(std::uint64_t(-3)) + " $T<I64 " + double_tokens(0.5) + " $T<DBL " +
                   float_tokens(1.5f) + " $T<FLT"),
              (Cells{file}));
    eval(f + " fclose");
    std::FILE* in = std::fopen("words.txt", "rb");
    char text[128] = {};
    // Reading one byte less than the zeroed array keeps a terminator at the end.
    std::fread(text, 1, sizeof text - 1, in);
    std::fclose(in);
    EXPECT_STREQ(text, "0xff0x200xffffffff32-1\nfalsetrue-30.5000001.500000");
    std::remove("words.txt");
}

TEST_F(FileWords, TextReadsOfLinesAndNumbers)
{
    std::FILE* out = std::fopen("read.txt", "wb");
    // Covers a quoted text, a line ended by carriage return and newline, and numbers with spaces
    // in front, the last of them ending at the end of the file.
    std::fputs("\"a b\"\r\nline\r\n -12 0x1F", out);
    std::fclose(out);
    std::uint32_t file = eval(text_token("r") + " " + text_token("read.txt") + " fopen")[0];
    std::string f = std::to_string(file);
    std::uint32_t quoted = 0, rest = 0, line = 0;
    std::int16_t small = 0;
    std::uint32_t word = 0;
    EXPECT_EQ(eval(f + " " + address_token(&quoted) + " $T>STR " + address_token(&rest) + " $T>STR " + address_token(&line) +
                   " $T>STR " + address_token(&small) + " $T>I16 " + address_token(&word) + " $T>W32 ferrno"),
              (Cells{std::uint32_t(FILE_ERR_EOF)}));
    EXPECT_EQ(chars(quoted), "a b");
    // The quoted read stops after the closing quote, so the second read finds an empty rest of
    // that line and the third gets "line".
    EXPECT_EQ(chars(rest), "");
    EXPECT_EQ(chars(line), "line");
    EXPECT_EQ(small, -12);
    EXPECT_EQ(word, 31u);
    // Reading the error also clears it: the end-of-file result above is not reported again.
    EXPECT_EQ(eval(f + " ferrno"), (Cells{0}));
    eval(f + " fclose");
    std::remove("read.txt");
}

// Deleting a file object closes its file (here: the buffered bytes reach the disk).
TEST_F(FileWords, DeletingAFileObjectClosesIt)
{
    std::uint32_t file = eval(text_token("w") + " " + text_token("deleted.txt") + " fopen")[0];
    // The file is not closed by a word here, so the text can reach the disk only through the
    // deletion.
    eval(std::to_string(file) + " " + text_token("kept") + " $T<STR");
    strong_decr(file);   // the creator's reference: the object goes
    std::FILE* in = std::fopen("deleted.txt", "rb");
    char text[16] = {};
    std::fread(text, 1, sizeof text - 1, in);
    std::fclose(in);
    EXPECT_STREQ(text, "kept");
    std::remove("deleted.txt");
}

// A string object takes the place of a file: the words append to it in place and leave the same
// handle. Hexadecimal holds for 255 and ends at $S<DEC, so the 64-bit value prints in decimal.
TEST_F(FileWords, TheStringStreamAppends)
{
    std::uint32_t s = string_new(0, nullptr);
    std::string t = std::to_string(s);
    EXPECT_EQ(eval(t + " " + text_token("n=") + " $S<STR $S<HEX 255 $S<I32 $S<DEC $S<EOL " + wide_tokens(std::uint64_t(-1)) +
                   " $S<W64 " + double_tokens(0.25) + " $S<DBL 1 $S<BOO"),
              (Cells{s}));
    EXPECT_EQ(chars(s), "n=0xff\n184467440737095516150.250000true");
}

TEST_F(FileWords, StandardStreamsAreObjectsAndNullFilesThrow)
{
    Cells streams = eval("cin cout cerr clog");
    ASSERT_EQ(streams.size(), 4u);
    // Cells are listed from the top, so the four pushes appear reversed: index 2 is cout and index
    // 3 is cin.
    EXPECT_EQ(streams[2], std_file(STD_OUT));
    EXPECT_EQ(eval("cout"), (Cells{streams[2]}));
    EXPECT_EQ(run("0 5 $B<W32"), FILE_ERR_OUTPUT_NULL);
    // The destination is a nonzero address that is not meant to be written; the null file must be
    // noticed first. The next line has a valid file and a null destination instead.
    EXPECT_EQ(run("0 0x200000 $T>I32"), FILE_ERR_INPUT_NULL);
    EXPECT_EQ(run(std::to_string(streams[3]) + " 0 $T>I32"), FILE_ERR_DEST_NULL);
    EXPECT_EQ(run("0 sys_save_beg"), FILE_ERR_OUTPUT_NULL);
    EXPECT_EQ(run("0 sys_load_end"), FILE_ERR_INPUT_NULL);
}

TEST_F(FileWords, AMemoryFileTakesItsLengthFromTheStack)
{
    // Three little-endian cells: 12, 9 and 1. The first equals the length passed to fopen_md, and
    // reading begins at the second.
    static std::uint8_t buffer[12] = {12, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0};
    std::uint32_t v[2] = {};
    std::uint32_t m = eval("12 " + std::to_string(FILE_KIND_MEM | FILE_RD) + " " + address_token(buffer) + " fopen_md")[0];
    // The length was taken as well as the flags and the address, leaving just the file.
    EXPECT_EQ(depth(), 1u);
    EXPECT_EQ(eval(std::to_string(m) + " " + address_token(&v[0]) + " $B>W32 " + address_token(&v[1]) + " $B>W32 ferrno"),
              (Cells{0}));
    EXPECT_EQ(v[0], 9u);
    EXPECT_EQ(v[1], 1u);
    // Both values have been read, so a third read meets the end of the buffer.
    EXPECT_EQ(eval(std::to_string(m) + " " + address_token(&v[0]) + " $B>W32 ferrno"), (Cells{std::uint32_t(FILE_ERR_EOF)}));
    eval(std::to_string(m) + " fclose");
}

}  // namespace
}  // namespace vyn::test
