// Damaged streams: every truncation and a fixed set of byte flips of a few valid streams must
// read back as a clean failure or as objects, never a crash or a hang.
#include <gtest/gtest.h>

#include <random>

#include "tests/foundation/io/test_objects.h"

using namespace orvel;
using namespace orvel::io;
using orvel::test::Leaf;
using orvel::test::MemoryInput;
using orvel::test::MemoryStreams;
using orvel::test::Node;
using orvel::test::Stranger;

namespace {

struct Sample {
    std::string bytes;
    int         records;
};

// A graph with shared children, a shared grandchild reached twice, links back up and to self,
// and an object of a class no reader knows.
Sample graph_sample(bool legacy)
{
    SharedPtr<Node> root(new Node(1, "root"));
    SharedPtr<Node> leaf(new Leaf(2, "leaf"));
    SharedPtr<Node> inner(new Node(3, "inner"));
    root->children = {leaf, inner, leaf};
    inner->children = {leaf};
    inner->link = root.get();
    leaf->link = leaf.get();
    Stranger stranger;

    MemoryStreams m;
    Registry1     registry1;
    if (legacy) {
        m.out.set_registry(&registry1);
        m.out.set_flags(0);
    } else {
        m.out.write_header_();
    }
    write_shared(m.out, root);
    if (!legacy) m.out.write_object(&stranger, stranger.stored_type());
    m.out.write_object(inner.get(), inner->stored_type());
    write_shared(m.out, leaf);
    m.out.set_registry(nullptr);
    root->children.clear();  // break the cycle-free graph's handles before it goes
    inner->children.clear();
    return {m.bytes(), legacy ? 3 : 4};
}

// Reads a damaged stream the way a loader would; true when it read without failing.
bool read_all(const std::string& bytes, int records, bool raising)
{
    MemoryInput                  m(bytes);
    std::vector<SharedPtr<Node>> kept;  // results stay alive while the stream refers to them
    if (!raising) m.in.exceptions(0);
    try {
        m.in.read_header_();
        for (int i = 0; i < records && !m.in.fail(); ++i) {
            if (i == 0 || i == records - 1) {
                read_shared(m.in, kept.emplace_back());
            } else {
                m.in.read_object();
            }
        }
    } catch (const Exception&) {
        return false;
    }
    return !m.in.fail();
}

}  // namespace

TEST(ObjectStreamFuzz, ValidSamplesReadBack)
{
    for (bool legacy : {false, true}) {
        Sample s = graph_sample(legacy);
        EXPECT_TRUE(read_all(s.bytes, s.records, true)) << legacy;
    }
}

TEST(ObjectStreamFuzz, EveryTruncationFailsCleanly)
{
    for (bool legacy : {false, true}) {
        Sample s = graph_sample(legacy);
        for (size_t cut = 0; cut < s.bytes.size(); ++cut) {
            EXPECT_FALSE(read_all(s.bytes.substr(0, cut), s.records, cut % 2 == 0))
                << "cut at " << cut << (legacy ? " (legacy)" : "");
        }
    }
}

TEST(ObjectStreamFuzz, ByteFlipsNeverCrash)
{
    std::mt19937 random(20261214);
    for (bool legacy : {false, true}) {
        Sample s = graph_sample(legacy);
        for (int round = 0; round < 400; ++round) {
            std::string damaged = s.bytes;
            int         flips = 1 + int(random() % 3);
            for (int f = 0; f < flips; ++f) {
                size_t at = random() % damaged.size();
                damaged[at] = char(damaged[at] ^ (1 << (random() % 8)));
            }
            read_all(damaged, s.records, round % 2 == 0);
        }
    }
}
