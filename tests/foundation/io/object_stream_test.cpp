/*
 * Covers the stream layer below the records: header, fixed-width values, strings, checked numbers
 * and raw transfers. Input is mostly spelled out in bytes with le32, and results are compared with
 * exact state bits, because the difference between eof, fail and bad is part of the contract.
 * Setting the exception mask to 0 lets a test look at the state after a failure; under the default
 * mask the same failure arrives as a Failure. Reading the header also chooses the registry, so it
 * comes before other reads.
 */
#include "foundation/io/object_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "tests/foundation/io/test_objects.h"

using namespace orvel::io;
using orvel::test::le32;
using orvel::test::MemoryInput;
using orvel::test::MemoryStreams;

namespace {

// Bytes of a stream header with the given flags.
std::string header(int32_t flags)
{
    // 17 characters of text and 4 bytes of flags, 21 bytes together.
    return std::string(header_text) + le32(flags);
}

// A buffer that cannot report or change its position.
class UnseekableBuf : public std::stringbuf {
protected:
    // Asking for the current position also goes through seekoff, so returning -1 here hides the
    // position as well as blocking moves.
    pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override { return -1; }
    pos_type seekpos(pos_type, std::ios_base::openmode) override { return -1; }
};

}  // namespace

TEST(ObjectStream, HeaderIsTheNameAndTheFlags)
{
    MemoryStreams m;
    m.out.write_header_();
    EXPECT_EQ(m.bytes(), header(2));
    EXPECT_EQ(m.out.header_length(), 21);

    // A writer that cannot come back to patch lengths stores flags without 2.
    UnseekableBuf plain;
    OStream       out(&plain);
    out.write_header_();
    EXPECT_EQ(plain.str(), header(0));
    // The stream's own flags change along with the stored ones. If they did not, later records
    // would carry body lengths that the header denies.
    EXPECT_EQ(out.flags(), 0u);
}

// The stored flags are 1 | 4 = 5. Reading drops 1 and adds 2, which gives 6.
TEST(ObjectStream, ReadHeaderTakesFlagsButNeverOneAndAlwaysTwo)
{
    MemoryInput m(header(1 | 4) + "rest");
    m.in.read_header_();
    EXPECT_EQ(m.in.rdstate(), 0u);
    EXPECT_EQ(m.in.flags(), 2u | 4u);
    EXPECT_EQ(m.in.header_length(), 21);
    EXPECT_EQ(m.in.tellg(), 21);
    // seek counts from the end of the header while tellg reports the position in the buffer, so
    // offset 0 lands on 21.
    EXPECT_EQ(m.in.seek(0, seek_begin), 21);
}

// Meeting the end while looking for a header leaves no bit behind. The stream gets a Registry1 and
// no body lengths, and eof and fail appear only when a value is asked for.
TEST(ObjectStream, EmptyFileIsALegacyStreamWhoseFirstReadFails)
{
    MemoryInput m("");
    m.in.read_header_();
    EXPECT_EQ(m.in.rdstate(), 0u);
    EXPECT_EQ(m.in.flags() & flag_body_length, 0u);
    ASSERT_NE(m.in.registry(), nullptr);
    EXPECT_NE(dynamic_cast<Registry1*>(m.in.registry()), nullptr);
    int32_t v;
    EXPECT_THROW(m.in.read_int32(v), Failure);
    EXPECT_EQ(m.in.rdstate(), state_eof | state_fail);
}

// The name is there but the 4 bytes of flags are not. Under the default mask that raises; with a
// mask of 0 the reader clears the state, goes back to position 0 and treats the bytes as legacy
// data.
TEST(ObjectStream, HeaderWithoutFlags)
{
    {
        MemoryInput m{std::string(header_text)};
        EXPECT_THROW(m.in.read_header_(), Failure);
    }
    {
        MemoryInput m{std::string(header_text)};
        m.in.exceptions(0);
        m.in.read_header_();
        EXPECT_EQ(m.in.rdstate(), 0u);
        EXPECT_EQ(m.in.tellg(), 0);
        EXPECT_NE(dynamic_cast<Registry1*>(m.in.registry()), nullptr);
    }
}

