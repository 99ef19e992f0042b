// Shared pieces of the sound tests: the capture device in test mode, a recording RXLIB handler,
// WAV files written on the fly and a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sound/device/sound_device.h"
#include "vyn/support/rx_context.h"

namespace orvel::sound::testing {

// A static inside an inline function is one object for the whole program, so the handler and the
// tests in any source file see the same list.
inline std::vector<int32_t>& reports()
{
    static std::vector<int32_t> codes;
    return codes;
}

inline void record_report(RxContext* ctx) { reports().push_back(ctx->error_code); }

// Builds a 44-byte header followed by the samples. The RIFF size is 36 + the data: 4 for WAVE, 24
// for the fmt chunk and 8 for the data header. For 4000 bytes of 16-bit stereo at 22050 that gives
// 4036, with 88200 bytes a second and 4 a frame. Odd data gets no padding byte.
inline std::vector<uint8_t> wav_bytes(uint16_t channels, uint32_t rate, uint16_t bits,
                                      const std::vector<uint8_t>& pcm)
{
    auto put = [](std::vector<uint8_t>& v, uint32_t x, int n) {
        for (int i = 0; i < n; ++i) v.push_back(uint8_t(x >> (8 * i)));
    };
    std::vector<uint8_t> v;
    v.insert(v.end(), {'R', 'I', 'F', 'F'});
    put(v, uint32_t(36 + pcm.size()), 4);
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(v, 16, 4);
    put(v, 1, 2);
    put(v, channels, 2);
    put(v, rate, 4);
    put(v, rate * channels * bits / 8, 4);
    put(v, channels * bits / 8, 2);
    put(v, bits, 2);
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    put(v, uint32_t(pcm.size()), 4);
    v.insert(v.end(), pcm.begin(), pcm.end());
    return v;
}

// A linear congruential generator, so a seed gives the same bytes on each run; seed 1 starts with
// 198. Bits 16 to 23 are taken because the low bits of such a generator repeat quickly.
inline std::vector<uint8_t> noise(size_t bytes, uint32_t seed = 1)
{
    std::vector<uint8_t> v(bytes);
    for (auto& b : v) b = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
    return v;
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // A failed assertion leaves only this function; the calling test is marked failed but carries
    // on.
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A missing file and an empty one both give an empty vector.
inline std::vector<uint8_t> read_file(const std::string& path)
{
    std::vector<uint8_t> v;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) v.push_back(uint8_t(c));
        std::fclose(f);
    }
    return v;
}

// A device on the capture back end without a streaming thread; reports are recorded.
class SoundFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Back end, test mode and handler are in place before open_ runs, so opening already uses
        // them and its reports are recorded.
        platform::audio::select_backend(platform::audio::Backend::capture);
        sound_device_set_test_mode(true);
        rx_context()->handler = record_report;
        reports().clear();
        folder = std::filesystem::temp_directory_path() /
                 ("sound_test_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        open_();
    }
    void TearDown() override
    {
        // Closes first, while reports are still recorded and the files still exist.
        close_();
        rx_context()->handler = nullptr;
        std::filesystem::remove_all(folder);
    }
    // A fixture that needs more than the device overrides this and close_ as a pair.
    virtual void open_() { sound_device_open(nullptr); }
    virtual void close_() { sound_device_close(); }

    // Returns a temporary: path("a").c_str() is good only until the end of the full expression.
    std::string path(const char* name) const { return (folder / name).string(); }
    platform::audio::AudioDevice& device() { return *sound_audio_device(); }

    // Renders 1024 frames, then runs a pass, until the channel is free (or a limit).
    void stream_until_free(int channel, int limit = 2000)
    {
        // Gives up silently after limit rounds, 2000 x 1024 = 2048000 frames by default, so a
        // caller that cares must check the channel afterwards.
        for (int i = 0; i < limit && sound_channel_record(channel).state; ++i) {
            device().render(1024);
            sound_stream_pass();
        }
    }

    std::filesystem::path folder;
};

}  // namespace orvel::sound::testing
