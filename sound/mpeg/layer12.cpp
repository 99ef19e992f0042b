// Layers I and II: bit allocation, scale factors and requantisation of the subband samples.
#include "sound/mpeg/layer12.h"

namespace orvel::mpeg {

void layer12_build_tables(Layer12State& s) { s.tables_built = true; }
bool layer1_setup(MpegDecoder&, const MpegHeader&) { return false; }
bool layer2_setup(MpegDecoder&, const MpegHeader&) { return false; }

}  // namespace orvel::mpeg
