/*
 * Checks how class names lead to factories and how factory references are coded in a stream. A
 * Factory joins a global lookup by name when constructed and leaves it when destroyed, so a test's
 * local factories are found only during their lifetime. Registry1 and Registry2 number names per
 * instance: a name is stored in full once, then by index, and a reader rebuilds that numbering by
 * reading in the same order. The log checks call log_mark before the read, so that log_text
 * returns just what was logged afterwards.
 */
#include "foundation/io/registry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/foundation/io/test_objects.h"

using namespace orvel;
using namespace orvel::io;
using orvel::test::log_mark;
using orvel::test::log_text;
using orvel::test::le32;
using orvel::test::MemoryInput;
using orvel::test::MemoryStreams;
using orvel::test::Node;

namespace {

// Serves as a template argument for Factory; the lookup tests compare factory addresses and create
// no object of it.
struct Plain {
    int32_t a = 0;
};

}  // namespace

TEST(FactoryRegistry, ChainsFactoriesUnderOneName)
{
    // Allocated on the heap so that it can be destroyed while the second factory is still
    // registered. Lookup returns the older registration and next() leads to the newer one;
    // deleting the older must leave the newer reachable under the name.
    auto* first = new Factory<Plain>("class orvel::test::Chained");
    {
        Factory<Plain> second("class orvel::test::Chained");
        EXPECT_EQ(find_factory("class orvel::test::Chained"), first);
        EXPECT_EQ(first->next(), &second);
        delete first;
        EXPECT_EQ(find_factory("class orvel::test::Chained"), &second);
    }
    EXPECT_EQ(find_factory("class orvel::test::Chained"), nullptr);
}

TEST(FactoryRegistry, LongNamespaceSpellingsFindShortOnes)
{
    Factory<Plain> short_one("class orvel::g::d3d::Thing<orvel::math::Vector3<float> >");
    Factory<Plain> long_one("class orvel::graphics::Other");
    // One lookup contracts graphics, direct3d and the mathematics inside the template argument,
    // giving the exact name short_one was registered under.
    EXPECT_EQ(find_factory("class orvel::graphics::direct3d::Thing<orvel::mathematics::Vector3<float> >"),
              &short_one);
    EXPECT_EQ(find_factory("class orvel::g::Other"), nullptr);  // never expanded
    EXPECT_EQ(find_factory("class orvel::windows::g::Nothing"), nullptr);
}