// Looking for the header consumes bytes that belong to the data. They have to be given back, or
// the first number read would not be 42.
TEST(ObjectStream, ForeignBytesAreReadAsLegacyFromTheStart)
{
    MemoryInput m(le32(42) + le32(7));
    m.in.read_header_();
    int32_t a = 0, b = 0;
    m.in.read_int32(a);
    m.in.read_int32(b);
    EXPECT_EQ(a, 42);
    EXPECT_EQ(b, 7);
}

TEST(ObjectStream, FixedWidthValuesAreLittleEndianImages)
{
    MemoryStreams m;
    m.out.write_bool(true);
    m.out.write_int16(-2);
    m.out.write_int32(0x01020304);
    m.out.write_float(1.0f);
    m.out.write_int64(-1);
    struct Quad { float x, y, z, w; } q{1, 2, 3, 4};
    m.out.write_value(q);
    std::string bytes = m.bytes();
    // Values are packed without padding: the int16 starts at offset 1, the int32 at 3 and the
    // float at 7, for 35 bytes in total.
    ASSERT_EQ(bytes.size(), 1u + 2 + 4 + 4 + 8 + 16);
    EXPECT_EQ(bytes.substr(0, 7), std::string("\x01\xfe\xff\x04\x03\x02\x01", 7));
    // 1.0f has the bit pattern 0x3f800000, stored lowest byte first.
    EXPECT_EQ(bytes.substr(7, 4), std::string("\x00\x00\x80\x3f", 4));

    MemoryInput in(bytes);
    bool    flag = false;
    int16_t s = 0;
    int32_t i = 0;
    float   f = 0;
    int64_t l = 0;
    Quad    r{};
    in.in.read_bool(flag);
    in.in.read_int16(s);
    in.in.read_int32(i);
    in.in.read_float(f);
    in.in.read_int64(l);
    in.in.read_value(r);
    EXPECT_TRUE(flag);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(i, 0x01020304);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(l, -1);
    EXPECT_EQ(r.w, 4.0f);
    EXPECT_EQ(in.in.rdstate(), 0u);
}

TEST(ObjectStream, Strings)
{
    struct Case {
        std::string bytes;
        std::string text;
        uint32_t    state;
    };
    // A length of -1 is accepted as an empty string, while -5 is a failure. A short string keeps
    // its stated length with zeros at the end, but a huge length must not be allocated and gives
    // an empty text.
    const Case cases[] = {
        {le32(0), "", 0},
        {le32(-1), "", 0},
        {le32(3) + "abc", "abc", 0},
        {le32(5) + "ab", std::string("ab\0\0\0", 5), state_eof | state_fail},  // short: zero-filled
        {le32(0x7fffffff) + "abc", "", state_eof | state_fail},                 // no 2 GB string
        {le32(-5), "", state_fail},
    };
    for (const Case& c : cases) {
        MemoryInput m(c.bytes);
        m.in.exceptions(0);
        // Starts with old text to show that the target is replaced in each case, including the
        // failing ones.
        std::string text = "old";
        m.in.read_string(text);
        EXPECT_EQ(m.in.rdstate(), c.state) << c.text;
        EXPECT_EQ(text, c.text);
    }

    MemoryInput raising(le32(0x7ffffff0) + "x");
    std::string text;
    EXPECT_THROW(raising.in.read_string(text), Failure);
}

TEST(ObjectStream, StringVectors)
{
    MemoryStreams m;
    write_string_vector(m.out, {"a", "", "ccc"});
    std::vector<std::string> texts{"old"};
    MemoryInput              in(m.bytes());
    read_string_vector(in.in, texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "", "ccc"}));

    // A leading -2 is a marker and not a count; the real count, 3, follows it.
    MemoryInput marked(le32(-2) + le32(3) + le32(1) + "x" + le32(1) + "y" + le32(1) + "z");
    read_string_vector(marked.in, texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"x", "y", "z"}));

    // A count far beyond the data stops at the first string that fails.
    MemoryInput huge(le32(0x7fffffff) + le32(1) + "q");
    // The vector has to grow with the strings actually read. Sizing it by the stated count would
    // ask for over two billion entries before the missing data is noticed.
    huge.in.exceptions(0);
    read_string_vector(huge.in, texts);
    EXPECT_EQ(texts, std::vector<std::string>{"q"});
    EXPECT_TRUE(huge.in.fail());
}

