// Layer III constant tables and the tables each set-up builds.
#include <cmath>
#include <numbers>

#include "sound/mpeg/layer3.h"

namespace orvel::mpeg {

// In each entry the first list holds the 23 bounds of 22 long bands and the second the 14 bounds
// of 13 short bands. Short bounds count lines of one window, so they end at 192 and three windows
// fill the same 576 lines.
const BandTable band_tables[9] = {
    // 44.1 kHz
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418,
      576},
     {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192}},
    // 48 kHz
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384,
      576},
     {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192}},
    // 32 kHz
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550,
      576},
     {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192}},
    // 22.05 kHz
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522,
      576},
     {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192}},
    // 24 kHz
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540,
      576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192}},
    // 16 kHz
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522,
      576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    // 11.025 and 12 kHz: the 16 kHz table
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522,
      576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522,
      576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    // 8 kHz
    {{0, 12, 24, 36, 48, 60, 72, 88, 108, 132, 160, 192, 232, 280, 336, 400, 476, 566, 568, 570, 572,
      574, 576},
     {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192}},
};

// The largest value is 3, which is why the multiplier table has four rows per scale.
const uint8_t pretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

namespace {

constexpr double alias_coefficients[8] = {-0.6,   -0.535, -0.33,   -0.185,
                                          -0.095, -0.041, -0.0142, -0.0037};

// The four block windows: normal, start, short (12 values), stop.
void build_windows_(float (*w)[36]) {
  const double pi = std::numbers::pi;
  for (int i = 0; i < 36; ++i) {
    const double long_value = std::sin(pi / 36 * (i + 0.5));
    w[0][i] = static_cast<float>(long_value);
    // Start window: the long rise, a flat top, then the falling half of the short window from
    // index 24 and zeros from 30. The stop window below is its mirror image in time.
    w[1][i] = static_cast<float>(i < 18   ? long_value
                                 : i < 24 ? 1.0
                                 : i < 30 ? std::sin(pi / 12 * (i - 18 + 0.5))
                                          : 0.0);
    w[3][i] = static_cast<float>(i < 6    ? 0.0
                                 : i < 12 ? std::sin(pi / 12 * (i - 6 + 0.5))
                                 : i < 18 ? 1.0
                                          : long_value);
    // Only 12 values are meaningful; the rest of the row is zeroed so that it is fully defined.
    w[2][i] = i < 12 ? static_cast<float>(std::sin(pi / 12 * (i + 0.5))) : 0.0f;
  }
}

}  // namespace

// Must run before requantise or stereo_process, which only look these tables up. Nothing here
// depends on the stream, so the result is the same for any sampling rate.
void layer3_build_tables(Layer3State& s) {
  // Four steps double the gain; entry 156 is 1.
  for (int i = 0; i < 262; ++i) s.gain[i] = static_cast<float>(std::pow(2.0, (i - 156) / 4.0));
  for (int scale = 0; scale < 2; ++scale) {
    for (int p = 0; p < 4; ++p) {
      for (int f = 0; f < 32; ++f) {
        // The exponent moves in halves for scale 0 and in whole steps for scale 1: p = 1 and f = 3
        // give 2^-2 and 2^-4.
        s.multiplier[scale][p][f] =
            static_cast<float>(std::pow(2.0, -(p + f) * (1 + scale) / 2.0));
      }
    }
  }
  // Negative inputs keep their sign, so entry 24 (x = -8) is -16. The range must match the test in
  // power43_.
  for (int x = -32; x < 32; ++x) {
    const double magnitude = std::pow(std::abs(x), 4.0 / 3.0);
    s.pow43[x + 32] = static_cast<float>(x < 0 ? -magnitude : magnitude);
  }
  // Each step divides by four, so 3 gives 1/64.
  for (int j = 0; j < 8; ++j) s.subblock[j] = static_cast<float>(std::pow(2.0, -2.0 * j));
  for (int i = 0; i < 8; ++i) {
    const double c = alias_coefficients[i];
    // Each pair satisfies cs^2 + ca^2 = 1, which makes the butterfly a rotation that keeps energy:
    // c = -0.6 gives about 0.857 and -0.514.
    s.cs[i] = static_cast<float>(1.0 / std::sqrt(1.0 + c * c));
    s.ca[i] = static_cast<float>(c / std::sqrt(1.0 + c * c));
  }

  const double sqrt2 = std::numbers::sqrt2;
  for (int ms = 0; ms < 2; ++ms) {
    const double m = ms ? sqrt2 : 1.0;
    for (int position = 0; position < 7; ++position) {
      // k / (1 + k) and 1 / (1 + k) with k = tan(position pi / 12), exact at pi / 2.
      const double angle = position * std::numbers::pi / 12;
      // Dividing by the sum avoids the pole of the tangent. Position 0 puts everything in the
      // right channel, position 3 gives 0.5 to each and position 6 puts everything in the left.
      const double sum = std::sin(angle) + std::cos(angle);
      s.is_ratio[ms][position][0] = static_cast<float>(m * std::sin(angle) / sum);
      s.is_ratio[ms][position][1] =
          position == 6 ? 0.0f : static_cast<float>(m * std::cos(angle) / sum);
    }
    // Position 7 means no intensity: the left line is kept, and the right becomes zero, or with MS
    // a copy of the left, as for a zero side signal.
    s.is_ratio[ms][7][0] = 1.0f;
    s.is_ratio[ms][7][1] = ms ? 1.0f : 0.0f;
  }

  for (int scale = 0; scale < 2; ++scale) {
    const double io = scale ? std::sqrt(0.5) : std::pow(2.0, -0.25);
    for (int ms = 0; ms < 2; ++ms) {
      const double m = ms ? sqrt2 : 1.0;
      for (int slen = 0; slen < 6; ++slen) {
        // Rows illegal to 2 * illegal belong to this slen: 0, 1-2, 3-6, 7-14, 15-30 and 31-62, so
        // the ranges do not overlap. stereo_process relies on the same layout.
        const int illegal = (1 << slen) - 1;
        for (int q = 0; q <= illegal; ++q) {
          float* ratio = s.lsf_is_ratio[scale][ms][illegal + q];
          // Tested first because for slen 0 the single position 0 is also the illegal one.
          if (q == illegal) {
            ratio[0] = 1.0f;
            ratio[1] = ms ? 1.0f : 0.0f;
          } else if (q == 0) {
            ratio[0] = ratio[1] = static_cast<float>(m);
          } else if (q % 2) {
            // Odd positions weaken the left channel and even ones the right: q = 3 scales the left
            // by io^2, q = 4 the right by io^2.
            ratio[0] = static_cast<float>(m * std::pow(io, (q + 1) / 2));
            ratio[1] = static_cast<float>(m);
          } else {
            ratio[0] = static_cast<float>(m);
            ratio[1] = static_cast<float>(m * std::pow(io, q / 2));
          }
        }
      }
    }
  }
  build_windows_(s.windows);
}

}  // namespace orvel::mpeg
