// Polyphase synthesis filter bank and PCM output, shared by all layers.
#pragma once

#include <cstdint>

#include "sound/mpeg/decoder_state.h"

namespace orvel::mpeg {

void synthesis_build_dct(SynthesisState& state);  // the 31 fast-DCT coefficients
void synthesis_clear(SynthesisState& state);      // silence in both circles

// Routines by output width (8-bit or 16-bit), reduction 0..2 and, for layers I and II, the
// conversion index (0 single-channel stream, 1 + conversion otherwise), for layer III the output
// channels.
Layer12Synthesis layer12_synthesis(bool eight_bit, int reduction, int conversion_index);
Layer3Synthesis layer3_synthesis(bool eight_bit, int reduction, int output_channels);

}  // namespace orvel::mpeg
