/*
 * Builds MPEG audio frames of layers I, II and III bit by bit from explicit field values, and
 * fills such frames with random but decodable content. Each writer emits the header, the side
 * fields and the samples in bitstream order, then pads to the frame size; it returns an empty
 * vector when the content does not fit. The random generators rely on that: they draw a frame, try
 * to write it, and draw again with smaller limits until it fits. Scale-factor lengths, band
 * layouts and quantiser classes come from the decoder's own tables.
 */
#include "tests/sound/mpeg/frame_writer.h"

#include <algorithm>

#include "sound/mpeg/layer12.h"
#include "sound/mpeg/layer3.h"
#include "sound/mpeg/stream_tables.h"

namespace orvel::mpeg::testing {

// Writes the lowest bits of the value, highest of them first, starting a zeroed byte whenever the
// last one is full. On an empty writer put(5, 3) leaves 0xA0. A width of 0 writes nothing, which
// scale factors of zero length depend on.
void BitWriter::put(uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if (value >> i & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (bits_ % 8));
    ++bits_;
  }
}

namespace {

// Copies single bits because the target may stand in the middle of a byte. Only the bits counted
// by the source are taken, not the zero tail of its last byte.
void append_(BitWriter& to, const BitWriter& from) {
  const std::vector<uint8_t> bytes = from.bytes();
  for (int i = 0; i < from.bits(); ++i) to.put(bytes[i / 8] >> (7 - i % 8) & 1, 1);
}

void put_header_(BitWriter& w, const HeaderFields& h) {
  // Sync kind 2 clears the last of the twelve sync bits, which is how MPEG-2.5 frames are marked.
  w.put(h.sync_kind == 2 ? 0xFFE : 0xFFF, 12);
  w.put(h.id, 1);
  w.put(h.layer_code, 2);
  w.put(h.protection_bit, 1);
  w.put(h.bitrate_index, 4);
  w.put(h.sampling_index, 2);
  w.put(h.padding, 1);
  w.put(0, 1);
  w.put(h.mode, 2);
  w.put(h.mode_extension, 2);
  w.put(0, 4);
  // A protection bit of 0 announces a 16-bit check word after the header; it is written as zeros.
  if (h.protection_bit == 0) w.put(0, 16);
}

// Pads the written bits to the frame's size; empty when they do not fit.
std::vector<uint8_t> finish_(const BitWriter& w, int size, uint8_t filler) {
  std::vector<uint8_t> bytes = w.bytes();
  // Empty means too long, and the random generators take it as the signal to retry.
  if (static_cast<int>(bytes.size()) > size) return {};
  bytes.resize(size, filler);
  return bytes;
}

int channels_(const HeaderFields& h) { return h.mode == 3 ? 1 : 2; }
// First entry whose two channels share allocation and samples. Entries interleave the channels, so
// extension 0 gives 8 entries, which is subband 4. In the other modes the bound is the entry count
// and nothing is shared.
int bound_(const HeaderFields& h) {
  return h.mode == 1 ? 8 * (h.mode_extension + 1) : 32 * channels_(h);
}

// Writes MPEG-1 scale factors: the first length serves the lower bands and the second the upper
// ones. A mixed block has 8 long bands followed by short bands 3 to 11 in three windows, 35 values
// in all; a pure short block has 36.
void put_scale_factors_mpeg1_(BitWriter& w, const Layer3Channel& c, int granule, int scfsi) {
  const int slen1 = slen_mpeg1[0][c.scalefac_compress];
  const int slen2 = slen_mpeg1[1][c.scalefac_compress];
  if (c.block_type == 2) {
    if (c.mixed_block) {
      for (int b = 0; b < 8; ++b) w.put(c.l[b], slen1);
    }
    // The 8 long bands of a mixed block already cover the lines of short bands 0 to 2.
    for (int b = c.mixed_block ? 3 : 0; b < 12; ++b) {
      for (int win = 0; win < 3; ++win) w.put(c.s[b][win], b < 6 ? slen1 : slen2);
    }
    return;
  }
  constexpr int group_start[5] = {0, 6, 11, 16, 21};
  for (int g = 0; g < 4; ++g) {
    // The highest of the four scfsi bits belongs to group 0. A set bit makes granule 1 reuse
    // granule 0's factors, so nothing is written: scfsi 8 skips bands 0 to 5.
    if (granule == 1 && (scfsi >> (3 - g) & 1)) continue;
    for (int b = group_start[g]; b < group_start[g + 1]; ++b) w.put(c.l[b], g < 2 ? slen1 : slen2);
  }
}

// Writes low-rate scale factors by walking the layout's four groups, each with its own band count
// and bit length. Long bands are used up first (21, or 6 in a mixed block), then short bands,
// which take three values each. random_layer3 repeats this walk to size its values, so the two
// have to change together.
void put_scale_factors_lsf_(BitWriter& w, const Layer3Channel& c, bool intensity_channel) {
  const int kind = c.block_type != 2 ? 0 : c.mixed_block ? 2 : 1;
  const LsfLayout layout = lsf_scale_factor_layout(c.scalefac_compress, intensity_channel, kind);
  int long_band = 0;
  int short_band = kind == 2 ? 3 : 0;
  const int long_end = kind == 0 ? 21 : kind == 2 ? 6 : 0;
  for (int g = 0; g < 4; ++g) {
    for (int n = 0; n < layout.bands[g]; ++n) {
      if (long_band < long_end) {
        w.put(c.l[long_band++], layout.slen[g]);
      } else if (short_band < 12) {
        for (int win = 0; win < 3; ++win) w.put(c.s[short_band][win], layout.slen[g]);
        ++short_band;
      }
    }
  }
}

void put_quadruples_(BitWriter& w, const std::vector<int>& lines) {
  for (size_t i = 0; i + 3 < lines.size(); i += 4) {
    uint32_t bits = 0;
    for (int k = 0; k < 4; ++k) bits |= (lines[i + k] != 0 ? 1u : 0u) << (3 - k);
    w.put(~bits & 15, 4);
    for (int k = 0; k < 4; ++k) {
      if (lines[i + k] != 0) w.put(lines[i + k] < 0 ? 1 : 0, 1);
    }
  }
}

}  // namespace

