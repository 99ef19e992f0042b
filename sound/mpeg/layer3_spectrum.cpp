// Layer III requantisation with short-block reordering, and MS and intensity stereo.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "sound/mpeg/layer3.h"

namespace orvel::mpeg {
namespace {

// The table covers -32 to 31, with entry 0 for -32. Larger values become |x| times its cube root
// with the sign put back, so 64 gives 64 * 4 = 256.
inline float power43_(const float* table, int32_t x) {
  if (x >= -32 && x < 32) return table[x + 32];
  // Widened to double before taking the magnitude, because the most negative int32_t has no
  // positive counterpart.
  const double magnitude = std::abs(static_cast<double>(x));
  const float v = static_cast<float>(magnitude * std::cbrt(magnitude));
  return x < 0 ? -v : v;
}

// Long bands [0, bands) up to line `nonzero`; returns the highest band holding a non-zero value.
int requantise_long_(const Layer3State& s, const int32_t* lines, int nonzero, int bands,
                     const ScaleFactors& scale, const GranuleInfo& info, float gain, float* out) {
  // Stays 0 when all lines are zero too, so the result alone does not tell an empty spectrum from
  // one with only band 0 in use.
  int highest = 0;
  const float(*multiplier)[32] = s.multiplier[info.scalefac_scale];
  for (int b = 0; b < bands; ++b) {
    const int start = s.long_bound[b];
    if (start >= nonzero) break;
    const int end = std::min<int>(s.long_bound[b + 1], nonzero);
    // Preemphasis adds to the scale factor inside the exponent: pretab 1 with scale factor 2 and
    // scalefac_scale 0 gives 2^-1.5.
    const float factor = gain * multiplier[info.preflag ? pretab[b] : 0][scale.l[b]];
    bool any = false;
    for (int i = start; i < end; ++i) {
      const int32_t x = lines[i];
      any |= x != 0;
      out[i] = x == 0 ? 0.0f : factor * power43_(s.pow43, x);
    }
    if (any) highest = b;
  }
  return highest;
}

}  // namespace

int requantise(const Layer3State& s, const int32_t* lines, int nonzero, const ScaleFactors& scale,
               const GranuleInfo& info, float* out, BandReport& report) {
  // This entry is 2^((global_gain - 150) / 4), so a global_gain of 210 gives 32768, the 16-bit
  // full scale.
  const float gain = s.gain[info.global_gain + 6];
  if (info.block_type != 2) {
    report = {false, 22, 12, 0, {0, 0, 0}, 0};
    report.max_long = requantise_long_(s, lines, nonzero, 22, scale, info, gain, out);
    return nonzero;
  }

  const bool mixed = info.mixed_block != 0;
  const int first = mixed ? 3 : 0;
  report = {true, mixed ? s.mixed_band : 0, first, 0, {first, first, first}, first};
  if (mixed) {
    report.max_long = requantise_long_(s, lines, nonzero, s.mixed_band, scale, info, gain, out);
  }

  // The lines of a short band arrive window after window; they are stored window-interleaved.
  int end = mixed ? std::min<int>(s.long_bound[s.mixed_band], nonzero) : 0;
  const float(*multiplier)[32] = s.multiplier[info.scalefac_scale];
  for (int b = first; b < 13; ++b) {
    const int base = 3 * s.short_bound[b];
    if (base >= nonzero) break;
    const int width = s.short_bound[b + 1] - s.short_bound[b];
    for (int w = 0; w < 3; ++w) {
      const float factor = gain * s.subblock[info.subblock_gain[w]] * multiplier[0][scale.s[b][w]];
      const int32_t* in = lines + base + w * width;
      float* target = out + base + w;
      bool any = false;
      for (int f = 0; f < width; ++f) {
        const int32_t x = base + w * width + f < nonzero ? in[f] : 0;
        any |= x != 0;
        target[3 * f] = x == 0 ? 0.0f : factor * power43_(s.pow43, x);
      }
      if (any) report.max_short[w] = b;
    }
    end = base + 3 * width;
  }
  report.max_short_all = std::max({report.max_short[0], report.max_short[1], report.max_short[2]});
  return end;
}

// Runs after both channels of the granule are requantised, since it works from their reports and
// non-zero counts. The right channel's highest occupied band divides the spectrum: MS below it,
// intensity above.
void stereo_process(Layer3State& s, int granule, int buffer) {
  float* left = s.spectrum[0][buffer];
  float* right = s.spectrum[1][buffer];
  const BandReport& rr = s.report[1];
  const BandReport& lr = s.report[0];
  const int left_nonzero = s.nonzero[0];
  const int16_t* lb = s.long_bound;
  const int16_t* sb = s.short_bound;

  if (s.ms) {
    int m = std::max(s.nonzero[0], s.nonzero[1]);
    // With intensity on, MS ends after the right channel's highest occupied band, because the
    // bands above carry intensity positions instead of a side signal.
    if (s.intensity) m = rr.short_blocks ? 3 * sb[rr.max_short_all + 1] : lb[rr.max_long + 1];
    // Reads both channels up to the larger count, so the shorter one must already hold zeros
    // there.
    for (int i = 0; i < m; ++i) {
      const float mid = left[i];
      const float side = right[i];
      left[i] = mid + side;
      right[i] = mid - side;
    }
  }

  if (s.intensity) {
    const ScaleFactors& scale = s.scale[granule][1];
    const int ms = s.ms ? 1 : 0;
    auto apply = [&](int i, const float* ratio) {
      if (i >= left_nonzero) return;
      // The right line is formed first, as the next statement overwrites the left line it comes
      // from.
      right[i] = left[i] * ratio[1];
      left[i] = left[i] * ratio[0];
    };
    if (!rr.short_blocks) {
      for (int b = rr.max_long + 1; b < 21; ++b) {
        const float* ratio;
        if (!s.lsf) {
          ratio = s.is_ratio[ms][std::min<int>(scale.l[b], 7)];
        } else {
          // Rows for each position range are packed one after another: with illegal 7, position 3
          // uses row 10, and any position from 7 up uses row 14.
          const int illegal = scale.illegal_l[b];
          ratio = s.lsf_is_ratio[scale.intensity_scale][ms]
                                [illegal + std::min<int>(scale.l[b], illegal)];
        }
        for (int i = lb[b]; i < lb[b + 1]; ++i) apply(i, ratio);
      }
    } else {
      for (int w = 0; w < 3; ++w) {
        // MPEG-1 starts all windows above the highest band of any window; LSF each window above
        // its own, and stops at the left channel's highest band of that window.
        const int first = s.lsf ? rr.max_short[w] + 1 : rr.max_short_all + 1;
        const int last = s.lsf ? std::min(lr.max_short[w], 11) : 11;
        for (int b = first; b <= last; ++b) {
          const float* ratio;
          if (!s.lsf) {
            ratio = s.is_ratio[ms][std::min<int>(scale.s[b][w], 7)];
          } else {
            const int illegal = scale.illegal_s[b];
            ratio = s.lsf_is_ratio[scale.intensity_scale][ms]
                                  [illegal + std::min<int>(scale.s[b][w], illegal)];
          }
          const int base = 3 * sb[b] + w;
          const int width = sb[b + 1] - sb[b];
          for (int f = 0; f < width; ++f) apply(base + 3 * f, ratio);
        }
      }
    }
  }

  // Joint stereo can move content into either channel, so both take the larger count.
  if (s.mode_extension != 0) {
    const int joint = std::max(s.nonzero[0], s.nonzero[1]);
    s.nonzero[0] = s.nonzero[1] = joint;
  }
}

}  // namespace orvel::mpeg
