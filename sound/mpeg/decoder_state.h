// The working state inside an MPEG audio decoder record, one group per stage of decoding.
#pragma once

#include <cstdint>

namespace orvel {
struct MpegDecoder;
struct MpegDecodeResult;
}  // namespace orvel

namespace orvel::mpeg {

constexpr int granule_lines = 576;
constexpr int reservoir_bytes = 8192;

// Routines chosen at initialisation.
using FrameRoutine = MpegDecodeResult (*)(MpegDecoder& d, const uint8_t* frame, int available,
                                          uint8_t* pcm);
// `slots` time slots of subband samples, entry 2 x subband + channel for two-channel streams.
using Layer12Synthesis = void (*)(MpegDecoder& d, const float* samples, int slots, uint8_t* pcm);
// 18 time slots of 32 subband samples of one channel into that channel's PCM.
using Layer3Synthesis = void (*)(MpegDecoder& d, const float (*slots)[32], int channel,
                                 uint8_t* pcm);
// The end of a layer III granule: hybrid filter bank, channel conversion and synthesis.
using Layer3Channels = void (*)(MpegDecoder& d, uint8_t* pcm, int granule);

// Polyphase synthesis. Per output channel the last 16 matrix-step outputs X (N = 32 >> reduction
// values each) sit in a circle of 16 slots, the newest at `position`; a slot holds X[N/2 + j] for
// j < N/2, then X[N/2 - j] for j < N/2, and X[0] goes to `middle`. These are the values of the
// standard's 64-value vector V that the window reads; the rest of V follows by symmetry.
struct SynthesisState {
  alignas(16) float slots[2][16 * 32];
  float middle[2][16];
  int position[2];
  float dct_coefficients[31];  // 0.5 / cos((2k + 1) pi / 4n), n = 16, 8, 4, 2, 1
  bool dct_built;
};

// Layers I and II. Entries are the subbands of all channels, 2 x subband + channel for two
// channels.
struct Layer12State {
  int entries;             // 32 or 64
  int band_limit;          // entries decoded; the others are skipped
  int sblimit;             // entries coded (layer II allocation table)
  uint8_t classes[4][16];  // layer II: allocation value -> quantisation class, per group
  uint8_t group_sizes[4];

  // Per frame: quantisation class (layer II) or bits per sample (layer I) per entry, 0 for none,
  // whether the entry shares its samples with the entry after it, and its scale factors (times
  // the class factor) for the three thirds of a layer II frame.
  uint8_t allocation[64];
  bool shared[64];
  float scale[64][3];
  alignas(16) float samples[36 * 64];  // slot-major, `entries` floats per slot

  bool tables_built;
  bool layer1_built;
  float scale_factors[64];   // 65536 x 2^(-k/3)
  float class_factors[18];   // 2 / steps
  float layer1_factors[17];  // 2 / (2^nb - 1)
  int8_t ungroup3[32][3];
  int8_t ungroup5[128][3];
  int8_t ungroup9[1024][3];
};

// Side information of one granule of one channel.
struct GranuleInfo {
  int part2_3_length;
  int big_values;
  int global_gain;  // with the set-up's offset and the MS offset added
  int scalefac_compress;
  int window_switching;
  int block_type;
  int mixed_block;
  int table_select[3];
  int subblock_gain[3];
  int region0_count;
  int region1_count;
  int preflag;
  int scalefac_scale;
  int count1_table;
};

struct ScaleFactors {
  uint8_t l[22];
  uint8_t s[13][3];
  // LSF intensity stereo: per band the illegal intensity position (2^slen - 1) of its group.
  uint8_t illegal_l[22];
  uint8_t illegal_s[13];
  int intensity_scale;
};

// What requantisation tells the stereo steps about one channel's granule.
struct BandReport {
  bool short_blocks;
  int long_bands;     // 22, 0 for short blocks, the mixed boundary band for mixed blocks
  int first_short;    // 12 (none), 0, or 3 for mixed blocks
  int max_long;       // highest long band holding a non-zero value
  int max_short[3];   // the same per short window
  int max_short_all;  // highest of the three
};

// Layer III. The spectrum of a channel alternates between its two granule buffers: the buffer
// of the granule being decoded holds its spectrum, the other the previous granule's overlap.
struct Layer3State {
  bool lsf;
  bool mpeg25;
  int long_cap;
  int short_cap;
  int line_limit;           // lines decoded
  int active_subbands;      // subbands transformed
  int mixed_band;           // long bands of a mixed block
  int16_t long_bound[23];   // band starts, then 576
  int16_t short_bound[14];  // band starts (lines of one window), then 192
  int gain_offset;

  // Frame side information.
  int channels;
  int main_data_begin;
  int scfsi[2];
  int mode_extension;
  bool ms;
  bool intensity;
  GranuleInfo granules[2][2];  // [granule][channel]
  ScaleFactors scale[2][2];    // [granule][channel]

  int32_t quantised[2][granule_lines + 8];
  alignas(16) float spectrum[2][2][granule_lines];  // [channel][granule buffer]
  int dirty[2][2];                                  // lines of a buffer that may be non-zero
  int nonzero[2];                                   // per channel of the current granule
  BandReport report[2];
  int overlap_extent[2];  // subbands of a channel's overlap store that may be non-zero
  int output_extent[2];   // subbands of a channel's output slots that may be non-zero
  alignas(16) float output[2][18][32];
  int buffer;      // granule buffer of the granule being decoded
  int lsf_buffer;  // granule buffer of the next LSF frame

  int held;  // bytes in the reservoir
  uint8_t reservoir[reservoir_bytes];

  float gain[262];             // 2^((i - 156) / 4)
  float multiplier[2][4][32];  // [scalefac_scale][pretab][scale factor]
  float pow43[64];             // sign(x) |x|^(4/3), x = -32..31
  float subblock[8];
  float cs[8];
  float ca[8];
  float is_ratio[2][8][2];          // [MS][position] -> (left, right)
  float lsf_is_ratio[2][2][64][2];  // [intensity_scale][MS][block of slen + position]
  float windows[4][36];
};

}  // namespace orvel::mpeg