MpegHeader HeaderFields::header() const {
  const std::vector<uint8_t> b = bytes();
  MpegHeader h{};
  mpeg_parse_header(b.data(), 4, h);
  return h;
}

std::vector<uint8_t> HeaderFields::bytes() const {
  HeaderFields plain = *this;
  // With the real bit at 0, put_header_ would append the check word; forcing it to 1 keeps the
  // result at four bytes.
  plain.protection_bit = 1;
  BitWriter w;
  put_header_(w, plain);
  std::vector<uint8_t> b = w.bytes();
  // Twelve sync bits, the id and the layer code fill 15 bits, so the protection bit is the lowest
  // of byte 1.
  b[1] = static_cast<uint8_t>((b[1] & ~1) | protection_bit);
  return b;
}

// Bit-rate index 0 is free format, where no table gives the length and the caller supplies it
// without padding. The padding bit adds one slot in either case.
int frame_size(const HeaderFields& fields, int free_size) {
  const MpegHeader h = fields.header();
  const int size = fields.bitrate_index == 0 ? free_size : table_frame_size(h);
  return size + fields.padding * padding_slot(h);
}

// Writes one layer III frame. The main data is assembled first, because the side information ahead
// of it has to state the bit length of each channel's part.
std::vector<uint8_t> write_layer3(const Layer3Frame& frame) {
  const HeaderFields& h = frame.header;
  const bool lsf = h.id == 0;
  const int channels = channels_(h);
  const int granules = lsf ? 1 : 2;
  const bool intensity = h.mode == 1 && (h.mode_extension & 1);

  BitWriter main;
  int lengths[2][2] = {};
  for (int gr = 0; gr < granules; ++gr) {
    for (int ch = 0; ch < channels; ++ch) {
      const Layer3Channel& c = frame.granule[gr][ch];
      BitWriter part;
      if (lsf) {
        put_scale_factors_lsf_(part, c, ch == 1 && intensity);
      } else {
        put_scale_factors_mpeg1_(part, c, gr, frame.scfsi[ch]);
      }
      put_quadruples_(part, c.lines);
      // A length of 0 or more set in the channel replaces the counted one in the side information,
      // while the bits written stay the same.
      lengths[gr][ch] = c.part2_3_length >= 0 ? c.part2_3_length : part.bits();
      append_(main, part);
    }
  }

  BitWriter w;
  put_header_(w, h);
  w.put(frame.main_data_begin, lsf ? 8 : 9);
  // Private bits fill the side information to whole bytes: 17 for mono and 32 for stereo in
  // MPEG-1, 9 and 17 at the low rates.
  w.put(0, lsf ? channels : (channels == 1 ? 5 : 3));
  if (!lsf) {
    for (int ch = 0; ch < channels; ++ch) w.put(frame.scfsi[ch], 4);
  }
  for (int gr = 0; gr < granules; ++gr) {
    for (int ch = 0; ch < channels; ++ch) {
      const Layer3Channel& c = frame.granule[gr][ch];
      w.put(lengths[gr][ch], 12);
      w.put(c.big_values, 9);
      w.put(c.global_gain, 8);
      w.put(c.scalefac_compress, lsf ? 9 : 4);
      w.put(c.block_type != 0, 1);
      // Both branches take 22 bits, 2+1+5+5+9 or 15+4+3, so the fields after them keep their
      // positions.
      if (c.block_type != 0) {
        w.put(c.block_type, 2);
        w.put(c.mixed_block, 1);
        w.put(c.table_select[0], 5);
        w.put(c.table_select[1], 5);
        for (int g : c.subblock_gain) w.put(g, 3);
      } else {
        for (int t : c.table_select) w.put(t, 5);
        w.put(c.region0_count, 4);
        w.put(c.region1_count, 3);
      }
      if (!lsf) w.put(c.preflag, 1);
      w.put(c.scalefac_scale, 1);
      w.put(1, 1);  // count1 table B
    }
  }
  while (w.bits() % 8 != 0) w.put(0, 1);
  // The main data goes into this same frame whatever main_data_begin says; that field is only
  // written.
  append_(w, main);
  return finish_(w, frame_size(h, frame.free_size), frame.filler);
}

