// Writes valid MPEG audio frames from given fields, for tests: layers I and II, and layer III with
// its spectrum coded as count1 quadruples of table B (values -1, 0, 1).
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "sound/mpeg/mpeg_decoder.h"

namespace orvel::mpeg::testing {

class BitWriter {
 public:
  void put(uint32_t value, int bits);  // the low `bits` bits, highest first
  int bits() const { return bits_; }
  std::vector<uint8_t> bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  int bits_ = 0;
};

struct HeaderFields {
  int sync_kind = 1;  // 2: MPEG 2.5
  int id = 1;
  int layer_code = 1;
  int protection_bit = 1;
  int bitrate_index = 9;
  int sampling_index = 0;
  int padding = 0;
  int mode = 0;
  int mode_extension = 0;

  MpegHeader header() const;
  std::vector<uint8_t> bytes() const;  // the 4 header bytes
};

// Frame size with its padding slot; free format takes `free_size` (without padding).
int frame_size(const HeaderFields& fields, int free_size = 0);

struct Layer3Channel {
  int global_gain = 210;
  int scalefac_compress = 0;
  int block_type = 0;  // 1..3: window switching
  int mixed_block = 0;
  int subblock_gain[3] = {0, 0, 0};
  int table_select[3] = {0, 0, 0};
  int region0_count = 0;
  int region1_count = 0;
  int big_values = 0;  // written as given; no big-values data follows
  int preflag = 0;
  int scalefac_scale = 0;
  uint8_t l[22] = {};       // scale factors as coded (long bands)
  uint8_t s[13][3] = {};    // short bands by window
  std::vector<int> lines;   // values -1, 0, 1 from line 0 in coded order, a multiple of 4
  int part2_3_length = -1;  // -1: the bits written
};

struct Layer3Frame {
  HeaderFields header;
  int free_size = 0;
  int main_data_begin = 0;  // written as given; the granules' data starts in this frame
  int scfsi[2] = {0, 0};
  Layer3Channel granule[2][2];  // LSF frames use granule 0
  uint8_t filler = 0;           // value of the main-data bytes after the granules' data
};

// The frame's bytes, or empty when its data does not fit its size.
std::vector<uint8_t> write_layer3(const Layer3Frame& frame);

struct Layer12Frame {
  HeaderFields header;
  int free_size = 0;
  int allocation[64] = {};  // allocation fields as coded, per entry (2 x subband + channel)
  int scfsi[64] = {};       // layer II
  int scale_index[64][3] = {};
  // Layer I: the code of each slot and entry; layer II: the value index (0 .. steps - 1) of each
  // of the 36 samples, grouped codes formed from three of them.
  uint32_t samples[36][64] = {};
};

std::vector<uint8_t> write_layer1(const Layer12Frame& frame);
std::vector<uint8_t> write_layer2(const Layer12Frame& frame);

// Random valid frames for conformance streams. They keep off subband 31 and, in layer III, the
// last scale-factor band and band 0 of intensity stereo, and use no bit reservoir.
struct RandomLayer3 {
  bool intensity = false;
  bool ms = false;
  bool mixed = false;  // mixed blocks in every short granule
  bool short_blocks = true;
  bool independent_blocks = false;  // each channel its own block type (no MS, no intensity)
};
Layer3Frame random_layer3(std::mt19937& rng, const HeaderFields& header,
                          const RandomLayer3& options);
Layer12Frame random_layer1(std::mt19937& rng, const HeaderFields& header);
Layer12Frame random_layer2(std::mt19937& rng, const HeaderFields& header);

}  // namespace orvel::mpeg::testing
