/*
 * Checks object, shared-handle and plain-data records byte by byte and by reading them back. A
 * typical test writes through a MemoryStreams, takes its bytes and feeds them, whole or cut short,
 * to a MemoryInput; others build a record by hand with le32 so that a length or name can be wrong.
 * Writer and reader both remember ids, so what a repeated object turns into depends on what went
 * through the same stream before it. Legacy cases swap in a Registry1 and flags of 0, which
 * removes the body length that skipping relies on. Failures are checked twice over, as exceptions
 * and as state bits.
 */
#include "foundation/io/object_record.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/core/allocator.h"
#include "tests/foundation/io/test_objects.h"

using namespace orvel;
using namespace orvel::io;
using orvel::test::Leaf;
using orvel::test::log_mark;
using orvel::test::log_text;
using orvel::test::le32;
using orvel::test::MemoryInput;
using orvel::test::MemoryStreams;
using orvel::test::Node;
using orvel::test::Stranger;

namespace {

// An id in the stream is the low 32 bits of the object's address, so on a 64-bit build the upper
// half is dropped. Expected bytes have to be computed from the live object in the same run; they
// differ between runs.
std::string id_of(const void* object)
{
    return le32(int32_t(reinterpret_cast<uintptr_t>(object)));
}

// Reads back less than it wrote, or throws from load or save on request.
class Odd : public Object {
    // The stored name contains angle brackets on purpose of the log check further down, where they
    // appear in escaped form.
    ORVEL_STORED_TYPE("class orvel::test::Odd<orvel::test::Node>")

    void save(OStream& stream) override
    {
        if (throw_on_save) throw std::runtime_error("save failed");
        // save writes 8 bytes while load takes 4, so a read of this record ends 4 bytes short of
        // its stated body length.
        stream.write_int32(1);
        stream.write_int32(2);
    }
    void load(IStream& stream) override
    {
        int32_t v;
        stream.read_int32(v);
        // Thrown after one value has been consumed, so the failure happens in the middle of a body
        // and not at its start.
        if (throw_on_load) throw std::runtime_error("load failed");
    }
    bool        throw_on_save = false;
    // Static because the reader creates the instance through the factory, and the test has no
    // object to set a flag on beforehand. It stays set across tests until someone resets it.
    static inline bool throw_on_load = false;
};
// The reader finds a class by its stored name through a factory. Without this one an Odd record
// would be skipped like a Stranger record, and load would not run.
Factory<Odd> odd_factory;

struct Quad {
    int32_t v[4];
};
// Quad carries no stored name of its own, so the factory is given one. It must equal the text
// passed to write_pod below, or the sized storage is not found.
Factory<Quad> quad_factory("struct orvel::test::Quad");

}  // namespace

// The id 0 is the whole record: no name and no body follow. A null result with no state bit set is
// therefore a valid read, and callers must look at the state to tell it from a failure.
TEST(ObjectRecord, NullObjectIsFourZeroBytes)
{
    MemoryStreams m;
    m.out.write_object(nullptr, Node::stored_type_name);
    EXPECT_EQ(m.bytes(), le32(0));
    MemoryInput in(m.bytes());
    EXPECT_EQ(in.in.read_object(), nullptr);
    EXPECT_EQ(in.in.rdstate(), 0u);
}

// A new record: id, factory reference, body length, body; a repeated object: its id alone.
TEST(ObjectRecord, FirstRecordAndReferenceLayout)
{
    Node node(7, "ab");
    MemoryStreams m;
    m.out.write_object(&node, node.stored_type());
    m.out.write_object(&node, node.stored_type());
    // The body is 1 + 4 + 4 + 2 + 4 + 4 = 19 bytes. With id, zero factory reference, name length,
    // the 23 characters of the name and the body length, the first record takes 4 + 4 + 4 + 23 + 4
    // + 19 = 58 bytes, and the repeat adds 4 for a total of 62.
    std::string body = std::string("\x01", 1) + le32(7) + le32(2) + "ab" + le32(0) + le32(0);
    std::string name = "class orvel::test::Node";
    EXPECT_EQ(m.bytes(), id_of(&node) + le32(0) + le32(int32_t(name.size())) + name +
                             le32(int32_t(body.size())) + body + id_of(&node));

    MemoryInput in(m.bytes());
    Object*     a = in.in.read_object();
    Object*     b = in.in.read_object();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(static_cast<Node*>(a)->label, "ab");
    EXPECT_EQ(in.in.rdstate(), 0u);
    // Both reads gave the same pointer, so it is deleted once.
    delete a;
}