std::vector<uint8_t> write_layer1(const Layer12Frame& frame) {
  const HeaderFields& h = frame.header;
  const int entries = 32 * channels_(h);
  const int bound = bound_(h);
  // From the bound on, the right channel has no allocation or samples of its own and takes the
  // left one's allocation. It still gets its own scale factor, which is why only that loop does
  // not skip it.
  auto shared_second = [&](int e) { return e >= bound && entries == 64 && e % 2 == 1; };
  auto allocation = [&](int e) { return frame.allocation[shared_second(e) ? e - 1 : e]; };
  BitWriter w;
  put_header_(w, h);
  for (int e = 0; e < entries; ++e) {
    if (!shared_second(e)) w.put(frame.allocation[e], 4);
  }
  for (int e = 0; e < entries; ++e) {
    if (allocation(e) != 0) w.put(frame.scale_index[e][0], 6);
  }
  for (int t = 0; t < 12; ++t) {
    for (int e = 0; e < entries; ++e) {
      // Allocation a means samples of a + 1 bits, so the smallest nonzero one gives 2 bits.
      if (allocation(e) != 0 && !shared_second(e)) w.put(frame.samples[t][e], allocation(e) + 1);
    }
  }
  return finish_(w, frame_size(h, frame.free_size), 0);
}

