// Conformance with the reference decoder (libmpg123, generic decoder) on encoded and written
// streams: the float store within the standard's full-accuracy bounds, the 16-bit output that
// float store truncated and clipped.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "sound/mpeg/synthesis_templates.h"
#include "tests/sound/mpeg/frame_writer.h"
#include "tests/sound/mpeg/stream_decoding.h"

namespace orvel::mpeg::testing {
namespace {

// 2^-15 / sqrt(12) and 2^-14 of full scale, in 16-bit units.
constexpr double rms_bound = 1.0 / std::sqrt(12.0);
// With full scale at 32768, 2^-14 of it is 2.0, and the rms bound above comes to about 0.289.
constexpr double max_bound = 2.0;

// The name labels traces and printed rows and is also what Modes selects streams by.
struct Stream {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Reads the names listed in streams.txt and loads those that begin with the prefix; a whole file
// name works as a prefix too. A list that cannot be opened gives an empty result, so callers
// assert the count before they loop.
std::vector<Stream> encoded_streams_(const char* prefix) {
  const std::string folder = std::string(ORVEL_TEST_BIN) + "/tests/sound/mpeg/conformance/streams/";
  std::ifstream list(folder + "streams.txt");
  std::vector<Stream> streams;
  std::string name;
  while (std::getline(list, name)) {
    // Searching backwards from position 0 can match only at the start of the name.
    if (name.rfind(prefix, 0) == 0) streams.push_back({name, read_file((folder + name).c_str())});
  }
  return streams;
}

std::vector<uint8_t> concatenate_(const std::vector<std::vector<uint8_t>>& frames) {
  std::vector<uint8_t> out;
  for (const std::vector<uint8_t>& f : frames) out.insert(out.end(), f.begin(), f.end());
  return out;
}

// Builds streams frame by frame with the random writers. One generator with a fixed seed serves
// every stream in turn, so inserting, removing or reordering a call changes the bytes of all the
// streams after it.
std::vector<Stream> written_streams_() {
  std::mt19937 rng(56);
  std::vector<Stream> streams;
  auto layer1 = [&](const char* name, int sampling, int mode) {
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 100; ++i) {
      HeaderFields h;
      h.layer_code = 3;
      h.bitrate_index = 12;
      h.sampling_index = sampling;
      h.mode = mode;
      // Joint stereo cycles through the four extensions, so the shared region starts at subband 4,
      // 8, 12 and 16 in turn.
      h.mode_extension = mode == 1 ? i % 4 : 0;
      // At 44.1 kHz this bit rate gives 104.49 slots per frame, hence a padding slot in every
      // other frame; at the other two rates the length is whole.
      h.padding = sampling == 0 ? i % 2 : 0;
      frames.push_back(write_layer1(random_layer1(rng, h)));
    }
    streams.push_back({name, concatenate_(frames)});
  };
  layer1("l1_44100_stereo", 0, 0);
  layer1("l1_48000_joint", 1, 1);
  layer1("l1_32000_mono", 2, 3);

