// Layers I and II: allocation tables, joint stereo, scale-factor selection, reduced rates.
#include "sound/mpeg/layer12.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "tests/sound/mpeg/frame_writer.h"

namespace orvel::mpeg::testing {
namespace {

HeaderFields layer2_(int bitrate_index, int mode, int sampling_index = 0) {
  HeaderFields h;
  h.layer_code = 2;
  h.bitrate_index = bitrate_index;
  h.mode = mode;
  h.sampling_index = sampling_index;
  return h;
}

// Returns null when init refuses the header, so a test can check a refusal by comparing with
// nullptr. A non-null decoder is freed by the test with mpeg_decoder_free.
std::unique_ptr<MpegDecoder> decoder_(const HeaderFields& fields, int reduction = 0,
                                      int free_size = 0) {
  auto d = std::make_unique<MpegDecoder>();
  mpeg_decoder_reset(*d, true);
  const int size =
      frame_size(fields, free_size) - fields.padding * (fields.layer_code == 3 ? 4 : 1);
  if (mpeg_decoder_init(*d, fields.header(), size, reduction, 0, 0, 24000) == 0) return nullptr;
  return d;
}

// Sum of |sample| over all slots of one entry.
double entry_energy_(const MpegDecoder& d, int entry, int slots = 36) {
  double sum = 0.0;
  for (int t = 0; t < slots; ++t) {
    // Absolute values keep positive and negative samples from cancelling, so a sum of 0 proves
    // that the whole entry is silent.
    sum += std::fabs(d.layer12.samples[t * d.layer12.entries + entry]);
  }
  return sum;
}

// The bitrate per channel picks the table together with the sampling rate. 64 kbit/s stereo is 32
// per channel and gets table C, while 32 kbit/s stereo is 16 per channel and is refused, although
// the same 32 kbit/s is accepted in mono.
TEST(MpegLayer12, AllocationTableByRateAndMode) {
  struct Case {
    const char* name;
    HeaderFields header;
    int subbands;  // 0: refused
  };
  const Case cases[] = {
      {"64 kbit/s stereo 44.1 kHz: table C", layer2_(4, 0), 8},
      {"32 kbit/s stereo: refused", layer2_(1, 0), 0},
      {"32 kbit/s mono: table C", layer2_(1, 3), 8},
      {"48 kbit/s mono 32 kHz: table D", layer2_(2, 3, 2), 12},
      {"192 kbit/s stereo 44.1 kHz: table B", layer2_(10, 0), 30},
      {"192 kbit/s stereo 48 kHz: table A", layer2_(10, 0, 1), 27},
      {"free format 48 kHz: table A", layer2_(0, 0, 1), 27},
      {"free format 44.1 kHz: table B", layer2_(0, 0), 30},
      {"LSF",
       [] {
         HeaderFields h = layer2_(8, 0);
         h.id = 0;
         return h;
       }(),
       30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 1000 bytes serve the free-format rows, whose header gives no bitrate to derive a size
    // from.
    auto d = decoder_(c.header, 0, 1000);
    if (c.subbands == 0) {
      EXPECT_EQ(d, nullptr);
      continue;
    }
    ASSERT_NE(d, nullptr);
    const int channels = c.header.mode == 3 ? 1 : 2;
    // sblimit counts entries, not subbands: table C gives 8 x 2 = 16 in stereo and 8 x 1 = 8 in
    // mono.
    EXPECT_EQ(d->layer12.sblimit, c.subbands * channels);
    mpeg_decoder_free(*d);
  }
}

TEST(MpegLayer12, Table_C_LeavesUpperSubbandsSilent) {
  const HeaderFields fields = layer2_(4, 0);
  auto d = decoder_(fields);
  ASSERT_NE(d, nullptr);
  std::mt19937 rng(1);
  Layer12Frame f = random_layer2(rng, fields);
  // Gives all 16 entries of table C some samples, since a random allocation of 0 would leave an
  // entry silent and fail the check below. Selection code 2 sends one scale factor for all three
  // parts, which saves bits in this small frame.
  for (int e = 0; e < 16; ++e) {
    f.allocation[e] = 1;
    f.scfsi[e] = 2;
  }
  const std::vector<uint8_t> bytes = write_layer2(f);
  ASSERT_FALSE(bytes.empty());
  // 1152 samples x 2 channels x 2 bytes.
  std::vector<uint8_t> pcm(4608);
  ASSERT_EQ(mpeg_decode_frame(*d, bytes.data(), pcm.data(), static_cast<int>(bytes.size())).written,
            4608);
  // Runs over all 64 entries, so those past the table's limit must have been set to exactly zero
  // and not merely skipped.
  for (int e = 0; e < 64; ++e) {
    if (e < 16) {
      EXPECT_GT(entry_energy_(*d, e), 0.0) << e;
    } else {
      EXPECT_EQ(entry_energy_(*d, e), 0.0) << e;
    }
  }
  mpeg_decoder_free(*d);
}

TEST(MpegLayer12, JointStereoSharesSamplesAboveTheBound) {
  HeaderFields fields = layer2_(10, 1);
  fields.mode_extension = 0;  // bound: subband 4
  auto d = decoder_(fields);
  ASSERT_NE(d, nullptr);
  std::mt19937 rng(2);
  Layer12Frame f = random_layer2(rng, fields);
  // Covers 30 subbands x 2 channels. The right channel gets other scale indices than the left, and
  // a different one in each third, so a decoder that copied the left sample or used the wrong
  // third would be caught.
  for (int e = 0; e < 60; ++e) {
    f.allocation[e] = 2;
    f.scfsi[e] = 0;
    for (int p = 0; p < 3; ++p) f.scale_index[e][p] = e % 2 ? 20 + p : 5;
  }
  const std::vector<uint8_t> bytes = write_layer2(f);
  ASSERT_FALSE(bytes.empty());
  std::vector<uint8_t> pcm(4608);
  ASSERT_GT(
      mpeg_decode_frame(*d, bytes.data(), pcm.data(), static_cast<int>(bytes.size())).consumed, 0);
  const Layer12State& s = d->layer12;
  int shared = 0;
  int separate = 0;
  for (int sb = 0; sb < 30; ++sb) {
    for (int t = 0; t < 36; ++t) {
      const float left = s.samples[t * 64 + 2 * sb];
      const float right = s.samples[t * 64 + 2 * sb + 1];
      // The 36 slots fall into three parts of 12, each with its own scale factor: slot 11 uses
      // part 0, slot 12 part 1.
      const int p = t / 12;
      // Dividing by the left scale recovers the shared coded value, which the right scale then
      // brings to its own level. In part 0 the indices are 5 and 20, so right is left x 2^(-15/3),
      // or 1/32 of it.
      const float expected = left / s.scale[2 * sb][p] * s.scale[2 * sb + 1][p];
      if (sb >= 4) {
        ASSERT_FLOAT_EQ(right, expected) << sb << " " << t;
        // Zero samples satisfy the comparison whatever the scales are, so only non-zero ones count
        // as evidence.
        shared += left != 0.0f;
      } else {
        separate += right != expected;
      }
    }
  }
  // Both counts guard against an empty test: enough real samples above the bound, and enough below
  // it where right does not follow from left.
  EXPECT_GT(shared, 100);
  EXPECT_GT(separate, 10);
  mpeg_decoder_free(*d);
}

TEST(MpegLayer12, ScaleFactorSelection) {
  const HeaderFields fields = layer2_(10, 3);
  struct Case {
    int scfsi;
    int used[3];  // which coded index serves each third
  };
  const Case cases[] = {{0, {0, 1, 2}}, {1, {0, 0, 2}}, {2, {0, 0, 0}}, {3, {0, 1, 1}}};
  // A new decoder and the same seed for each case leave the selection code as the only difference
  // between the frames.
  for (const Case& c : cases) {
    auto d = decoder_(fields);
    ASSERT_NE(d, nullptr);
    std::mt19937 rng(3);
    Layer12Frame f = random_layer2(rng, fields);
    f.allocation[0] = 4;
    f.scfsi[0] = c.scfsi;
    // Three distinct indices make a wrong choice visible. As multiples of 3 they give exact powers
    // of two: 2^-1, 2^-3 and 2^-5.
    f.scale_index[0][0] = 3;
    f.scale_index[0][1] = 9;
    f.scale_index[0][2] = 15;
    const std::vector<uint8_t> bytes = write_layer2(f);
    std::vector<uint8_t> pcm(2304);
    ASSERT_GT(
        mpeg_decode_frame(*d, bytes.data(), pcm.data(), static_cast<int>(bytes.size())).consumed,
        0);
    // The quantiser class of allocation 4 gives the number of steps, which the decoder has already
    // folded into its scale.
    const int cls = layer2_allocation(fields.header())->classes[0][4];
    for (int p = 0; p < 3; ++p) {
      // With selection code 3, thirds 1 and 2 both use index 9, so their scale is 65536 x 2^-3 x 2
      // / steps = 16384 / steps.
      const int index = f.scale_index[0][c.used[p]];
      EXPECT_FLOAT_EQ(d->layer12.scale[0][p],
                      65536.0f * std::pow(2.0f, -index / 3.0f) * 2.0f / layer2_class_steps[cls])
          << "scfsi " << c.scfsi << " third " << p;
    }
    mpeg_decoder_free(*d);
  }
}

TEST(MpegLayer12, PaddedLayerOneFrameConsumesFourMoreBytes) {
  HeaderFields fields;
  fields.layer_code = 3;
  fields.bitrate_index = 12;
  auto d = decoder_(fields);
  ASSERT_NE(d, nullptr);
  std::mt19937 rng(4);
  std::vector<uint8_t> pcm(4608);
  // One decoder takes both frames, as padding is read from each frame's header and is no part of
  // the size given to init. The base is 12 x 384000 / 44100 = 104 whole slots of 4 bytes, or 416.
  for (int padding : {0, 1}) {
    fields.padding = padding;
    const std::vector<uint8_t> bytes = write_layer1(random_layer1(rng, fields));
    EXPECT_EQ(
        mpeg_decode_frame(*d, bytes.data(), pcm.data(), static_cast<int>(bytes.size())).consumed,
        416 + 4 * padding);
  }
  mpeg_decoder_free(*d);
}

TEST(MpegLayer12, Mpeg25LayerTwoSetsUpButRefusesEveryFrame) {
  HeaderFields fields = layer2_(8, 0);
  fields.id = 0;
  fields.sync_kind = 2;
  auto d = decoder_(fields);
  ASSERT_NE(d, nullptr);
  // The body is written as an LSF frame, then one header bit is cleared, turning 0xF5 into 0xE5.
  // The sync kind is thus what sets it apart from an ordinary LSF frame.
  HeaderFields lsf = fields;
  lsf.sync_kind = 1;
  std::mt19937 rng(5);
  std::vector<uint8_t> bytes = write_layer2(random_layer2(rng, lsf));
  bytes[1] &= 0xEF;  // the 11-bit sync of MPEG 2.5
  std::vector<uint8_t> pcm(4608);
  const MpegDecodeResult r =
      mpeg_decode_frame(*d, bytes.data(), pcm.data(), static_cast<int>(bytes.size()));
  EXPECT_EQ(r.consumed, 0);
  EXPECT_EQ(r.written, 0);
  mpeg_decoder_free(*d);
}

TEST(MpegLayer12, QuarterRateDecodesTheLowestEightSubbands) {
  for (int layer_code : {2, 3}) {
    SCOPED_TRACE(layer_code);
    HeaderFields fields = layer2_(layer_code == 2 ? 10 : 12, 0);
    fields.layer_code = layer_code;
    std::mt19937 rng(6);
    const std::vector<uint8_t> bytes = layer_code == 2 ? write_layer2(random_layer2(rng, fields))
                                                       : write_layer1(random_layer1(rng, fields));
    // Both decoders get the same bytes, so the full-rate samples serve as the reference for the
    // quarter-rate ones.
    auto full = decoder_(fields, 0);
    auto quarter = decoder_(fields, 2);
    std::vector<uint8_t> pcm(4608);
    ASSERT_GT(
        mpeg_decode_frame(*full, bytes.data(), pcm.data(), static_cast<int>(bytes.size())).consumed,
        0);
    const MpegDecodeResult r =
        mpeg_decode_frame(*quarter, bytes.data(), pcm.data(), static_cast<int>(bytes.size()));
    ASSERT_EQ(r.consumed, static_cast<int>(bytes.size()));
    // A quarter of the full output: 1152 / 4 = 288 samples per channel x 4 bytes = 1152 in layer
    // II, and 384 / 4 x 4 = 384 in layer I. The input is still consumed whole.
    EXPECT_EQ(r.written, layer_code == 2 ? 1152 : 384);
    const int slots = layer_code == 2 ? 36 : 12;
    for (int t = 0; t < slots; ++t) {
      for (int e = 0; e < 64; ++e) {
        const float a = full->layer12.samples[t * 64 + e];
        const float b = quarter->layer12.samples[t * 64 + e];
        // The low 8 subbands (16 entries) must match exactly, and the rest must be zero.
        ASSERT_EQ(b, e < 16 ? a : 0.0f) << t << " " << e;
      }
    }
    // Shows that the frame had sound above subband 7; otherwise the zeros at quarter rate would
    // prove nothing.
    double upper = 0.0;
    for (int e = 16; e < 64; ++e) upper += entry_energy_(*full, e, slots);
    EXPECT_GT(upper, 0.0);
    mpeg_decoder_free(*full);
    mpeg_decoder_free(*quarter);
  }
}

}  // namespace
}  // namespace orvel::mpeg::testing