// Writes one layer II frame; a header without an allocation table gives an empty result, just like
// content that does not fit.
std::vector<uint8_t> write_layer2(const Layer12Frame& frame) {
  const HeaderFields& h = frame.header;
  const Layer2Allocation* table = layer2_allocation(h.header());
  if (table == nullptr) return {};
  const int channels = channels_(h);
  const int bound = bound_(h);
  int group_of[32];
  int subbands = 0;
  // Expands the four group sizes into a group number per subband; the final count is the number of
  // coded subbands.
  for (int g = 0; g < 4; ++g) {
    for (int n = 0; n < table->group_sizes[g]; ++n) group_of[subbands++] = g;
  }
  const int sblimit = subbands * channels;
  auto shared_second = [&](int e) { return e >= bound && channels == 2 && e % 2 == 1; };
  // Maps an entry's allocation code to its quantiser class through the subband's group. Class 0
  // means nothing is coded, and a shared right channel uses the left one's code.
  auto class_of = [&](int e) {
    return table->classes[group_of[e / channels]][frame.allocation[shared_second(e) ? e - 1 : e]];
  };

  BitWriter w;
  put_header_(w, h);
  for (int e = 0; e < sblimit; ++e) {
    if (!shared_second(e)) {
      w.put(frame.allocation[e], layer2_allocation_width[group_of[e / channels]]);
    }
  }
  for (int e = 0; e < sblimit; ++e) {
    if (class_of(e) != 0) w.put(frame.scfsi[e], 2);
  }
  for (int e = 0; e < sblimit; ++e) {
    if (class_of(e) == 0) continue;
    const int* index = frame.scale_index[e];
    // The selector says which of the three scale factors are sent: 0 all, 1 the first and third, 2
    // the first alone, 3 the first and second. The decoder repeats the sent ones for the gaps.
    switch (frame.scfsi[e]) {
      case 0:
        for (int p = 0; p < 3; ++p) w.put(index[p], 6);
        break;
      case 1:
        w.put(index[0], 6);
        w.put(index[2], 6);
        break;
      case 2:
        w.put(index[0], 6);
        break;
      default:
        w.put(index[0], 6);
        w.put(index[1], 6);
        break;
    }
  }
  for (int granule = 0; granule < 12; ++granule) {
    for (int e = 0; e < sblimit; ++e) {
      const int cls = class_of(e);
      if (cls == 0 || shared_second(e)) continue;
      const uint32_t* v0 = frame.samples[3 * granule];
      const uint32_t* v1 = frame.samples[3 * granule + 1];
      const uint32_t* v2 = frame.samples[3 * granule + 2];
      const uint32_t steps = static_cast<uint32_t>(layer2_class_steps[cls]);
      // These classes pack three successive samples into one code, the first being the lowest
      // digit. With 3 steps, samples 2, 1, 0 give 2 + 3 * (1 + 3 * 0) = 5.
      if (cls == 1 || cls == 2 || cls == 4) {
        w.put(v0[e] + steps * (v1[e] + steps * v2[e]), layer2_class_bits[cls]);
      } else {
        // The class width counts the whole triple, so each separate sample takes a third of it.
        for (const uint32_t* v : {v0, v1, v2}) w.put(v[e], layer2_class_bits[cls] / 3);
      }
    }
  }
  return finish_(w, frame_size(h, frame.free_size), 0);
}

namespace {

// Both ends are included, and low must not exceed high.
int random_(std::mt19937& rng, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(rng);
}

}  // namespace

// Draws whole frames until one fits. Each retry lowers the largest allocation by one, from 8 down
// to 1.
Layer12Frame random_layer1(std::mt19937& rng, const HeaderFields& header) {
  Layer12Frame f;
  f.header = header;
  const int entries = 32 * channels_(header);
  for (int attempt = 0;; ++attempt) {
    for (int e = 0; e < entries; ++e) {
      const int sb = entries == 64 ? e / 2 : e;
      f.allocation[e] = sb == 31 ? 0 : random_(rng, 0, std::max(1, 8 - attempt));
      // Scale index 63 is not defined by the standard, so draws stop at 62.
      f.scale_index[e][0] = random_(rng, 0, 62);
    }
    for (int t = 0; t < 12; ++t) {
      for (int e = 0; e < entries; ++e) {
        const int bits = f.allocation[e] + 1;
        // The code of all ones is not allowed in layer I, so two-bit samples run from 0 to 2.
        f.samples[t][e] = static_cast<uint32_t>(random_(rng, 0, (1 << bits) - 2));
      }
    }
    if (!write_layer1(f).empty()) return f;
  }
}

