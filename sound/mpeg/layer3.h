// Layer III decoding, stage by stage: set-up and frames, scale factors, Huffman decoding,
// requantisation and stereo processing, and the hybrid filter bank.
#pragma once

#include <cstdint>

#include "sound/mpeg/bit_reader.h"
#include "sound/mpeg/decoder_state.h"
#include "sound/mpeg/mpeg_decoder.h"

namespace orvel::mpeg {

// Set-up (called by mpeg_decoder_init after the common output settings): false refuses.
bool layer3_setup(MpegDecoder& d, const MpegHeader& header);
MpegDecodeResult layer3_decode_frame(MpegDecoder& d, const uint8_t* frame, int available,
                                     uint8_t* pcm);

// Constant tables.
struct BandTable {
  int16_t long_bound[23];   // starts of the 22 long bands, then 576
  int16_t short_bound[14];  // starts of the 13 short bands (lines of one window), then 192
};
// MPEG-1 44.1, 48, 32 kHz; LSF 22.05, 24, 16 kHz; MPEG 2.5 11.025, 12, 8 kHz.
extern const BandTable band_tables[9];
extern const uint8_t pretab[22];

// The tables every layer III set-up builds into its state, and those all decoders share.
void layer3_build_tables(Layer3State& s);
void layer3_build_shared_tables();

// Scale-factor lengths (slen1, slen2) of MPEG-1 by scalefac_compress.
extern const uint8_t slen_mpeg1[2][16];
// LSF: the four length groups of scale factors, their lengths and band counts (a mixed block's
// first group counts its 6 long bands and then short bands), by scalefac_compress, whether the
// channel is the intensity channel, and the block kind (0 long, 1 short, 2 mixed).
struct LsfLayout {
  int slen[4];
  int bands[4];
  int preflag;
  int intensity_scale;
};
LsfLayout lsf_scale_factor_layout(int scalefac_compress, bool intensity_channel, int block_kind);

// Scale factors of one granule and channel; reads `part2` bits.
void read_scale_factors_mpeg1(BitReader& reader, const GranuleInfo& info, int granule, int scfsi,
                              const ScaleFactors& granule0, ScaleFactors& out);
void read_scale_factors_lsf(BitReader& reader, GranuleInfo& info, bool intensity_channel,
                            ScaleFactors& out);

// Huffman decoding of the quantised lines [0, line_limit) of one granule and channel up to bit
// `end_bit`: returns the non-zero limit, or -1 when the data ran past its end.
int decode_spectrum(const Layer3State& s, BitReader& reader, int end_bit, const GranuleInfo& info,
                    int32_t* lines);
// The lookup tables, shared by all decoders: built once by layer3_build_shared_tables.
void build_huffman_tables();
bool huffman_tables_built();

// Requantises `nonzero` quantised lines into `out` (reordering short blocks) and reports the
// highest non-zero bands; returns the new non-zero limit. Lines past it are left untouched.
int requantise(const Layer3State& s, const int32_t* lines, int nonzero, const ScaleFactors& scale,
               const GranuleInfo& info, float* out, BandReport& report);
// MS and intensity stereo on the granule buffers of both channels; updates the non-zero limits.
void stereo_process(Layer3State& s, int granule, int buffer);

// Alias reduction in place; returns the raised non-zero limit.
int alias_reduce(const Layer3State& s, float* lines, int nonzero, bool mixed);
// Hybrid filter bank of one channel: transforms `current` (whose lines become the new overlap)
// with the previous granule's `overlap`, writing output[t][subband]. Returns the subbands
// transformed; subbands from there to `previous_subbands` give the old overlap alone.
int hybrid_transform(const Layer3State& s, float* current, const float* overlap,
                     float (*output)[32], const GranuleInfo& info, int nonzero,
                     int previous_subbands);
// The same transform with no previous overlap, added to `output` and its second halves added to
// `overlap_sum`.
int hybrid_transform_add(const Layer3State& s, const float* current, float* overlap_sum,
                         float (*output)[32], const GranuleInfo& info, int nonzero);
void frequency_inversion(float (*output)[32], int subbands);

// The channel routine for the stream's mode and conversion.
Layer3Channels layer3_channel_routine(int stream_channels, int convert);

}  // namespace orvel::mpeg