TEST(ObjectRecord, UnsharedObjectsAreAlwaysNew)
{
    Node          node(3);
    MemoryStreams m;
    // The last argument turns off sharing: the record gets id 1 in place of the address, and the
    // second write of the same node is again a full record.
    m.out.write_object(&node, node.stored_type(), true);
    m.out.write_object(&node, node.stored_type(), true);
    EXPECT_EQ(m.bytes().substr(0, 4), le32(1));
    MemoryInput in(m.bytes());
    Object*     a = in.in.read_object();
    Object*     b = in.in.read_object();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    // Two separate objects came back, so each needs its own delete, unlike in the test above.
    delete a;
    delete b;
}

// Two nodes sharing a third, a node linking itself, and a derived class: identities survive.
TEST(ObjectRecord, GraphIdentitiesRoundTrip)
{
    Node shared(1), first(2), second(3);
    Leaf self(4);
    // Links are raw pointers. Writing first stores the shared node inside first's body; second's
    // body then holds just its id.
    first.link = &shared;
    second.link = &shared;
    self.link = &self;
    self.weight = 2.5f;

    MemoryStreams m;
    m.out.write_header_();
    for (Node* n : {&first, &second, static_cast<Node*>(&self)}) m.out.write_object(n, n->stored_type());
    // The header is the 17 characters of the name plus 4 bytes of flags, 21 in all. The value 2
    // says that records carry a body length.
    EXPECT_EQ(m.bytes().substr(0, 21), "orvel::io::Stream" + le32(2));

    MemoryInput in(m.bytes());
    in.in.read_header_();
    auto* a = dynamic_cast<Node*>(in.in.read_object());
    auto* b = dynamic_cast<Node*>(in.in.read_object());
    auto* c = dynamic_cast<Leaf*>(in.in.read_object());
    ASSERT_TRUE(a && b && c);
    ASSERT_NE(a->link, nullptr);
    EXPECT_EQ(a->link, b->link);
    EXPECT_EQ(a->link->value, 1);
    // This holds only if an object is entered under its id before its body is loaded: the link to
    // itself is read while the Leaf is still loading.
    EXPECT_EQ(c->link, c);
    EXPECT_EQ(c->weight, 2.5f);
    EXPECT_EQ(in.in.rdstate(), 0u);
    // Nodes do not own what they link to. The shared node is deleted here once, through a,
    // although b points to it as well; c links to itself and needs no extra delete.
    delete a->link;
    delete a;
    delete b;
    delete c;
}

TEST(ObjectRecord, UnknownClassIsSkippedToTheNextRecord)
{
    Stranger      stranger;
    Node          node(9);
    MemoryStreams m;
    // The first record is complete, with name and body length; the third write is the bare id. The
    // reader has to remember the skipped id, or it would take the third record for a new one and
    // look for a name after it.
    m.out.write_object(&stranger, stranger.stored_type());
    m.out.write_object(&node, node.stored_type());
    m.out.write_object(&stranger, stranger.stored_type());

    size_t      mark = log_mark();
    MemoryInput in(m.bytes());
    EXPECT_EQ(in.in.read_object(), nullptr);
    // Skipping sets its own bit and raises nothing under the default mask. The bit stays set, and
    // the reads that follow still work.
    EXPECT_EQ(in.in.rdstate(), state_skipped);
    auto* read = dynamic_cast<Node*>(in.in.read_object());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->value, 9);
    EXPECT_EQ(in.in.read_object(), nullptr);  // a reference to the skipped object
    EXPECT_EQ(in.in.rdstate(), state_skipped);
    std::string logged = log_text(mark);
    EXPECT_NE(logged.find("[orvel.io] warning: `class orvel::test::Stranger' factory not found."),
              std::string::npos);
    EXPECT_NE(logged.find("[orvel.io] warning: Object skipped."), std::string::npos);
    delete read;
}

