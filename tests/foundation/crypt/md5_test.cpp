/*
 * Tests the MD5 class against known digests, then the order of calls its base class enforces:
 * init, any number of updates, finish, and only then value. Data is fed whole, in equal pieces and
 * in uneven ones, because the digest must depend on the bytes and not on how they were divided.
 * Failures are checked by exact message, with a stub hash to provoke a failed finish and a missing
 * size.
 */
#include "foundation/crypt/md5.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace orvel::crypt {
namespace {

std::string hex(const uint8_t* digest, size_t n = 16) {
    std::string s;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        s += two;
    }
    return s;
}

std::string md5_of(const std::string& text) {
    Md5 h;
    h.init();
    h.update(text.data(), text.size());
    return hex(h.finish());
}

struct Vector {
    const char* input;
    const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
const Vector rfc_suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, RfcTestSuite) {
    for (const Vector& v : rfc_suite) EXPECT_EQ(md5_of(v.input), v.digest) << '"' << v.input << '"';
}

TEST(Md5, SplitUpdatesGiveTheSameDigest) {
    std::string data;
    // The i / 13 term shifts the sequence slowly; i * 7 alone would repeat every 256 bytes as a
    // char and could hide blocks taken in the wrong order.
    for (int i = 0; i < 1000; ++i) data += char(i * 7 + i / 13);
    const std::string whole = md5_of(data);
    // Sizes below, at and above the 64-byte block leave a block partly filled, just full or
    // overrun. A size of 3 gives 333 full updates and a last one of 1 byte.
    const size_t pieces[] = {1, 3, 55, 56, 63, 64, 65, 127, 128, 500};
    for (size_t piece : pieces) {
        Md5 h;
        h.init();
        for (size_t at = 0; at < data.size(); at += piece)
            h.update(data.data() + at, std::min(piece, data.size() - at));
        h.update(data.data(), 0);
        EXPECT_EQ(hex(h.finish()), whole) << "pieces of " << piece;
    }
}

TEST(Md5, ValueAndSizeAfterFinishAndReuse) {
    Md5 h;
    EXPECT_EQ(h.size(), 16u);
    h.init();
    h.update("abc", 3);
    const uint8_t* d = h.finish();
    EXPECT_EQ(h.value(), d);
    EXPECT_EQ(hex(h.value()), "900150983cd24fb0d6963f7d28e17f72");
    h.init();  // starts over
    // There was no update since init, so this is the digest of empty input; anything left over
    // from "abc" would change it.
    EXPECT_EQ(hex(h.finish()), "d41d8cd98f00b204e9800998ecf8427e");
}

template <typename F>
std::string thrown_message(F f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

TEST(Md5, ContractChecks) {
    const std::string not_initialized = "Precondition failed: hash is not initialized.";
    const std::string not_finished = "Hash processing is not finished.";
    {
        Md5 h;
        EXPECT_EQ(thrown_message([&] { h.update("x", 1); }), not_initialized);
        EXPECT_EQ(thrown_message([&] { h.finish(); }), not_initialized);
        EXPECT_EQ(thrown_message([&] { h.value(); }), not_finished);
    }
    {
        Md5 h;
        h.init();
        EXPECT_EQ(thrown_message([&] { h.value(); }), not_finished);  // still in progress
        h.finish();
        // finish() ends the initialized state, so adding data or finishing again needs a new
        // init().
        EXPECT_EQ(thrown_message([&] { h.update("x", 1); }), not_initialized);
        EXPECT_EQ(thrown_message([&] { h.finish(); }), not_initialized);
    }
}

// A hash that cannot finish, and one without a size.
class Broken : public Hash {
public:
    explicit Broken(uint32_t size, bool finishes) : Hash(size), finishes_(finishes) {}

protected:
    void           do_init() override {}
    void           do_update(const uint8_t*, size_t) override {}
    // A null digest is how a subclass tells Hash that it could not finish.
    const uint8_t* do_finish() override { return finishes_ ? digest_ : nullptr; }

private:
    bool    finishes_;
    uint8_t digest_[4] = {};
};

TEST(Hash, FinishAndSizeFailures) {
    Broken stuck(4, false);
    stuck.init();
    EXPECT_EQ(thrown_message([&] { stuck.finish(); }), "Can not finish hash computation.");

    Broken sizeless(0, true);
    EXPECT_EQ(thrown_message([&] { sizeless.size(); }), "Invalid size.");
    sizeless.init();
    // The subclass does return a digest here, yet the zero size alone makes finish() fail.
    EXPECT_EQ(thrown_message([&] { sizeless.finish(); }), "Invalid size.");
}

}  // namespace
}  // namespace orvel::crypt

namespace orvel::crypt {
namespace {

// Lengths around the padding boundaries (55, 56 and 64 bytes modulo 64), and a million bytes fed
// in uneven pieces, against digests made by an independent tool.
TEST(Md5, PaddingBoundaries) {
    // MD5 padding adds a marker byte and an 8-byte length: 55 + 1 + 8 fills a 64-byte block
    // exactly, while 56 needs one more block. 119 and 120 repeat this after one full block.
    const struct {
        size_t      length;
        const char* digest;
    } cases[] = {
        {55, "ef1772b6dff9a122358552954ad0df65"},  {56, "3b0c8ac703f828b04c6c197006d17218"},
        {57, "652b906d60af96844ebd21b674f35e93"},  {63, "b06521f39153d618550606be297466d5"},
        {64, "014842d480b571495a4a0363793f7367"},  {65, "c743a45e0d2e6a95cb859adae0248435"},
        {119, "8a7bd0732ed6a28ce75f6dabc90e1613"}, {120, "5f61c0ccad4cac44c75ff505e1f1e537"},
        {128, "e510683b3f5ffe4093d021808bc6ff70"},
    };
    for (const auto& c : cases) EXPECT_EQ(md5_of(std::string(c.length, 'a')), c.digest) << c.length;

    const std::string million(1000000, 'a');
    Md5 h;
    h.init();
    // The offset advances by the old piece before piece changes. Sizes run 1, 4, 13, 40, 121, 364,
    // 93 and stay within 1 to 1000, so updates begin at varying places in a block.
    for (size_t at = 0, piece = 1; at < million.size(); at += piece, piece = piece * 3 % 1000 + 1)
        h.update(million.data() + at, std::min(piece, million.size() - at));
    EXPECT_EQ(hex(h.finish()), "7707d6ae4e027c70eea2a935c2296f21");
    EXPECT_EQ(h.size(), 16u);
    EXPECT_EQ(hex(h.value()), "7707d6ae4e027c70eea2a935c2296f21");
}

}  // namespace
}  // namespace orvel::crypt
