// MPEG audio decoder: finds frames in memory, parses their headers and decodes layers I, II and III
// into 16-bit or 8-bit PCM. Plain functions over a caller-owned record; nothing here throws, logs
// or allocates while decoding.
#pragma once

#include <cstdint>

#include "sound/mpeg/decoder_state.h"

namespace orvel {

// The 4-byte frame header, field by field as stored.
struct MpegHeader {
  int32_t sync_kind;       // 0 none, 1 12-bit sync (MPEG-1/2), 2 11-bit sync + 0 (MPEG 2.5)
  int32_t id;              // 1 MPEG-1, 0 MPEG-2 or MPEG 2.5
  int32_t layer_code;      // 3 layer I, 2 layer II, 1 layer III, 0 reserved
  int32_t protection_bit;  // 0: a 16-bit CRC follows the header
  int32_t bitrate_index;   // 0 free format, 15 invalid
  int32_t sampling_frequency_index;  // 3 reserved
  int32_t padding_bit;
  int32_t private_bit;
  int32_t mode;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  int32_t mode_extension;
  int32_t header_flag_1;  // copyright
  int32_t header_flag_2;  // original
  int32_t emphasis;       // never applied
};

// The PCM format of an initialised decoder.
struct MpegDecodeInfo {
  int32_t channels;          // 1 or 2
  int32_t values_per_frame;  // samples per channel times channels
  int32_t rate;              // Hz
  int32_t bits;              // 16 or 8
  int32_t frame_bytes;       // as given to initialisation
  int32_t type;              // always 0
};

// What one call of mpeg_decode_frame did: (0, 0) when the frame was refused.
struct MpegDecodeResult {
  int32_t consumed;  // bytes of the frame, padding included
  int32_t written;   // PCM bytes
};

// The decoder record. Embed it, reset it once, initialise it from the first header, then feed it
// frames in stream order; its fields belong to the decoder.
struct MpegDecoder {
  // Fixed by initialisation.
  int32_t frame_bytes;
  int32_t pcm_bytes_per_frame;
  int32_t pcm_bytes_per_granule;
  int32_t values_per_frame;
  int32_t samples_per_frame;  // per channel
  int32_t output_channels;
  int32_t output_rate;
  int32_t bits_per_sample;
  int32_t band_limit;  // subbands decoded
  int32_t reduction;   // 0 full rate, 1 half, 2 quarter
  int32_t convert;     // channel conversion, 0..3
  int32_t stream_channels;
  int32_t silence_byte;  // 0 for 16-bit output, 128 for 8-bit
  MpegHeader first;      // header of the first frame: later frames must keep its layer and rate

  // Chosen by initialisation.
  mpeg::FrameRoutine frame_routine;
  mpeg::FrameRoutine layer3_frame;  // MPEG-1 (two granules) or LSF (one)
  mpeg::Layer12Synthesis synthesis12;
  mpeg::Layer3Synthesis synthesis3;
  mpeg::Layer3Channels channels3;

  mpeg::SynthesisState synthesis;
  mpeg::Layer12State layer12;
  mpeg::Layer3State layer3;

  // Enable flag, 32 subband gains and a gain offset; never enabled, so never read while decoding.
  float* gain_block;
};

// Frame size in bytes without the padding slot, or 0 when bytes[0..count) hold no frame. The
// offset of the first sync pattern is written only when one is found.
int mpeg_find_frame(const uint8_t* bytes, int count, MpegHeader& header, int& bitrate, int& offset);
int mpeg_parse_header(const uint8_t* bytes, int count, MpegHeader& header);
int mpeg_parse_header_bitrate(const uint8_t* bytes, int count, MpegHeader& header, int& bitrate);

void mpeg_decoder_reset(MpegDecoder& decoder, bool allocate_gain_block);
// 1 ready, 0 refused (the decoder must then not decode). `transform` is accepted and ignored;
// `convert`: bits 0..1 keep both, mix down, left or right; bit 3 selects 8-bit output.
int mpeg_decoder_init(MpegDecoder& decoder, const MpegHeader& header, int frame_bytes,
                      int reduction, int transform, int convert, int frequency_limit);
void mpeg_decoder_info(const MpegDecoder& decoder, MpegDecodeInfo& info);
// Decodes the frame at `frame` (its first header byte), of which `available` bytes may be read,
// into `pcm`, which holds the PCM bytes of one frame.
MpegDecodeResult mpeg_decode_frame(MpegDecoder& decoder, const uint8_t* frame, uint8_t* pcm,
                                   int available);
void mpeg_decoder_free(MpegDecoder& decoder);

}  // namespace orvel