// Works like random_layer1, but the largest allocation also stays within the width of the group's
// field. The header must have an allocation table, since the group sizes are read from it.
Layer12Frame random_layer2(std::mt19937& rng, const HeaderFields& header) {
  Layer12Frame f;
  f.header = header;
  const Layer2Allocation* table = layer2_allocation(header.header());
  const int channels = channels_(header);
  for (int attempt = 0;; ++attempt) {
    int e = 0;
    for (int g = 0; g < 4; ++g) {
      const int values = 1 << layer2_allocation_width[g];
      for (int n = 0; n < table->group_sizes[g]; ++n) {
        for (int ch = 0; ch < channels; ++ch, ++e) {
          f.allocation[e] = random_(rng, 0, std::max(1, std::min(values - 1, 6 - attempt)));
          f.scfsi[e] = random_(rng, 0, 3);
          for (int p = 0; p < 3; ++p) f.scale_index[e][p] = random_(rng, 0, 62);
        }
      }
    }
    for (int t = 0; t < 36; ++t) {
      // Values 0 to 2 suit every class, because the coarsest quantiser has three steps.
      for (int i = 0; i < e; ++i) f.samples[t][i] = static_cast<uint32_t>(random_(rng, 0, 2));
    }
    if (!write_layer2(f).empty()) return f;
  }
}

