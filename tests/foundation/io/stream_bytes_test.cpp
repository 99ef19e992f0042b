// Exact bytes of the plain records and object records, and the state after the less common
// failures, checked as a reader of the stored format sees them.
#include "foundation/io/object_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "tests/foundation/io/test_objects.h"

using namespace orvel;
using namespace orvel::io;
using orvel::test::le32;
using orvel::test::MemoryInput;
using orvel::test::MemoryStreams;
using orvel::test::Node;

namespace {

std::string bytes_of(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list) s += char(b);
    return s;
}

// A buffer that moves forward but cannot seek back: position queries work, absolute seeks fail.
class ForwardOnlyBuf : public std::stringbuf {
public:
    using std::stringbuf::stringbuf;

protected:
    pos_type seekpos(pos_type, std::ios_base::openmode) override { return -1; }
};

}  // namespace

TEST(StreamBytes, FixedWidthValuesAreLittleEndianImages)
{
    MemoryStreams m;
    m.out.write_bool(true);
    m.out.write_int16(-2);
    m.out.write_int32(0x01020304);
    m.out.write_float(1.0f);
    m.out.write_int64(0x0807060504030201LL);
    struct Three {
        float x, y, z;
    } three{1.0f, -2.0f, 0.5f};
    m.out.write_value(three);
    EXPECT_EQ(m.bytes(), bytes_of({0x01, 0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x80, 0x3F,
                                   0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                   0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F}));
    EXPECT_EQ(m.out.rdstate(), 0u);
}

TEST(StreamBytes, StringsAreLengthThenBytes)
{
    MemoryStreams m;
    m.out.write_string("abc");
    m.out.write_string("");
    write_string_vector(m.out, {"x", "yz"});
    EXPECT_EQ(m.bytes(), le32(3) + "abc" + le32(0) + le32(2) + le32(1) + "x" + le32(2) + "yz");
}

TEST(StreamBytes, ShortStringKeepsItsLengthInZeroBytes)
{
    MemoryInput m(le32(5) + "ab");
    m.in.exceptions(0);
    std::string text = "old";
    m.in.read_string(text);
    EXPECT_EQ(text, std::string("ab\0\0\0", 5));
    EXPECT_EQ(m.in.rdstate(), state_eof | state_fail);
}

TEST(StreamBytes, StringVectorStopsAtTheFirstFailedString)
{
    MemoryInput m(le32(3) + le32(1) + "a" + le32(9) + "bc");
    m.in.exceptions(0);
    std::vector<std::string> texts{"stale"};
    read_string_vector(m.in, texts);
    EXPECT_EQ(texts, std::vector<std::string>{"a"});
    EXPECT_TRUE(m.in.fail());
}

TEST(StreamBytes, VersionedNumbersOfEachWidth)
{
    MemoryStreams m;
    EXPECT_TRUE(write_represented(m.out, {-1, 1, "class A"}));
    EXPECT_TRUE(write_represented(m.out, {0x1234, 2, "class A"}));
    EXPECT_TRUE(write_represented(m.out, {7, 4, "class A"}));
    EXPECT_EQ(m.bytes(), bytes_of({0xFF, 0x34, 0x12, 0x07, 0, 0, 0}));

    MemoryInput   in(m.bytes());
    InRepresented one{99, -1, 0, 1, "class A"};
    InRepresented two{99, 0, 0x1234, 2, "class A"};
    InRepresented four{99, 7, 7, 4, "class A"};
    EXPECT_TRUE(read_represented(in.in, one));
    EXPECT_TRUE(read_represented(in.in, two));
    EXPECT_TRUE(read_represented(in.in, four));
    EXPECT_EQ(one.value, -1);
    EXPECT_EQ(two.value, 0x1234);
    EXPECT_EQ(four.value, 7);
}

TEST(StreamBytes, VersionedNumberOutOfRangeKeepsTheDescriptor)
{
    MemoryInput m(bytes_of({0x05}));
    m.in.exceptions(0);
    InRepresented d{42, 0, 4, 1, "class B"};
    EXPECT_FALSE(read_represented(m.in, d));
    EXPECT_EQ(d.value, 42);
    EXPECT_EQ(m.in.rdstate(), state_fail);
}

