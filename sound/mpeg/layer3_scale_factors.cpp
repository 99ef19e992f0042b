// Layer III scale factors: MPEG-1 with scale-factor selection, LSF with its length groups.
#include <cstring>

#include "sound/mpeg/layer3.h"

namespace orvel::mpeg {

// The index is the 4-bit field read by read_granule_info_, so 0 to 15. Value 11, for example,
// gives 3 bits for the lower bands and 1 bit for the upper ones.
const uint8_t slen_mpeg1[2][16] = {
    {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
    {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3},
};

namespace {

// LSF: scale factors per length group, by table row and block kind (long, short, mixed); short
// counts are in windows as the standard gives them.
constexpr uint8_t lsf_band_counts[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},
    {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}},
    {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},
    {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

void read_long_(BitReader& reader, ScaleFactors& out, int first, int end, int slen) {
  for (int b = first; b < end; ++b) out.l[b] = static_cast<uint8_t>(reader.read(slen));
}

// The three windows of a band lie next to each other in the stream, so the window loop must stay
// the inner one.
void read_short_(BitReader& reader, ScaleFactors& out, int first, int end, int slen) {
  for (int b = first; b < end; ++b) {
    for (int w = 0; w < 3; ++w) out.s[b][w] = static_cast<uint8_t>(reader.read(slen));
  }
}

}  // namespace

// For granule 0 `granule0` and `out` are the same object, which is harmless because copying
// happens only in granule 1.
void read_scale_factors_mpeg1(BitReader& reader, const GranuleInfo& info, int granule, int scfsi,
                              const ScaleFactors& granule0, ScaleFactors& out) {
  const int slen1 = slen_mpeg1[0][info.scalefac_compress];
  const int slen2 = slen_mpeg1[1][info.scalefac_compress];
  if (info.block_type == 2) {
    std::memset(out.l, 0, sizeof out.l);
    std::memset(out.s, 0, sizeof out.s);
    if (info.mixed_block) {
      // The 8 long bands stand in for short bands 0 to 2, so the short ones start at 3. That makes
      // 8 + 9 = 17 factors of slen1 against 18 in a pure short block.
      read_long_(reader, out, 0, 8, slen1);
      read_short_(reader, out, 3, 6, slen1);
    } else {
      read_short_(reader, out, 0, 6, slen1);
    }
    read_short_(reader, out, 6, 12, slen2);
    return;
  }
  constexpr int group_start[5] = {0, 6, 11, 16, 21};
  for (int g = 0; g < 4; ++g) {
    const int first = group_start[g];
    const int end = group_start[g + 1];
    // The highest of the four bits belongs to the first group: scfsi 5 (binary 0101) reuses groups
    // 1 and 3. Reused groups take no bits from the stream. If granule 0 was corrupt,
    // decode_channel_ has zeroed its factors and zeros are copied.
    if (granule == 1 && (scfsi >> (3 - g) & 1)) {
      for (int b = first; b < end; ++b) out.l[b] = granule0.l[b];
    } else {
      read_long_(reader, out, first, end, g < 2 ? slen1 : slen2);
    }
  }
  // The coded groups end at band 20, so the top band gets a fixed zero.
  out.l[21] = 0;
}

// Splits the 9-bit value into mixed-radix digits, one per length group, after its range has picked
// the table row. Lengths not assigned stay zero from the initialiser.
LsfLayout lsf_scale_factor_layout(int scalefac_compress, bool intensity_channel, int block_kind) {
  LsfLayout layout{};
  int row = 0;
  int sfc = scalefac_compress;
  int* slen = layout.slen;
  if (!intensity_channel) {
    if (sfc < 400) {
      // For 347, 347 >> 4 is 21, giving lengths 4 and 1, and the low bits 11 give 2 and 3.
      slen[0] = (sfc >> 4) / 5;
      slen[1] = (sfc >> 4) % 5;
      slen[2] = (sfc & 15) >> 2;
      slen[3] = sfc & 3;
      row = 0;
    } else if (sfc < 500) {
      sfc -= 400;
      slen[0] = (sfc >> 2) / 5;
      slen[1] = (sfc >> 2) % 5;
      slen[2] = sfc & 3;
      row = 1;
    } else {
      sfc -= 500;
      slen[0] = sfc / 3;
      slen[1] = sfc % 3;
      layout.preflag = 1;
      row = 2;
    }
  } else {
    // The lowest bit is the intensity scale, so the ranges below apply to the remaining 8 bits. A
    // remainder of 100 gives lengths 2, 4 and 4.
    layout.intensity_scale = sfc & 1;
    sfc >>= 1;
    if (sfc < 180) {
      slen[0] = sfc / 36;
      slen[1] = sfc % 36 / 6;
      slen[2] = sfc % 36 % 6;
      row = 3;
    } else if (sfc < 244) {
      sfc -= 180;
      slen[0] = (sfc & 63) >> 4;
      slen[1] = (sfc & 15) >> 2;
      slen[2] = sfc & 3;
      row = 4;
    } else {
      sfc -= 244;
      slen[0] = sfc / 3;
      slen[1] = sfc % 3;
      row = 5;
    }
  }
  for (int g = 0; g < 4; ++g) {
    const int count = lsf_band_counts[row][block_kind][g];
    // Short counts are in windows; the first group of a mixed block holds its 6 long bands.
    layout.bands[g] = block_kind == 0             ? count
                      : block_kind == 2 && g == 0 ? 6 + (count - 6) / 3
                                                  : count / 3;
  }
  return layout;
}

void read_scale_factors_lsf(BitReader& reader, GranuleInfo& info, bool intensity_channel,
                            ScaleFactors& out) {
  const int kind = info.block_type != 2 ? 0 : info.mixed_block ? 2 : 1;
  const LsfLayout layout = lsf_scale_factor_layout(info.scalefac_compress, intensity_channel, kind);
  // The side information has no preflag for LSF, so it is set here, before decode_channel_ passes
  // `info` to requantise.
  info.preflag = layout.preflag;
  out.intensity_scale = layout.intensity_scale;
  std::memset(out.l, 0, sizeof out.l);
  std::memset(out.s, 0, sizeof out.s);
  std::memset(out.illegal_l, 0, sizeof out.illegal_l);
  std::memset(out.illegal_s, 0, sizeof out.illegal_s);
  // Bands in coding order: the long bands (6 of a mixed block), then short bands, 3 windows each.
  int long_band = 0;
  int short_band = kind == 2 ? 3 : 0;
  const int long_end = kind == 0 ? 21 : kind == 2 ? 6 : 0;
  for (int g = 0; g < 4; ++g) {
    const int length = layout.slen[g];
    // The largest value the field can hold, 7 for a length of 3, is kept per band beside the
    // factors.
    const uint8_t illegal = static_cast<uint8_t>((1 << length) - 1);
    for (int n = 0; n < layout.bands[g]; ++n) {
      // The band counters run on across groups, so the first group of a mixed block fills long
      // bands 0 to 5 and then goes on with short band 3.
      if (long_band < long_end) {
        out.l[long_band] = static_cast<uint8_t>(reader.read(length));
        out.illegal_l[long_band++] = illegal;
      } else if (short_band < 12) {
        for (int w = 0; w < 3; ++w) {
          out.s[short_band][w] = static_cast<uint8_t>(reader.read(length));
        }
        out.illegal_s[short_band++] = illegal;
      }
    }
  }
}

}  // namespace orvel::mpeg
