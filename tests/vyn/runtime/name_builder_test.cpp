// Names put together from pieces: the text and the cut of a formatted print into the same buffer.
#include "vyn/runtime/name_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

using namespace vyn;

namespace {

// A non-null `text` makes the piece a text, and `number` and `is_signed` are then not read; a
// number piece leaves `most` unread.
struct Piece {
    const char*   text;     // nullptr: the number below
    std::size_t   most;     // characters of the text at most
    std::int64_t  number;   // signed when below 0 or given with `is_signed`
    bool          is_signed;
};

struct Case {
    const char*  what;
    std::size_t  size;
    Piece        pieces[4];
    int          count;
};

// As the largest size_t it never shortens a text, since substr stops at the text's end. It also
// marks the pieces that built_ may hand over as a single character.
constexpr std::size_t kAll = std::size_t(-1);

// The same pieces through snprintf: "%.*s" for a text, "%d" or "%u" for a number.
std::string printed_(const Case& c)
{
    std::string text;
    for (int i = 0; i < c.count; ++i) {
        const Piece& p = c.pieces[i];
        // Holds any 32-bit number in decimal: the longest, "-2147483648", takes 11 characters and
        // the NUL.
        char part[64];
        if (p.text) text += std::string(p.text).substr(0, p.most);
        else if (p.is_signed) std::snprintf(part, sizeof part, "%d", int(p.number)), text += part;
        else std::snprintf(part, sizeof part, "%u", unsigned(p.number)), text += part;
    }
    // One character of the size goes to the NUL. With size 7, "$arg12345" is cut to "$arg12"; with
    // size 1 nothing is left. The size must be at least 1, as 0 would wrap round and cut nothing.
    return text.substr(0, c.size - 1);
}

std::string built_(const Case& c, char* buffer)
{
    NameBuilder b(buffer, c.size);
    for (int i = 0; i < c.count; ++i) {
        const Piece& p = c.pieces[i];
        // An uncapped text of one character, such as "$", goes through the single-character add,
        // so the table covers that overload too. The empty text fails the test of its first
        // character and takes the general add.
        if (p.text && p.text[0] && !p.text[1] && p.most == kAll) b.add(p.text[0]);
        else if (p.text) b.add(p.text, p.most);
        else if (p.is_signed) b.add_int(std::int32_t(p.number));
        else b.add_unsigned(std::uint32_t(p.number));
    }
    return b.text();
}

TEST(NameBuilder, GivesTheTextAndTheCutOfAFormattedPrint)
{
    const Case cases[] = {
        {"method name", 64, {{"$", kAll, 0, false}, {"push", kAll, 0, false}, {"$$", kAll, 0, false}, {"TaskStack", kAll, 0, false}}, 4},
        {"class part cut to its length", 64, {{"$", kAll, 0, false}, {"ftell", kAll, 0, false}, {"$$", kAll, 0, false}, {"BinFile:x", 7, 0, false}}, 4},
        {"text shorter than its most", 64, {{"ab", 140, 0, false}, {"$", kAll, 0, false}}, 2},
        {"empty text", 8, {{"", kAll, 0, false}, {"x", kAll, 0, false}}, 2},
        {"zero", 16, {{"$arg", kAll, 0, false}, {nullptr, 0, 0, true}}, 2},
        {"negative", 16, {{"$arg", kAll, 0, false}, {nullptr, 0, -42, true}}, 2},
        {"least int", 32, {{nullptr, 0, INT32_MIN, true}}, 1},
        {"largest unsigned", 32, {{"$dtor$$T$", kAll, 0, false}, {nullptr, 0, UINT32_MAX, false}}, 2},
        {"cut inside a text", 6, {{"_vynRtCall", kAll, 0, false}, {"CC", kAll, 0, false}}, 2},
        {"cut inside a number", 7, {{"$arg", kAll, 0, false}, {nullptr, 0, 12345, true}}, 2},
        {"cut at the last character", 5, {{"$", kAll, 0, false}, {"abc", kAll, 0, false}, {"$", kAll, 0, false}}, 3},
        {"room for the NUL only", 1, {{"abc", kAll, 0, false}, {nullptr, 0, 7, false}}, 2},
    };
    for (const Case& c : cases) {
        // The largest size in the table is 64, so the byte at `c.size` lies inside this array for
        // every case and can be read back.
        char buffer[72];   // room past the largest size
        // Filled again for each case, so that a 'z' still standing at `c.size` shows that this
        // build stopped in time.
        std::memset(buffer, 'z', sizeof buffer);
        EXPECT_EQ(built_(c, buffer), printed_(c)) << c.what;
        EXPECT_EQ(buffer[c.size], 'z') << c.what << ": nothing written past the buffer";
    }
}

}  // namespace