TEST(StreamBytes, PositionsOfAFailedStreamAreMinusOne)
{
    MemoryStreams m;
    m.out.write_int32(1);
    EXPECT_EQ(m.out.tellp(), 4);
    EXPECT_EQ(m.out.seekp(-1), -1);
    EXPECT_EQ(m.out.seekp(0), 0);
    m.out.exceptions(0);
    m.out.setstate(state_fail);
    EXPECT_EQ(m.out.tellp(), -1);
    EXPECT_EQ(m.out.seekp(0), -1);

    MemoryInput in(std::string(10, 'x'));
    EXPECT_EQ(in.in.seek(-3, seek_end), 7);
    EXPECT_EQ(in.in.seek(1, seek_current), 8);
    EXPECT_EQ(in.in.seek(2, seek_begin), 2);
    in.in.exceptions(0);
    in.in.setstate(state_fail);
    EXPECT_EQ(in.in.tellg(), -1);
    EXPECT_EQ(in.in.seek(0, seek_begin), -1);
}

TEST(StreamBytes, SkippedBitIsSoft)
{
    MemoryStreams m;
    m.out.setstate(state_skipped);  // the default mask does not select it
    m.out.write_int32(5);
    EXPECT_EQ(m.bytes(), le32(5));
    EXPECT_EQ(m.out.rdstate(), state_skipped);
}

TEST(StreamBytes, StreamWithoutBufferIsBadAndRaisesOnTransfer)
{
    OStream out(nullptr);
    EXPECT_EQ(out.rdstate(), state_bad);
    EXPECT_EQ(out.exceptions(), state_bad | state_fail);
    EXPECT_EQ(out.flags(), flag_body_length);
    // A bad stream refuses writes without adding anything.
    out.write_int32(1);
    EXPECT_EQ(out.rdstate(), state_bad);

    IStream in(nullptr);
    int32_t v = 0;
    EXPECT_THROW(in.read_int32(v), Failure);
    EXPECT_EQ(in.rdstate(), state_bad | state_fail);
}

// A legacy stream whose buffer cannot go back to its start fails with its own text.
TEST(StreamBytes, LegacyStreamThatCannotRewindFails)
{
    ForwardOnlyBuf buffer(std::string("not a header"), std::ios_base::in | std::ios_base::binary);
    IStream        in(&buffer);
    try {
        in.read_header_();
        FAIL();
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Failed to open legacy stream.", 0), 0u) << e.what();
    }
    EXPECT_EQ(in.rdstate(), state_fail);
}

// After the header the body of a first object of class Node is preceded by its length; the
// record reads back and positions count from after the header.
TEST(StreamBytes, ObjectRecordAfterAHeader)
{
    MemoryStreams m;
    m.out.write_header_();
    Node node(3, "n");
    m.out.write_object(&node, Node::stored_type_name);
    std::string name = Node::stored_type_name;
    std::string body = bytes_of({1}) + le32(3) + le32(1) + "n" + le32(0) + le32(0);
    int32_t     id = int32_t(reinterpret_cast<uintptr_t>(&node));
    EXPECT_EQ(m.bytes().substr(21),
              le32(id) + le32(0) + le32(int32_t(name.size())) + name + le32(int32_t(body.size())) + body);

    MemoryInput in(m.bytes());
    in.in.read_header_();
    Object* read = in.in.read_object();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(static_cast<Node*>(read)->value, 3);
    EXPECT_EQ(in.in.rdstate(), 0u);
    delete read;
}

// A start that only looks like the header, or breaks off inside it, is a legacy stream read
// from its first byte; nothing of the probe stays in the state.
TEST(StreamBytes, PartialHeadersAreLegacyStreams)
{
    for (const std::string& bytes : {std::string("orvel::io"), std::string("orvel::XX::Stream") + le32(2),
                                     std::string("orv")}) {
        MemoryInput m(bytes);
        m.in.read_header_();
        EXPECT_EQ(m.in.rdstate(), 0u) << bytes;
        EXPECT_EQ(m.in.tellg(), 0) << bytes;
        EXPECT_EQ(m.in.header_length(), 0) << bytes;
        EXPECT_EQ(m.in.flags() & flag_body_length, 0u) << bytes;
        EXPECT_NE(dynamic_cast<Registry1*>(m.in.registry()), nullptr) << bytes;
    }
}