// A number is stored in the width the caller names, here 2 or 4 bytes, and the reader must ask for
// the same width. On reading it is also checked against a lowest and a highest value.
TEST(ObjectStream, VersionedNumbers)
{
    MemoryStreams m;
    EXPECT_TRUE(write_represented(m.out, {-1, 2, "class orvel::Thing"}));
    EXPECT_TRUE(write_represented(m.out, {300, 4, "class orvel::Thing"}));
    EXPECT_EQ(m.bytes(), std::string("\xff\xff", 2) + le32(300));

    MemoryInput   in(m.bytes());
    // Limits of -5 to 5 let the stored -1 through, and its two bytes ff ff must be widened with
    // their sign.
    InRepresented wide{0, -5, 5, 2, "class orvel::Thing"};
    EXPECT_TRUE(read_represented(in.in, wide));
    EXPECT_EQ(wide.value, -1);

    MemoryInput   again(m.bytes());
    // The same bytes with limits of 0 to 1 are refused. The target keeps its 9, so a rejected
    // value never reaches the caller.
    InRepresented narrow{9, 0, 1, 2, "class orvel::Thing"};
    try {
        read_represented(again.in, narrow);
        FAIL() << "no failure";
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Invalid value while reading class orvel::Thing. ('", 0), 0u);
    }
    EXPECT_EQ(narrow.value, 9);

    MemoryStreams bad;
    bad.out.exceptions(0);
    // A width of 3 is not supported: the call returns false and sets fail. The reader below
    // refuses a width of 8 in the same way.
    EXPECT_FALSE(write_represented(bad.out, {1, 3, "X"}));
    EXPECT_TRUE(bad.out.fail());
    try {
        MemoryInput   odd(le32(1));
        InRepresented r{0, 0, 9, 8, "Y"};
        read_represented(odd.in, r);
        FAIL() << "no failure";
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Unsupported representation while reading Y. ('", 0), 0u);
    }
}

TEST(ObjectStream, FieldReadersWidenWithSign)
{
    // Seven bytes for three reads: ff is -1, then 00 80 is 0x8000 or -32768, then the four bytes
    // of -7.
    MemoryInput m(std::string("\xff\x00\x80", 3) + le32(-7));
    int32_t     v = 0;
    EXPECT_TRUE(read_int8_field(m.in, v));
    EXPECT_EQ(v, -1);
    EXPECT_TRUE(read_int16_field(m.in, v));
    EXPECT_EQ(v, -32768);
    EXPECT_TRUE(read_int32_field(m.in, v));
    EXPECT_EQ(v, -7);
    m.in.exceptions(0);
    // The data is used up here. The reader returns false and leaves v at its last good value.
    EXPECT_FALSE(read_int32_field(m.in, v));
    EXPECT_EQ(v, -7);

    // Skipped alone does not stop a read; any other bit does.
    MemoryInput s(std::string("\x01\x00", 2));
    s.in.setstate(state_skipped);
    EXPECT_TRUE(read_int16_field(s.in, v));
    EXPECT_EQ(v, 1);
}

// Both directions refuse to transfer once a bit such as eof is set, but only the reader records
// the refusal. Code that writes cannot tell from the state that a later value was dropped.
TEST(ObjectStream, FailedWriteChangesNothingButFailedReadAddsFail)
{
    MemoryStreams m;
    // The mask is cleared first so that setting state bits by hand cannot raise.
    m.out.exceptions(0);
    m.out.setstate(state_eof);
    m.out.write_int32(5);
    EXPECT_EQ(m.out.rdstate(), state_eof);
    EXPECT_EQ(m.bytes(), "");

    MemoryInput in(le32(5));
    in.in.exceptions(0);
    in.in.setstate(state_eof);
    int32_t v = 0;
    in.in.read_int32(v);
    EXPECT_EQ(in.in.rdstate(), state_eof | state_fail);
    EXPECT_EQ(v, 0);
    EXPECT_THROW(in.in.exceptions(state_fail), Failure);  // a mask that meets the state raises
}

// Constructing a stream without a buffer does not raise; it just starts out bad. Reads then add
// fail, and the position is reported as -1.
TEST(ObjectStream, NoBufferIsBadAndFailsEveryTransfer)
{
    OStream out(nullptr);
    EXPECT_EQ(out.rdstate(), state_bad);
    IStream in(nullptr);
    in.exceptions(0);
    int32_t v;
    in.read_int32(v);
    EXPECT_EQ(in.rdstate(), state_bad | state_fail);
    EXPECT_EQ(in.tellg(), -1);
}

// The raw transfers are public and used directly by some readers; on a stream without buffer
// they fail like any short transfer (and bad), they never reach for a buffer.
TEST(ObjectStream, RawTransfersWithoutBufferFail)
{
    struct Case {
        const char* what;
        size_t      n;
        bool        ok;
        // A request for 0 bytes is complete at once, so it succeeds and adds no bit even on a bad
        // stream. Any real request adds eof and fail.
        uint32_t    state;
    } cases[] = {
        {"read", 4, false, state_bad | state_eof | state_fail},
        {"write", 4, false, state_bad | state_eof | state_fail},
        {"read", 0, true, state_bad},
        {"write", 0, true, state_bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.n));
        char bytes[4] = {1, 2, 3, 4};
        bool ok;
        uint32_t state;
        if (std::string(c.what) == "read") {
            IStream in(nullptr);
            in.exceptions(0);
            ok = in.read_raw_(bytes, c.n);
            state = in.rdstate();
            if (c.n) {
                IStream raising(nullptr);
                // The state is only bad at this point, so a mask of fail does not raise yet. The
                // exception comes from the transfer, and only for a nonzero size, which is why the
                // check is skipped for 0.
                raising.exceptions(state_fail);
                EXPECT_THROW(raising.read_raw_(bytes, c.n), Failure);
            }
        } else {
            OStream out(nullptr);
            out.exceptions(0);
            ok = out.write_raw_(bytes, c.n);
            state = out.rdstate();
            if (c.n) {
                OStream raising(nullptr);
                raising.exceptions(state_fail);
                EXPECT_THROW(raising.write_raw_(bytes, c.n), Failure);
            }
        }
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(state, c.state);
    }
}

TEST(ObjectStream, FailureNamesTheStreamAndExceptionsMarkItBad)
{
    MemoryInput m("");
    try {
        int32_t v;
        m.in.read_int32(v);
        FAIL();
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()).rfind("i/o error ('", 0), 0u) << e.what();
    }

    struct ThrowingBuf : std::streambuf {
        // The base class calls underflow when it needs bytes, so this throws from inside the read.
        // The stream passes the exception on with its own type and sets bad and fail.
        int_type underflow() override { throw std::runtime_error("device lost"); }
    } throwing;
    IStream in(&throwing);
    int32_t v;
    EXPECT_THROW(in.read_int32(v), std::runtime_error);
    EXPECT_EQ(in.rdstate(), state_bad | state_fail);
}

// A short read is a partial success: 3 of 8 bytes set eof only, and the count tells how many are
// valid. Fail is added only when nothing was read.
TEST(ObjectStream, ReadSomeReportsShortReads)
{
    MemoryInput m("abc");
    m.in.exceptions(0);
    char buf[8];
    EXPECT_EQ(m.in.read_some(buf, 8), 3u);
    EXPECT_EQ(m.in.rdstate(), state_eof);
    MemoryInput e("");
    e.in.exceptions(0);
    EXPECT_EQ(e.in.read_some(buf, 8), 0u);
    EXPECT_EQ(e.in.rdstate(), state_eof | state_fail);
}

TEST(ObjectStream, LegacyContainerErrorTexts)
{
    MemoryInput  m("");
    Stream::Error none(m.in);
    Stream::Error packed(m.in, 2);
    char          text[128];
    // text is uninitialised, so the comparison also shows that an error without a code still
    // writes the terminator.
    none.write(text, sizeof text);
    EXPECT_STREQ(text, "");
    packed.write(text, sizeof text);
    EXPECT_STREQ(text, " g1rw streams packed with rxpack are not supported");
}
