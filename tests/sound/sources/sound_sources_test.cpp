/*
 * Checks how WAV, MP3 and Ogg sources are opened, measured and read. The WAV tests build files
 * chunk by chunk, pass them to the header parser or write them to the scratch folder, and compare
 * the record, the result and the recorded reports. One plays a file and compares the device's
 * recording with its bytes. The Ogg length and MP3 decoding tests need ready-made files from the
 * ORVEL_SOUND_DATA folder.
 */
#include "sound/sources/mp3_source.h"
#include "sound/sources/ogg_source.h"
#include "sound/sources/wav_source.h"

#include "tests/sound/ogg_writer.h"
#include "tests/sound/sound_testing.h"

namespace orvel::sound {
namespace {

using testing::reports;
using testing::SoundFixture;

class SoundSources : public SoundFixture {};

// Makes one RIFF chunk: a four-letter id, the size lowest byte first, the payload, and a zero byte
// after an odd payload. The size leaves the padding out: 3 bytes give a size of 3 in a chunk of 12
// bytes.
std::vector<uint8_t> chunk_(const char* id, std::vector<uint8_t> payload)
{
    std::vector<uint8_t> v(id, id + 4);
    uint32_t n = uint32_t(payload.size());
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(n >> (8 * i)));
    v.insert(v.end(), payload.begin(), payload.end());
    if (n & 1) v.push_back(0);
    return v;
}

// Joins chunks behind WAVE. The RIFF size counts WAVE and the chunks with their headers and
// padding, but not its own 8 bytes.
std::vector<uint8_t> riff_(std::vector<std::vector<uint8_t>> chunks)
{
    std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
    for (auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
    std::vector<uint8_t> v = {'R', 'I', 'F', 'F'};
    uint32_t n = uint32_t(body.size());
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(n >> (8 * i)));
    v.insert(v.end(), body.begin(), body.end());
    return v;
}

// PCM, 2 channels, rate 0x5622 = 22050, 0x15888 = 88200 bytes a second, 4 bytes a frame, 16 bits.
const std::vector<uint8_t> fmt16_ = {1, 0, 2, 0, 0x22, 0x56, 0, 0, 0x88, 0x58, 1, 0, 4, 0, 16, 0};

TEST_F(SoundSources, ChunksAreWalkedToTheData)
{
    // Filled with 7, so data[0] shows that the record points at the samples and not at a header.
    std::vector<uint8_t> pcm(40, 7);
    struct Case { const char* name; std::vector<uint8_t> bytes; uint32_t size; bool ok; };
    std::vector<Case> cases = {
        {"list between", riff_({chunk_("fmt ", fmt16_), chunk_("LIST", {1, 2, 3, 4}), chunk_("data", pcm)}), 40, true},
        {"odd chunk padded", riff_({chunk_("junk", {1, 2, 3}), chunk_("fmt ", fmt16_), chunk_("data", pcm)}), 40, true},
        {"14-byte fmt", riff_({chunk_("fmt ", {1, 0, 2, 0, 0x22, 0x56, 0, 0, 0x88, 0x58, 1, 0, 4, 0}), chunk_("data", pcm)}), 0, false},
        {"no data", riff_({chunk_("fmt ", fmt16_)}), 0, false},
        {"not wave", std::vector<uint8_t>(12, 'x'), 0, false},
    };
    auto cut = riff_({chunk_("fmt ", fmt16_), chunk_("data", pcm)});
    // The 40 data bytes lose 10 while both size fields stay as they were, so the record must give
    // the 30 that are there.
    cut.resize(cut.size() - 10);  // the data chunk claims more than there is
    cases.push_back({"data cut short", cut, 30, true});
    for (auto& c : cases) {
        // Reports gather across cases; without this a refused case would fail the one after it.
        reports().clear();
        WavRecord r;
        WavRecord* got = wav_parse_header(&r, c.bytes.data(), uint32_t(c.bytes.size()));
        EXPECT_EQ(got != nullptr, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(r.data_size, c.size) << c.name;
            EXPECT_EQ(r.channels, 2) << c.name;
            EXPECT_EQ(r.rate, 22050u) << c.name;
            EXPECT_EQ(r.data[0], 7) << c.name;
            EXPECT_TRUE(reports().empty()) << c.name;
        } else {
            // A refusal gives exactly one report; a second would fail the comparison as well.
            EXPECT_EQ(reports(), std::vector<int32_t>{wav_invalid_data}) << c.name;
        }
    }
}

// The walk ends with the RIFF chunk (its size plus 8) or the bytes, whichever comes first: a data
// chunk whose header lies past the RIFF end is not found.
TEST_F(SoundSources, ChunkWalkEndsWithTheRiffChunk)
{
    std::vector<uint8_t> fmt17 = fmt16_;
    fmt17.push_back(9);
    std::vector<uint8_t> pcm(41, 7);
    // Changes only the RIFF size and leaves the bytes alone. A negative delta works through
    // unsigned wrap-around.
    auto resized = [](std::vector<uint8_t> v, int32_t delta) {
        uint32_t n = uint32_t(v[4] | v[5] << 8 | v[6] << 16 | v[7] << 24) + uint32_t(delta);
        for (int i = 0; i < 4; ++i) v[4 + i] = uint8_t(n >> (8 * i));
        return v;
    };
    // The RIFF size is 78, so the chunk ends at 86, the file's length. With -50 it ends at 36,
    // where the data header starts, and with -46 at 40, inside it: neither finds the data. With
    // -42 it ends at 44, just past the header, and all 41 bytes count, since the data size is
    // limited by the file and not by the RIFF end.
    const auto plain = riff_({chunk_("fmt ", fmt16_), chunk_("data", pcm)});  // data header at 36
    // A size of -1 stands for a null result, which must come with one report.
    struct Case { const char* name; std::vector<uint8_t> bytes; int32_t size; };
    const Case cases[] = {
        {"odd fmt padded", riff_({chunk_("fmt ", fmt17), chunk_("data", pcm)}), 41},
        {"riff ends before the data header", resized(plain, -50), -1},
        {"riff ends inside the data header", resized(plain, -46), -1},
        {"riff ends right after the data header", resized(plain, -42), 41},
        {"riff longer than the file", resized(plain, 1000), 41},
    };
    for (const Case& c : cases) {
        reports().clear();
        WavRecord r;
        WavRecord* got = wav_parse_header(&r, c.bytes.data(), uint32_t(c.bytes.size()));
        EXPECT_EQ(got ? int32_t(r.data_size) : -1, c.size) << c.name;
        EXPECT_EQ(reports().size(), got ? 0u : 1u) << c.name;
    }
}

TEST_F(SoundSources, FourteenByteFmtOpensToNullWithReport)
{
    // This fmt chunk stops before the bits field, so the sample size is unknown.
    auto bytes = riff_({chunk_("fmt ", {1, 0, 2, 0, 0x22, 0x56, 0, 0, 0x88, 0x58, 1, 0, 4, 0}),
                        chunk_("data", std::vector<uint8_t>(400, 1))});
    testing::write_file(path("bad.wav"), bytes);
    EXPECT_EQ(wav_source_open(path("bad.wav").c_str()), nullptr);
    EXPECT_EQ(reports(), std::vector<int32_t>{wav_invalid_data});
    EXPECT_EQ(testing::read_file(path("bad.wav")), bytes);  // kept, no placeholder over it
}

TEST_F(SoundSources, MissingWavIsReportedOnceAndGetsThePlaceholder)
{
    std::string file = path("missing.wav");
    EXPECT_EQ(wav_source_open(file.c_str()), nullptr);
    EXPECT_EQ(reports().size(), 1u);
    // The placeholder is 50 bytes: mono, 16-bit, 22050, an 18-byte fmt chunk and 4 zero data
    // bytes. Its RIFF size is 4 + 26 + 12 = 42.
    const std::vector<uint8_t> expected = {
        'R', 'I', 'F', 'F', 42, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 18, 0, 0, 0,
        1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0, 0, 0,
        'd', 'a', 't', 'a', 4, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(testing::read_file(file), expected);
    // The file exists now, so no further report comes. Its two frames last about 0.09 ms, and such
    // a short source opens to null, as the next test shows too.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(wav_source_open(file.c_str()), nullptr);
    EXPECT_EQ(reports().size(), 1u);
}

// Zero fields, and block aligns and rates whose product passes 32 bits: 4000 bytes last far less
// than a millisecond.
TEST_F(SoundSources, ZeroFieldsAndHugeRatesCountAsUnderAMillisecond)
{
    // In order: rate 0, block align 0, 0x80000000 x 2 = 2^32, 0x40000001 x 4 = 2^32 + 4, and the
    // largest of both. In 32 bits the third product would be 0, a division by zero, and the fourth
    // 4, which would make 4000 bytes last 1000 seconds.
    for (auto fmt : {std::vector<uint8_t>{1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 16, 0},
                     std::vector<uint8_t>{1, 0, 2, 0, 0x22, 0x56, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0},
                     std::vector<uint8_t>{1, 0, 2, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 2, 0, 16, 0},
                     std::vector<uint8_t>{1, 0, 2, 0, 1, 0, 0, 0x40, 0, 0, 0, 0, 4, 0, 16, 0},
                     std::vector<uint8_t>{1, 0, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 16, 0}}) {
        auto bytes = riff_({chunk_("fmt ", fmt), chunk_("data", std::vector<uint8_t>(4000, 1))});
        testing::write_file(path("zero.wav"), bytes);
        EXPECT_EQ(wav_source_open(path("zero.wav").c_str()), nullptr);
        WavRecord r;
        // The header itself parses, so the null above comes from the length and not from a refused
        // format, which would have been reported.
        ASSERT_NE(wav_parse_header(&r, bytes.data(), uint32_t(bytes.size())), nullptr);
        EXPECT_EQ(wav_record_ms(r), 0u) << r.block_align << " x " << r.rate;
    }
    EXPECT_TRUE(reports().empty());
}

TEST_F(SoundSources, WavPlaysFromTheMapping)
{
    auto bytes = testing::wav_bytes(2, 22050, 16, testing::noise(4000));
    testing::write_file(path("a.wav"), bytes);
    WavSource* s = wav_source_open(path("a.wav").c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->record.data_size, 4000u);
    // 4000 / 88200 s is 45.35 ms, cut down to 45.
    EXPECT_EQ(wav_record_ms(s->record), 45u);
    int channel = wav_source_start(s, 10, 0, 0, 0, 0, 9);
    EXPECT_EQ(s->last_channel, channel);
    // 1000 frames of 4 bytes are the whole file, so the recording can be compared with everything
    // after the 44-byte header.
    device().render(1000);
    EXPECT_EQ(std::memcmp(device().recording().data(), bytes.data() + 44, 4000), 0);
    sound_channel_stop(channel);
    wav_source_close(s);
}

TEST_F(SoundSources, MissingMp3AndOggGiveNull)
{
    EXPECT_EQ(mp3_source_open(path("none.mp3").c_str()), nullptr);
    EXPECT_EQ(ogg_source_open(path("none.ogg").c_str()), nullptr);
    // This file exists but holds noise, so the open fails on its content and not on the path.
    testing::write_file(path("junk.ogg"), testing::noise(5000));
    EXPECT_EQ(ogg_source_open(path("junk.ogg").c_str()), nullptr);
}

TEST_F(SoundSources, OggDataLengthCountsEveryChannel)
{
    // Made by testing::write_ogg(file, 1000000, 2, 22050, 0): encoding it here is slow.
    OggSource* s = ogg_source_open(ORVEL_SOUND_DATA "/million.ogg");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->format.channels, 2);
    EXPECT_EQ(s->format.rate, 22050u);
    EXPECT_EQ(s->format.bits, 16);
    // 1000000 frames x 2 channels x 2 bytes; counting frames alone would give half.
    EXPECT_EQ(s->format.data_length, 4000000u);
    EXPECT_EQ(s->format.buffer_size, 32768u);
    ogg_source_close(s);
}

TEST_F(SoundSources, OnceMp3EndsAtTheOpenLength)
{
    Mp3Source* s = mp3_source_open(ORVEL_SOUND_DATA "/tone22k.mp3");
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->decoder_ok);
    EXPECT_EQ(s->format.rate, 22050u);
    // The decoded length isn't known at opening, so this marker stands in its place; mp3_fill
    // returns the same value once a single play is over.
    EXPECT_EQ(s->format.data_length, sound_open_length);
    // The cursor is set up by hand, with no channel or device: the decoder is reset and then
    // initialised from the source's first frame before any fill.
    Mp3Cursor cursor{};
    cursor.ready = true;
    mpeg_decoder_reset(cursor.decoder, true);
    ASSERT_EQ(mpeg_decoder_init(cursor.decoder, s->first_header, s->first_frame_bytes, 0, 0, 0, 24000), 1);
    std::vector<uint8_t> out(16384);
    uint32_t position = 0;
    uint64_t delivered = 0;
    // At most 100 fills, far more than the file needs, so a fill that never reports the end fails
    // the check below and doesn't hang the test.
    for (int i = 0; i < 100 && position != sound_open_length; ++i) {
        uint32_t next = mp3_fill(*s, cursor, out.data(), position, 16384, false);
        // Each fill returns the new position, and the difference is what it delivered. The last
        // returns the marker, so its bytes go uncounted; the total is therefore checked against
        // one second, 88200 bytes, and not the full 1.5.
        delivered += (next == sound_open_length ? 0 : next - position);
        position = next;
    }
    EXPECT_EQ(position, sound_open_length);
    EXPECT_GT(delivered, 22050u * 4);  // 1.5 s of stereo 16-bit, in whole frames
    mpeg_decoder_free(cursor.decoder);
    mp3_source_close(s);
}

}  // namespace
}  // namespace orvel::sound