TEST(ObjectRecord, LegacyStreamCannotSkip)
{
    Stranger      stranger;
    MemoryStreams m;
    Registry1     legacy;
    // Flags of 0 mean no body length is written, so a reader that does not know the class cannot
    // tell where its body ends.
    m.out.set_registry(&legacy);
    m.out.set_flags(0);
    m.out.write_object(&stranger, stranger.stored_type());
    // legacy is declared after m and so is destroyed first. Detaching it keeps the stream from
    // holding a pointer to a dead registry.
    m.out.set_registry(nullptr);

    size_t      mark = log_mark();
    MemoryInput in(m.bytes());
    // There is no header in these bytes, so this call switches the reader to the legacy layout and
    // leaves the position at the start.
    in.in.read_header_();
    try {
        in.in.read_object();
        FAIL();
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()).rfind("i/o error (", 0), 0u) << e.what();
    }
    EXPECT_NE(log_text(mark).find("[orvel.io] error: Failed to skip object."), std::string::npos);
}

// A body that cannot be skipped is logged on "orvel.io" and fails the stream with its plain
// failure; under a mask of 0 only fail is added.
TEST(ObjectRecord, UnskippableBodiesAreLoggedAndFailPlainly)
{
    const std::string name = "class orvel::test::Stranger";
    // A hand-made record head: an arbitrary nonzero id, a factory reference of 0 meaning that a
    // name follows, then the name's length and text. Stranger has no factory, so the reader must
    // try to skip what comes next.
    const std::string head = le32(0x1000) + le32(0) + le32(int32_t(name.size())) + name;
    // A length of -1 means that none was stored. The other two are stored but lead outside the
    // data: -5 goes backwards, and 100 goes past the 4 bytes that are left.
    const struct {
        int32_t     length;
        std::string tail;
        const char* line;
    } cases[] = {
        {-1, "abcd", "[orvel.io] error: Data length is not available for skipping."},
        {-5, "abcd", "[orvel.io] error: Seek failed while skipping data."},
        {100, "abcd", "[orvel.io] error: Seek failed while skipping data."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        size_t      mark = log_mark();
        MemoryInput raised(head + le32(c.length) + c.tail);
        try {
            raised.in.read_object();
            ADD_FAILURE();
        } catch (const Failure& e) {
            EXPECT_EQ(std::string(e.what()).rfind("i/o error (", 0), 0u) << e.what();
        }
        // Exact equality matters: the skipped bit must not be set when the skip itself did not
        // succeed.
        EXPECT_EQ(raised.in.rdstate(), state_fail);
        EXPECT_NE(log_text(mark).find(c.line), std::string::npos);

        // The same bytes once more with a mask of 0: the failure is then told by a null result and
        // the state alone.
        MemoryInput quiet(head + le32(c.length) + c.tail);
        quiet.in.exceptions(0);
        EXPECT_EQ(quiet.in.read_object(), nullptr);
        EXPECT_EQ(quiet.in.rdstate(), state_fail);
    }
}

// The counterpart of the failed skip: when the class is known, its load decides how many bytes to
// take, so the missing body length does no harm. References by id work in the legacy layout too.
TEST(ObjectRecord, LegacyStreamReadsKnownClasses)
{
    Node          node(5);
    MemoryStreams m;
    Registry1     legacy;
    m.out.set_registry(&legacy);
    m.out.set_flags(0);
    m.out.write_object(&node, node.stored_type());
    m.out.write_object(&node, node.stored_type());
    m.out.set_registry(nullptr);

    MemoryInput in(m.bytes());
    in.in.read_header_();
    Object* a = in.in.read_object();
    EXPECT_EQ(in.in.read_object(), a);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(static_cast<Node*>(a)->value, 5);
    delete a;
}

TEST(ObjectRecord, BodyLengthMismatchFails)
{
    Odd           odd;
    MemoryStreams m;
    m.out.write_object(&odd, odd.stored_type());
    {
        // Under the default mask the mismatch is raised as a Failure and the detailed line is not
        // logged; with a mask of 0 it is the other way round. The two halves check both sides of
        // that choice.
        size_t      raised_mark = log_mark();
        MemoryInput in(m.bytes());
        try {
            in.in.read_object();
            FAIL();
        } catch (const Failure& e) {
            EXPECT_EQ(std::string(e.what()).rfind("i/o error (", 0), 0u) << e.what();
        }
        EXPECT_EQ(in.in.rdstate(), state_bad | state_fail);
        EXPECT_EQ(log_text(raised_mark).find("loaded less than must"), std::string::npos);
    }
    size_t      mark = log_mark();
    MemoryInput quiet(m.bytes());
    quiet.in.exceptions(0);
    // A mismatch is found only after load has finished, so with a mask of 0 the caller still gets
    // the object, with bad and fail set beside it. A non-null result alone does not prove a good
    // read.
    EXPECT_NE(quiet.in.read_object(), nullptr);
    EXPECT_EQ(quiet.in.rdstate(), state_bad | state_fail);
    EXPECT_NE(log_text(mark).find("] error: Object: class orvel::test::Odd&lt;orvel::test::Node&gt; - "
                                  "loaded less than must"),
              std::string::npos);
}

// An object whose load throws is destroyed and forgotten; a later reference to its id fails
// instead of being read as a new record.
TEST(ObjectRecord, FailedObjectLeavesNoReference)
{
    Odd           odd;
    MemoryStreams m;
    m.out.write_object(&odd, odd.stored_type());
    m.out.write_object(&odd, odd.stored_type());

    MemoryInput in(m.bytes());
    Odd::throw_on_load = true;
    // The exception from load passes through with its own type and is not turned into a Failure.
    EXPECT_THROW(in.in.read_object(), std::runtime_error);
    Odd::throw_on_load = false;
    in.in.clear();
    // With the mask at 0 the failed read comes back as null and a fail bit, which lets both be
    // checked.
    in.in.exceptions(0);
    EXPECT_EQ(in.in.read_object(), nullptr);
    EXPECT_TRUE(in.in.fail());
}

TEST(ObjectRecord, SaveExceptionMarksTheStreamBad)
{
    Odd odd;
    odd.throw_on_save = true;
    MemoryStreams m;
    // The writer lets the exception through unchanged but marks the stream, since the record has
    // been begun and its body never completed.
    EXPECT_THROW(m.out.write_object(&odd, odd.stored_type()), std::runtime_error);
    EXPECT_EQ(m.out.rdstate(), state_bad | state_fail);
}

// A buffer that tells its position but cannot go back: the body length cannot be patched.
TEST(ObjectRecord, UnpatchableBodyLengthIsAFailure)
{
    struct ForwardOnly : std::stringbuf {
        pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override
        {
            // Only the question for the current position, offset 0 from cur, is answered; every
            // other seek yields -1. The writer can note where the length belongs, then fails when
            // it tries to return there.
            return off == 0 && dir == std::ios_base::cur ? std::stringbuf::seekoff(0, dir, which) : pos_type(-1);
        }
        pos_type seekpos(pos_type, std::ios_base::openmode) override { return -1; }
    } buffer;
    OStream out(&buffer);
    Node    node(1);
    EXPECT_THROW(out.write_object(&node, node.stored_type()), Failure);
    EXPECT_TRUE(out.fail());
}

TEST(SharedRecord, HandlesOfOneObjectShareOneCountsBlock)
{
    // Two live handles, handle and copy, give a strong count of 2. The child is a Leaf held
    // through a handle to Node, which checks that the record names the real class and not the
    // handle's type.
    SharedPtr<Node> handle(new Node(8));
    handle->children.push_back(SharedPtr<Node>(new Leaf(9)));
    SharedPtr<Node> copy = handle;
    SharedPtr<Node> empty;

    MemoryStreams m;
    write_shared(m.out, handle);
    write_shared(m.out, copy);
    write_shared(m.out, empty);
    // While the block is being written its count is put to 0, because each handle read later adds
    // itself. A stored 2 would leave the loaded object with counts that never fall to zero.
    EXPECT_EQ(handle.block()->strong, 2);  // restored after writing
    // The second handle is two references: the object's id and the block's id.
    EXPECT_EQ(m.bytes().substr(m.bytes().size() - 16),
              id_of(handle.get()) + id_of(static_cast<PtrRefsData*>(handle.block())) + le32(0) + le32(0));
    // An empty handle is two zero ids, one for the object and one for the block.
    EXPECT_EQ(m.bytes().substr(m.bytes().size() - 8), le32(0) + le32(0));

    MemoryInput     in(m.bytes());
    // c starts out holding a node, so that reading an empty handle is seen to reset it and not
    // merely to leave it alone.
    SharedPtr<Node> a, b, c(new Node);
    read_shared(in.in, a);
    read_shared(in.in, b);
    read_shared(in.in, c);
    EXPECT_EQ(in.in.rdstate(), 0u);
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a.block(), b.block());
    // The count starts from the stored 0 and is raised once by a and once by b.
    EXPECT_EQ(a.block()->strong, 2);
    EXPECT_EQ(a.block()->weak, 2);
    EXPECT_FALSE(c);
    ASSERT_EQ(a->children.size(), 1u);
    EXPECT_EQ(a->children[0].block()->strong, 1);
    EXPECT_NE(dynamic_cast<Leaf*>(a->children[0].get()), nullptr);
}

