// Decoder set-up: output description, channel conversion, reduced rates and the PCM stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "sound/mpeg/mpeg_decoder.h"
#include "sound/mpeg/synthesis_templates.h"
#include "tests/sound/mpeg/frame_writer.h"

namespace orvel::mpeg::testing {
namespace {

// One set-up and the output it must describe. pcm_bytes is values_per_frame times bits / 8: 2304
// values at 16 bits make 4608, 1152 values at 8 bits stay 1152.
struct SetupCase {
  const char* name;
  HeaderFields header;
  int reduction;
  int convert;
  MpegDecodeInfo info;
  int pcm_bytes;
};

// layer_code is the raw two-bit header value, which runs backwards: 3 is layer I, 2 is layer II
// and 1 is layer III. Mode 3 is mono, and id 0 marks a low sampling frequency (LSF) stream.
HeaderFields fields_(int layer_code, int bitrate_index, int mode, int id = 1) {
  HeaderFields h;
  h.layer_code = layer_code;
  h.bitrate_index = bitrate_index;
  h.mode = mode;
  h.id = id;
  return h;
}

TEST(MpegSetup, OutputDescription) {
  // Frame sizes follow the standard's bitrates: layer III at index 9 is 128 kbit/s, and 144 x
  // 128000 / 44100 truncates to 417. Each reduction step halves both the rate and the values per
  // frame, so 2304 values at 44100 Hz become 576 at 11025 Hz after two steps.
  const SetupCase cases[] = {
      {"layer III stereo, convert 0", fields_(1, 9, 0), 0, 0, {2, 2304, 44100, 16, 417, 0}, 4608},
      {"layer II stereo, convert 0", fields_(2, 10, 0), 0, 0, {2, 2304, 44100, 16, 626, 0}, 4608},
      {"layer III stereo, mix-down to 8 bits",
       fields_(1, 9, 0),
       0,
       9,
       {1, 1152, 44100, 8, 417, 0},
       1152},
      {"layer III joint stereo, left only",
       fields_(1, 9, 1),
       0,
       2,
       {1, 1152, 44100, 16, 417, 0},
       2304},
      {"layer III mono, conversion ignored",
       fields_(1, 9, 3),
       0,
       3,
       {1, 1152, 44100, 16, 417, 0},
       2304},
      {"layer II stereo, half rate", fields_(2, 10, 0), 1, 0, {2, 1152, 22050, 16, 626, 0}, 2304},
      {"layer II stereo, quarter rate", fields_(2, 10, 0), 2, 0, {2, 576, 11025, 16, 626, 0}, 1152},
      {"reduction clamped to quarter", fields_(2, 10, 0), 7, 0, {2, 576, 11025, 16, 626, 0}, 1152},
      {"layer I stereo", fields_(3, 12, 0), 0, 0, {2, 768, 44100, 16, 416, 0}, 1536},
      {"LSF layer III stereo", fields_(1, 8, 0, 0), 0, 0, {2, 1152, 22050, 16, 208, 0}, 2304},
  };
  for (const SetupCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = std::make_unique<MpegDecoder>();
    mpeg_decoder_reset(*d, true);
    const MpegHeader h = c.header.header();
    // The expected frame_bytes is also the size handed in here, so the later check shows that the
    // decoder reports it back unchanged.
    ASSERT_EQ(mpeg_decoder_init(*d, h, c.info.frame_bytes, c.reduction, 5, c.convert, 24000), 1);
    MpegDecodeInfo info{};
    mpeg_decoder_info(*d, info);
    EXPECT_EQ(info.channels, c.info.channels);
    EXPECT_EQ(info.values_per_frame, c.info.values_per_frame);
    EXPECT_EQ(info.rate, c.info.rate);
    EXPECT_EQ(info.bits, c.info.bits);
    EXPECT_EQ(info.frame_bytes, c.info.frame_bytes);
    EXPECT_EQ(info.type, 0);
    EXPECT_EQ(d->pcm_bytes_per_frame, c.pcm_bytes);
    mpeg_decoder_free(*d);
  }
}

TEST(MpegSetup, FirstFrameBeforeItsReservoirIsSilence) {
  for (int convert : {9, 0}) {
    SCOPED_TRACE(convert);
    Layer3Frame frame;
    // The frame refers to 10 bytes of main data before itself, but a decoder that was just reset
    // holds none. It must still consume the frame and write its full length.
    frame.main_data_begin = 10;
    frame.granule[0][0].lines.assign(64, 1);
    const std::vector<uint8_t> bytes = write_layer3(frame);
    auto d = std::make_unique<MpegDecoder>();
    mpeg_decoder_reset(*d, true);
    ASSERT_EQ(mpeg_decoder_init(*d, frame.header.header(), 417, 0, 0, convert, 24000), 1);
    // The filler equals neither silence value, so the count below fails if any byte is left
    // unwritten.
    std::vector<uint8_t> pcm(4608, 0x55);
    const MpegDecodeResult r =
        mpeg_decode_frame(*d, bytes.data(), pcm.data(), static_cast<int>(bytes.size()));
    const int expected = convert == 9 ? 1152 : 4608;
    EXPECT_EQ(r.consumed, 417);
    EXPECT_EQ(r.written, expected);
    // 8-bit PCM is unsigned with its middle at 128, while 16-bit PCM is signed and silent at 0.
    const uint8_t silence = convert == 9 ? 128 : 0;
    EXPECT_EQ(std::count(pcm.begin(), pcm.begin() + expected, silence), expected);
    mpeg_decoder_free(*d);
  }
}

TEST(MpegSetup, BandLimitFollowsTheFrequencyLimit) {
  struct Case {
    int limit;
    int reduction;
    int band_limit;
  };
  // At 44100 Hz each of the 32 subbands spans 22050 / 32, about 689 Hz, so 11025 Hz gives 16. A
  // limit above the output's range is capped according to the reduction, and a limit of 0 still
  // leaves 1.
  const Case cases[] = {{24000, 0, 31}, {24000, 1, 15}, {24000, 2, 8}, {11025, 0, 16}, {0, 0, 1}};
  for (const Case& c : cases) {
    auto d = std::make_unique<MpegDecoder>();
    mpeg_decoder_reset(*d, false);
    ASSERT_EQ(mpeg_decoder_init(*d, fields_(1, 9, 0).header(), 417, c.reduction, 0, 0, c.limit), 1);
    EXPECT_EQ(d->band_limit, c.band_limit) << c.limit << " Hz, reduction " << c.reduction;
  }
}

TEST(MpegSetup, StoresTruncateAndClip) {
  struct Case {
    float sum;
    int16_t sample;
    uint8_t byte;
  };
  // Fractions are cut towards zero before the byte is taken, so -0.7 gives 0 and 0x80. The byte is
  // the sample shifted right by 8, plus 128: -1 becomes -1 + 128 = 0x7F and 256 becomes 1 + 128 =
  // 0x81. 1e30 fits no integer type, so clipping must precede the conversion.
  const Case cases[] = {{32768.0f, 32767, 0xFF}, {1e30f, 32767, 0xFF}, {-0.7f, 0, 0x80},
                        {0.7f, 0, 0x80},         {-1.5f, -1, 0x7F},    {-32769.0f, -32768, 0x00},
                        {255.9f, 255, 0x80},     {256.0f, 256, 0x81},  {-256.5f, -256, 0x7F}};
  for (const Case& c : cases) {
    uint8_t wide[2];
    uint8_t narrow = 0;
    Store16::put(wide, 0, c.sum);
    Store8::put(&narrow, 0, c.sum);
    EXPECT_EQ(static_cast<int16_t>(wide[0] | wide[1] << 8), c.sample) << c.sum;
    EXPECT_EQ(narrow, c.byte) << c.sum;
  }
}

}  // namespace
}  // namespace orvel::mpeg::testing