// Draws layer III frames until one fits, with fewer spectral lines on each retry. The ms and
// intensity options set the mode extension in joint stereo only, replacing whatever the given
// header holds.
Layer3Frame random_layer3(std::mt19937& rng, const HeaderFields& header,
                          const RandomLayer3& options) {
  Layer3Frame f;
  f.header = header;
  f.header.mode_extension =
      header.mode == 1 ? (options.ms ? 2 : 0) | (options.intensity ? 1 : 0) : 0;
  const bool lsf = header.id == 0;
  const int channels = channels_(header);
  // Band tables come in threes, one per sampling index: MPEG-1 first, then MPEG-2, then MPEG-2.5.
  const int table = (lsf ? (header.sync_kind == 2 ? 6 : 3) : 0) + header.sampling_index;
  const BandTable& bands = band_tables[table];
  // Lines below the last long and short scale-factor bands only.
  const int max_lines = std::min<int>(bands.long_bound[21], 3 * bands.short_bound[12]) / 4 * 4;
  for (int attempt = 0;; ++attempt) {
    for (int gr = 0; gr < (lsf ? 1 : 2); ++gr) {
      bool short_granule = false;
      int block_type = 0;
      bool mixed = false;
      for (int ch = 0; ch < channels; ++ch) {
        // The second channel keeps the first one's block choice unless independent blocks are
        // asked for.
        if (ch == 0 || options.independent_blocks) {
          short_granule = options.short_blocks && random_(rng, 0, 2) == 0;
          // Long granules take type 0 or 3, and short ones, a third of the draws when allowed,
          // take type 2.
          block_type = short_granule ? 2 : random_(rng, 0, 1) * 3;
          mixed = short_granule && options.mixed &&
                  random_(rng, 0, 1 + options.independent_blocks) == 0;
        }
        Layer3Channel& c = f.granule[gr][ch];
        c = Layer3Channel{};
        // Gain 210 is unity in the standard, so lines of 1 or -1 are scaled by 2^-10 to 2^-5
        // before scale factors and subblock gain.
        c.global_gain = random_(rng, 170, 190);
        c.scalefac_scale = random_(rng, 0, 1);
        c.block_type = block_type;
        c.mixed_block = mixed;
        for (int& g : c.subblock_gain) g = random_(rng, 0, 2);
        c.region0_count = random_(rng, 0, 15);
        c.region1_count = random_(rng, 0, 7);
        c.scalefac_compress = lsf ? random_(rng, 0, 511) : random_(rng, 0, 15);
        if (lsf && ch == 1 && (f.header.mode_extension & 1)) {
          // Lengths 1..4 in the three groups that hold bands, so that every band can carry an
          // intensity position that is legal for the standard and for the reference alike.
          const int lengths = 36 * random_(rng, 1, 4) + 6 * random_(rng, 1, 4) + random_(rng, 1, 4);
          // The intensity channel's layout uses half of this field, so the lengths are doubled and
          // the low bit is free.
          c.scalefac_compress = 2 * lengths + random_(rng, 0, 1);
        }
        c.preflag = lsf ? 0 : random_(rng, 0, 1);
        const bool intensity_channel = ch == 1 && (f.header.mode_extension & 1);
        const int kind = block_type != 2 ? 0 : mixed ? 2 : 1;
        int slen[22 + 13];  // bits of each long band, then of each short band
        std::fill(std::begin(slen), std::end(slen), 0);
        if (lsf) {
          const LsfLayout layout =
              lsf_scale_factor_layout(c.scalefac_compress, intensity_channel, kind);
          int long_band = 0;
          int short_band = kind == 2 ? 3 : 0;
          const int long_end = kind == 0 ? 21 : kind == 2 ? 6 : 0;
          for (int g = 0; g < 4; ++g) {
            for (int n = 0; n < layout.bands[g]; ++n) {
              if (long_band < long_end) {
                slen[long_band++] = layout.slen[g];
              } else if (short_band < 12) {
                slen[22 + short_band++] = layout.slen[g];
              }
            }
          }
        } else {
          for (int b = 0; b < 21; ++b) slen[b] = slen_mpeg1[b < 11 ? 0 : 1][c.scalefac_compress];
          for (int b = 0; b < 12; ++b) {
            slen[22 + b] = slen_mpeg1[b < 6 ? 0 : 1][c.scalefac_compress];
          }
        }
        // Scale factors; intensity positions keep off those the reference reads apart from the
        // standard (LSF: the reference's 7 and the standard's 2^slen - 1 are both illegal).
        auto value = [&](int bits) {
          // Drawing within the band's bit length keeps put from cutting off high bits; a length of
          // 0 gives 0.
          if (!intensity_channel) return static_cast<uint8_t>(random_(rng, 0, (1 << bits) - 1));
          // MPEG-1 position 7 means no intensity, and larger four-bit draws are lowered to it.
          if (!lsf) return static_cast<uint8_t>(std::min(random_(rng, 0, (1 << bits) - 1), 7));
          // Starting at 7 forces a first draw. Four bits then give 0 to 14 without 7.
          int position = 7;
          while (position == 7) position = random_(rng, 0, (1 << bits) - 2);
          return static_cast<uint8_t>(position);
        };
        for (int b = 0; b < 21; ++b) c.l[b] = value(slen[b]);
        for (int b = 0; b < 12; ++b) {
          for (int w = 0; w < 3; ++w) c.s[b][w] = value(slen[22 + b]);
        }
        int count = random_(rng, 1, max_lines / 4) * 4 / (1 + attempt);
        // Quadruples need a multiple of four: a draw of 400 lines on the third attempt becomes
        // 133, then 132.
        count = std::max(4, count / 4 * 4);
        if (intensity_channel) {
          // A dense spectrum up to a band end: every window has the same highest band and band 0
          // holds values, so the intensity region starts where the standard starts it.
          const int top = random_(rng, 0, 5);
          // Short bounds count the lines of one window, hence the factor 3. Short bands of a mixed
          // block start at 3, so top 0 ends at bound 4 there.
          const int end = block_type == 2 ? 3 * bands.short_bound[top + (mixed ? 4 : 1)]
                                          : bands.long_bound[top + 1];
          // Rounds up to whole quadruples; an end of 18 gives 20 lines, and the last two stay
          // zero.
          count = (end + 3) / 4 * 4;
          c.lines.assign(count, 0);
          for (int i = 0; i < end; ++i) c.lines[i] = random_(rng, 0, 1) ? 1 : -1;
        } else {
          c.lines.assign(count, 0);
          // About a quarter of the lines become 1 or -1, the only nonzero values put_quadruples_
          // can code.
          for (int& v : c.lines) v = random_(rng, 0, 3) == 0 ? random_(rng, 0, 1) * 2 - 1 : 0;
        }
      }
    }
    if (!write_layer3(f).empty()) return f;
  }
}

}  // namespace orvel::mpeg::testing
