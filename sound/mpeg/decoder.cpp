// Decoder record: reset, initialisation, output description and frame dispatch.
#include <algorithm>
#include <cstring>
#include <new>

#include "sound/mpeg/layer12.h"
#include "sound/mpeg/layer3.h"
#include "sound/mpeg/mpeg_decoder.h"
#include "sound/mpeg/stream_tables.h"
#include "sound/mpeg/synthesis.h"

namespace orvel {

using namespace mpeg;

namespace {

// Prepares an MPEG audio decoder record and passes each frame to the routine chosen for the
// stream's layer. Reset puts the record into a known state, init derives the output format from
// one header and has the layer's set-up install frame_routine, and mpeg_decode_frame calls through
// that pointer. A null frame_routine marks a record that cannot decode, so after a failed init
// decode calls return zeros.
constexpr int gain_block_floats = 34;

bool valid_header_(const MpegHeader& h) {
  return (h.sync_kind == 1 || h.sync_kind == 2) && (h.id == 0 || h.id == 1) && h.layer_code >= 1 &&
         h.layer_code <= 3 && h.bitrate_index >= 0 && h.bitrate_index < 15 &&
         h.sampling_frequency_index >= 0 && h.sampling_frequency_index < 3 && h.mode >= 0 &&
         h.mode <= 3;
}

}  // namespace

void mpeg_decoder_reset(MpegDecoder& d, bool allocate_gain_block) {
  // Clearing overwrites gain_block without releasing it, so a record that owns one must go through
  // mpeg_decoder_free first. The zeroed built flags make the next init rebuild the tables.
  std::memset(static_cast<void*>(&d), 0, sizeof d);
  if (allocate_gain_block) {
    d.gain_block = new (std::nothrow) float[gain_block_floats];
    if (d.gain_block != nullptr) {
      d.gain_block[0] = 0.0f;
      std::fill(d.gain_block + 1, d.gain_block + gain_block_floats, 1.0f);
    }
  }
  d.synthesis12 = layer12_synthesis(false, 0, 0);
  d.synthesis3 = layer3_synthesis(false, 0, 1);
  d.output_channels = 1;
  d.bits_per_sample = 16;
}

int mpeg_decoder_init(MpegDecoder& d, const MpegHeader& h, int frame_bytes, int reduction,
                      int /*transform*/, int convert, int frequency_limit) {
  d.frame_routine = nullptr;
  if (!valid_header_(h)) return 0;
  if (!d.synthesis.dct_built) synthesis_build_dct(d.synthesis);
  if (!d.layer12.tables_built) layer12_build_tables(d.layer12);

  d.reduction = std::clamp(reduction, 0, 2);
  const int64_t limit = std::max(frequency_limit, 1000);
  const int fs = stream_frequency(h);
  // The cap comes to 31, 15 or 8 subbands for reductions 0, 1 and 2.
  const int cap = (32 >> d.reduction) > 8 ? (32 >> d.reduction) - 1 : 32 >> d.reduction;
  // A subband is fs / 64 wide, so this rounds limit * 64 / fs to the nearest count: 16000 at 44100
  // Hz gives 1046050 / 44100 = 23. The 64-bit limit keeps the product from overflowing.
  d.band_limit = static_cast<int>(std::min<int64_t>((fs / 2 + limit * 64) / fs, std::min(cap, 32)));

  const bool eight_bit = (convert & 8) != 0;
  d.convert = convert & 3;
  d.stream_channels = h.mode == 3 ? 1 : 2;
  d.output_channels = d.stream_channels == 1 || d.convert != 0 ? 1 : 2;
  const int samples = h.layer_code == 3 ? 384 : h.layer_code == 2 || h.id == 1 ? 1152 : 576;
  d.samples_per_frame = samples >> d.reduction;
  d.values_per_frame = d.samples_per_frame * d.output_channels;
  d.bits_per_sample = eight_bit ? 8 : 16;
  d.pcm_bytes_per_frame = d.values_per_frame * (eight_bit ? 1 : 2);
  // An MPEG-1 layer III frame holds two granules of 576 samples, an MPEG-2 one a single granule.
  d.pcm_bytes_per_granule =
      h.layer_code == 1 && h.id == 1 ? d.pcm_bytes_per_frame / 2 : d.pcm_bytes_per_frame;
  d.output_rate = fs >> d.reduction;
  d.frame_bytes = frame_bytes;
  d.silence_byte = eight_bit ? 128 : 0;
  d.first = h;

  const bool ready = h.layer_code == 1   ? layer3_setup(d, h)
                     : h.layer_code == 2 ? layer2_setup(d, h)
                                         : layer1_setup(d, h);
  if (!ready) {
    d.frame_routine = nullptr;
    return 0;
  }
  const int conversion_index = d.stream_channels == 1 ? 0 : 1 + d.convert;
  d.synthesis12 = layer12_synthesis(eight_bit, d.reduction, conversion_index);
  d.synthesis3 = layer3_synthesis(eight_bit, d.reduction, d.output_channels);
  synthesis_clear(d.synthesis);
  return 1;
}

void mpeg_decoder_info(const MpegDecoder& d, MpegDecodeInfo& info) {
  info.channels = d.output_channels;
  info.values_per_frame = d.values_per_frame;
  info.rate = d.output_rate;
  info.bits = d.bits_per_sample;
  info.frame_bytes = d.frame_bytes;
  info.type = 0;
}

MpegDecodeResult mpeg_decode_frame(MpegDecoder& d, const uint8_t* frame, uint8_t* pcm,
                                   int available) {
  // A frame header alone takes four bytes.
  if (d.frame_routine == nullptr || frame == nullptr || available < 4) return {0, 0};
  return d.frame_routine(d, frame, available, pcm);
}

void mpeg_decoder_free(MpegDecoder& d) {
  delete[] d.gain_block;
  d.gain_block = nullptr;
}

}  // namespace orvel
