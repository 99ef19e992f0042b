// Layer III alias reduction, hybrid filter bank (IMDCT, windows, overlap-add), frequency
// inversion and the channel routines that end each granule in the synthesis.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

#include "sound/mpeg/layer3.h"

namespace orvel::mpeg {
namespace {

// Cosine tables of the 18-point and 6-point DCT-IV kernels, C[j] = sum_k X[k] cos(pi (2j + 1)
// (2k + 1) / 4n); the 36-point and 12-point IMDCTs are these outputs reordered with signs.
struct ImdctTables {
  // Each row is padded to 20 floats, 80 bytes, so with the 16-byte start each row begins on the
  // boundary _mm_load_ps needs. The two padding columns are zero.
  alignas(16) float long_matrix[18][20];  // [k][j], j padded to 20
  float short_matrix[6][6];               // [k][j]
};
ImdctTables imdct;
// Guards the cosine and Huffman tables, which all decoders share and only read after the build.
std::once_flag shared_tables_once;

void build_imdct_tables_() {
  const double pi = std::numbers::pi;
  for (int k = 0; k < 18; ++k) {
    for (int j = 0; j < 20; ++j) {
      imdct.long_matrix[k][j] =
          j < 18 ? static_cast<float>(std::cos(pi * (2 * j + 1) * (2 * k + 1) / 72.0)) : 0.0f;
    }
  }
  for (int k = 0; k < 6; ++k) {
    for (int j = 0; j < 6; ++j) {
      imdct.short_matrix[k][j] =
          static_cast<float>(std::cos(pi * (2 * j + 1) * (2 * k + 1) / 24.0));
    }
  }
}

// Adds up matrix rows scaled by the input lines, four outputs per register. It stores five
// registers, so `out` needs room for 20 floats although only 18 are results.
void dct4_18_(const float* in, float* out) {
  __m128 acc[5];
  for (__m128& a : acc) a = _mm_setzero_ps();
  for (int k = 0; k < 18; ++k) {
    const __m128 x = _mm_set1_ps(in[k]);
    for (int g = 0; g < 5; ++g) {
      acc[g] = _mm_add_ps(acc[g], _mm_mul_ps(x, _mm_load_ps(&imdct.long_matrix[k][4 * g])));
    }
  }
  for (int g = 0; g < 5; ++g) _mm_storeu_ps(out + 4 * g, acc[g]);
}

// Short window w of a subband reads lines 3k + w.
void dct4_6_(const float* in, int w, float* out) {
  for (int j = 0; j < 6; ++j) {
    float sum = 0.0f;
    for (int k = 0; k < 6; ++k) sum += in[3 * k + w] * imdct.short_matrix[k][j];
    out[j] = sum;
  }
}

// One subband with the long transform: `in` 18 lines, `next` the 18 values of the new overlap
// (may be `in`), `previous` the old overlap or null when adding.
template <bool add>
void long_subband_(const float* in, const float* previous, float (*output)[32], int sb, float* next,
                   const float* window) {
  // The DCT result goes to a local array first, which is what lets `next` overwrite `in` below.
  float c[20];
  dct4_18_(in, c);
  for (int t = 0; t < 18; ++t) {
    // The 18 DCT values unfold into 36 windowed samples. The first half is c[9] to c[17], then
    // -c[17] down to -c[9]; the second is -c[8] down to -c[0], then -c[0] to -c[8].
    const float first = (t < 9 ? c[t + 9] : -c[26 - t]) * window[t];
    const float second = -(t < 9 ? c[8 - t] : c[t - 9]) * window[18 + t];
    if constexpr (add) {
      output[t][sb] += first;
      next[t] += second;
    } else {
      output[t][sb] = first + previous[t];
      next[t] = second;
    }
  }
}

// The short counterpart of long_subband_: three 12-sample transforms overlap inside one 36-sample
// block, which is then split into output and new overlap. `next` may be `in` here too, as it is
// written only after the three windows are read.
template <bool add>
void short_subband_(const float* in, const float* previous, float (*output)[32], int sb,
                    float* next, const float* window) {
  float r[36] = {};
  for (int w = 0; w < 3; ++w) {
    float c[6];
    dct4_6_(in, w, c);
    // Window w covers samples 6 + 6w to 17 + 6w: 6 to 17, 12 to 23 and 18 to 29. Neighbours
    // overlap by six samples, hence the addition into r, and the first and last six samples stay
    // zero.
    float* z = r + 6 + 6 * w;
    for (int i = 0; i < 12; ++i) {
      const float y = i < 3 ? c[i + 3] : i < 9 ? -c[8 - i] : -c[i - 9];
      z[i] += y * window[i];
    }
  }
  for (int t = 0; t < 18; ++t) {
    if constexpr (add) {
      output[t][sb] += r[t];
      next[t] += r[18 + t];
    } else {
      output[t][sb] = r[t] + previous[t];
      next[t] = r[18 + t];
    }
  }
}

// Subbands with the long and with any transform for a granule of `nonzero` lines.
void transform_extents_(const Layer3State& s, const GranuleInfo& info, int nonzero, int& long_count,
                        int& total) {
  const int active = s.active_subbands;
  // Rounds up to whole subbands: 37 lines need (37 + 17) / 18 = 3, and none need 0.
  const int lines = std::min((nonzero + 17) / 18, active);
  if (info.block_type != 2) {
    long_count = total = lines;
  } else {
    // A mixed block transforms its two lowest subbands as long ones even when the granule is
    // silent, so the total is at least that count.
    long_count = info.mixed_block ? std::min(2, active) : 0;
    total = std::max(lines, long_count);
  }
}

// The long subbands of a mixed block have block type 2 but take window 0; window 2 is the short
// one, which the callers pass to short_subband_ themselves.
const float* long_window_(const Layer3State& s, const GranuleInfo& info) {
  return s.windows[info.block_type == 2 ? 0 : info.block_type];
}

}  // namespace

void layer3_build_shared_tables() {
  std::call_once(shared_tables_once, [] {
    build_imdct_tables_();
    build_huffman_tables();
  });
}

// Applies eight butterflies across each subband boundary, reading up to 8 lines on either side.
// Lines at and above `nonzero` must already be zero, which decode_channel_ ensures by clearing
// leftovers.
int alias_reduce(const Layer3State& s, float* lines, int nonzero, bool mixed) {
  const int boundaries = mixed ? 1 : std::min((nonzero + 7) / 18, 31);
  for (int b = 1; b <= boundaries; ++b) {
    float* edge = lines + 18 * b;
    for (int i = 0; i < 8; ++i) {
      const float low = edge[-1 - i];
      const float high = edge[i];
      edge[-1 - i] = low * s.cs[i] - high * s.ca[i];
      edge[i] = high * s.cs[i] + low * s.ca[i];
    }
  }
  // The butterflies spread energy to 8 lines above the last boundary, so 11 lines become 18 + 8 =
  // 26.
  return std::max(nonzero, boundaries > 0 ? 18 * boundaries + 8 : nonzero);
}

int hybrid_transform(const Layer3State& s, float* current, const float* overlap,
                     float (*output)[32], const GranuleInfo& info, int nonzero,
                     int previous_subbands) {
  int long_count;
  int total;
  transform_extents_(s, info, nonzero, long_count, total);
  const float* window = long_window_(s, info);
  for (int sb = 0; sb < long_count; ++sb) {
    long_subband_<false>(current + 18 * sb, overlap + 18 * sb, output, sb, current + 18 * sb,
                         window);
  }
  for (int sb = long_count; sb < total; ++sb) {
    short_subband_<false>(current + 18 * sb, overlap + 18 * sb, output, sb, current + 18 * sb,
                          s.windows[2]);
  }
  for (int sb = total; sb < previous_subbands; ++sb) {
    // Nothing new arrives in these subbands, so the old overlap is the whole output. The zeros
    // matter because a later granule that reaches higher reads them as its overlap.
    for (int t = 0; t < 18; ++t) {
      output[t][sb] = overlap[18 * sb + t];
      current[18 * sb + t] = 0.0f;
    }
  }
  return total;
}

// Must follow the hybrid_transform that filled `output` and `overlap_sum`, since it only adds to
// them. The old overlap is left out because that first call has already added it.
int hybrid_transform_add(const Layer3State& s, const float* current, float* overlap_sum,
                         float (*output)[32], const GranuleInfo& info, int nonzero) {
  int long_count;
  int total;
  transform_extents_(s, info, nonzero, long_count, total);
  const float* window = long_window_(s, info);
  for (int sb = 0; sb < long_count; ++sb) {
    long_subband_<true>(current + 18 * sb, nullptr, output, sb, overlap_sum + 18 * sb, window);
  }
  for (int sb = long_count; sb < total; ++sb) {
    short_subband_<true>(current + 18 * sb, nullptr, output, sb, overlap_sum + 18 * sb,
                         s.windows[2]);
  }
  return total;
}

// Negates the odd time slots of the odd subbands, in place, so it must run once per granule, after
// the overlap-add and before the synthesis.
void frequency_inversion(float (*output)[32], int subbands) {
  for (int t = 1; t < 18; t += 2) {
    for (int sb = 1; sb < subbands; sb += 2) output[t][sb] = -output[t][sb];
  }
}

namespace {

// Alias reduction and hybrid filter bank of spectral channel `ch` into its output slots; returns
// the subbands of output that may be non-zero. Stale subbands above them are cleared.
int transform_channel_(Layer3State& s, int granule, int ch) {
  const int buffer = s.buffer;
  float* current = s.spectrum[ch][buffer];
  const GranuleInfo& info = s.granules[granule][ch];
  int nonzero = s.nonzero[ch];
  // Pure short blocks skip alias reduction. The mixed flag counts only with block type 2; types 1
  // and 3 are reduced at all boundaries reached.
  if (info.block_type != 2 || info.mixed_block) {
    nonzero = alias_reduce(s, current, nonzero, info.block_type == 2);
  }
  // The two spectrum buffers swap roles: the other one holds the overlap left by the previous
  // granule, and this one holds the new overlap afterwards.
  const int reached = hybrid_transform(s, current, s.spectrum[ch][buffer ^ 1], s.output[ch], info,
                                       nonzero, s.overlap_extent[ch]);
  // Taken before overlap_extent is replaced: if 5 subbands are reached after a granule that
  // reached 9, the output still covers 9, and the next granule sees an overlap of 5.
  const int extent = std::max(reached, s.overlap_extent[ch]);
  s.overlap_extent[ch] = reached;
  // The overlap fills whole subbands, so the extent to clear when this buffer is reused is at
  // least 18 lines for each one transformed.
  s.dirty[ch][buffer] = std::max(18 * reached, std::min(nonzero, granule_lines));
  for (int t = 0; t < 18; ++t) {
    for (int sb = extent; sb < s.output_extent[ch]; ++sb) s.output[ch][t][sb] = 0.0f;
  }
  s.output_extent[ch] = extent;
  return extent;
}

// The synthesis gets 0 even when `ch` is 1, because just one channel is put out. The other channel
// of a stereo stream is still decoded, as stereo_process works on both.
void single_channel_(MpegDecoder& d, uint8_t* pcm, int granule, int ch) {
  Layer3State& s = d.layer3;
  const int extent = transform_channel_(s, granule, ch);
  frequency_inversion(s.output[ch], extent);
  d.synthesis3(d, s.output[ch], 0, pcm);
}

void channels_first_(MpegDecoder& d, uint8_t* pcm, int granule) {
  single_channel_(d, pcm, granule, 0);
}
void channels_second_(MpegDecoder& d, uint8_t* pcm, int granule) {
  single_channel_(d, pcm, granule, 1);
}

void channels_both_(MpegDecoder& d, uint8_t* pcm, int granule) {
  Layer3State& s = d.layer3;
  for (int ch = 0; ch < 2; ++ch) {
    const int extent = transform_channel_(s, granule, ch);
    frequency_inversion(s.output[ch], extent);
    d.synthesis3(d, s.output[ch], ch, pcm);
  }
}

// Both channels are summed (each at half gain) into channel 0's output and overlap store.
void channels_mix_(MpegDecoder& d, uint8_t* pcm, int granule) {
  Layer3State& s = d.layer3;
  const int buffer = s.buffer;
  const GranuleInfo& first = s.granules[granule][0];
  const GranuleInfo& second = s.granules[granule][1];
  float* lines0 = s.spectrum[0][buffer];
  float* lines1 = s.spectrum[1][buffer];
  int extent;
  // The transform is linear, so with equal windows the lines can be summed first and one transform
  // serves both channels. Different block types or mixed blocks must be summed after their
  // transforms.
  if (first.block_type == second.block_type && !first.mixed_block && !second.mixed_block) {
    const int n = std::min(std::max(s.nonzero[0], s.nonzero[1]), s.line_limit);
    for (int i = 0; i < n; ++i) lines0[i] += lines1[i];
    s.nonzero[0] = std::max(s.nonzero[0], n);
    extent = transform_channel_(s, granule, 0);
  } else {
    // Channel 0 goes first because its transform assigns the output and turns lines0 into overlap;
    // channel 1 is then added to both.
    extent = transform_channel_(s, granule, 0);
    int nonzero = s.nonzero[1];
    if (second.block_type != 2 || second.mixed_block) {
      nonzero = alias_reduce(s, lines1, nonzero, second.block_type == 2);
    }
    const int reached = hybrid_transform_add(s, lines1, lines0, s.output[0], second, nonzero);
    // Alias reduction may have written above the limit that decode_granule_ recorded for lines1,
    // so the extent to clear is raised.
    s.dirty[1][buffer] = std::max(s.dirty[1][buffer], std::min(nonzero, granule_lines));
    s.dirty[0][buffer] = std::max(s.dirty[0][buffer], 18 * reached);
    // Channel 1 may reach higher than channel 0. Without the raised extent, a following granule
    // with fewer subbands would drop the top of the summed overlap.
    s.overlap_extent[0] = std::max(s.overlap_extent[0], reached);
    extent = std::max(extent, reached);
    s.output_extent[0] = extent;
  }
  frequency_inversion(s.output[0], extent);
  d.synthesis3(d, s.output[0], 0, pcm);
}

}  // namespace

// A mono stream ignores `convert`, since it has no second channel to mix or select. For stereo,
// values other than 1 to 3 keep both channels.
Layer3Channels layer3_channel_routine(int stream_channels, int convert) {
  if (stream_channels == 1) return channels_first_;
  switch (convert) {
    case 1:
      return channels_mix_;
    case 2:
      return channels_first_;
    case 3:
      return channels_second_;
    default:
      return channels_both_;
  }
}

}  // namespace orvel::mpeg
