/*
 * Prepares the filter bank's coefficients and history, and picks the synthesis routine for a PCM
 * width.
 */
#include "sound/mpeg/synthesis.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "sound/mpeg/synthesis_templates.h"

namespace orvel::mpeg {

void synthesis_build_dct(SynthesisState& state) {
  int k = 0;
  // Sizes 16, 8, 4, 2 and 1 lie end to end, so an N-point transform starts at entry 32 - N.
  for (int n = 16; n >= 1; n /= 2) {
    for (int i = 0; i < n; ++i) {
      state.dct_coefficients[k++] =
          static_cast<float>(0.5 / std::cos((2 * i + 1) * std::numbers::pi / (4.0 * n)));
    }
  }
  state.dct_built = true;
}

// Each output sums 16 past slots, so leftovers would sound in the next stream. The coefficients
// are kept.
void synthesis_clear(SynthesisState& state) {
  std::memset(state.slots, 0, sizeof state.slots);
  std::memset(state.middle, 0, sizeof state.middle);
  state.position[0] = state.position[1] = 0;
}

Layer12Synthesis layer12_synthesis(bool eight_bit, int reduction, int conversion_index) {
  return eight_bit ? layer12_routine<Store8>(reduction, conversion_index)
                   : layer12_routine<Store16>(reduction, conversion_index);
}

Layer3Synthesis layer3_synthesis(bool eight_bit, int reduction, int output_channels) {
  return eight_bit ? layer3_routine<Store8>(reduction, output_channels)
                   : layer3_routine<Store16>(reduction, output_channels);
}

}  // namespace orvel::mpeg
