// Frame search, header parse and frame sizes.
#include <gtest/gtest.h>

#include <vector>

#include "sound/mpeg/mpeg_decoder.h"
#include "tests/sound/mpeg/frame_writer.h"

namespace orvel::mpeg::testing {
namespace {

// Checks how a frame is located and measured, from raw header bytes through search and parse to
// init and a first decode. Sizes are reported without the padding slot, which decoding then adds
// from the header, and 0 stands for a header that cannot be used. The search reports its offset
// apart from its result, so a caller can tell a sync with an unusable header from no sync at all.
struct SizeCase {
  const char* name;
  std::vector<uint8_t> bytes;
  int size;
  int bitrate;
};

TEST(MpegHeader, SizesAndBitratesOfTableHeaders) {
  // Sizes are rounded down to whole slots: 144 x 128000 / 44100 gives 417, and LSF layer III uses
  // 72 x 64000 / 22050 = 208. The padded header reports the same 417.
  const SizeCase cases[] = {
      {"layer III 128 kbit/s 44.1 kHz", {0xFF, 0xFB, 0x90, 0x00}, 417, 128000},
      {"the same, padded", {0xFF, 0xFB, 0x92, 0x00}, 417, 128000},
      {"layer I 384 kbit/s 48 kHz", {0xFF, 0xFF, 0xC4, 0x00}, 384, 384000},
      {"layer II 192 kbit/s 32 kHz", {0xFF, 0xFD, 0xA8, 0x00}, 864, 192000},
      {"LSF layer III 64 kbit/s 22.05 kHz", {0xFF, 0xF3, 0x80, 0x00}, 208, 64000},
      {"MPEG 2.5 layer III 8 kbit/s 8 kHz", {0xFF, 0xE3, 0x18, 0x00}, 2880 * 8 / 320, 8000},
      {"MPEG 2.5 layer III 64 kbit/s 8 kHz", {0xFF, 0xE3, 0x88, 0x00}, 2880 * 64 / 320, 64000},
      {"bitrate index 15", {0xFF, 0xFB, 0xF0, 0x00}, 0, 0},
      {"sampling frequency index 3", {0xFF, 0xFB, 0x9C, 0x00}, 0, 0},
      {"layer code 0", {0xFF, 0xF9, 0x90, 0x00}, 0, 0},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    MpegHeader h{};
    // Starts at -1 so that a refused header must actively set the bitrate to 0.
    int bitrate = -1;
    EXPECT_EQ(mpeg_parse_header(c.bytes.data(), 4, h), c.size);
    EXPECT_EQ(mpeg_parse_header_bitrate(c.bytes.data(), 4, h, bitrate), c.size);
    EXPECT_EQ(bitrate, c.bitrate);
  }
}

TEST(MpegHeader, FieldsFollowTheirBits) {
  // In bits, 0xFA is 1111 1 01 0 (sync, id, layer, protection), 0x92 is 1001 00 1 0 (bitrate,
  // sampling, padding, private) and 0x6D is 01 10 1 1 01 (mode, extension, two flags, emphasis).
  const uint8_t bytes[] = {0xFF, 0xFA, 0x92, 0x6D};
  MpegHeader h{};
  mpeg_parse_header(bytes, 4, h);
  EXPECT_EQ(h.sync_kind, 1);
  EXPECT_EQ(h.id, 1);
  EXPECT_EQ(h.layer_code, 1);
  EXPECT_EQ(h.protection_bit, 0);
  EXPECT_EQ(h.bitrate_index, 9);
  EXPECT_EQ(h.sampling_frequency_index, 0);
  EXPECT_EQ(h.padding_bit, 1);
  EXPECT_EQ(h.private_bit, 0);
  EXPECT_EQ(h.mode, 1);
  EXPECT_EQ(h.mode_extension, 2);
  EXPECT_EQ(h.header_flag_1, 1);
  EXPECT_EQ(h.header_flag_2, 1);
  EXPECT_EQ(h.emphasis, 1);
}

TEST(MpegHeader, PaddedFrameConsumesOneMoreByte) {
  Layer3Frame frame;
  frame.header.padding = 1;
  const std::vector<uint8_t> bytes = write_layer3(frame);
  ASSERT_EQ(bytes.size(), 418u);
  MpegHeader h{};
  int bitrate = 0;
  int offset = -1;
  // The search still reports 417 for this 418-byte frame, and init expects that same unpadded
  // size.
  ASSERT_EQ(mpeg_find_frame(bytes.data(), 418, h, bitrate, offset), 417);
  MpegDecoder d;
  mpeg_decoder_reset(d, true);
  ASSERT_EQ(mpeg_decoder_init(d, h, 417, 0, 0, 0, 24000), 1);
  std::vector<uint8_t> pcm(4608);
  EXPECT_EQ(mpeg_decode_frame(d, bytes.data(), pcm.data(), 418).consumed, 418);
  // One byte short: the padding slot belongs to the frame, so nothing is consumed until it is
  // there.
  EXPECT_EQ(mpeg_decode_frame(d, bytes.data(), pcm.data(), 417).consumed, 0);
  mpeg_decoder_free(d);
}

TEST(MpegHeader, SearchWithoutAFrame) {
  // A sync needs 0xFF and a following byte with its top three bits set. A 0xFF at the very end, or
  // one before 0x00, is no match, and the empty buffer must not be read.
  const std::vector<std::vector<uint8_t>> buffers = {
      {0x00, 0x12, 0xFF}, {0xFF}, {}, {0x12, 0xFF, 0x00, 0xFF}};
  for (const std::vector<uint8_t>& b : buffers) {
    MpegHeader h{};
    int bitrate = 0;
    int offset = -7;
    EXPECT_EQ(mpeg_find_frame(b.data(), static_cast<int>(b.size()), h, bitrate, offset), 0);
    // The offset keeps its start value when no sync is found.
    EXPECT_EQ(offset, -7);
  }
}

TEST(MpegHeader, SyncInTheLastTwoBytesIsFoundButNeedsFourBytes) {
  const uint8_t b[] = {0x00, 0x00, 0xFF, 0xFB};
  MpegHeader h{};
  int bitrate = 0;
  int offset = -7;
  EXPECT_EQ(mpeg_find_frame(b, 4, h, bitrate, offset), 0);
  // The offset is set although the size is 0, so a caller can keep the data from there and retry
  // with more bytes.
  EXPECT_EQ(offset, 2);
  const uint8_t three[] = {0xFF, 0xFB, 0x90};
  EXPECT_EQ(mpeg_parse_header(three, 3, h), 0);
}

TEST(MpegHeader, FalseSyncIsSkippedByTheNextSearch) {
  // 0xFF 0xE1 passes as an 11-bit sync, but its layer code is 0, so the header is refused.
  std::vector<uint8_t> b = {0xFF, 0xE1};
  const std::vector<uint8_t> frame = write_layer3(Layer3Frame{});
  b.insert(b.end(), frame.begin(), frame.end());
  MpegHeader h{};
  int bitrate = 0;
  int offset = -7;
  EXPECT_EQ(mpeg_find_frame(b.data(), static_cast<int>(b.size()), h, bitrate, offset), 0);
  EXPECT_EQ(offset, 0);
  // The caller must step past the false sync itself, or the next search would stop at the same
  // place. The second search starts at index 1 and finds the frame one byte on, at index 2 of the
  // buffer.
  const int next = offset + 1;
  EXPECT_EQ(mpeg_find_frame(b.data() + next, static_cast<int>(b.size()) - next, h, bitrate, offset),
            417);
  EXPECT_EQ(next + offset, 2);
}

TEST(MpegHeader, InvalidHeadersAreRefusedByInit) {
  for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{0xFF, 0xFB, 0xF0, 0x00},
                                            std::vector<uint8_t>{0xFF, 0xFB, 0x9C, 0x00}}) {
    MpegHeader h{};
    EXPECT_EQ(mpeg_parse_header(bytes.data(), 4, h), 0);
    MpegDecoder d;
    mpeg_decoder_reset(d, false);
    // The size passed is a plausible 417, so the refusal has to come from the header fields.
    // Decoding after a failed init must then consume nothing.
    EXPECT_EQ(mpeg_decoder_init(d, h, 417, 0, 0, 0, 24000), 0);
    uint8_t pcm[4608];
    EXPECT_EQ(mpeg_decode_frame(d, bytes.data(), pcm, 4).consumed, 0);
  }
}

