/*
 * Checks how pixel values move between formats: first the channel tables alone, then whole pixels
 * converted through a descriptor, then palettes, which are searched for a colour, converted to a
 * format and cached. Expected values are worked by hand or come from the reference in the test
 * support header, which rounds in floating point. The last tests fix who owns a palette after
 * descriptors are assigned and which bits count when pixel structures are compared.
 */
#include <gtest/gtest.h>

#include "graphics/image/channel_tables.h"
#include "graphics/image/pel_fmt.h"
#include "graphics/image/pixels.h"
#include "image_test_support.h"

namespace orvel::g {
namespace {

using test::scale;

// Compares a whole table with the rounded quotient v * (2^M - 1) / (2^N - 1). The divisor is odd,
// so a quotient never falls exactly halfway and the direction in which ties round cannot matter.
template <int N, int M>
void expect_table()
{
    const auto& t = channel_table<N, M>;
    ASSERT_EQ(t.size(), 1u << N);
    for (std::uint32_t v = 0; v < t.size(); ++v)
        EXPECT_EQ(t[v], scale(v, N, M)) << N << " to " << M << " entry " << v;
}

TEST(PixelFormat, ChannelTablesRoundToNearest)
{
    // Widths 4, 5, 6 and 8 are paired in both directions for the colour channels. One bit occurs
    // only as alpha, whose other widths are 4 and 8, so no table joins 1 with 5 or 6.
    expect_table<1, 4>(), expect_table<1, 8>(), expect_table<4, 1>(), expect_table<4, 5>();
    expect_table<4, 6>(), expect_table<4, 8>(), expect_table<5, 4>(), expect_table<5, 6>();
    expect_table<5, 8>(), expect_table<6, 4>(), expect_table<6, 5>(), expect_table<6, 8>();
    expect_table<8, 1>(), expect_table<8, 4>(), expect_table<8, 5>(), expect_table<8, 6>();

    // 3 gives 24.68, so 25, and 7 gives 57.58, so 58; repeating a channel's top bits in the low
    // ones would give 24 and 57.
    const std::uint8_t five_to_eight[] = {0, 8, 16, 25, 33, 41, 49, 58};
    for (int v = 0; v < 8; ++v) EXPECT_EQ((channel_table<5, 8>[v]), five_to_eight[v]);
    EXPECT_EQ((channel_table<5, 8>[31]), 255);
    EXPECT_EQ((channel_table<5, 8>[16]), 132);
    EXPECT_EQ((channel_table<6, 8>[11]), 45);
    EXPECT_EQ((channel_table<6, 8>[32]), 130);
    // 4 * 31 / 255 is 0.49 and 5 gives 0.61; 12 gives 1.46 and 13 gives 1.58. Dropping the low
    // three bits instead would turn 5 into 0 and 13 into 1.
    EXPECT_EQ((channel_table<8, 5>[4]), 0);
    EXPECT_EQ((channel_table<8, 5>[5]), 1);
    EXPECT_EQ((channel_table<8, 5>[12]), 1);
    EXPECT_EQ((channel_table<8, 5>[13]), 2);
    EXPECT_EQ((channel_table<8, 5>[128]), 16);
    EXPECT_EQ((channel_table<8, 6>[128]), 32);
    EXPECT_EQ((channel_table<8, 4>[128]), 8);
    EXPECT_EQ((channel_table<8, 1>[127]), 0);
    EXPECT_EQ((channel_table<8, 1>[128]), 1);
    EXPECT_EQ((channel_table<4, 8>[9]), 9 * 17);
}

TEST(PixelFormat, ConvertExamples)
{
    struct Case {
        std::int32_t from;
        std::uint32_t value;
        std::int32_t to;
        std::uint32_t want;
    };
    // For 0x8040C0 in four bits, 0x40 gives 3.76, so 4, and 0xC0 gives 11.3, so 0xB, under alpha
    // 0xF. One-bit alpha flips between 0x7F and 0x80. Converting to the same format is not always
    // the identity: Rgbx5551 keeps its filler bit, Rgbx8888 loses its filler byte.
    const Case cases[] = {
        {pel_rgb565, 0xF800, pel_rgb888, 0xFF0000},
        {pel_rgb565, 0x07E0, pel_rgba8888, 0xFF00FF00},
        {pel_rgba4444, 0x8421, pel_rgba8888, 0x88442211},
        {pel_rgb888, 0x8040C0, pel_rgba4444, 0xF84B},
        {pel_rgba8888, 0x7FFFFFFF, pel_rgba5551, 0x7FFF},
        {pel_rgba8888, 0x80000000, pel_rgba5551, 0x8000},
        {pel_rgbx5551, 0x8000, pel_rgbx5551, 0x8000},   // same format: filler kept
        {pel_rgbx5551, 0x8000, pel_rgba5551, 0x8000},   // alpha set from a source without
        {pel_rgbx5551, 0x7FFF, pel_rgbx4444, 0x0FFF},   // filler of the result is 0
        {pel_rgbx8888, 0x7F102030, pel_rgbx8888, 0x102030},
        {pel_rgbx8888, 0x7F102030, pel_rgba8888, 0xFF102030},
        {pel_rgba8888, 0x7F102030, pel_rgbx8888, 0x102030},
        {pel_rgba8888, 0x12345678, pel_rgba8888, 0x12345678},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PelFmt(c.from).convert(c.value, c.to), c.want)
            << std::hex << c.value << " from " << std::dec << c.from << " to " << c.to;
}

TEST(PixelFormat, ConvertToCodesWithoutConversionGivesZero)
{
    for (std::int32_t from : {1, 2, 3, 4, 5, 6, 7, 8})
        for (std::int32_t to : {0, 9, 10, 11, 12, -1})
            EXPECT_EQ(PelFmt(from).convert(0xFFFFFFFF, to), 0u) << from << " to " << to;
    for (std::int32_t from : {0, 9, 10, 11})
        EXPECT_EQ(PelFmt(from).convert(0x1234, pel_rgba8888), 0u) << from;
}

// Every pair on random pixels against the reference written from the channel rule.
TEST(PixelFormat, ConvertEveryPairFollowsTheChannelRule)
{
    std::mt19937 random(101);
    for (std::int32_t from = 1; from <= 8; ++from)
        for (std::int32_t to = 1; to <= 8; ++to)
            for (int i = 0; i < 64; ++i) {
                std::uint32_t v = random();
                if (test::layout(from).bytes == 2) v &= 0xFFFF;
                if (test::layout(from).bytes == 3) v &= 0xFFFFFF;
                std::uint32_t want = from == to ? (from == 2 ? v & 0xFFFFFF : v) : test::convert_ref(to, from, v);
                ASSERT_EQ(PelFmt(from).convert(v, to), want) << test::pair_name(to, from) << std::hex << " " << v;
            }
}

TEST(PixelFormat, PackColor)
{
    // 0x80 rounds to 16 in five bits and 32 in six: 16 << 11 | 32 << 5 | 16 is 0x8410.
    EXPECT_EQ(PelFmt(pel_rgb565).pack_color(0xFF808080), 0x8410u);
    EXPECT_EQ(PelFmt(pel_rgbx8888).pack_color(0xFF808080), 0x808080u);
    EXPECT_EQ(PelFmt(pel_rgba8888).pack_color(0xFF808080), 0xFF808080u);
    EXPECT_EQ(PelFmt(pel_p8).pack_color(0xFF808080), 0u);

    Palette palette;
    const std::uint32_t argb[] = {0xFF000000, 0xFF808080, 0xFFFFFFFF};
    palette.set_argb(argb, 3);
    // With a palette the result is the index of the nearest entry, here one step off in each
    // channel; the same code without a palette gave 0 above.
    EXPECT_EQ(PelFmt(pel_p8, &palette).pack_color(0xFF818181), 1u);
}

TEST(PixelFormat, NearestPaletteEntry)
{
    Palette palette;
    EXPECT_EQ(palette.nearest(0xFF123456), 0u);   // empty

    // Exact match at 5 beats distance 1 at 3; alpha plays no part.
    std::vector<std::uint32_t> argb(8, 0xFF000000);
    argb[3] = 0xFF404041;
    argb[5] = 0x00404040;
    palette.set_argb(argb.data(), 8);
    EXPECT_EQ(palette.nearest(0xFF404040), 5u);

    // Equal distances: the lower index.
    const std::uint32_t tie[] = {0xFF000000, 0xFF00000A, 0xFF000014};
    palette.set_argb(tie, 3);
    EXPECT_EQ(palette.nearest(0xFF00000F), 1u);

    // Nothing under 10000: 0, not the nearest.
    const std::uint32_t far[] = {0xFF000000, 0xFFFFFFFF, 0xFF646400};
    palette.set_argb(far, 3);
    EXPECT_EQ(palette.nearest(0xFF006464), 0u);   // entry 2 at 100^2 + 0 + 100^2
    const std::uint32_t near[] = {0xFF000000, 0xFFFFFFFF, 0xFF636400};
    palette.set_argb(near, 3);
    EXPECT_EQ(palette.nearest(0xFF006400), 2u);   // 99^2 < 10000
    // White at index 0 is much further away than entry 1, so an answer of 0 can only be the
    // fallback, not a nearest match.
    const std::uint32_t edge[] = {0xFFFFFFFF, 0xFF0064C8};
    palette.set_argb(edge, 2);
    EXPECT_EQ(palette.nearest(0xFF0000C8), 0u);   // entry 1 at exactly 100^2: not under 10000
    EXPECT_EQ(palette.nearest(0xFF0001C8), 1u);   // 99^2
}

// A palettised descriptor converts a pixel value as an index into its palette, whatever its code;
// an index past the last entry gives 0.
TEST(PixelFormat, PalettisedDescriptorConvertsThroughItsEntries)
{
    Palette palette;
    const std::uint32_t argb[] = {0xFF102030, 0x80FF0000};
    palette.set_argb(argb, 2);
    for (std::int32_t code : {pel_p8, pel_rgb565}) {
        const PelFmt fmt(code, &palette);
        EXPECT_EQ(fmt.convert(0, pel_rgbx8888), 0x102030u) << code;
        EXPECT_EQ(fmt.convert(1, pel_rgb565), 0xF800u) << code;
        EXPECT_EQ(fmt.convert(1, pel_rgba4444), 0x8F00u) << code;
        EXPECT_EQ(fmt.convert(2, pel_rgba8888), 0u) << code;
        // Cut to a byte, 0x100 would be index 0 and give the first entry, so the whole value has
        // to be checked against the count.
        EXPECT_EQ(fmt.convert(0x100, pel_rgba8888), 0u) << code;
        EXPECT_EQ(fmt.convert(0, pel_p8), 0u) << code;
    }
}

TEST(PixelFormat, DeviceEntryAndEntryWord)
{
    Palette palette;
    palette.entry_code = pel_rgba8888;
    palette.count = 1;
    // The bytes are blue, green, red and a fourth. device_entry puts red first and passes the
    // fourth on only where it is alpha. entry_word goes the other way: the raw word, filler
    // included, for Rgbx8888 and 0 for Rgba8888.
    palette.entries = {1, 2, 3, 4};
    EXPECT_EQ(palette.device_entry(0), (PaletteEntry{3, 2, 1, 4}));
    EXPECT_EQ(palette.entry_word(0), 0u);
    palette.entry_code = pel_rgbx8888;
    EXPECT_EQ(palette.device_entry(0), (PaletteEntry{3, 2, 1, 0}));
    EXPECT_EQ(palette.entry_word(0), 0x04030201u);
    EXPECT_EQ(palette.device_entry(1), PaletteEntry{});   // past the last entry
    EXPECT_EQ(palette.entry_word(1), 0u);
    palette.entry_code = pel_rgb565;
    palette.entries = {1, 2};
    EXPECT_EQ(palette.device_entry(0), PaletteEntry{});
}

TEST(PixelFormat, EntriesInCoverEveryIndexAndAreCached)
{
    Palette palette;
    const std::uint32_t argb[] = {0xFFFF0000, 0x8000FF00, 0xFF0000FF, 0xFFFFFFFF};
    palette.set_argb(argb, 4);
    const std::uint8_t* table = palette.entries_in(pel_rgb565);
    EXPECT_EQ(palette.cache_code, pel_rgb565);
    // The table has 256 entries whatever the palette's count, so an 8-bit index cannot read past
    // its end.
    ASSERT_EQ(palette.cache.size(), 256u * 2);
    std::uint16_t entry[256];
    std::memcpy(entry, table, sizeof entry);
    EXPECT_EQ(entry[0], 0xF800);
    EXPECT_EQ(entry[1], 0x07E0);
    EXPECT_EQ(entry[2], 0x001F);
    EXPECT_EQ(entry[3], 0xFFFF);
    for (int i = 4; i < 256; ++i) ASSERT_EQ(entry[i], 0) << i;

    EXPECT_EQ(palette.entries_in(pel_rgb565), table);   // the same table again
    // The palette keeps one table, tagged with its code, so asking for another format replaces it;
    // do not use a pointer from an earlier call after this.
    const std::uint8_t* rgba = palette.entries_in(pel_rgba8888);
    std::uint32_t word;
    std::memcpy(&word, rgba + 4, 4);
    EXPECT_EQ(word, 0x8000FF00u);
    EXPECT_EQ(palette.cache_code, pel_rgba8888);
    // New entries make the cached table stale; code 0 marks that no format is cached.
    palette.set_argb(argb, 2);
    EXPECT_EQ(palette.cache_code, 0);
}

TEST(PixelFormat, DescriptorAssignmentCopiesPalettes)
{
    Palette borrowed;
    const std::uint32_t one[] = {0xFF112233};
    borrowed.set_argb(one, 1);
    // A descriptor built from a pointer only borrows the palette, so the palette must outlive it;
    // the assignment below gives it a copy of its own.
    PelFmt owner(pel_p8, &borrowed);
    EXPECT_FALSE(owner.owns_palette);

    Palette other;
    const std::uint32_t two[] = {0xFF000000, 0xFFFFFFFF};
    other.set_argb(two, 2);
    PelFmt source(pel_p8, &other);
    owner = source;
    EXPECT_TRUE(owner.owns_palette);
    ASSERT_NE(owner.palette, &other);
    EXPECT_EQ(owner.palette->count, 2u);
    EXPECT_EQ(borrowed.count, 1u);   // the borrowed palette is left alone

    Palette* mine = owner.palette;
    owner = owner;
    EXPECT_EQ(owner.palette, mine);

    // A descriptor borrowing the owner's palette assigned back to the owner.
    PelFmt borrower(pel_p8, owner.palette);
    // Both sides point at the palette that owner owns, so releasing it before the source is read
    // would lose the entries. The borrower's pointer may dangle afterwards and is not used again.
    owner = borrower;
    ASSERT_TRUE(owner.palettised());
    EXPECT_EQ(owner.palette->count, 2u);
    EXPECT_EQ(owner.palette->convert_entry(1, pel_rgbx8888), 0xFFFFFFu);

    owner = PelFmt(pel_rgb565);
    EXPECT_FALSE(owner.palettised());
    EXPECT_FALSE(owner.owns_palette);

    PelFmt copy(source);
    EXPECT_TRUE(copy.owns_palette);
    EXPECT_NE(copy.palette, &other);
}

// The first two pairs hold the same words, differing only in bit 15: filler in Rgbx5551, so equal,
// but alpha in Rgba5551, so different.
TEST(PixelFormat, PixelStructuresCompareWithoutFiller)
{
    Rgbx5551 a{}, b{};
    a.set_raw(0x8123);
    b.set_raw(0x0123);
    EXPECT_TRUE(a == b);
    Rgba5551 c{}, d{};
    c.set_raw(0x8123);
    d.set_raw(0x0123);
    EXPECT_FALSE(c == d);
    Rgbx8888 e{}, f{};
    e.set_raw(0xFF102030);
    f.set_raw(0x00102030);
    EXPECT_TRUE(e == f);
}

}  // namespace
}  // namespace orvel::g
