// Layer III set-up, frame routines, side information, bit reservoir and granule decoding.
#include <algorithm>
#include <cstring>

#include "sound/mpeg/layer3.h"
#include "sound/mpeg/stream_tables.h"

namespace orvel::mpeg {
namespace {

// Once the reservoir holds more than this, it is compacted before the next frame's data.
constexpr int reservoir_compact_above = 6692;

// The header bits as a frame routine reads them.
struct FrameHeader {
  MpegHeader header;
  int size;        // with the padding slot
  int side_bytes;  // header, CRC and side information
};

// Reads the header and checks that it belongs to the stream the decoder was set up for; false
// refuses the frame.
bool read_header_(const MpegDecoder& d, BitReader& reader, int available, FrameHeader& f) {
  const Layer3State& s = d.layer3;
  const uint32_t sync = reader.read(12);
  MpegHeader& h = f.header;
  h.sync_kind = sync == 0xFFF ? 1 : sync == 0xFFE && s.lsf ? 2 : 0;
  h.id = static_cast<int>(reader.read(1));
  h.layer_code = static_cast<int>(reader.read(2));
  h.protection_bit = static_cast<int>(reader.read(1));
  h.bitrate_index = static_cast<int>(reader.read(4));
  h.sampling_frequency_index = static_cast<int>(reader.read(2));
  h.padding_bit = static_cast<int>(reader.read(1));
  h.private_bit = static_cast<int>(reader.read(1));
  h.mode = static_cast<int>(reader.read(2));
  h.mode_extension = static_cast<int>(reader.read(2));
  reader.read(4);
  if (h.protection_bit == 0) reader.read(16);
  const MpegHeader& first = d.first;
  if (h.sync_kind != first.sync_kind || h.id != first.id || h.layer_code != 1 ||
      h.sampling_frequency_index != first.sampling_frequency_index ||
      (h.mode == 3) != (first.mode == 3)) {
    return false;
  }
  const int size = h.bitrate_index == 0 ? d.frame_bytes : table_frame_size(h);
  if (size <= 0) return false;
  f.size = size + h.padding_bit;
  const int side = s.lsf ? (h.mode == 3 ? 9 : 17) : (h.mode == 3 ? 17 : 32);
  f.side_bytes = 4 + side + (h.protection_bit == 0 ? 2 : 0);
  return f.size <= available && f.size >= f.side_bytes;
}

// One granule's side information of one channel; false when big_values is out of range.
bool read_granule_info_(const Layer3State& s, BitReader& reader, GranuleInfo& g) {
  g.part2_3_length = static_cast<int>(reader.read(12));
  g.big_values = static_cast<int>(reader.read(9));
  if (g.big_values > 288) return false;
  g.global_gain = static_cast<int>(reader.read(8)) + s.gain_offset - (s.ms ? 2 : 0);
  g.scalefac_compress = static_cast<int>(reader.read(s.lsf ? 9 : 4));
  g.window_switching = static_cast<int>(reader.read(1));
  if (g.window_switching) {
    g.block_type = static_cast<int>(reader.read(2));
    g.mixed_block = static_cast<int>(reader.read(1));
    g.table_select[0] = static_cast<int>(reader.read(5));
    g.table_select[1] = static_cast<int>(reader.read(5));
    g.table_select[2] = 0;
    for (int& gain : g.subblock_gain) gain = static_cast<int>(reader.read(3));
    const bool five = s.lsf && g.block_type == 2;
    g.region0_count = five ? 5 : 7;
    g.region1_count = five ? 15 : 13;
  } else {
    g.block_type = 0;
    g.mixed_block = 0;
    for (int& table : g.table_select) table = static_cast<int>(reader.read(5));
    g.subblock_gain[0] = g.subblock_gain[1] = g.subblock_gain[2] = 0;
    g.region0_count = static_cast<int>(reader.read(4));
    g.region1_count = static_cast<int>(reader.read(3));
  }
  g.preflag = s.lsf ? 0 : static_cast<int>(reader.read(1));
  g.scalefac_scale = static_cast<int>(reader.read(1));
  g.count1_table = static_cast<int>(reader.read(1));
  return true;
}

// Side information of the frame into the state; false refuses the frame.
bool read_side_info_(Layer3State& s, BitReader& reader, const MpegHeader& h) {
  s.channels = h.mode == 3 ? 1 : 2;
  s.mode_extension = h.mode == 1 ? h.mode_extension : 0;
  s.ms = (s.mode_extension & 2) != 0;
  s.intensity = (s.mode_extension & 1) != 0;
  const int granules = s.lsf ? 1 : 2;
  if (s.lsf) {
    s.main_data_begin = static_cast<int>(reader.read(8));
    reader.read(s.channels == 1 ? 1 : 2);
  } else {
    s.main_data_begin = static_cast<int>(reader.read(9));
    reader.read(s.channels == 1 ? 5 : 3);
    for (int ch = 0; ch < s.channels; ++ch) s.scfsi[ch] = static_cast<int>(reader.read(4));
  }
  for (int gr = 0; gr < granules; ++gr) {
    for (int ch = 0; ch < s.channels; ++ch) {
      if (!read_granule_info_(s, reader, s.granules[gr][ch])) return false;
    }
  }
  return true;
}

// Decodes the spectrum of one channel of granule `gr` whose data starts at bit `begin` of the
// reservoir into the granule buffer, and requantises it.
void decode_channel_(Layer3State& s, int gr, int ch, int begin) {
  GranuleInfo& info = s.granules[gr][ch];
  const int end = begin + info.part2_3_length;
  float* out = s.spectrum[ch][s.buffer];
  int nonzero = -1;
  if (end <= 8 * s.held) {
    BitReader reader(s.reservoir, s.held, begin);
    ScaleFactors& scale = s.scale[gr][ch];
    if (s.lsf) {
      read_scale_factors_lsf(reader, info, ch == 1 && s.intensity, scale);
    } else {
      read_scale_factors_mpeg1(reader, info, gr, s.scfsi[ch], s.scale[0][ch], scale);
    }
    nonzero = decode_spectrum(s, reader, end, info, s.quantised[ch]);
  }
  if (nonzero < 0) {
    // Corrupt or missing data: the channel is silent in this granule.
    nonzero = 0;
    std::memset(&s.scale[gr][ch], 0, sizeof(ScaleFactors));
  }
  nonzero = requantise(s, s.quantised[ch], nonzero, s.scale[gr][ch], info, out, s.report[ch]);
  const int dirty = s.dirty[ch][s.buffer];
  if (dirty > nonzero) std::memset(out + nonzero, 0, (dirty - nonzero) * sizeof(float));
  s.nonzero[ch] = nonzero;
}

void decode_granule_(MpegDecoder& d, int gr, int& bit, uint8_t* pcm) {
  Layer3State& s = d.layer3;
  for (int ch = 0; ch < s.channels; ++ch) {
    decode_channel_(s, gr, ch, bit);
    bit += s.granules[gr][ch].part2_3_length;
  }
  if (s.channels == 2) stereo_process(s, gr, s.buffer);
  for (int ch = 0; ch < s.channels; ++ch) {
    s.dirty[ch][s.buffer] = std::max(s.dirty[ch][s.buffer], std::min(s.nonzero[ch], granule_lines));
  }
  d.channels3(d, pcm, gr);
}

// Appends the frame's main data to the reservoir; returns the bit where the granules' data
// begins, -1 when it begins before the data held, or -2 when the frame is refused.
int fill_reservoir_(Layer3State& s, const uint8_t* frame, const FrameHeader& f) {
  const int main_bytes = f.size - f.side_bytes;
  // Also compacted when the frame would not fit: large free-format frames otherwise stop below
  // the threshold with no room left, and every later frame would be refused.
  if (s.held > reservoir_compact_above || main_bytes > reservoir_bytes - s.held) {
    const int keep = std::min(s.main_data_begin, s.held);
    std::memmove(s.reservoir, s.reservoir + s.held - keep, keep);
    s.held = keep;
  }
  if (main_bytes < 0 || main_bytes > reservoir_bytes - s.held) return -2;
  const int start = s.held - s.main_data_begin;
  std::memcpy(s.reservoir + s.held, frame + f.side_bytes, main_bytes);
  s.held += main_bytes;
  return start < 0 ? -1 : 8 * start;
}

template <bool lsf>
MpegDecodeResult decode_frame_(MpegDecoder& d, const uint8_t* frame, int available, uint8_t* pcm) {
  Layer3State& s = d.layer3;
  BitReader reader(frame, available);
  FrameHeader f;
  if (!read_header_(d, reader, available, f)) return {0, 0};
  if (!read_side_info_(s, reader, f.header)) return {0, 0};
  int bit = fill_reservoir_(s, frame, f);
  if (bit == -2) return {0, 0};
  if (bit == -1) {
    std::memset(pcm, d.silence_byte, d.pcm_bytes_per_frame);
    return {f.size, d.pcm_bytes_per_frame};
  }
  if constexpr (lsf) {
    s.buffer = s.lsf_buffer;
    decode_granule_(d, 0, bit, pcm);
    s.lsf_buffer ^= 1;
  } else {
    for (int gr = 0; gr < 2; ++gr) {
      s.buffer = gr;
      decode_granule_(d, gr, bit, pcm + gr * d.pcm_bytes_per_granule);
    }
  }
  return {f.size, d.pcm_bytes_per_frame};
}

}  // namespace

MpegDecodeResult layer3_decode_frame(MpegDecoder& d, const uint8_t* frame, int available,
                                     uint8_t* pcm) {
  return d.layer3_frame(d, frame, available, pcm);
}

bool layer3_setup(MpegDecoder& d, const MpegHeader& h) {
  if (h.layer_code != 1 || h.sampling_frequency_index == 3) return false;
  Layer3State& s = d.layer3;
  layer3_build_shared_tables();
  if (!huffman_tables_built()) return false;
  s.held = 0;
  s.lsf = h.id == 0;
  s.mpeg25 = h.sync_kind == 2;
  const int table = (s.lsf ? (s.mpeg25 ? 6 : 3) : 0) + h.sampling_frequency_index;
  std::memcpy(s.long_bound, band_tables[table].long_bound, sizeof s.long_bound);
  std::memcpy(s.short_bound, band_tables[table].short_bound, sizeof s.short_bound);
  s.long_cap = s.lsf ? s.long_bound[21] : granule_lines;
  s.short_cap = s.lsf ? 3 * s.short_bound[12] : granule_lines;
  s.line_limit = std::min(s.long_cap + 8, 18 * d.band_limit);
  s.long_cap = std::min(s.long_cap, s.line_limit);
  s.short_cap = std::min(s.short_cap, s.line_limit);
  s.active_subbands = (s.line_limit + 17) / 18;
  s.mixed_band = s.lsf ? 6 : 8;
  s.channels = d.stream_channels;
  s.gain_offset = d.stream_channels == 2 && d.convert == 1 ? -4 : 0;
  layer3_build_tables(s);

  std::memset(s.spectrum, 0, sizeof s.spectrum);
  std::memset(s.dirty, 0, sizeof s.dirty);
  std::memset(s.output, 0, sizeof s.output);
  std::memset(s.overlap_extent, 0, sizeof s.overlap_extent);
  std::memset(s.output_extent, 0, sizeof s.output_extent);
  s.buffer = 0;
  s.lsf_buffer = 0;
  d.channels3 = layer3_channel_routine(d.stream_channels, d.convert);
  d.frame_routine = layer3_decode_frame;
  d.layer3_frame = s.lsf ? decode_frame_<true> : decode_frame_<false>;
  return true;
}

}  // namespace orvel::mpeg
