// Runs a two-image operation over every pairing on random images and compares each destination
// pixel with a reference.
#pragma once

#include <functional>

#include <gtest/gtest.h>

#include "graphics/image/image_context.h"
#include "image_test_support.h"

namespace orvel::g::test {

// The source pixel a reference sees: its code and stored value; a palettised source shows its
// entry (an Rgba8888 value; 0 for an index at or past the palette's count) with code 3.
struct SourcePel {
    std::int32_t  code;
    std::uint32_t value;
    bool          palettised;
};

using PelReference = std::function<std::uint32_t(std::int32_t dst_code, std::uint32_t dst, SourcePel src)>;

// Every direct destination with every direct source and a palettised one (code 9 in the loop),
// key off and on, on random 7 x 5 images. Keyed sources hold the key in three pixels, the filler
// bits of two of them changed. Pixels whose source matches the key keep their value.
inline void check_every_pairing(const std::function<BOp*()>& make, const PelReference& reference, unsigned seed)
{
    std::mt19937 random(seed);
    for (std::int32_t dc = 1; dc <= 8; ++dc)
        for (std::int32_t sc = 1; sc <= 9; ++sc)
            for (bool keyed : {false, true}) {
                const bool palettised = sc == 9;
                Palette palette;
                std::vector<std::uint32_t> entries(40);
                for (auto& e : entries) e = random();
                palette.set_argb(entries.data(), std::uint32_t(entries.size()));
                ImageRow src, dst;
                src.create(7, 5, palettised ? PelFmt(pel_p8, &palette) : PelFmt(sc));
                dst.create(7, 5, dc);
                randomise(src, random);
                randomise(dst, random);
                if (keyed) {
                    std::uint32_t key = pel_at(src, 0, 0);
                    std::uint32_t filler = palettised ? 0 : ~key_bits(sc) & (layout(sc).bytes == 2 ? 0xFFFF : 0xFFFFFFFF);
                    set_pel(src, 3, 2, key ^ filler);
                    set_pel(src, 6, 4, key ^ (filler & 0x55555555));
                    src.set_color_key(key);
                }
                const std::vector<std::uint32_t> before = pels(dst);
                std::vector<std::uint32_t> want;
                for (std::int32_t y = 0; y < 5; ++y)
                    for (std::int32_t x = 0; x < 7; ++x) {
                        std::uint32_t dv = before[std::size_t(y * 7 + x)], sv = pel_at(src, x, y);
                        bool skipped = keyed && (palettised ? sv == src.key : ((sv ^ src.key) & key_bits(sc)) == 0);
                        SourcePel s{sc, sv, false};
                        if (palettised) s = {pel_rgba8888, sv < entries.size() ? entries[sv] : 0, true};
                        want.push_back(skipped ? dv : reference(dc, dv, s));
                    }
                OwnedOp<BOp> op(make(), FreeOp{&image_context()});
                dst.apply(0, 0, src, nullptr, *op);
                std::vector<std::uint32_t> got = pels(dst);
                for (std::size_t i = 0; i < got.size(); ++i)
                    ASSERT_EQ(got[i], want[i]) << pair_name(dc, sc) << (keyed ? " keyed" : "") << " pixel " << i
                                               << std::hex << ": was " << before[i] << ", source "
                                               << pel_at(src, std::int32_t(i % 7), std::int32_t(i / 7));
            }
}

// The copy's rule: the source assigned to the destination; a palettised source writes its entry
// converted to the destination's format, filler and alpha bits included.
inline std::uint32_t copy_reference(std::int32_t dc, std::uint32_t dv, SourcePel s)
{
    return s.palettised ? convert_ref(dc, s.code, s.value) : assign_ref(dc, s.code, dv, s.value);
}

}  // namespace orvel::g::test
