// Script files: opening and the search path, the error state, binary strings and arrays (with
// headers checked against the file and the destination), text strings and numbers.
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "tests/vyn/runtime/error_fixture.h"
#include "tests/vyn/runtime/record_builder.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_aggregates.h"
#include "vyn/runtime/script_file_transfer.h"
#include "vyn/runtime/script_files.h"
#include "vyn/runtime/script_strings.h"
#include "vyn/runtime/script_values.h"
#include "vyn/support/rx_pool.h"

using namespace vyn;
using namespace vyn::test;

namespace {

// Writes and reads script files through the runtime calls, then checks the error state in the file
// object, the script variables read into and the bytes on disk. Ordinary failures are left in
// err_no, which ferrno() reports and clears; null arguments and reads from an output file raise
// script exceptions, caught with run_guarded(). SetUp() starts the heap and the name table before
// it makes types and publishes the String type through the compiler services. Reads take the
// address of a variable and replace what it holds, so tests pass address(&variable).
class ScriptFiles : public ErrorTest {
protected:
    void SetUp() override
    {
        ErrorTest::SetUp();
        heap_start();
        names_init();
        compiler_.string = type_new("String", KIND_STRING, TYPE_OBJECT | TYPE_OWNS_BUFFER, 16);
        set_compiler_services(&compiler_);
        int32_ = type_new("Int32", KIND_INT32);
    }
    void TearDown() override
    {
        // The standard files and the names go before the base fixture is taken down, the reverse
        // of the order in SetUp().
        std_files_close();
        names_free();
        ErrorTest::TearDown();
    }
    struct Compiler final : BootCompilerServices {
        std::uint32_t string_type() override { return address(string); }
        TypeRecord* string = nullptr;
    };