// Each of the five long spellings contracts to its short one, every occurrence of it, and the
// contractions combine; a name that does not contract is not looked up again.
TEST(FactoryRegistry, EveryNamespaceContraction)
{
    Factory<Plain> win("class orvel::win::Window");
    Factory<Plain> g("class orvel::g::Image");
    Factory<Plain> math("struct orvel::math::Box2<int>");
    Factory<Plain> sg("class orvel::g::sg::Node");
    Factory<Plain> d3d("class orvel::g::d3d::Mesh");
    // The Map case below reaches this name only if all five contractions apply, with graphics
    // contracted twice.
    Factory<Plain> all("class orvel::win::Map<orvel::g::sg::Trait,orvel::g::d3d::Texture,orvel::math::Matrix>");
    struct Case {
        const char*      name;
        AbstractFactory* found;
    } cases[] = {
        {"class orvel::windows::Window", &win},
        {"class orvel::graphics::Image", &g},
        {"struct orvel::mathematics::Box2<int>", &math},
        {"class orvel::graphics::scene_graph::Node", &sg},
        {"class orvel::g::scene_graph::Node", &sg},
        {"class orvel::graphics::direct3d::Mesh", &d3d},
        {"class orvel::g::direct3d::Mesh", &d3d},
        {"class orvel::windows::Map<orvel::graphics::scene_graph::Trait,orvel::graphics::direct3d::Texture,"
         "orvel::mathematics::Matrix>",
         &all},
        {"class orvel::scene_graph::Node", nullptr},  // contracts to a name nobody registered
        {"class orvel::g::Image2", nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(find_factory(c.name), c.found) << c.name;
}

TEST(FactoryRegistry, FactoryExceptionNamesTheClass)
{
    try {
        throw_factory_exception("class orvel::Missing");
        FAIL();
    } catch (const FactoryExc& e) {
        EXPECT_STREQ(e.what(), "Factory<class orvel::Missing> not found");
    }
    RefsIoFactory<Node> refs(nullptr);
    try {
        refs.uninitialized_copy(nullptr, nullptr);
        FAIL();
    } catch (const FactoryExc& e) {
        // The unsupported-method error has the same type and wording as a missing class: its whole
        // sentence stands where the class name would.
        EXPECT_STREQ(e.what(),
                     "Factory<o::Factory::uninitialized_copy(): The factory does not support this "
                     "method.> not found");
    }
}

// First occurrence of a class: int32 0, int32 length, name; later ones: its index.
TEST(Registry2, FactoryReferencesAreNamesThenIndexes)
{
    MemoryStreams m;
    Registry2     r;
    const char*   a = "class A";
    const char*   b = "class Bee";
    // Only the addresses matter here; the values are never set or read.
    int32_t       objects[4];
    EXPECT_TRUE(r.write_head(m.out, &objects[0], a, false));
    EXPECT_TRUE(r.write_head(m.out, &objects[1], a, false));
    EXPECT_TRUE(r.write_head(m.out, &objects[2], b, false));
    EXPECT_TRUE(r.write_head(m.out, &objects[3], b, false));
    // objects[3] already has a head, so only its id is written, and false tells the caller that no
    // body follows. A null object likewise gives a lone id of 0.
    EXPECT_FALSE(r.write_head(m.out, &objects[3], b, false));  // a reference
    EXPECT_FALSE(r.write_head(m.out, nullptr, b, false));
    // With true the id is 1 instead of the address, and a full head is written even though
    // objects[0] was stored before. Its class is still known, so the factory reference is index 1.
    EXPECT_TRUE(r.write_head(m.out, &objects[0], a, true));

    // An id is the low 32 bits of the address; the array elements lie 4 bytes apart, so their ids
    // differ.
    auto id = [&](int i) { return le32(int32_t(reinterpret_cast<uintptr_t>(&objects[i]))); };
    std::string expected = id(0) + le32(0) + le32(7) + "class A" + id(1) + le32(1) + id(2) +
                           le32(0) + le32(9) + "class Bee" + id(3) + le32(2) + id(3) + le32(0) +
                           le32(1) + le32(1);
    EXPECT_EQ(m.bytes(), expected);

    EXPECT_THROW(r.write_factory(m.out, ""), Exception);
}

TEST(Registry1, LegacyCodingRoundTrip)
{
    MemoryStreams m;
    Registry1     r;
    EXPECT_TRUE(r.write_factory(m.out, "class orvel::test::Node"));
    EXPECT_TRUE(r.write_factory(m.out, "class orvel::test::Node"));
    // Here the name's length comes first (23 for this name), and a 0 in its place announces an
    // index. Registry2 does the reverse: 0 announces a name and any other value is the index.
    EXPECT_EQ(m.bytes(), le32(23) + "class orvel::test::Node" + le32(0) + le32(1));

    MemoryInput in(m.bytes());
    // A new registry starts with no names, so the second read can resolve index 1 only through the
    // name the first read added.
    Registry1   reader;
    EXPECT_EQ(reader.read_factory(in.in, true), &orvel::test::node_factory);
    EXPECT_EQ(reader.read_factory(in.in, true), &orvel::test::node_factory);
    EXPECT_EQ(in.in.rdstate(), 0u);
}

TEST(Registry2, InvalidNameLengths)
{
    struct Case {
        int32_t     length;
        const char* text;
    };
    const Case cases[] = {{4097, "Invalid factory name length (4097)."},
                          {0, "Invalid factory name length (0)."},
                          {-3, "Invalid factory name length (-3)."}};
    for (const Case& c : cases) {
        size_t      mark = log_mark();
        MemoryInput in(le32(0) + le32(c.length) + "x");
        Registry2   r;
        try {
            r.read_factory(in.in, true);
            FAIL() << c.text;
        } catch (const Failure& e) {
            // rfind with position 0 matches only at the start, so the message may go on after the
            // expected text.
            EXPECT_EQ(std::string(e.what()).rfind(c.text, 0), 0u) << e.what();
        }
        EXPECT_NE(log_text(mark).find(std::string("[orvel.io] error: ") + c.text), std::string::npos);
    }

    // 4096 is accepted (the name is not found, and only reported).
    MemoryInput in(le32(0) + le32(4096) + std::string(4096, 'n'));
    Registry2   r;
    EXPECT_EQ(r.read_factory(in.in, false), nullptr);
    EXPECT_EQ(in.in.rdstate(), 0u);
}

TEST(Registry2, InvalidIndexLogsAtTheTimeAndRaisesAtThisTime)
{
    std::string bytes;
    for (const char* name : {"class X1", "class X2", "class X3"})
        bytes += le32(0) + le32(8) + name;
    // The three names take indexes 1 to 3 although none has a factory, so 5 is out of range and
    // the message counts 3.
    bytes += le32(5);
    size_t      mark = log_mark();
    MemoryInput in(bytes);
    Registry2   r;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.read_factory(in.in, false), nullptr);
    try {
        r.read_factory(in.in, false);
        FAIL();
    } catch (const Failure& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Invalid factory id (5) while loading object. There "
                                              "are 3 factories loaded at this time.",
                                              0),
                  0u);
    }
    EXPECT_NE(log_text(mark).find("Invalid factory id (5) while loading object. There are 3 "
                                  "factories loaded at the time."),
              std::string::npos);
}