  auto layer3 = [&](const char* name, int id, int mode, const RandomLayer3& options) {
    std::vector<std::vector<uint8_t>> frames;
    // An MPEG-1 frame holds 1152 samples per channel and a low-rate frame 576, so 40 and 80 frames
    // both last 46080 samples.
    for (int i = 0; i < (id ? 40 : 80); ++i) {
      HeaderFields h;
      h.id = id;
      // The highest bit-rate index leaves the random main data the most room.
      h.bitrate_index = 14;
      h.mode = mode;
      frames.push_back(write_layer3(random_layer3(rng, h, options)));
    }
    streams.push_back({name, concatenate_(frames)});
  };
  // Mode 1 is needed here: random_layer3 ignores the intensity and ms options in every other mode.
  layer3("l3_44100_intensity", 1, 1, {.intensity = true});
  layer3("l3_44100_ms_intensity", 1, 1, {.intensity = true, .ms = true});
  layer3("l3_22050_intensity", 0, 1, {.intensity = true});
  layer3("l3_22050_ms_intensity", 0, 1, {.intensity = true, .ms = true});
  layer3("l3_44100_mixed", 1, 0, {.mixed = true});
  layer3("l3_44100_ms_mixed", 1, 1, {.ms = true, .mixed = true});
  layer3("l3_22050_mixed", 0, 0, {.mixed = true});
  layer3("l3_44100_blocks", 1, 0, {.mixed = true, .independent_blocks = true});
  return streams;
}

// Compares one stream with the reference and checks the 16-bit output against the float store.
void check_stream_(const Stream& s) {
  SCOPED_TRACE(s.name);
  const Decoded ours = decode_stream(s.bytes, 0, 0, Store::floats);
  ASSERT_TRUE(ours.initialised);
  EXPECT_EQ(ours.refused, 0);
  const std::vector<float> reference = reference_decode(s.bytes);
  const Difference d = compare(ours.values, reference);
  std::printf("%-28s %5d frames  rms %.4f  max %.4f\n", s.name.c_str(), ours.frames, d.rms, d.max);
  EXPECT_EQ(d.length_ours, d.length_reference);
  EXPECT_LT(d.rms, rms_bound);
  EXPECT_LT(d.max, max_bound);

  const Decoded pcm = decode_stream(s.bytes, 0, 0, Store::pcm);
  // The loop below reads two bytes for each float value, so a size mismatch has to stop the test
  // here.
  ASSERT_EQ(pcm.pcm.size(), 2 * ours.values.size());
  for (size_t i = 0; i < ours.values.size(); ++i) {
    // Samples are stored low byte first. Bytes FE FF combine to 0xFFFE, and the cast makes that
    // -2.
    const int16_t sample = static_cast<int16_t>(pcm.pcm[2 * i] | pcm.pcm[2 * i + 1] << 8);
    ASSERT_EQ(sample, Store16::clip(ours.values[i])) << i;
  }
}

TEST(MpegConformance, Layer3EncodedStreams) {
  const std::vector<Stream> streams = encoded_streams_("l3_");
  // Without the exact count, a missing or shortened list would pass with little or nothing
  // compared.
  ASSERT_EQ(streams.size(), 32u);
  for (const Stream& s : streams) check_stream_(s);
}

TEST(MpegConformance, Layer2EncodedStreams) {
  const std::vector<Stream> streams = encoded_streams_("l2_");
  ASSERT_EQ(streams.size(), 8u);
  for (const Stream& s : streams) check_stream_(s);
}

TEST(MpegConformance, WrittenStreams) {
  for (const Stream& s : written_streams_()) check_stream_(s);
}

// Figures against the reference's own conversions, which are not the standard's processes: its
// right-only layer III output and its mixes differ, and its reduced rates keep the upper
// subbands' aliases (ours drop them; subband 15 too at half rate).
void print_reference_(const char* what, const std::vector<float>& ours,
                      const std::vector<float>& reference) {
  // An empty reference leaves nothing to measure, so the row shows n/a instead of figures.
  if (reference.empty()) {
    std::printf("  %s n/a", what);
    return;
  }
  const Difference d = compare(ours, reference);
  std::printf("  %s rms %.4f max %.4f", what, d.rms, d.max);
}

// Channel conversions and reduced rates of two-channel streams.
TEST(MpegConformance, Modes) {
  std::vector<Stream> streams;
  // Six encoded streams named in full and four written ones make up the ten asserted below.
  for (const char* name : {"l3_44100_128_s.mp3", "l3_22050_64_j.mp3", "l3_44100_vbr_j.mp3",
                           "l3_44100_low_j.mp3", "l2_44100_192_s.mp2", "l2_22050_96_j.mp2"}) {
    for (Stream& s : encoded_streams_(name)) streams.push_back(std::move(s));
  }
  for (Stream& s : written_streams_()) {
    if (s.name == "l3_44100_ms_intensity" || s.name == "l3_44100_mixed" ||
        s.name == "l3_44100_blocks" || s.name == "l1_48000_joint") {
      streams.push_back(std::move(s));
    }
  }
  ASSERT_EQ(streams.size(), 10u);
  for (const Stream& s : streams) {
    SCOPED_TRACE(s.name);
    const std::vector<float> both = decode_stream(s.bytes, 0, 0, Store::floats).values;
    // Expected results derived from the unconverted decode; convert values 1 to 3 select entry
    // convert - 1.
    std::vector<float> channel[3];  // mean, left, right
    for (size_t i = 0; i + 1 < both.size(); i += 2) {
      channel[0].push_back((both[i] + both[i + 1]) * 0.5f);
      channel[1].push_back(both[i]);
      channel[2].push_back(both[i + 1]);
    }
    std::printf("%-28s", s.name.c_str());
    for (int convert = 1; convert <= 3; ++convert) {
      const std::vector<float> ours = decode_stream(s.bytes, convert, 0, Store::floats).values;
      // Conversions are held to the bounds against our own two-channel output; the reference
      // figures are only printed.
      const Difference own = compare(ours, channel[convert - 1]);
      EXPECT_EQ(own.length_ours, own.length_reference);
      EXPECT_LT(own.rms, rms_bound) << "convert " << convert;
      EXPECT_LT(own.max, max_bound) << "convert " << convert;
      print_reference_(convert == 1   ? "mix"
                       : convert == 2 ? "left"
                                      : "right",
                       ours, reference_decode(s.bytes, {.convert = convert}));
    }
    // Reduced rates carry no expectation, since the two decoders treat the upper subbands
    // differently.
    for (int reduction = 1; reduction <= 2; ++reduction) {
      const std::vector<float> ours = decode_stream(s.bytes, 0, reduction, Store::floats).values;
      print_reference_(reduction == 1 ? "2:1" : "4:1", ours,
                       reference_decode(s.bytes, {.down_sample = reduction}));
    }
    std::printf("\n");

    for (int convert : {0, 1}) {
      const Decoded wide = decode_stream(s.bytes, convert, 0, Store::pcm);
      // Adding 8 to the conversion asks for 8-bit output, which the info.bits check confirms.
      const Decoded narrow = decode_stream(s.bytes, convert | 8, 0, Store::pcm);
      ASSERT_EQ(narrow.pcm.size() * 2, wide.pcm.size());
      EXPECT_EQ(narrow.info.bits, 8);
      for (size_t i = 0; i < narrow.pcm.size(); ++i) {
        const int16_t sample = static_cast<int16_t>(wide.pcm[2 * i] | wide.pcm[2 * i + 1] << 8);
        // The 8-bit value is the high byte with its sign bit flipped, so silence is 128. A sample
        // of 256 gives 129, and -2 shifts to -1 and gives 127: the shift rounds down, not towards
        // zero.
        ASSERT_EQ(narrow.pcm[i], static_cast<uint8_t>((sample >> 8) ^ 0x80)) << i;
      }
    }
  }
}

}  // namespace
}  // namespace orvel::mpeg::testing
