// Layers I and II: bit allocation, scale factors and requantisation of the subband samples.
#include "sound/mpeg/layer12.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/mpeg/bit_reader.h"
#include "sound/mpeg/stream_tables.h"

namespace orvel::mpeg {

const int layer2_class_steps[18] = {0,   3,   5,    7,    9,    15,   31,    63,    127,
                                    255, 511, 1023, 2047, 4095, 8191, 16383, 32767, 65535};
// Bits for three consecutive samples of a class. Classes 1, 2 and 4 pack the three into one code
// (27 combinations of 3 steps fit in 5 bits); the others store them separately, so class 3 with 7
// steps takes 3 * 3 = 9.
const int layer2_class_bits[18] = {0,  5,  7,  9,  10, 12, 15, 18, 21,
                                   24, 27, 30, 33, 36, 39, 42, 45, 48};
// The width fixes how many classes a group's row can list: 16, 16, 8 and 4.
const int layer2_allocation_width[4] = {4, 4, 3, 2};

namespace {

// Rows give the class for each allocation value, and the last list says how many subbands use each
// row. Here 3 + 8 + 12 + 4 = 27 subbands are coded; value 2 means class 3 in the first three of
// them and class 2 in the next eight.
constexpr Layer2Allocation table_a = {{{0, 1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
                                       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17},
                                       {0, 1, 2, 3, 4, 5, 6, 17},
                                       {0, 1, 2, 17}},
                                      {3, 8, 12, 4}};
constexpr Layer2Allocation table_b = {{{0, 1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
                                       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17},
                                       {0, 1, 2, 3, 4, 5, 6, 17},
                                       {0, 1, 2, 17}},
                                      {3, 8, 12, 7}};
// Rows two and four stay empty because their groups hold no subbands, which leaves 2 + 6 = 8 coded
// ones.
constexpr Layer2Allocation table_c = {
    {{0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {}, {0, 1, 2, 4, 5, 6, 7, 8}, {}},
    {2, 0, 6, 0}};
constexpr Layer2Allocation table_d = {
    {{0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {}, {0, 1, 2, 4, 5, 6, 7, 8}, {}},
    {2, 0, 10, 0}};
constexpr Layer2Allocation table_lsf = {{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                                         {},
                                         {0, 1, 2, 4, 5, 6, 7, 8},
                                         {0, 1, 2, 4}},
                                        {4, 0, 7, 19}};

// MPEG-1 table by [single channel][sampling frequency index][bitrate index]; 0 refused.
constexpr const char* table_selection[2][3] = {
    {"B---C-CAAABBBBB-", "A---C-CAAAAAAAA-", "B---D-DAAABBBBB-"},
    {"BCCAAABBBBB-----", "ACCAAAAAAAA-----", "BDDAAABBBBB-----"},
};

}  // namespace

// Gives a pointer to a constant table, or null where the layout does not allow the bitrate: two
// channels refuse indices 1, 2, 3 and 5, a single channel 11 and up. The caller must rule out
// sampling frequency index 3 beforehand, as it would index past the rows.
const Layer2Allocation* layer2_allocation(const MpegHeader& h) {
  if (h.id == 0) return &table_lsf;
  switch (table_selection[h.mode == 3][h.sampling_frequency_index][h.bitrate_index]) {
    case 'A':
      return &table_a;
    case 'B':
      return &table_b;
    case 'C':
      return &table_c;
    case 'D':
      return &table_d;
    default:
      return nullptr;
  }
}

namespace {

// Entries coded separately: all of them, or for joint stereo 4, 8, 12 or 16 subbands.
int bound_(const Layer12State& s, int mode, int mode_extension) {
  // Joint stereo has two entries per subband, so extension 1 gives 16 entries, which is 8
  // subbands.
  return mode == 1 ? 8 * (mode_extension + 1) : s.entries;
}

// Common part of both frame routines: checks the header against the set-up and sizes the frame.
// Returns the frame's bytes with its padding slot, or 0 to refuse it.
int read_header_(const MpegDecoder& d, BitReader& reader, int available, int& bound) {
  // All 12 sync bits must be set, which turns away MPEG-2.5 headers.
  if (reader.read(12) != 0xFFF) return 0;
  MpegHeader h{};
  h.sync_kind = 1;
  h.id = static_cast<int>(reader.read(1));
  h.layer_code = static_cast<int>(reader.read(2));
  h.protection_bit = static_cast<int>(reader.read(1));
  h.bitrate_index = static_cast<int>(reader.read(4));
  h.sampling_frequency_index = static_cast<int>(reader.read(2));
  h.padding_bit = static_cast<int>(reader.read(1));
  reader.read(1);
  h.mode = static_cast<int>(reader.read(2));
  h.mode_extension = static_cast<int>(reader.read(2));
  // Passes the last 4 header bits and, when protection_bit is 0, the 16-bit checksum that follows;
  // the checksum is not verified.
  reader.read(h.protection_bit == 0 ? 20 : 4);
  const MpegHeader& first = d.first;
  // Entry counts and synthesis were fixed for the first header's frequency and channel count, so
  // these may not change. Stereo and joint stereo frames may alternate, because only mode 3 is
  // told apart.
  if (first.sync_kind != 1 || h.id != first.id || h.layer_code != first.layer_code ||
      h.sampling_frequency_index != first.sampling_frequency_index ||
      (h.mode == 3) != (first.mode == 3)) {
    return 0;
  }
  const int size = h.bitrate_index == 0 ? d.frame_bytes : table_frame_size(h);
  const int total = size + h.padding_bit * padding_slot(h);
  if (size <= 0 || total > available) return 0;
  bound = bound_(d.layer12, h.mode, h.mode_extension);
  return total;
}

// Seeks because the count can exceed the bits held in the reader, which BitReader::skip cannot
// handle.
void skip_(BitReader& reader, int bits) { reader.seek(reader.position() + bits); }

MpegDecodeResult layer1_frame_(MpegDecoder& d, const uint8_t* frame, int available, uint8_t* pcm) {
  Layer12State& s = d.layer12;
  BitReader reader(frame, available);
  int bound = 0;
  const int size = read_header_(d, reader, available, bound);
  if (size == 0) return {0, 0};
  // Limits the reader to this frame, so a damaged allocation reads zeros past its end and not the
  // next frame's bytes.
  reader = BitReader(frame, size, reader.position());

  const int entries = s.entries;
  for (int e = 0; e < entries; ++e) {
    // Both entries of a pair are marked here, whereas layer II marks only the first; the loops
    // that step over the second entry differ accordingly.
    s.shared[e] = e >= bound && entries == 64;
    if (s.shared[e] && e % 2 == 1) {
      s.allocation[e] = s.allocation[e - 1];
      continue;
    }
    const int a = static_cast<int>(reader.read(4));
    // Value 15 is forbidden and is treated as no samples; 1 to 14 stand for 2 to 15 bits.
    s.allocation[e] = static_cast<uint8_t>(a == 0 || a == 15 ? 0 : a + 1);  // bits per sample
  }
  // Entries that share samples still have a scale factor each, so none are stepped over here.
  for (int e = 0; e < entries; ++e) {
    if (s.allocation[e] != 0) {
      s.scale[e][0] = s.scale_factors[reader.read(6)] * s.layer1_factors[s.allocation[e]];
    }
  }
  // Bits per slot that belong to entries above the band limit, a shared pair counted once. Passing
  // over them after each slot keeps the reader aligned with the next.
  int skipped = 0;
  for (int e = s.band_limit; e < entries; ++e) {
    if (!(s.shared[e] && e % 2 == 1)) skipped += s.allocation[e];
  }
  for (int t = 0; t < 12; ++t) {
    float* slot = s.samples + t * entries;
    for (int e = 0; e < s.band_limit; ++e) {
      const int bits = s.allocation[e];
      if (bits == 0) {
        slot[e] = 0.0f;
        if (s.shared[e]) slot[++e] = 0.0f;
        continue;
      }
      // Centres the code around zero: with 4 bits, code 14 becomes 14 - 7 = 7, and the factor 2 /
      // 15 in the scale makes it 0.933 of the scale factor.
      const float value =
          static_cast<float>(static_cast<int>(reader.read(bits)) - ((1 << (bits - 1)) - 1));
      slot[e] = value * s.scale[e][0];
      if (s.shared[e]) {
        ++e;
        slot[e] = value * s.scale[e][0];
      }
    }
    skip_(reader, skipped);
  }
  d.synthesis12(d, s.samples, 12, pcm);
  return {size, d.pcm_bytes_per_frame};
}

// Reads the three samples of one granule of an entry of `cls`, unscaled.
inline void read_granule_(const Layer12State& s, BitReader& reader, int cls, float* v) {
  const int8_t* grouped = nullptr;
  switch (cls) {
    case 1:
      grouped = s.ungroup3[reader.read(5)];
      break;
    case 2:
      grouped = s.ungroup5[reader.read(7)];
      break;
    case 4:
      grouped = s.ungroup9[reader.read(10)];
      break;
    default: {
      // Ungrouped classes, for instance class 3: 3 bits per sample and a middle of 3, so codes 0
      // to 6 become -3 to 3.
      const int bits = layer2_class_bits[cls] / 3;
      const int middle = (layer2_class_steps[cls] - 1) / 2;
      for (int k = 0; k < 3; ++k) {
        v[k] = static_cast<float>(static_cast<int>(reader.read(bits)) - middle);
      }
      return;
    }
  }
  for (int k = 0; k < 3; ++k) v[k] = grouped[k];
}

MpegDecodeResult layer2_frame_(MpegDecoder& d, const uint8_t* frame, int available, uint8_t* pcm) {
  Layer12State& s = d.layer12;
  BitReader reader(frame, available);
  int bound = 0;
  const int size = read_header_(d, reader, available, bound);
  if (size == 0) return {0, 0};
  reader = BitReader(frame, size, reader.position());

  const int channels = s.entries / 32;
  int e = 0;
  for (int g = 0; g < 4; ++g) {
    for (int n = 0; n < s.group_sizes[g]; ++n) {
      // From the bound on, one allocation value serves both channels. The bound is a multiple of
      // 8, so it never splits a pair.
      if (e >= bound && channels == 2) {
        const uint8_t cls = s.classes[g][reader.read(layer2_allocation_width[g])];
        s.allocation[e] = s.allocation[e + 1] = cls;
        s.shared[e] = true;
        s.shared[e + 1] = false;
        e += 2;
        continue;
      }
      for (int ch = 0; ch < channels; ++ch, ++e) {
        s.allocation[e] = s.classes[g][reader.read(layer2_allocation_width[g])];
        s.shared[e] = false;
      }
    }
  }
  const int sblimit = s.sblimit;
  // The selectors of all entries precede the first scale factor in the stream, hence two separate
  // loops.
  uint8_t scfsi[64];
  for (e = 0; e < sblimit; ++e) {
    scfsi[e] = s.allocation[e] ? static_cast<uint8_t>(reader.read(2)) : 0;
  }
  for (e = 0; e < sblimit; ++e) {
    const int cls = s.allocation[e];
    if (cls == 0) continue;
    int index[3];
    // The selector tells which thirds of the frame reuse a scale factor: 0 none, 1 the first two,
    // 2 all three, 3 the last two.
    switch (scfsi[e]) {
      case 0:
        for (int& i : index) i = static_cast<int>(reader.read(6));
        break;
      case 1:
        index[0] = index[1] = static_cast<int>(reader.read(6));
        index[2] = static_cast<int>(reader.read(6));
        break;
      case 2:
        index[0] = index[1] = index[2] = static_cast<int>(reader.read(6));
        break;
      default:
        index[0] = static_cast<int>(reader.read(6));
        index[1] = index[2] = static_cast<int>(reader.read(6));
        break;
    }
    for (int p = 0; p < 3; ++p) s.scale[e][p] = s.scale_factors[index[p]] * s.class_factors[cls];
  }

  int skipped = 0;
  for (e = s.band_limit; e < sblimit; ++e) {
    // Only the first entry of a pair carries the shared mark, so an odd entry looks at its
    // neighbour. The sum covers one granule of three slots.
    if (!(e % 2 == 1 && s.shared[e - 1])) skipped += layer2_class_bits[s.allocation[e]];
  }
  const int entries = s.entries;
  for (int p = 0; p < 3; ++p) {
    for (int gr = 0; gr < 4; ++gr) {
      // Each third has 12 slots and each granule 3, so p = 1, gr = 2 starts at slot 18.
      float* slot = s.samples + (12 * p + 3 * gr) * entries;
      for (e = 0; e < s.band_limit; ++e) {
        const int cls = s.allocation[e];
        const bool shared = s.shared[e];
        float v[3] = {0.0f, 0.0f, 0.0f};
        if (cls != 0) read_granule_(s, reader, cls, v);
        // For class 0 the scale may be left from an earlier frame, but v is zero and so is the
        // product.
        for (int k = 0; k < 3; ++k) slot[k * entries + e] = v[k] * s.scale[e][p];
        if (shared) {
          ++e;
          for (int k = 0; k < 3; ++k) slot[k * entries + e] = v[k] * s.scale[e][p];
        }
      }
      skip_(reader, skipped);
    }
  }
  d.synthesis12(d, s.samples, 36, pcm);
  return {size, d.pcm_bytes_per_frame};
}

void clear_samples_(Layer12State& s) { std::memset(s.samples, 0, sizeof s.samples); }

}  // namespace

void layer12_build_tables(Layer12State& s) {
  for (int k = 0; k < 64; ++k) {
    s.scale_factors[k] = static_cast<float>(65536.0 * std::pow(2.0, -k / 3.0));
  }
  // Class 0 has no steps, so it is set apart to avoid dividing by zero.
  s.class_factors[0] = 0.0f;
  for (int c = 1; c < 18; ++c) s.class_factors[c] = static_cast<float>(2.0 / layer2_class_steps[c]);
  auto ungroup = [](int steps, int codes, int8_t(*table)[3]) {
    for (int c = 0; c < codes; ++c) {
      int rest = c;
      for (int k = 0; k < 3; ++k) {
        // The first sample is the lowest digit in base `steps`: code 5 with 3 steps gives 1, 0,
        // -1. Codes from steps cubed upwards get in-range values too, so every code the reader can
        // return has an entry.
        table[c][k] = static_cast<int8_t>(rest % steps - (steps - 1) / 2);
        rest /= steps;
      }
    }
  };
  ungroup(3, 32, s.ungroup3);
  ungroup(5, 128, s.ungroup5);
  ungroup(9, 1024, s.ungroup9);
  s.tables_built = true;
}

bool layer1_setup(MpegDecoder& d, const MpegHeader& h) {
  if (h.layer_code != 3 || h.sampling_frequency_index == 3) return false;
  Layer12State& s = d.layer12;
  if (!s.layer1_built) {
    for (int nb = 2; nb <= 16; ++nb) {
      s.layer1_factors[nb] = static_cast<float>(2.0 / ((1 << nb) - 1));
    }
    s.layer1_built = true;
  }
  s.entries = 32 * d.stream_channels;
  s.sblimit = s.entries;
  // Converts subbands to entries: 23 subbands become 46 entries for two channels.
  s.band_limit = d.band_limit * d.stream_channels;
  // The frame routine does not write entries above the band limit, yet synthesis receives whole
  // slots; they must be zero from here on.
  std::memset(s.samples, 0, 12 * 64 * sizeof(float));
  d.frame_routine = layer1_frame_;
  return true;
}

bool layer2_setup(MpegDecoder& d, const MpegHeader& h) {
  if (h.layer_code != 2 || h.sampling_frequency_index == 3) return false;
  const Layer2Allocation* table = layer2_allocation(h);
  if (table == nullptr) return false;
  Layer12State& s = d.layer12;
  std::memcpy(s.classes, table->classes, sizeof s.classes);
  std::memcpy(s.group_sizes, table->group_sizes, sizeof s.group_sizes);
  int subbands = 0;
  for (int size : table->group_sizes) subbands += size;
  s.entries = 32 * d.stream_channels;
  s.sblimit = subbands * d.stream_channels;
  // A table may code fewer subbands than the limit allows: 23 against the 8 of table_c leaves 8,
  // or 16 entries for two channels.
  s.band_limit = std::min(d.band_limit, subbands) * d.stream_channels;
  // Layer II fills 36 slots, so the whole array is cleared, again for the entries above the band
  // limit.
  clear_samples_(s);
  d.frame_routine = layer2_frame_;
  return true;
}

}  // namespace orvel::mpeg