// Free-format frames 500 bytes apart, all padded or none.
std::vector<uint8_t> free_format_stream_(int layer_code, int padding, int frames) {
  std::vector<uint8_t> stream;
  for (int i = 0; i < frames; ++i) {
    HeaderFields h;
    h.layer_code = layer_code;
    h.bitrate_index = 0;
    h.sampling_index = 1;
    h.padding = padding;
    std::vector<uint8_t> frame = h.bytes();
    // The 500 bytes include the padding slot if there is one. The zero fill cannot imitate a sync,
    // so the real headers are the only matches.
    frame.resize(500, 0);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  return stream;
}

TEST(MpegHeader, FreeFormatSizeFromTheNextHeaders) {
  for (int padding : {0, 1}) {
    SCOPED_TRACE(padding);
    const std::vector<uint8_t> stream = free_format_stream_(1, padding, 6);
    MpegHeader h{};
    int bitrate = 0;
    EXPECT_EQ(mpeg_parse_header_bitrate(stream.data(), static_cast<int>(stream.size()), h, bitrate),
              500 - padding);
    // At 48 kHz a frame lasts 1152 / 48000 s, so the bitrate is size x 8 x 48000 / 1152, the same
    // ratio as here: 166666 for 500 bytes and 166333 for 499.
    EXPECT_EQ(bitrate, (500 - padding) * 960 * 1000 / 2880);
  }
  // A single frame cannot be confirmed.
  const std::vector<uint8_t> lone = free_format_stream_(1, 0, 1);
  MpegHeader h{};
  EXPECT_EQ(mpeg_parse_header(lone.data(), static_cast<int>(lone.size()), h), 0);
}

}  // namespace
}  // namespace orvel::mpeg::testing
