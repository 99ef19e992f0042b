// Layers I and II: set-up and frame routines.
#pragma once

#include "sound/mpeg/mpeg_decoder.h"

namespace orvel::mpeg {

// The tables of both layers, built once per decoder.
void layer12_build_tables(Layer12State& s);
// Set-ups, called by mpeg_decoder_init after the common output settings: false refuses.
bool layer1_setup(MpegDecoder& d, const MpegHeader& header);
bool layer2_setup(MpegDecoder& d, const MpegHeader& header);

}  // namespace orvel::mpeg
