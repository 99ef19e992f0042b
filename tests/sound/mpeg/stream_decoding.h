// Whole-stream decoding for tests: this decoder through the sound sources' loop, and the
// reference decoder (libmpg123, its generic decoder).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/mpeg/mpeg_decoder.h"

namespace orvel::mpeg::testing {

enum class Store { pcm, floats };

struct Decoded {
  bool initialised = false;
  MpegDecodeInfo info{};
  int frames = 0;
  int refused = 0;
  std::vector<uint8_t> pcm;   // Store::pcm: 16-bit or 8-bit output
  std::vector<float> values;  // Store::floats: windowed sums, 16-bit full scale
};

// Finds the first frame in the first 4096 bytes, initialises a decoder (limit 24000 Hz) and
// decodes every frame, skipping one byte past any refused frame or invalid header.
Decoded decode_stream(const std::vector<uint8_t>& stream, int convert = 0, int reduction = 0,
                      Store store = Store::pcm);

struct ReferenceOptions {
  int convert = 0;      // as the decoder's: 1 mono mix, 2 left, 3 right
  int down_sample = 0;  // 1: 2:1, 2: 4:1
};
// The reference's float output scaled to 16-bit full scale (1.0 -> 32768).
std::vector<float> reference_decode(const std::vector<uint8_t>& stream,
                                    const ReferenceOptions& options = {});

// Differences between two outputs in 16-bit units over their common length.
struct Difference {
  double rms = 0.0;
  double max = 0.0;
  size_t length_ours = 0;
  size_t length_reference = 0;
};
Difference compare(const std::vector<float>& ours, const std::vector<float>& reference);

std::vector<uint8_t> read_file(const char* path);

}  // namespace orvel::mpeg::testing
