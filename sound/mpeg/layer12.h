// Layers I and II: set-up and frame routines.
#pragma once

#include "sound/mpeg/mpeg_decoder.h"

namespace orvel::mpeg {

// Quantisation classes of layer II: steps (0 for none) and bits per granule of three samples.
extern const int layer2_class_steps[18];
extern const int layer2_class_bits[18];
// A layer II allocation table: the class of each allocation value per group of subbands, and the
// group sizes; the groups' allocation fields are `layer2_allocation_width` bits wide.
struct Layer2Allocation {
  uint8_t classes[4][16];
  uint8_t group_sizes[4];
};
extern const int layer2_allocation_width[4];
// The table for the stream of this header, or null for a bitrate and mode the standard refuses.
const Layer2Allocation* layer2_allocation(const MpegHeader& header);

// The tables of both layers, built once per decoder.
void layer12_build_tables(Layer12State& s);
// Set-ups, called by mpeg_decoder_init after the common output settings: false refuses.
bool layer1_setup(MpegDecoder& d, const MpegHeader& header);
bool layer2_setup(MpegDecoder& d, const MpegHeader& header);

}  // namespace orvel::mpeg