    // Script calls take a text as a 32-bit address. The name table keeps the interned copy, so
    // callers free nothing.
    static std::uint32_t text_(const char* t) { return address(name_intern(t)); }
    // Object 0 asks for a new file object. One comes back even when the open fails, which lets a
    // test look at its err_no.
    static std::uint32_t open_(const char* name, std::uint32_t mode) { return obj_fopen_md(0, text_(name), mode); }
    static ScriptFile* f_(std::uint32_t file) { return file_object(file); }
    // Binary mode puts the bytes on disk unchanged, as the tests of CR LF line ends and of headers
    // with zero bytes need.
    static void write_file_(const char* name, const std::string& bytes)
    {
        std::FILE* out = std::fopen(name, "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    static std::string string_of_(std::uint32_t string)
    {
        const char* chars = nullptr;
        // The length comes from the string, not from a terminator; a negative one means the
        // address holds no string, which stays distinct from an empty text.
        int n = string_chars(string, &chars);
        return n < 0 ? "<none>" : std::string(chars, std::size_t(n));
    }
    // The text of a line read from a file holding the bytes.
    std::string read_line_(std::uint32_t file, std::uint32_t* variable)
    {
        trd_str(file, address(variable));
        return string_of_(*variable);
    }
    Compiler    compiler_;
    TypeRecord* int32_ = nullptr;
};

TEST_F(ScriptFiles, FailedOpensSetTheirCodeWithoutAnException)
{
    std::uint32_t r = open_("missing.txt", FILE_RD);
    EXPECT_EQ(f_(r)->err_no, FILE_ERR_OPENING);
    EXPECT_EQ(f_(r)->h, 0u);
    // The object was made by the open itself and keeps that mark although the open failed.
    EXPECT_TRUE(f_(r)->mode & FILE_ALLOCATED);
    std::uint32_t w = open_("no/such/folder/out.txt", FILE_WR | FILE_CREATE);
    EXPECT_EQ(f_(w)->err_no, FILE_ERR_CREATING);
    EXPECT_TRUE(g_host.empty());
    // Asking for the code also clears it, so the same question on the next line gives 0.
    EXPECT_EQ(ferrno(w), FILE_ERR_CREATING);
    EXPECT_EQ(ferrno(w), 0);
    EXPECT_EQ(ferrno(0), FILE_ERR_OPENING);   // no object
    EXPECT_EQ(ftell_file(w), -1);             // no stream: the position query fails
    EXPECT_EQ(ferrno(w), FILE_ERR_TELLING);
}

// A folder is no file: every mode fails with its open code, and a read open goes on to the search
// path, where a file of that name is found.
TEST_F(ScriptFiles, AFolderIsNotOpenedAsAFile)
{
    mkdir("folder", 0755);
    struct Case {
        std::uint32_t mode;
        std::int32_t  code;
    };
    // Reading modes, even with update, report the opening code; modes that could make the file
    // report the creating code.
    const Case cases[] = {
        {FILE_RD, FILE_ERR_OPENING},
        {FILE_RD | FILE_BIN, FILE_ERR_OPENING},
        {FILE_RD | FILE_UPDATE, FILE_ERR_OPENING},
        {FILE_WR | FILE_CREATE, FILE_ERR_CREATING},
        {FILE_APPEND, FILE_ERR_CREATING},
    };
    for (const Case& c : cases) {
        std::uint32_t file = open_("folder", c.mode);
        EXPECT_EQ(f_(file)->err_no, c.code) << std::hex << c.mode;
        EXPECT_EQ(f_(file)->h, 0u) << std::hex << c.mode;
    }
    mkdir("shelf", 0755);
    // The file has the same name as the folder made above, so the open must pass over that folder
    // to reach it.
    write_file_("shelf/folder", "found\n");
    add_path(text_("shelf"));
    std::uint32_t line = 0;
    std::uint32_t r = open_("folder", FILE_RD);
    ASSERT_EQ(f_(r)->err_no, 0);
    EXPECT_EQ(read_line_(r, &line), "found");
    obj_fclose(r);
}

TEST_F(ScriptFiles, TheSearchPathServesReadOpensOnlyLastAddedFirst)
{
    mkdir("first", 0755);
    mkdir("second", 0755);
    write_file_("first/data.txt", "one\n");
    write_file_("second/data.txt", "two\n");
    add_path(text_("first"));
    // Added with a backslash here and removed as "second/" below: the separator's kind does not
    // matter, nor does the letter case in "FIRST".
    add_path(text_("second\\"));
    std::uint32_t line = 0;
    std::uint32_t r = open_("data.txt", FILE_RD);
    ASSERT_EQ(f_(r)->err_no, 0);
    EXPECT_EQ(read_line_(r, &line), "two");
    fclose_release(r);

    std::uint32_t w = open_("data.txt", FILE_WR | FILE_CREATE);   // made here, not in a folder
    ASSERT_EQ(f_(w)->err_no, 0);
    obj_fclose(w);
    struct stat st{};
    EXPECT_EQ(stat("data.txt", &st), 0);
    EXPECT_EQ(read_file("second/data.txt"), "two\n");

    // Without this the next read would find the file just written here and not get as far as the
    // search path.
    std::remove("data.txt");
    del_path(text_("second/"));
    r = open_("data.txt", FILE_RD);
    ASSERT_EQ(f_(r)->err_no, 0);
    EXPECT_EQ(read_line_(r, &line), "one");
    obj_fclose(r);
    del_path(text_("FIRST"));
    EXPECT_EQ(f_(open_("data.txt", FILE_RD))->err_no, FILE_ERR_OPENING);
}

// A folder added in any spelling is removed by the same text, or by another spelling of it.
TEST_F(ScriptFiles, AFolderAddedIsRemovedByTheSameText)
{
    mkdir("kept", 0755);
    // Makes "other/../kept" a valid path even when it is walked folder by folder.
    mkdir("other", 0755);
    write_file_("kept/data.txt", "kept\n");
    struct Case { const char* added; const char* removed; };
    const Case cases[] = {{"./kept", "./kept"}, {"./kept/", "kept"}, {"other/../kept", "kept"}, {"kept", ".\\kept\\"}};
    for (const Case& c : cases) {
        add_path(text_(c.added));
        std::uint32_t r = open_("data.txt", FILE_RD);
        ASSERT_EQ(f_(r)->err_no, 0) << c.added;
        obj_fclose(r);
        del_path(text_(c.removed));
        // The failed open shows that no entry is left, so the next case can't succeed through the
        // folder of this one.
        EXPECT_EQ(f_(open_("data.txt", FILE_RD))->err_no, FILE_ERR_OPENING) << c.added << " / " << c.removed;
    }
}

TEST_F(ScriptFiles, StringsRoundTripInBinaryIncludingTheEmptyOne)
{
    std::uint32_t w = open_("strings.bin", FILE_WR | FILE_CREATE | FILE_BIN);
    bwr_str(w, string_new(-1, "hello"));
    bwr_str(w, string_new(0, nullptr));
    bwr_arr(w, text_("z"));   // a C string as an array is a string
    obj_fclose(w);
    // Each string is a 4-byte header, a 4-byte length and the characters without a terminator: 8 +
    // 5, 8 + 0 and 8 + 1 make the 30 bytes. The count is given because the literal contains zeros.
    EXPECT_EQ(read_file("strings.bin"), std::string("\x17\0\0\x40\x05\0\0\0hello\x17\0\0\x40\0\0\0\0\x17\0\0\x40\x01\0\0\0z", 30));

    std::uint32_t r = open_("strings.bin", FILE_RD | FILE_BIN);
    // The three destinations start as nothing, a String and a C string; a read must leave a String
    // in each.
    std::uint32_t a = 0, b = string_new(-1, "old"), c = text_("c string");
    brd_str(r, address(&a));
    brd_str(r, address(&b));
    brd_str(r, address(&c));
    EXPECT_EQ(f_(r)->err_no, 0);
    EXPECT_EQ(string_of_(a), "hello");
    // The terminator is not in the file; the read adds it after the five characters.
    EXPECT_EQ(reinterpret_cast<StringBody*>(a)->buffer[5], 0);
    EXPECT_EQ(string_of_(b), "");
    EXPECT_TRUE(is_string_object(c));
    EXPECT_EQ(string_of_(c), "z");
    std::uint32_t d = 0;
    // Nothing is left in the file: the end is reported and the variable keeps its 0.
    brd_str(r, address(&d));
    EXPECT_EQ(ferrno(r), FILE_ERR_EOF);
    EXPECT_EQ(d, 0u);
}

// A header that promises more than the file holds, or another kind, reads nothing and allocates
// nothing.
TEST_F(ScriptFiles, AStringHeaderBeyondTheFileIsAReadError)
{
    // The header promises 0x7FFFFFFF characters and three follow. The literal is split because
    // "abc" are hex digits and would otherwise be taken into the \x7F escape.
    write_file_("long.bin", std::string("\x17\0\0\x40\xFF\xFF\xFF\x7F" "abc", 11));
    // The length fits the one byte that follows, so only the first header byte, 0x18 where a
    // string has 0x17, can cause the refusal.
    write_file_("kind.bin", std::string("\x18\0\0\x40\x01\0\0\0x", 9));
    for (const char* name : {"long.bin", "kind.bin"}) {
        std::uint32_t r = open_(name, FILE_RD | FILE_BIN);
        std::uint32_t s = 0;
        brd_str(r, address(&s));
        EXPECT_EQ(f_(r)->err_no, FILE_ERR_READING) << name;
        EXPECT_EQ(s, 0u) << name;
    }
}

TEST_F(ScriptFiles, ArraysRoundTripAndForeignHeadersAreRefused)
{
    // The last argument is the fixed element count; 0 makes a dynamic array, which grows as
    // elements are appended.
    TypeRecord* dynamic = array_new("Int32[]", int32_, 0);
    TypeRecord* fixed = array_new("Int32[2]", int32_, 2);
    std::uint32_t source = new_of_type(address(dynamic), 0);
    for (std::uint32_t v : {7u, 8u, 9u}) aggregate_append(source, v, 0);
    std::uint32_t w = open_("arrays.bin", FILE_WR | FILE_CREATE | FILE_BIN);
    bwr_arr(w, source);
    obj_fclose(w);

    std::uint32_t r = open_("arrays.bin", FILE_RD | FILE_BIN);
    std::uint32_t copy = new_of_type(address(dynamic), 0);
    brd_arr(r, address(&copy));
    ASSERT_EQ(f_(r)->err_no, 0);
    // The first word of a dynamic array's body is the address of its data, the second its element
    // count.
    const auto* body = reinterpret_cast<const std::uint32_t*>(copy);
    ASSERT_EQ(body[1], 3u);
    const auto* data = reinterpret_cast<const std::uint32_t*>(body[0]);
    EXPECT_EQ(data[0], 7u);
    EXPECT_EQ(data[2], 9u);
    obj_fclose(r);

    // Three elements do not go into a fixed array of two.
    r = open_("arrays.bin", FILE_RD | FILE_BIN);
    std::uint32_t two = new_of_type(address(fixed), 0);
    brd_arr(r, address(&two));
    EXPECT_EQ(f_(r)->err_no, FILE_ERR_READING);
    obj_fclose(r);

    // Element sizes that differ, and a count whose data would overflow or pass the end.
    struct Case { const char* what; std::string bytes; };
    // After the first word come the element count and the element size. The first case has
    // elements of 8 bytes where Int32 has 4; in the second, 0x40000001 times 0x40000000 does not
    // fit 32 bits; the last needs 16 * 4 = 64 bytes and 8 follow.
    const Case cases[] = {
        {"element size", std::string("\x18\0\0\x40\x01\0\0\0\x08\0\0\0\x07\0\0\0", 16) + std::string(8, 'x')},
        {"overflow", std::string("\x18\0\0\x40\x01\0\0\x40\0\0\0\x40\x07\0\0\0", 16) + std::string(8, 'x')},
        {"past the end", std::string("\x18\0\0\x40\x10\0\0\0\x04\0\0\0\x07\0\0\0", 16) + std::string(8, 'x')},
    };
    for (const Case& c : cases) {
        write_file_("bad.bin", c.bytes);
        r = open_("bad.bin", FILE_RD | FILE_BIN);
        std::uint32_t into = new_of_type(address(dynamic), 0);
        brd_arr(r, address(&into));
        EXPECT_EQ(f_(r)->err_no, FILE_ERR_READING) << c.what;
        EXPECT_EQ(reinterpret_cast<const std::uint32_t*>(into)[0], 0u) << c.what;   // no buffer made
        obj_fclose(r);
    }
}

TEST_F(ScriptFiles, TextLinesQuotedTextsAndLineEnds)
{
    // A text that starts with a quote is read up to the closing quote and loses both; the rest of
    // the line stays for the next read, with its leading blank. Other texts run to the line end.
    write_file_("lines.txt", "\"quoted text\" rest\nplain\r\nsecond\r\nlast");
    std::uint32_t r = open_("lines.txt", FILE_RD);
    std::uint32_t s = 0;
    EXPECT_EQ(read_line_(r, &s), "quoted text");
    EXPECT_EQ(read_line_(r, &s), " rest");
    EXPECT_EQ(read_line_(r, &s), "plain");
    EXPECT_EQ(read_line_(r, &s), "second");   // the LF after a CR belongs to the line end
    // A last line without a line end is still delivered, although reading it meets the end of the
    // file.
    EXPECT_EQ(read_line_(r, &s), "last");
    EXPECT_EQ(ferrno(r), FILE_ERR_EOF);        // once after reading past the end
    EXPECT_EQ(ferrno(r), 0);
}

TEST_F(ScriptFiles, TextNumbersInTheirWidths)
{
    std::uint32_t w = open_("numbers.txt", FILE_WR | FILE_CREATE);
    twr_i32(w, -5);
    twr_endl(w);
    // The switch stays on until it is turned off and covers signed numbers too: -1 comes out as
    // its 32-bit pattern, 0xffffffff.
    twr_hex(w, true);
    twr_u32(w, 255);
    twr_str(w, text_(" "));
    twr_i32(w, -1);
    twr_hex(w, false);
    twr_str(w, text_(" "));
    twr_bool(w, 0);
    twr_str(w, text_(" "));
    twr_double(w, 2.5);
    obj_fclose(w);
    EXPECT_EQ(read_file("numbers.txt"), "-5\n0xff 0xffffffff false 2.500000");

    write_file_("in.txt", "-5 300 -129 true 0x10 1.5");
    std::uint32_t r = open_("in.txt", FILE_RD);
    std::int8_t small = 0;
    std::uint8_t byte = 0;
    std::int32_t wide = 0;
    trd_number(r, address(&small), TRD_I08);
    EXPECT_EQ(small, -5);
    // 300 is above 255, the most an unsigned byte holds. The number is used up all the same, so
    // the next read gets -129.
    trd_number(r, address(&byte), TRD_W08);
    EXPECT_EQ(ferrno(r), FILE_ERR_RANGE);
    trd_number(r, address(&small), TRD_I08);
    EXPECT_EQ(ferrno(r), FILE_ERR_RANGE);
    // -129 is below -128, and a number out of range leaves the destination as it was.
    EXPECT_EQ(small, -5);
    // The destination is a 32-bit variable: a boolean is stored as a whole word, not as one byte.
    trd_number(r, address(&wide), TRD_BOO);
    EXPECT_EQ(wide, 1);
    // The 0x prefix alone selects base 16; the hex switch was never set on this file.
    trd_number(r, address(&wide), TRD_W32);
    EXPECT_EQ(wide, 16);
    double d = 0;
    trd_number(r, address(&d), TRD_DBL);
    EXPECT_EQ(d, 1.5);
}

TEST_F(ScriptFiles, AnOutputTextFileIsNotRead)
{
    std::uint32_t w = open_("out.txt", FILE_WR | FILE_CREATE);
    std::uint32_t s = 0;
    // Reading in the wrong direction raises an exception instead of leaving a code in err_no.
    EXPECT_NE(run_guarded([&] { trd_str(w, address(&s)); }), 0);
    EXPECT_NE(error_message_text(), nullptr);
    EXPECT_NE(std::string(error_message_text()).find("TextFile: can't read from output file"), std::string::npos);
}

TEST_F(ScriptFiles, NullFilesAndDestinationsAreScriptExceptions)
{
    std::uint32_t s = 0;
    // There is no such file, but the object is valid, so the null destination below is reported
    // even though the file has no open stream.
    std::uint32_t r = open_("x", FILE_RD);
    EXPECT_EQ(run_guarded([&] { bwr_value(0, 1, 4); }), FILE_ERR_OUTPUT_NULL);
    // An address that holds no object counts as a null file, just like 0.
    EXPECT_EQ(run_guarded([&] { brd_str(0x100, address(&s)); }), FILE_ERR_INPUT_NULL);
    EXPECT_EQ(run_guarded([&] { brd_str(r, 0); }), FILE_ERR_DEST_NULL);
    EXPECT_NE(run_guarded([&] { bwr_str(open_("y", FILE_WR | FILE_CREATE), 0); }), 0);
}

// An object given to open that is no file object (a String, an address of no object) is the NULL
// pointer error, and no file is opened or created for it.
TEST_F(ScriptFiles, OpeningIntoAnObjectOfNoFileIsRefused)
{
    const std::uint32_t objects[] = {string_new(-1, "held"), 0x1234567u};
    for (std::uint32_t object : objects) {
        // Clears the name first, so that a file found after the call can only come from that call.
        std::remove("refused.txt");
        EXPECT_EQ(run_guarded([&] { obj_fopen_md(object, text_("refused.txt"), FILE_WR | FILE_CREATE); }), VYN_ERR_NULL)
            << std::hex << object;
        struct stat st{};
        EXPECT_NE(stat("refused.txt", &st), 0) << std::hex << object;
    }
    EXPECT_EQ(string_of_(objects[0]), "held");
    std::uint32_t file = open_("refused.txt", FILE_WR | FILE_CREATE);   // a file object still opens
    // Opening into an existing file object reuses it: the same address comes back, now reading the
    // file it had created.
    EXPECT_EQ(obj_fopen_md(file, text_("refused.txt"), FILE_RD), file);
    EXPECT_EQ(f_(file)->err_no, 0);
    obj_fclose(file);
}

TEST_F(ScriptFiles, MemoryFilesHandTheirBufferOver)
{
    // A memory file has no name, hence the second 0. It is binary even though FILE_BIN is not
    // asked for.
    std::uint32_t m = obj_fopen_md(0, 0, FILE_KIND_MEM | FILE_CREATE);
    ASSERT_EQ(f_(m)->err_no, 0);
    EXPECT_TRUE(f_(m)->mode & FILE_BIN);
    bwr_value(m, 0x11223344, 4);
    bwr_str(m, text_("ab"));
    // A leading length word, the 4-byte value, then the string as an 8-byte header and 2
    // characters: 18 bytes, the length word counting itself.
    EXPECT_EQ(ftell_file(m), 4 + 4 + 8 + 2);
    // Taken before the close, the buffer passes to the caller: it outlives the file object and is
    // freed at the end of the test.
    std::uint32_t buffer = mem_io_buf(m);
    obj_fclose(m);
    std::uint32_t length = 0;
    std::memcpy(&length, reinterpret_cast<void*>(buffer), 4);
    EXPECT_EQ(length, 18u);

    // When a memory file is read, the buffer's address stands in the place of the name and its
    // size follows the mode. Reading starts after the length word, so the first value is
    // 0x11223344.
    std::uint32_t r = obj_fopen_md(0, buffer, FILE_KIND_MEM | FILE_RD, length);
    std::uint32_t v = 0, s = 0;
    brd_value(r, address(&v), 4);
    brd_str(r, address(&s));
    EXPECT_EQ(v, 0x11223344u);
    EXPECT_EQ(string_of_(s), "ab");
    EXPECT_EQ(f_(r)->err_no, 0);
    obj_fclose(r);
    // Closing the reading file leaves the buffer with the caller, and it can go only once that
    // file no longer uses it.
    rx_alloc_hooks()->free(reinterpret_cast<void*>(buffer));
}

TEST_F(ScriptFiles, TheStandardFilesAreMadeOnce)
{
    std::uint32_t out = std_file(STD_OUT);
    EXPECT_EQ(std_file(STD_OUT), out);
    EXPECT_STREQ(f_(out)->name, "<stdout>");
    EXPECT_EQ(f_(out)->mode, 0x420u);
    // The terminal flag depends on how the tests are started, so it is masked out.
    EXPECT_EQ(f_(std_file(STD_IN))->mode & ~FILE_TERMINAL, std::uint32_t(FILE_RD));
    std::uint32_t log = std_file(STD_LOG);
    EXPECT_EQ(f_(log)->mode, 0x424u);
    twr_str(log, text_("to the log"));
    obj_fclose(log);   // forgets the log: the next use opens it again
    EXPECT_EQ(read_file("vyn_usr.log"), "to the log");
    obj_fclose(out);   // the process's output stays open
    // A flush that succeeds shows that the stream itself was not closed with the script object.
    EXPECT_EQ(std::fflush(stdout), 0);
}

}  // namespace