// The stored count is written as 0; the live count must come back even when the write raises.
TEST(SharedRecord, WriterRestoresTheCountWhenTheWriteRaises)
{
    SharedPtr<Node> handle(new Node(1));
    SharedPtr<Node> copy = handle;

    // A dry run measures the object record. It uses the same flags of 0 as the real write, because
    // a body length would change the size and move the point where Limited stops.
    MemoryStreams dry;
    dry.out.set_flags(0);
    dry.out.write_object(handle.get(), handle->stored_type());
    size_t object_bytes = dry.bytes().size();

    // Accepts the object record and the block's id, then refuses.
    struct Limited : std::streambuf {
        size_t left;
        explicit Limited(size_t n) : left(n) {}
        std::streamsize xsputn(const char*, std::streamsize n) override
        {
            // Takes what still fits and reports that number. Once left reaches 0 the transfer
            // comes up short, which the stream treats as a failure. With room for the object plus
            // 4 bytes, that happens after the block's id, while the count is set to 0.
            std::streamsize taken = std::min<std::streamsize>(n, std::streamsize(left));
            left -= size_t(taken);
            return taken;
        }
    } limited(object_bytes + 4);
    OStream out(&limited);
    // Limited inherits seeking that always fails, so a body length could not be patched and the
    // write would stop too early.
    out.set_flags(0);
    EXPECT_THROW(write_shared(out, handle), Failure);
    EXPECT_EQ(handle.block()->strong, 2);
}

