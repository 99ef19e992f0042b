// The float PCM store (windowed sums without quantisation) that the tests compare with.
#pragma once

#include <cstring>

#include "sound/mpeg/synthesis_templates.h"

namespace orvel::mpeg::testing {

struct StoreFloat {
  static constexpr int bytes = 4;
  static void put(uint8_t* pcm, int index, float v) { std::memcpy(pcm + 4 * index, &v, 4); }
};

// Switches an initialised decoder to the float store: its PCM then has 4 bytes per value.
inline void use_float_store(MpegDecoder& d) {
  const int conversion_index = d.stream_channels == 1 ? 0 : 1 + d.convert;
  d.synthesis12 = layer12_routine<StoreFloat>(d.reduction, conversion_index);
  d.synthesis3 = layer3_routine<StoreFloat>(d.reduction, d.output_channels);
  const bool two_granules = d.pcm_bytes_per_granule != d.pcm_bytes_per_frame;
  d.pcm_bytes_per_frame = 4 * d.values_per_frame;
  d.pcm_bytes_per_granule = two_granules ? d.pcm_bytes_per_frame / 2 : d.pcm_bytes_per_frame;
}

}  // namespace orvel::mpeg::testing