// Without flag 2 the record has no body length: id, factory reference, body.
TEST(StreamBytes, ObjectRecordWithoutBodyLengths)
{
    MemoryStreams m;
    m.out.set_flags(0);
    Node node(9);
    m.out.write_object(&node, Node::stored_type_name, true);
    std::string name = Node::stored_type_name;
    EXPECT_EQ(m.bytes(), le32(1) + le32(0) + le32(int32_t(name.size())) + name + bytes_of({1}) + le32(9) +
                             le32(0) + le32(0) + le32(0));

    MemoryInput in(m.bytes());
    in.in.set_flags(0);
    Object* read = in.in.read_object();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(static_cast<Node*>(read)->value, 9);
    EXPECT_EQ(in.in.rdstate(), 0u);
    delete read;
}

// A shared handle: the object record, then the counts block as a raw block "long" whose stored
// count is 0; the writer's count is back afterwards.
TEST(StreamBytes, SharedHandleBytes)
{
    SharedPtr<Node> handle(new Node(4));
    SharedPtr<Node> second = handle;
    MemoryStreams   m;
    m.out.set_flags(0);
    write_shared(m.out, handle);
    write_shared(m.out, second);
    EXPECT_EQ(handle.block()->strong, 2);
    std::string name = Node::stored_type_name;
    int32_t     object_id = int32_t(reinterpret_cast<uintptr_t>(handle.get()));
    int32_t     block_id = int32_t(reinterpret_cast<uintptr_t>(static_cast<PtrRefsData*>(handle.block())));
    std::string body = bytes_of({1}) + le32(4) + le32(0) + le32(0) + le32(0);
    EXPECT_EQ(m.bytes(), le32(object_id) + le32(0) + le32(int32_t(name.size())) + name + body +
                             le32(block_id) + le32(0) + le32(4) + "long" + le32(4) + le32(0) +
                             le32(object_id) + le32(block_id));

    MemoryInput in(m.bytes());
    in.in.set_flags(0);
    SharedPtr<Node> a, b;
    read_shared(in.in, a);
    read_shared(in.in, b);
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a.block(), b.block());
    EXPECT_EQ(a.block()->strong, 2);
    EXPECT_EQ(in.in.rdstate(), 0u);
}

// An object record followed by a null block id: the handle gets a counts block of its own.
TEST(StreamBytes, SharedHandleWithoutCountsBlock)
{
    MemoryStreams m;
    Node          node(6);
    m.out.write_object(&node, Node::stored_type_name);
    m.out.write_int32(0);
    MemoryInput     in(m.bytes());
    SharedPtr<Node> handle;
    read_shared(in.in, handle);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->value, 6);
    EXPECT_EQ(handle.block()->strong, 1);
    EXPECT_EQ(handle.block()->weak, 1);
    EXPECT_EQ(in.in.rdstate(), 0u);
}

// Under a mask of 0 the damaged factory references only set fail; an empty name on output is
// refused whatever the mask.
TEST(StreamBytes, FactoryReferenceFailuresUnderMaskZero)
{
    const std::string cases[] = {
        le32(7) + le32(0) + le32(4097),           // name length beyond 4096
        le32(7) + le32(0) + le32(0),              // name length 0
        le32(7) + le32(3),                        // index with no names read
        le32(7) + le32(0) + le32(10) + "short",   // name cut short
    };
    for (const std::string& bytes : cases) {
        MemoryInput m(bytes);
        m.in.exceptions(0);
        EXPECT_EQ(m.in.read_object(), nullptr);
        EXPECT_TRUE(m.in.fail());
        EXPECT_EQ(m.in.rdstate() & state_skipped, 0u);
    }

    Registry1   legacy;
    MemoryInput index_zero(le32(0) + le32(0));
    index_zero.in.exceptions(0);
    EXPECT_EQ(legacy.read_factory(index_zero.in, false), nullptr);
    EXPECT_EQ(index_zero.in.rdstate(), state_fail);

    for (bool current : {true, false}) {
        MemoryStreams m;
        m.out.exceptions(0);
        Registry2 r2;
        Registry1 r1;
        BasicRegistry& r = current ? static_cast<BasicRegistry&>(r2) : r1;
        try {
            r.write_factory(m.out, "");
            ADD_FAILURE();
        } catch (const orvel::Exception& e) {
            EXPECT_STREQ(e.what(), "Invalid attempt to store empty factory name.");
            EXPECT_EQ(dynamic_cast<const Failure*>(&e) != nullptr, !current);
        }
        EXPECT_EQ(m.bytes(), "");
    }
}