// A handle is read in two steps, object first and counts block second. When the second fails the
// handle stays empty, yet the object already exists and is owned by nobody but the reader of the
// tables.
TEST(SharedRecord, FailedCountsBlockLeavesTheObjectRegistered)
{
    SharedPtr<Node> handle(new Node(4));
    MemoryStreams   m;
    write_shared(m.out, handle);
    std::string bytes = m.bytes();
    bytes.resize(bytes.size() - 2);  // cut inside the stored count

    MemoryInput     in(bytes);
    SharedPtr<Node> read;
    EXPECT_THROW(read_shared(in.in, read), Failure);
    EXPECT_FALSE(read);
    // The object is still alive under its id in the stream's tables.
    ReadSlot slot{nullptr, nullptr, &object_kind_tag};
    MemoryInput ref(id_of(handle.get()));
    // The second input borrows the first one's registry, since ids mean something only in the
    // tables that recorded them.
    ref.in.set_registry(in.in.registry());
    int32_t id;
    // False together with a filled slot is the answer for an id that is already known: there is no
    // new record to load.
    EXPECT_FALSE(in.in.registry()->read_head(ref.in, slot, id));
    ASSERT_NE(slot.object, nullptr);
    EXPECT_EQ(static_cast<Node*>(static_cast<Object*>(slot.object))->value, 4);
    // No handle took the object over, so it has to be deleted by hand.
    delete static_cast<Object*>(slot.object);
}