TEST(Registry2, MissingFactoryIsReportedOnce)
{
    size_t      mark = log_mark();
    MemoryInput in(le32(0) + le32(13) + "class Unknown" + le32(1));
    Registry2   r;
    EXPECT_EQ(r.read_factory(in.in, true), nullptr);
    EXPECT_EQ(r.read_factory(in.in, true), nullptr);
    std::string logged = log_text(mark);
    size_t      first = logged.find("[orvel.io] warning: `class Unknown' factory not found.");
    ASSERT_NE(first, std::string::npos);
    // The warning is 54 characters long, so searching from 60 past its start skips it and would
    // find a second one. The index read must return the remembered null without reporting again.
    EXPECT_EQ(logged.find("factory not found", first + 60), std::string::npos);
}

TEST(BasicRegistry, ReferencesResolveOnlyToWhatWasLoaded)
{
    int32_t object = 0;
    int32_t known = int32_t(reinterpret_cast<uintptr_t>(&object));
    // A reference to a loaded id, to a skipped id, and an id that opened a record that failed.
    MemoryInput in(le32(known) + le32(1234) + le32(5678));
    // With a mask of 0 a failure sets state bits instead of throwing, so the results below can be
    // checked.
    in.in.exceptions(0);
    Registry2 r;
    r.register_loaded(&object, known);
    // Registering null under an id marks its record as skipped: a later reference yields null
    // without setting fail.
    r.register_loaded(nullptr, 1234, nullptr);
    ReadSlot slot{nullptr, nullptr, &object_kind_tag};
    int32_t  id = 0;
    // As with write_head, false means that no record body follows; it does not by itself signal an
    // error, so the stream state has to be checked too.
    EXPECT_FALSE(r.read_head(in.in, slot, id));
    EXPECT_EQ(slot.object, &object);
    EXPECT_FALSE(r.read_head(in.in, slot, id));
    EXPECT_EQ(slot.object, nullptr);
    EXPECT_EQ(id, 1234);
    EXPECT_EQ(in.in.rdstate(), 0u);

    // A block reference read where an object is expected fails.
    MemoryInput again(le32(known));
    again.in.exceptions(0);
    Registry2 blocks;
    // The id and address are the same as before and only the kind tag differs from the slot's, so
    // the failure comes from the kind check and not from an unknown id.
    blocks.register_loaded(&object, known, &allocator_kind_tag);
    EXPECT_FALSE(blocks.read_head(again.in, slot, id));
    EXPECT_EQ(slot.object, nullptr);
    EXPECT_TRUE(again.in.fail());
}
