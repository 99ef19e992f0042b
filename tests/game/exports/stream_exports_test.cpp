// Script fields in saves: the bytes each save routine writes, the loads reading them back, and
// failures reaching the native caller without breaking the next call.
#include <sstream>
#include <string>

#include <memory>

#include "foundation/io/object_stream.h"
#include "game/logic/activators.h"
#include "game/exports/streams_exporter.h"
#include "tests/game/exports/export_fixture.h"

namespace orvel::ek::test {
namespace {

// Writes bytes as two-digit hex separated by spaces, so FE 01 reads "FE 01". The loop variable is
// unsigned because a signed char would widen FE to FFFFFFFE. A cell holds a space, two digits and
// the closing zero, 4 in all.
std::string hex(const std::string& bytes)
{
    std::string out;
    char        cell[4];
    for (unsigned char c : bytes) {
        std::snprintf(cell, sizeof cell, out.empty() ? "%02X" : " %02X", c);
        out += cell;
    }
    return out;
}

// An output stream over memory with its header already written. The buffer is declared before the
// stream, since members are built in that order and the stream takes the buffer's address.
struct Written {
    std::stringbuf buffer{std::ios_base::in | std::ios_base::out | std::ios_base::binary};
    io::OStream    out{&buffer};
    int32_t        header = 0;
    Written()
    {
        out.write_header_();
        // Measured instead of assumed, so body() cuts off exactly what write_header_ produced.
        header = int32_t(buffer.str().size());
    }
    std::string body() const { return buffer.str().substr(size_t(header)); }
};

uint32_t word(const void* p) { return vyn::to_word(p); }

using StreamExports = ExportFixture;

TEST_F(StreamExports, ScriptFieldsWriteTheirBytesAndReadBack)
{
    start_with_routines();
    Written saved;
    call_with("save_fields", "class orvel::io::OStream *", word(&saved.out));
    // Little-endian fields without padding: FE FF FF FF is -2, 00 00 C0 3F is 1.5, then the length
    // 2 with the bytes of "ab" and no closing zero, and one byte for true.
    EXPECT_EQ(hex(saved.body()), "FE FF FF FF 00 00 C0 3F 02 00 00 00 61 62 01");

    std::stringbuf bytes(saved.buffer.str(), std::ios_base::in | std::ios_base::binary);
    io::IStream    in(&bytes);
    in.read_header_();
    int32_t first = 0, second = 0;
    in.read_int32(first);
    in.read_int32(second);
    // The second field is read as an integer on purpose: 1069547520 is 0x3FC00000, the bit pattern
    // of the float 1.5.
    EXPECT_EQ(second, 1069547520);

    std::stringbuf again(saved.buffer.str(), std::ios_base::in | std::ios_base::binary);
    io::IStream    load(&again);
    load.read_header_();
    testing::internal::CaptureStdout();
    call_with("load_fields", "class orvel::io::IStream *", word(&load));
    // The flag is stored as the byte 01 but comes back to the script as -1, its form of true.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "-2 1.5 ab -1\n");
}

TEST_F(StreamExports, ACutStreamFailsTheLoadAndTheNextCallWorks)
{
    start_with_routines();
    Written saved;
    call_with("save_fields", "class orvel::io::OStream *", word(&saved.out));
    std::string whole = saved.buffer.str();

    // Keeps the header and 2 more bytes, half of the first 4-byte integer. The header still reads
    // well, and the first load inside the routine is the one that runs out of input.
    std::stringbuf cut(whole.substr(0, size_t(saved.header) + 2), std::ios_base::in | std::ios_base::binary);
    io::IStream    short_in(&cut);
    short_in.read_header_();
    std::string failure = thrown([&] { call_with("load_fields", "class orvel::io::IStream *", word(&short_in)); });
    EXPECT_NE(failure.find("i/o error"), std::string::npos) << failure;

    std::stringbuf full(whole, std::ios_base::in | std::ios_base::binary);
    io::IStream    in(&full);
    in.read_header_();
    testing::internal::CaptureStdout();
    call_with("load_fields", "class orvel::io::IStream *", word(&in));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "-2 1.5 ab -1\n");
}

TEST_F(StreamExports, NativeCallsFollowTheStreamRules)
{
    {
        Written saved;
        // The string is handed over as a C string, so it ends at its first zero byte: 2 characters
        // are written, not 5.
        stream_exports::save_string(&saved.out, std::string("ab\0cd", 5).c_str());
        EXPECT_EQ(hex(saved.body()), "02 00 00 00 61 62");
    }
    {
        // A failed stream takes no pointer and throws nothing.
        Written saved;
        // Exceptions are switched off before the state is set, so the failed state stays quiet and
        // the save can be seen to write nothing.
        saved.out.exceptions(0);
        saved.out.setstate(io::state_fail);
        stream_exports::save_ptr(&saved.out, &saved);
        EXPECT_EQ(saved.body(), "");
    }
    {
        // A quiet failed load of a pointer gives 0; a byte 2 reads as true.
        std::stringbuf bytes(std::string("\x02", 1), std::ios_base::in | std::ios_base::binary);
        io::IStream    in(&bytes);
        in.exceptions(0);
        // Uses up the only byte in the stream, which leaves the pointer load below with none of
        // its 4.
        EXPECT_TRUE(stream_exports::load_bool(&in));
        EXPECT_EQ(stream_exports::load_ptr(&in), nullptr);
        EXPECT_TRUE(in.fail());
    }
    {
        // A float's bits read back as an integer.
        Written saved;
        stream_exports::save_float(&saved.out, 1.5f);
        // Built from the body alone, without the header, so the stream starts right at the float
        // and read_header_ is not called.
        std::stringbuf bytes(saved.body(), std::ios_base::in | std::ios_base::binary);
        io::IStream    in(&bytes);
        EXPECT_EQ(stream_exports::load_int(&in), 1069547520);
    }
    // A null stream is reported by an exception, unlike the quiet failure above.
    EXPECT_THROW(stream_exports::load_int(nullptr), orvel::Exception);
}

// A level object saved by the exported routine comes back as itself from the exported load.
TEST_F(StreamExports, AnActivatorSurvivesSaveObject)
{
    ActivatorUpdater updater(2.5f);
    Written          saved;
    stream_exports::save_object(&saved.out, &updater);
    ASSERT_FALSE(saved.out.fail());

    std::stringbuf bytes(saved.buffer.str(), std::ios_base::in | std::ios_base::binary);
    io::IStream    in(&bytes);
    in.read_header_();
    // The caller owns the object that load_object creates. It comes back as a plain io::Object,
    // and the cast shows that its real type was restored from the stream.
    std::unique_ptr<io::Object> loaded(stream_exports::load_object(&in));
    auto* read = dynamic_cast<ActivatorUpdater*>(loaded.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->period(), 2.5f);
    EXPECT_EQ(read->last_time(), updater.last_time());
}

// Pointers travel as their 4 bytes and a null object as the null record of Object; both come back
// as they went. A stream without a buffer (bad from the start) fails the script's load of a pointer.
TEST_F(StreamExports, PointersAndNullObjectsRoundTrip)
{
    start_with_routines();
    // The loading routines return nothing, so they leave their values in script globals that small
    // getters read as words. The loads must run in the order of the saves: pointer, object,
    // pointer.
    run("void save_refs(orvel::io::OStream s, Ptr p) { save_ptr(s, p); save_object(s, NULL); save_ptr(s, NULL); }"
        "Ptr g_first; Ptr g_last; orvel::io::Object g_object;"
        "void load_refs(orvel::io::IStream s) { g_first = load_ptr(s); g_object = load_object(s); g_last = load_ptr(s); }"
        "UInt first() { return g_first; } UInt last() { return g_last; } UInt object() { return g_object; }"
        "Ptr g_lone; void lone(orvel::io::IStream s) { g_lone = load_ptr(s); }");
    Written saved;
    call_with("save_refs", "class orvel::io::OStream *", word(&saved.out), "Ptr", 0x12345678u);
    Written expected;
    // 0x12345678 with its lowest byte first. The null object's record is written by the native
    // stream itself, so the test does not spell out its bytes.
    expected.out.write_raw_("\x78\x56\x34\x12", 4);
    expected.out.write_object(nullptr, "class orvel::io::Object");
    expected.out.write_raw_("\0\0\0\0", 4);
    EXPECT_EQ(hex(saved.body()), hex(expected.body()));

    std::stringbuf bytes(saved.buffer.str(), std::ios_base::in | std::ios_base::binary);
    io::IStream    in(&bytes);
    in.read_header_();
    call_with("load_refs", "class orvel::io::IStream *", word(&in));
    EXPECT_EQ(call("first", "UInt"), 0x12345678u);
    EXPECT_EQ(call("object", "UInt"), 0u);
    EXPECT_EQ(call("last", "UInt"), 0u);
    EXPECT_FALSE(in.fail());

    io::IStream no_input;
    EXPECT_NE(thrown([&] { call_with("lone", "class orvel::io::IStream *", word(&no_input)); }).find("i/o error"),
              std::string::npos);
    EXPECT_TRUE(no_input.bad());
    // The failed routine assigns to a global of its own, so the value loaded earlier must still be
    // there.
    EXPECT_EQ(call("first", "UInt"), 0x12345678u);   // the machine serves the next call
}

}  // namespace
}  // namespace orvel::ek::test
