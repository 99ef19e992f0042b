// Layer III: requantisation, reservoir, scale factors, stereo processing, line limits.
#include "sound/mpeg/layer3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "tests/sound/mpeg/frame_writer.h"

namespace orvel::mpeg::testing {
namespace {

// A decoder set up for a layer III stream of the given header.
std::unique_ptr<MpegDecoder> decoder_(const HeaderFields& fields, int convert = 0) {
  auto d = std::make_unique<MpegDecoder>();
  mpeg_decoder_reset(*d, true);
  // Init takes the size without padding, and a layer III padding slot is one byte.
  const int size = frame_size(fields, 0) - fields.padding;
  // EXPECT is used since the fatal ASSERT macros need a function that returns void. A failure is
  // recorded, but the decoder is still returned.
  EXPECT_EQ(mpeg_decoder_init(*d, fields.header(), size, 0, 0, convert, 24000), 1);
  return d;
}

// The expected value is sign x |q|^(4/3) x 2^((gain - 210) / 4) x 32768, lowered by the scale
// factor. Gain 214 therefore doubles the result. A scale factor of 2 halves it with scalefac_scale
// 0 (steps of 2^-0.5) and quarters it with scalefac_scale 1 (steps of 2^-1).
TEST(MpegLayer3, RequantisedValues) {
  auto d = decoder_(HeaderFields{});
  const Layer3State& s = d->layer3;
  struct Case {
    int32_t quantised;
    int global_gain;
    int scalefac_scale;
    int scale_factor;
    double expected;
  };
  const Case cases[] = {
      {1, 210, 0, 0, 32768.0},
      {-1, 210, 0, 0, -32768.0},
      {40, 210, 0, 0, std::pow(40.0, 4.0 / 3.0) * 32768.0},
      {-32, 210, 0, 0, -std::pow(32.0, 4.0 / 3.0) * 32768.0},
      {31, 210, 0, 0, std::pow(31.0, 4.0 / 3.0) * 32768.0},
      {8206, 210, 0, 0, std::pow(8206.0, 4.0 / 3.0) * 32768.0},
      {1, 214, 0, 0, 65536.0},
      {1, 210, 0, 2, 16384.0},
      {1, 210, 1, 2, 8192.0},
  };
  for (const Case& c : cases) {
    GranuleInfo info{};
    info.global_gain = c.global_gain;
    info.scalefac_scale = c.scalefac_scale;
    ScaleFactors scale{};
    scale.l[0] = static_cast<uint8_t>(c.scale_factor);
    int32_t lines[4] = {c.quantised, 0, 0, 0};
    float out[576] = {};
    BandReport report{};
    EXPECT_EQ(requantise(s, lines, 4, scale, info, out, report), 4);
    // The tolerance is relative, because the expected values run from 8192 to several thousand
    // million and a float keeps about seven digits.
    EXPECT_NEAR(out[0], c.expected, std::fabs(c.expected) * 1e-6) << c.quantised;
    EXPECT_EQ(out[1], 0.0f);
  }
}

TEST(MpegLayer3, ShortBlocksAreReorderedByWindow) {
  auto d = decoder_(HeaderFields{});
  const Layer3State& s = d->layer3;
  GranuleInfo info{};
  info.global_gain = 210;
  // Block type 2 together with window switching, and no mixed flag, makes the whole granule short.
  info.block_type = 2;
  info.window_switching = 1;
  ScaleFactors scale{};
  // Short band 0 is 4 lines wide at 44.1 kHz: lines 0..3 window 0, 4..7 window 1, 8..11 window 2.
  int32_t lines[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  float out[576] = {};
  BandReport report{};
  EXPECT_EQ(requantise(s, lines, 12, scale, info, out, report), 12);
  const float expected[12] = {32768, 0, 0, 0, 32768, 0, 0, 0, 0, 0, 0, 32768};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], expected[i]) << i;
  EXPECT_TRUE(report.short_blocks);
}

TEST(MpegLayer3, BigValuesOver288RefuseTheFrameOnly) {
  auto d = decoder_(HeaderFields{});
  Layer3Frame bad;
  // big_values counts pairs, so 289 would mean 578 lines, more than the 576 of a granule. It sits
  // in the second channel, so the refusal must also come when the first channel was valid.
  bad.granule[0][1].big_values = 289;
  const std::vector<uint8_t> refused = write_layer3(bad);
  const std::vector<uint8_t> good = write_layer3(Layer3Frame{});
  std::vector<uint8_t> pcm(4608);
  const MpegDecodeResult r =
      mpeg_decode_frame(*d, refused.data(), pcm.data(), static_cast<int>(refused.size()));
  EXPECT_EQ(r.consumed, 0);
  EXPECT_EQ(r.written, 0);
  // A refused frame must leave nothing in the reservoir, or its bytes would be taken for the
  // history of the next frame.
  EXPECT_EQ(d->layer3.held, 0);
  const MpegDecodeResult next =
      mpeg_decode_frame(*d, good.data(), pcm.data(), static_cast<int>(good.size()));
  // The same decoder goes on without a reset: 144 x 128000 / 44100 gives 417 whole bytes and the
  // full 1152 x 2 x 2 bytes of output.
  EXPECT_EQ(next.consumed, 417);
  EXPECT_EQ(next.written, 4608);
  mpeg_decoder_free(*d);
}

TEST(MpegLayer3, ReservoirKeepsItsLastMainDataBeginBytes) {
  HeaderFields fields;
  fields.bitrate_index = 14;  // 320 kbit/s at 32 kHz: 1440-byte frames
  fields.sampling_index = 2;
  fields.mode = 3;
  auto d = decoder_(fields);
  std::vector<uint8_t> pcm(4608);
  int frame = 0;
  // Fills the reservoir with frames that refer to no earlier data. Each brings 1440 - 21 = 1419
  // bytes, so four make 5676 and the fifth takes it to 7095, which ends the loop.
  while (d->layer3.held <= 6692) {
    Layer3Frame f;
    f.header = fields;
    // A different filler in each frame lets the later comparison tell whose bytes were kept.
    f.filler = static_cast<uint8_t>(frame++);
    const std::vector<uint8_t> bytes = write_layer3(f);
    ASSERT_EQ(mpeg_decode_frame(*d, bytes.data(), pcm.data(), 1440).consumed, 1440);
  }
  const int held = d->layer3.held;
  EXPECT_GT(held, 7000);
  // The tail is copied before the next decode, since that call moves these bytes to the front of
  // the same buffer.
  std::vector<uint8_t> last(d->layer3.reservoir + held - 300, d->layer3.reservoir + held);
  Layer3Frame f;
  f.header = fields;
  f.main_data_begin = 300;
  f.filler = 0xAB;
  const std::vector<uint8_t> bytes = write_layer3(f);
  ASSERT_EQ(mpeg_decode_frame(*d, bytes.data(), pcm.data(), 1440).consumed, 1440);
  // The header takes 4 bytes and the mono side information 17; there is no checksum, as
  // protection_bit is 1.
  const int main_bytes = 1440 - 21;
  // Only the 300 bytes the frame asks for survive, followed by its own data: 300 + 1419 = 1719.
  EXPECT_EQ(d->layer3.held, 300 + main_bytes);
  EXPECT_TRUE(std::equal(last.begin(), last.end(), d->layer3.reservoir));
  // The last held byte is the new frame's filler, so the new data was placed after the history and
  // kept to its end.
  EXPECT_EQ(d->layer3.reservoir[300 + main_bytes - 1], 0xAB);
  mpeg_decoder_free(*d);
}

TEST(MpegLayer3, LargeFreeFormatFramesKeepDecoding) {
  HeaderFields fields;
  fields.bitrate_index = 0;
  fields.sampling_index = 2;
  fields.mode = 3;
  auto d = std::make_unique<MpegDecoder>();
  mpeg_decoder_reset(*d, true);
  // Init is called directly because decoder_ derives the size with a free size of 0, while a
  // free-format stream needs its real size of 2880 bytes.
  ASSERT_EQ(mpeg_decoder_init(*d, fields.header(), 2880, 0, 0, 0, 24000), 1);
  std::vector<uint8_t> pcm(2304);
  for (int i = 0; i < 8; ++i) {
    Layer3Frame f;
    f.header = fields;
    f.free_size = 2880;
    // The first frame has no history to point to. The later ones reach back 100 bytes, so each
    // depends on what the decoder kept from the one before.
    f.main_data_begin = i == 0 ? 0 : 100;
    const std::vector<uint8_t> bytes = write_layer3(f);
    ASSERT_EQ(mpeg_decode_frame(*d, bytes.data(), pcm.data(), 2880).consumed, 2880) << i;
  }
  mpeg_decoder_free(*d);
}

TEST(MpegLayer3, ScaleFactorSelectionReusesGranuleZero) {
  HeaderFields fields;
  fields.mode = 3;
  auto d = decoder_(fields);
  Layer3Frame f;
  f.header = fields;
  f.scfsi[0] = 8;  // group 0: bands 0..5
  for (int gr = 0; gr < 2; ++gr) {
    Layer3Channel& c = f.granule[gr][0];
    c.scalefac_compress = 15;  // 4 and 3 bits
    // Granule 0 counts 1 to 7 and granule 1 counts 7 to 1, so band 0 holds 1 against 7 and a
    // mix-up shows. No value exceeds 7, which is the most that the 3-bit fields of the upper bands
    // can hold.
    for (int b = 0; b < 21; ++b) c.l[b] = static_cast<uint8_t>(gr == 0 ? (b % 7) + 1 : 7 - b % 7);
    c.lines.assign(8, 1);
  }
  const std::vector<uint8_t> bytes = write_layer3(f);
  std::vector<uint8_t> pcm(2304);
  ASSERT_EQ(
      mpeg_decode_frame(*d, bytes.data(), pcm.data(), static_cast<int>(bytes.size())).consumed,
      417);
  const ScaleFactors& first = d->layer3.scale[0][0];
  const ScaleFactors& second = d->layer3.scale[1][0];
  for (int b = 0; b < 21; ++b) {
    EXPECT_EQ(first.l[b], f.granule[0][0].l[b]) << b;
    // Bands 0 to 5 of granule 1 must repeat granule 0, and from band 6 on its own values must
    // follow. Reading the reused group from the stream would shift all later bands.
    EXPECT_EQ(second.l[b], b < 6 ? f.granule[0][0].l[b] : f.granule[1][0].l[b]) << b;
  }
  mpeg_decoder_free(*d);
}

// Stereo processing of one granule: left holds 1000 + i, right is zero from long band 3 on.
struct StereoCase {
  const char* name;
  bool ms;
  // Intensity position, put in place of the right channel's scale factors.
  int position;
  float left;   // factor on the left value in the intensity region
  float right;  // factor giving the right value from the left one
};

// A position p gives r = tan(p x pi / 12), with r / (1 + r) for the left and 1 / (1 + r) for the
// right; p = 0 puts everything on the right. From 7 on the band has no intensity and falls back to
// MS or plain stereo. MS here is a bare sum and difference without 1 / sqrt(2), so intensity bands
// carry a factor of sqrt(2) when MS is on.
TEST(MpegLayer3, IntensityPositionsInLongBands) {
  const float r3 = 0.5f;  // tan(pi / 4) = 1
  const StereoCase cases[] = {
      {"position 7, MS off", false, 7, 1.0f, 0.0f},
      {"position 7, MS on", true, 7, 1.0f, 1.0f},
      {"position 12 acts as 7", false, 12, 1.0f, 0.0f},
      {"position 15 acts as 7, MS on", true, 15, 1.0f, 1.0f},
      {"position 3", false, 3, r3, r3},
      {"position 3, MS on", true, 3, r3 * std::sqrt(2.0f), r3 * std::sqrt(2.0f)},
      {"position 0", false, 0, 0.0f, 1.0f},
  };
  HeaderFields fields;
  fields.mode = 1;
  for (const StereoCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = decoder_(fields);
    Layer3State& s = d->layer3;
    s.ms = c.ms;
    s.intensity = true;
    // Bit 1 stands for MS and bit 0 for intensity, in step with the two flags set above.
    s.mode_extension = (c.ms ? 2 : 0) | 1;
    float* left = s.spectrum[0][0];
    float* right = s.spectrum[1][0];
    // Intensity starts above the right channel's last non-zero band, so zeros from long band 3 on
    // open the region under test.
    const int border = s.long_bound[3];
    for (int i = 0; i < 576; ++i) {
      left[i] = 1000.0f + i;
      right[i] = i < border ? 10.0f : 0.0f;
    }
    s.nonzero[0] = 576;
    s.nonzero[1] = border;
    // These reports are normally filled by requantise. Here they are set by hand and have to agree
    // with the spectrum: content up to band 21 on the left, but only up to band 2 on the right.
    s.report[0] = {false, 22, 12, 21, {0, 0, 0}, 0};
    s.report[1] = {false, 22, 12, 2, {0, 0, 0}, 0};
    std::memset(&s.scale[0][1], 0, sizeof(ScaleFactors));
    for (uint8_t& p : s.scale[0][1].l) p = static_cast<uint8_t>(c.position);
    stereo_process(s, 0, 0);
    for (int i = 0; i < s.long_bound[21]; ++i) {
      // stereo_process works in place, so the original left value is computed anew.
      const float l = 1000.0f + i;
      if (i < border) {
        EXPECT_FLOAT_EQ(left[i], c.ms ? l + 10.0f : l);
        EXPECT_FLOAT_EQ(right[i], c.ms ? l - 10.0f : 10.0f);
      } else {
        ASSERT_NEAR(left[i], l * c.left, l * 1e-6f) << i;
        ASSERT_NEAR(right[i], l * c.right, l * 1e-6f) << i;
      }
    }
    // Band 21 is left alone.
    EXPECT_EQ(left[575], 1575.0f);
    EXPECT_EQ(right[575], 0.0f);
    // The right channel's limit must grow to the left one's, or later steps that stop at it would
    // miss the lines just created. It is an upper bound, as the right lines may still be zero.
    EXPECT_EQ(s.nonzero[1], 576);
  }
}

TEST(MpegLayer3, MixedBlockHasOneAliasBoundary) {
  auto d = decoder_(HeaderFields{});
  float lines[576];
  for (int i = 0; i < 576; ++i) lines[i] = static_cast<float>(i % 13) - 6.0f;
  float before[576];
  std::memcpy(before, lines, sizeof lines);
  EXPECT_EQ(alias_reduce(d->layer3, lines, 20, true), 26);
  for (int i = 0; i < 576; ++i) {
    if (i >= 10 && i < 26) continue;
    EXPECT_EQ(lines[i], before[i]) << i;
  }
  for (int i = 0; i < 8; ++i) {
    EXPECT_FLOAT_EQ(lines[17 - i],
                    before[17 - i] * d->layer3.cs[i] - before[18 + i] * d->layer3.ca[i]);
    EXPECT_FLOAT_EQ(lines[18 + i],
                    before[18 + i] * d->layer3.cs[i] + before[17 - i] * d->layer3.ca[i]);
  }
  // Long blocks treat every boundary below the non-zero limit.
  std::memcpy(lines, before, sizeof lines);
  EXPECT_EQ(alias_reduce(d->layer3, lines, 90, false), 98);
  EXPECT_NE(lines[97], before[97]);
  EXPECT_EQ(lines[98], before[98]);
}

// A granule of +1 values up to 576 lines, as count1 quadruples of table B with zero sign bits.
int decode_ones_(const HeaderFields& fields, std::vector<float>& out) {
  auto d = decoder_(fields);
  const std::vector<uint8_t> zeros(600, 0);
  BitReader reader(zeros.data(), static_cast<int>(zeros.size()));
  GranuleInfo info{};
  info.count1_table = 1;
  info.global_gain = 210;
  // A quadruple takes 4 code bits and 4 sign bits, or 2 bits per line, so 1152 bits describe all
  // 576 lines.
  info.part2_3_length = 576 * 2;
  std::vector<int32_t> lines(584, 0);
  const int nonzero = decode_spectrum(d->layer3, reader, info.part2_3_length, info, lines.data());
  out.assign(576, 0.0f);
  ScaleFactors scale{};
  BandReport report{};
  // Returns the line count after both steps, so a limit applied in either of them shows in the
  // result.
  return requantise(d->layer3, lines.data(), nonzero, scale, info, out.data(), report);
}

TEST(MpegLayer3, DecodedLinesStopAtTheLimits) {
  std::vector<float> out;
  HeaderFields lsf;
  lsf.id = 0;
  lsf.bitrate_index = 8;
  // The data describes 576 lines in both cases, so the lower counts come from the decoder's own
  // limit. The last line inside it must have its full value and the lines after it must be zero.
  EXPECT_EQ(decode_ones_(lsf, out), 522);
  EXPECT_EQ(out[521], 32768.0f);
  for (int i = 522; i < 576; ++i) EXPECT_EQ(out[i], 0.0f) << i;

  EXPECT_EQ(decode_ones_(HeaderFields{}, out), 558);
  EXPECT_EQ(out[557], 32768.0f);
  EXPECT_EQ(out[558], 0.0f);
}

TEST(MpegLayer3, RegionEndsPastTheBandTableBecomeTheLineLimit) {
  auto d = decoder_(HeaderFields{});
  const std::vector<uint8_t> zeros(16, 0);
  BitReader reader(zeros.data(), static_cast<int>(zeros.size()));
  GranuleInfo info{};
  // 288 pairs ask for the full 576 lines.
  info.big_values = 288;
  info.region0_count = 15;
  // Region 0 takes 15 + 1 bands and region 1 takes 7 + 1, 24 in all, while there are 22 long
  // bands. The ends must be clamped before the band table is read.
  info.region1_count = 7;  // region 2 would start at the end of band 23
  info.part2_3_length = 0;
  std::vector<int32_t> lines(584, 7);
  EXPECT_EQ(decode_spectrum(d->layer3, reader, 0, info, lines.data()), 558);
  for (int i = 0; i < 558; ++i) ASSERT_EQ(lines[i], 0) << i;
  EXPECT_EQ(lines[558], 7);
}

TEST(MpegLayer3, DecodersOfTwoLsfStreamsKeepTheirOwnGranules) {
  std::mt19937 rng(5);
  std::vector<uint8_t> streams[2];
  HeaderFields fields[2];
  // The streams differ in sampling rate and channel count, so any state shared between two
  // decoders would disturb the output.
  for (int k = 0; k < 2; ++k) {
    fields[k].id = 0;
    fields[k].bitrate_index = 14;
    fields[k].sampling_index = k;
    fields[k].mode = k == 0 ? 0 : 3;
    for (int i = 0; i < 12; ++i) {
      const std::vector<uint8_t> frame =
          write_layer3(random_layer3(rng, fields[k], RandomLayer3{}));
      streams[k].insert(streams[k].end(), frame.begin(), frame.end());
    }
  }
  auto decode = [&](MpegDecoder& d, int k, size_t& position, std::vector<uint8_t>& out) {
    std::vector<uint8_t> pcm(4608);
    const MpegDecodeResult r = mpeg_decode_frame(d, streams[k].data() + position, pcm.data(),
                                                 static_cast<int>(streams[k].size() - position));
    ASSERT_GT(r.consumed, 0);
    position += r.consumed;
    // Appends just the bytes this call produced, as the buffer is larger than an LSF frame may
    // need.
    out.insert(out.end(), pcm.begin(), pcm.begin() + r.written);
  };
  std::vector<uint8_t> solo[2];
  std::vector<uint8_t> turns[2];
  // The reference output: each stream is decoded alone, from start to end.
  for (int k = 0; k < 2; ++k) {
    auto d = decoder_(fields[k]);
    size_t position = 0;
    while (position < streams[k].size()) decode(*d, k, position, solo[k]);
    mpeg_decoder_free(*d);
  }
  std::unique_ptr<MpegDecoder> d[2] = {decoder_(fields[0]), decoder_(fields[1])};
  size_t position[2] = {0, 0};
  // The same streams again, one frame of each in turn, so each decoder is interrupted by the other
  // between its frames.
  while (position[0] < streams[0].size() || position[1] < streams[1].size()) {
    for (int k = 0; k < 2; ++k) {
      if (position[k] < streams[k].size()) decode(*d[k], k, position[k], turns[k]);
    }
  }
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(turns[k], solo[k]);
    // Two silent outputs would also be equal, so a fair amount of non-zero output is required.
    EXPECT_GT(std::count_if(solo[k].begin(), solo[k].end(), [](uint8_t b) { return b != 0; }),
              1000);
    mpeg_decoder_free(*d[k]);
  }
}

}  // namespace
}  // namespace orvel::mpeg::testing
