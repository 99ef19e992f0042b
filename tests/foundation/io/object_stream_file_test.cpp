/*
 * Runs the file-backed streams against real files in a temporary folder. Opening does the header
 * work: the output stream writes it and the input stream reads it, so flags have to be set before
 * open. Tests close or destroy a writer before they look at the file through contents or a reader.
 * The rest covers failing opens, whose message carries the path, and folders made on demand.
 */
#include "foundation/io/object_stream_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/foundation/io/test_objects.h"

using namespace orvel;
using namespace orvel::io;
using orvel::test::le32;
using orvel::test::Node;

namespace fs = std::filesystem;

namespace {

// Each test declares its folder first, so it is destroyed last, after the streams that use files
// in it.
struct TempFolder {
    fs::path path;
    TempFolder()
    {
        // A writable array, because mkdtemp replaces the X characters in place and returns the
        // same buffer.
        char pattern[] = "/tmp/orvel_ofs_XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(path); }
    std::string file(const char* name) const { return (path / name).string(); }
};

// Gives an empty string for a file that cannot be opened, so a missing file shows up as a failed
// comparison.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(FileObjectStream, WritesTheHeaderAndReadsObjectsBack)
{
    TempFolder      folder;
    std::string     path = folder.file("save.dat");
    SharedPtr<Node> root(new Node(1, "root"));
    root->children.push_back(SharedPtr<Node>(new Node(2)));
    // The link and the child handle refer to one object, which must still be one object after
    // loading.
    root->link = root->children[0].get();
    {
        // The inner scope destroys the stream, which writes out and closes the file before it is
        // read below.
        OFStream out(path.c_str());
        write_shared(out, root);
        EXPECT_EQ(out.rdstate(), 0u);
    }
    std::string bytes = contents(path);
    EXPECT_EQ(bytes.substr(0, 21), "orvel::io::Stream" + le32(2));

    IFStream        in(path.c_str());
    SharedPtr<Node> read;
    read_shared(in, read);
    EXPECT_EQ(in.rdstate(), 0u);
    // 17 characters of name and 4 bytes of flags.
    EXPECT_EQ(in.header_length(), 21);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->children.size(), 1u);
    EXPECT_EQ(read->link, read->children[0].get());
    EXPECT_EQ(read->label, "root");
}

TEST(FileObjectStream, HeaderlessStreamsSkipTheHeader)
{
    TempFolder  folder;
    std::string path = folder.file("raw.dat");
    OFStream    out;
    // Has to come before open, which is where the header is written. The file then holds just the
    // 4 bytes of the number.
    out.set_flags(out.flags() | flag_headerless);
    out.open(path.c_str());
    out.write_int32(5);
    out.close();
    EXPECT_EQ(contents(path), le32(5));
}

TEST(FileObjectStream, EmptyFileIsLegacyAndMissingFileFailsWithItsPath)
{
    TempFolder  folder;
    std::string empty = folder.file("empty.dat");
    std::ofstream{empty};
    // Opening a file of zero length is no error: it counts as a legacy stream with nothing in it,
    // and the failure comes with the first read.
    IFStream in(empty.c_str());
    EXPECT_EQ(in.rdstate(), 0u);
    int32_t v;
    try {
        in.read_int32(v);
        FAIL();
    } catch (const Failure& e) {
        EXPECT_NE(std::string(e.what()).find("('" + empty + "')"), std::string::npos) << e.what();
    }

    std::string missing = folder.file("missing.dat");
    try {
        IFStream none(missing.c_str());
        FAIL();
    } catch (const Failure& e) {
        EXPECT_NE(std::string(e.what()).find("('" + missing + "')"), std::string::npos) << e.what();
    }
    IFStream quiet;
    // Opened this way the stream does not raise, and the missing file is seen in the state alone.
    quiet.open(missing.c_str(), mode_binary, 0);
    EXPECT_EQ(quiet.rdstate(), state_fail);
}

TEST(FileObjectStream, FoldersAreCreatedOrTheOpenFails)
{
    TempFolder  folder;
    // Neither a nor a/b exists yet, so both have to be made before the file can be opened.
    std::string nested = folder.file("a/b/c.dat");
    OFStream    out;
    out.open_creating_folders(nested.c_str());
    EXPECT_TRUE(out.is_open());
    out.close();
    EXPECT_TRUE(fs::exists(nested));

    // A folder cannot be made below a plain file.
    std::string blocked = folder.file("a/b/c.dat/d/e.dat");
    // Depends on the first half, which left c.dat behind as a plain file. After the failure the
    // stream must be both failed and closed.
    OFStream    failing;
    EXPECT_THROW(failing.open_creating_folders(blocked.c_str()), Failure);
    EXPECT_TRUE(failing.fail());
    EXPECT_FALSE(failing.is_open());
}
