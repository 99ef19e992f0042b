// Sync search, header parse and the free-format frame size.
#include <algorithm>
#include <cstdint>

#include "sound/mpeg/mpeg_decoder.h"
#include "sound/mpeg/stream_tables.h"

namespace orvel {
namespace {

// Finds a frame in a byte buffer, unpacks its four header bytes and works out its size and
// bitrate. mpeg_find_frame locates the sync bits and goes through mpeg_parse_header_bitrate to
// mpeg_parse_header, and a size of 0 passes back up for a refused header. Free format (bitrate
// index 0) names no rate, so its size is measured as the distance to a later matching header and
// the rate is computed back from that size.
constexpr int free_format_scan_bytes = 10000;
constexpr int free_format_first_candidates = 2000;

// Whether frames of `size` bytes (plus each one's padding slot) chain from the first frame's
// candidate end to the end of the buffer, every header starting with the first frame's two bytes.
bool chain_holds_(const uint8_t* bytes, int count, int size, int slot) {
  int position = size + (bytes[2] >> 1 & 1) * slot;
  // At least one following header must lie within the buffer, since a lone frame confirms no size.
  if (position >= count - 3) return false;
  while (position < count - 3) {
    if (bytes[position] != bytes[0] || bytes[position + 1] != bytes[1]) return false;
    position += size + (bytes[position + 2] >> 1 & 1) * slot;
  }
  return true;
}

int free_format_size_(const uint8_t* bytes, int count, int slot) {
  count = std::min(count, free_format_scan_bytes);
  const int padding = bytes[2] >> 1 & 1;
  for (int start = 24; start < free_format_first_candidates;) {
    int p = start;
    while (p + 3 < count && (bytes[p] != bytes[0] || bytes[p + 1] != bytes[1])) ++p;
    if (p + 3 >= count) return 0;
    const int size = p - padding;
    if (size <= 0) return 0;
    if (chain_holds_(bytes, count, size, slot)) return size;
    // The same two bytes can also occur inside the frame's data, so a candidate whose chain breaks
    // only moves the search on.
    start = p + 1;
  }
  return 0;
}

}  // namespace

int mpeg_parse_header(const uint8_t* bytes, int count, MpegHeader& h) {
  h.sync_kind = 0;
  if (count < 4 || bytes[0] != 0xFF) return 0;
  const int high = bytes[1] >> 4;
  if (high == 0xF) {
    h.sync_kind = 1;
  } else if (high == 0xE) {
    h.sync_kind = 2;
  } else {
    return 0;
  }
  h.id = bytes[1] >> 3 & 1;
  h.layer_code = bytes[1] >> 1 & 3;
  h.protection_bit = bytes[1] & 1;
  h.bitrate_index = bytes[2] >> 4;
  h.sampling_frequency_index = bytes[2] >> 2 & 3;
  h.padding_bit = bytes[2] >> 1 & 1;
  h.private_bit = bytes[2] & 1;
  h.mode = bytes[3] >> 6;
  h.mode_extension = bytes[3] >> 4 & 3;
  h.header_flag_1 = bytes[3] >> 3 & 1;
  h.header_flag_2 = bytes[3] >> 2 & 1;
  h.emphasis = bytes[3] & 3;
  // Both values are reserved. The fields, sync_kind included, stay filled in, so callers go by the
  // returned size.
  if (h.layer_code == 0 || h.sampling_frequency_index == 3) return 0;
  if (h.bitrate_index == 0) return free_format_size_(bytes, count, mpeg::padding_slot(h));
  return mpeg::table_frame_size(h);
}

int mpeg_parse_header_bitrate(const uint8_t* bytes, int count, MpegHeader& h, int& bitrate) {
  const int size = mpeg_parse_header(bytes, count, h);
  bitrate = 0;
  if (size == 0) return 0;
  if (h.bitrate_index != 0) {
    bitrate = mpeg::bitrate_kbps[h.id][h.layer_code][h.bitrate_index] * 1000;
    return size;
  }
  // The cases invert the size formulas, such as 144 * bitrate / frequency, with f = frequency /
  // 50: a layer III size of 417 at 44100 Hz gives 417 * 882 * 1000 / 2880 = 127706. The 64-bit f
  // keeps large sizes from overflowing.
  const int64_t f = mpeg::frequency_by_50[h.id][h.sampling_frequency_index];
  int64_t rate = 0;
  switch (h.layer_code) {
    case 1:
      if (h.id == 1) {
        rate = size * f * 1000 / 2880;
      } else {
        rate = h.sync_kind == 1 ? size * f * 1000 / 1440 : size * f * 500 / 1440;
      }
      break;
    case 2:
      rate = size * f * 1000 / 2880;
      break;
    default:
      rate = size * f * 1000 / 960;
      break;
  }
  bitrate = static_cast<int>(rate);
  return size;
}

int mpeg_find_frame(const uint8_t* bytes, int count, MpegHeader& header, int& bitrate,
                    int& offset) {
  for (int i = 0; i + 1 < count; ++i) {
    if (bytes[i] == 0xFF && (bytes[i + 1] >> 4 == 0xF || bytes[i + 1] >> 4 == 0xE)) {
      offset = i;
      // The first sync pair decides the result even if its header is refused; offset then points
      // at it, so a caller that searches on must start beyond it.
      return mpeg_parse_header_bitrate(bytes + i, count - i, header, bitrate);
    }
  }
  header.sync_kind = 0;
  bitrate = 0;
  return 0;
}

}  // namespace orvel
