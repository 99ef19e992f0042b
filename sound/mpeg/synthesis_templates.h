// The synthesis routines as templates over the DCT size, the channel conversion and the PCM store.
// The decoder instantiates the 16-bit and 8-bit stores; tests add a float store.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "sound/mpeg/mpeg_decoder.h"
#include "sound/mpeg/synthesis_window.h"

namespace orvel::mpeg {

// The window rearranged for the loop of synth_slot: for reduction r (N = 32 >> r, H = N / 2,
// step = 1 << r) and slot age s (0 newest; i = s / 2):
//   first[r][s][j]  = D[64i + j step] (even s), -D[64i + 32 + j step] (odd s): outputs j < H;
//   second[r][s][j] = -D[64i + 32 - j step] (even s), -D[64i + 64 - j step] (odd s): output N - j;
//   middle[s]       = -D[64i + 48] (odd s), 0 (even s): output H.
// Even ages read X[H + j] of their slot, odd ages X[H - j] (X[0] for the middle).
struct SynthesisWindow {
  alignas(16) float first[3][16][16];
  alignas(16) float second[3][16][16];
  float middle[16];
};

constexpr float window_d_(int i) {
  const int k = i <= 256 ? i : 512 - i;
  const float v = static_cast<float>(synthesis_window_half[k]) / 65536.0f;
  return (i / 64) % 2 ? -v : v;
}

constexpr SynthesisWindow make_synthesis_window_() {
  SynthesisWindow w{};
  for (int r = 0; r < 3; ++r) {
    const int step = 1 << r;
    const int half = 16 >> r;
    for (int s = 0; s < 16; ++s) {
      const int base = 64 * (s / 2);
      for (int j = 0; j < half; ++j) {
        if (s % 2 == 0) {
          w.first[r][s][j] = window_d_(base + j * step);
          w.second[r][s][j] = j == 0 ? 0.0f : -window_d_(base + 32 - j * step);
        } else {
          w.first[r][s][j] = -window_d_(base + 32 + j * step);
          w.second[r][s][j] = j == 0 ? 0.0f : -window_d_(base + 64 - j * step);
        }
      }
    }
  }
  for (int s = 1; s < 16; s += 2) w.middle[s] = -window_d_(64 * (s / 2) + 48);
  return w;
}

inline constexpr SynthesisWindow synthesis_window = make_synthesis_window_();

// Matrix step: X[m] = sum_k cos((2k + 1) m pi / 2N) in[k], by Lee's decomposition; `c` holds the
// coefficients of this size and then those of the smaller ones.
template <int N>
inline void fast_dct(const float* in, float* out, const float* c) {
  if constexpr (N == 1) {
    out[0] = in[0];
  } else {
    constexpr int H = N / 2;
    float even[H], odd[H], even_out[H], odd_out[H];
    for (int k = 0; k < H; ++k) {
      even[k] = in[k] + in[N - 1 - k];
      odd[k] = (in[k] - in[N - 1 - k]) * c[k];
    }
    fast_dct<H>(even, even_out, c + H);
    fast_dct<H>(odd, odd_out, c + H);
    for (int m = 0; m < H - 1; ++m) {
      out[2 * m] = even_out[m];
      out[2 * m + 1] = odd_out[m] + odd_out[m + 1];
    }
    out[N - 2] = even_out[H - 1];
    out[N - 1] = odd_out[H - 1];
  }
}

// One time slot of one channel: N subband samples in, N windowed sums out (16-bit full scale).
template <int N>
inline void synth_slot(SynthesisState& state, int channel, const float* in, float* out) {
  constexpr int H = N / 2;
  constexpr int r = N == 32 ? 0 : N == 16 ? 1 : 2;
  float x[N];
  fast_dct<N>(in, x, state.dct_coefficients + 32 - N);

  const int position = state.position[channel];
  float* circle = state.slots[channel];
  float* slot = circle + position * N;
  for (int j = 0; j < H; ++j) {
    slot[j] = x[H + j];
    slot[H + j] = x[H - j];
  }
  state.middle[channel][position] = x[0];

  alignas(16) float mirrored[H];
  for (int g = 0; g < H; g += 4) {
    __m128 first = _mm_setzero_ps();
    __m128 second = _mm_setzero_ps();
    for (int s = 0; s < 16; s += 2) {
      const __m128 even = _mm_loadu_ps(circle + ((position + s) & 15) * N + g);
      first = _mm_add_ps(first, _mm_mul_ps(even, _mm_load_ps(&synthesis_window.first[r][s][g])));
      second = _mm_add_ps(second, _mm_mul_ps(even, _mm_load_ps(&synthesis_window.second[r][s][g])));
      const __m128 odd = _mm_loadu_ps(circle + ((position + s + 1) & 15) * N + H + g);
      first = _mm_add_ps(first, _mm_mul_ps(odd, _mm_load_ps(&synthesis_window.first[r][s + 1][g])));
      second =
          _mm_add_ps(second, _mm_mul_ps(odd, _mm_load_ps(&synthesis_window.second[r][s + 1][g])));
    }
    _mm_storeu_ps(out + g, first);
    _mm_store_ps(mirrored + g, second);
  }
  float middle = 0.0f;
  for (int s = 1; s < 16; s += 2) {
    middle += state.middle[channel][(position + s) & 15] * synthesis_window.middle[s];
  }
  out[H] = middle;
  for (int j = 1; j < H; ++j) out[N - j] = mirrored[j];
  state.position[channel] = (position + 15) & 15;
}

// PCM stores: `put` writes windowed sum v as value number `index` of the output.
struct Store16 {
  static constexpr int bytes = 2;
  static int16_t clip(float v) {
    // Clamping first keeps huge sums (and NaN) from the undefined float-to-int conversion.
    if (!(v >= -32768.0f)) v = -32768.0f;
    if (v > 32767.0f) v = 32767.0f;
    return static_cast<int16_t>(static_cast<int>(v));
  }
  static void put(uint8_t* pcm, int index, float v) {
    const int16_t sample = clip(v);
    std::memcpy(pcm + 2 * index, &sample, 2);
  }
};

struct Store8 {
  static constexpr int bytes = 1;
  static void put(uint8_t* pcm, int index, float v) {
    pcm[index] = static_cast<uint8_t>((Store16::clip(v) >> 8) ^ 0x80);
  }
};

template <int N, class Store>
inline void store_slot(const float* sums, uint8_t* pcm, int stride) {
  for (int j = 0; j < N; ++j) Store::put(pcm, j * stride, sums[j]);
}

// Layers I and II: `slots` time slots of subband samples. Conversion 0: single-channel stream
// (32 entries per slot); 1 both channels, 2 mix-down, 3 left, 4 right (64 entries per slot).
template <int reduction, int conversion, class Store>
void synthesise_layer12(MpegDecoder& d, const float* samples, int slots, uint8_t* pcm) {
  constexpr int N = 32 >> reduction;
  constexpr int entries = conversion == 0 ? 32 : 64;
  float in[N], out[N];
  for (int t = 0; t < slots; ++t, samples += entries) {
    if constexpr (conversion == 0) {
      synth_slot<N>(d.synthesis, 0, samples, out);
      store_slot<N, Store>(out, pcm, 1);
      pcm += N * Store::bytes;
    } else if constexpr (conversion == 1) {
      for (int c = 0; c < 2; ++c) {
        for (int sb = 0; sb < N; ++sb) in[sb] = samples[2 * sb + c];
        synth_slot<N>(d.synthesis, c, in, out);
        store_slot<N, Store>(out, pcm + c * Store::bytes, 2);
      }
      pcm += 2 * N * Store::bytes;
    } else {
      for (int sb = 0; sb < N; ++sb) {
        if constexpr (conversion == 2) {
          in[sb] = (samples[2 * sb] + samples[2 * sb + 1]) * 0.5f;
        } else {
          in[sb] = samples[2 * sb + conversion - 3];
        }
      }
      synth_slot<N>(d.synthesis, 0, in, out);
      store_slot<N, Store>(out, pcm, 1);
      pcm += N * Store::bytes;
    }
  }
}

// Layer III: the 18 time slots of one granule of one channel; with two output channels, only
// `channel`'s half of the interleaved output is written.
template <int reduction, int output_channels, class Store>
void synthesise_layer3(MpegDecoder& d, const float (*slots)[32], int channel, uint8_t* pcm) {
  constexpr int N = 32 >> reduction;
  float out[N];
  if constexpr (output_channels == 2) pcm += channel * Store::bytes;
  for (int t = 0; t < 18; ++t) {
    synth_slot<N>(d.synthesis, channel, slots[t], out);
    store_slot<N, Store>(out, pcm, output_channels);
    pcm += N * output_channels * Store::bytes;
  }
}

template <class Store>
Layer12Synthesis layer12_routine(int reduction, int conversion_index) {
  static constexpr Layer12Synthesis table[3][5] = {
      {synthesise_layer12<0, 0, Store>, synthesise_layer12<0, 1, Store>,
       synthesise_layer12<0, 2, Store>, synthesise_layer12<0, 3, Store>,
       synthesise_layer12<0, 4, Store>},
      {synthesise_layer12<1, 0, Store>, synthesise_layer12<1, 1, Store>,
       synthesise_layer12<1, 2, Store>, synthesise_layer12<1, 3, Store>,
       synthesise_layer12<1, 4, Store>},
      {synthesise_layer12<2, 0, Store>, synthesise_layer12<2, 1, Store>,
       synthesise_layer12<2, 2, Store>, synthesise_layer12<2, 3, Store>,
       synthesise_layer12<2, 4, Store>},
  };
  return table[reduction][conversion_index];
}

template <class Store>
Layer3Synthesis layer3_routine(int reduction, int output_channels) {
  static constexpr Layer3Synthesis table[3][2] = {
      {synthesise_layer3<0, 1, Store>, synthesise_layer3<0, 2, Store>},
      {synthesise_layer3<1, 1, Store>, synthesise_layer3<1, 2, Store>},
      {synthesise_layer3<2, 1, Store>, synthesise_layer3<2, 2, Store>},
  };
  return table[reduction][output_channels - 1];
}

}  // namespace orvel::mpeg