TEST(PodRecord, SizesAreCheckedAgainstTheStorage)
{
    Quad          quad{{1, 2, 3, 4}};
    MemoryStreams m;
    m.out.write_pod(&quad, sizeof quad, "struct orvel::test::Quad");
    {
        MemoryInput in(m.bytes());
        auto*       read = static_cast<Quad*>(in.in.read_pod());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->v[3], 4);
        // The storage came from the factory, so it goes back through the same factory and not
        // through delete.
        quad_factory.destroy(read);
    }
    struct Case {
        int32_t size;
        size_t  payload;
    };
    // Quad holds 16 bytes. Case 17 supplies all 17 bytes, so only the check against the storage
    // can reject it, not a lack of data. The others try a negative size and one far beyond both
    // storage and stream.
    for (Case c : {Case{17, 17}, Case{-4, 0}, Case{0x7fffffff, 4}}) {
        std::string name = "struct orvel::test::Quad";
        MemoryInput in(le32(0x1000) + le32(0) + le32(int32_t(name.size())) + name + le32(c.size) +
                       std::string(c.payload, 'x'));
        EXPECT_THROW(in.in.read_pod(), Failure) << c.size;
    }
    // Without a factory the size is bounded by the bytes that remain.
    MemoryInput in(le32(0x1000) + le32(0) + le32(4) + "long" + le32(0x7ffffff0) + "abcd");
    try {
        in.in.read_pod();
        FAIL();
    } catch (const Failure& e) {
        // 0x7ffffff0 is 2147483632, while 4 bytes remain. The size has to be refused before memory
        // is requested for it.
        EXPECT_EQ(std::string(e.what()).rfind("Invalid block size (2147483632).", 0), 0u) << e.what();
    }
}

TEST(PodRecord, AllocatorFailureIsReported)
{
    struct Empty : Allocator {
        void* allocate(size_t) override { return nullptr; }
    } empty;
    Allocator::current(&empty);
    // The stated size of 4 matches the 4 bytes that remain, so the size check passes and the read
    // gets as far as the allocator, which returns null.
    MemoryInput in(le32(0x1000) + le32(0) + le32(4) + "long" + le32(4) + "abcd");
    try {
        in.in.read_pod();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Allocator: Memory allocation failed.");
    }
}

// A chain nested deeper than any real graph fails cleanly instead of exhausting the stack.
TEST(ObjectRecord, NestingIsBounded)
{
    // Builds the chain in a loop and returns its bytes. Writing 5000 levels has to succeed here,
    // as the writer would raise otherwise; the depth limit under test is the reader's.
    auto chain = [](int depth) {
        SharedPtr<Node> head(new Node(0));
        Node*           tail = head.get();
        for (int i = 1; i < depth; ++i) {
            tail->children.push_back(SharedPtr<Node>(new Node(i)));
            tail = tail->children.back().get();
        }
        MemoryStreams m;
        write_shared(m.out, head);
        // Unlink from the end so releasing the chain does not recurse either.
        std::vector<SharedPtr<Node>> nodes{head};
        while (!nodes.back()->children.empty()) nodes.push_back(nodes.back()->children[0]);
        // nodes holds a handle to each link of the chain, so clearing the children only lowers
        // counts and destroys nothing. When the vector goes, no node has a child left to release.
        for (auto& node : nodes) node->children.clear();
        return m.bytes();
    };
    {
        // The limit must leave room for ordinary depth: 100 levels load without any state bit.
        MemoryInput     in(chain(100));
        SharedPtr<Node> read;
        read_shared(in.in, read);
        EXPECT_EQ(in.in.rdstate(), 0u);
    }
    MemoryInput in(chain(5000));
    in.in.exceptions(0);
    SharedPtr<Node> read;
    read_shared(in.in, read);
    EXPECT_TRUE(in.in.fail());
}
