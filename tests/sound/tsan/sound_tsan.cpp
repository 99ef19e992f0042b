// The device's threads under ThreadSanitizer: the streaming thread (paced at 1 ms), a render
// thread moving the cursors as an output driver would, and four threads playing, stopping and
// setting volume and pan; one source decodes an MP3 file frame by frame inside its fill routine.
// Exits 0 when done; ThreadSanitizer reports races on standard error (and exits 66).
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "sound/device/sound_device.h"
#include "sound/mpeg/mpeg_decoder.h"

using namespace orvel;
using namespace orvel::sound;

namespace {

struct Mp3Memory {
    std::vector<uint8_t> file;
    MpegDecoder          decoder;
    uint32_t             offset = 0;
    uint8_t              rest[4608];
    uint32_t             rest_at = 0, rest_size = 0;
};

// A looping stream: frames decoded in order, wrapping to the start of the file.
uint32_t mp3_fill_(void* context, void* destination, uint32_t position, uint32_t count, int)
{
    auto& m = *static_cast<Mp3Memory*>(context);
    auto* out = static_cast<uint8_t*>(destination);
    for (uint32_t done = 0; done < count;) {
        if (m.rest_at == m.rest_size) {
            MpegHeader h;
            int bitrate = 0, skipped = 0;
            if (m.offset >= m.file.size() ||
                !mpeg_find_frame(m.file.data() + m.offset, int(m.file.size() - m.offset), h, bitrate, skipped))
                m.offset = 0, skipped = 0;
            m.offset += uint32_t(skipped);
            MpegDecodeResult r = mpeg_decode_frame(m.decoder, m.file.data() + m.offset, m.rest,
                                                   int(m.file.size() - m.offset));
            m.offset += uint32_t(r.consumed ? r.consumed : 1);
            m.rest_at = 0;
            m.rest_size = uint32_t(r.written > 0 ? r.written : 0);
            if (!m.rest_size) continue;
        }
        uint32_t n = std::min(count - done, m.rest_size - m.rest_at);
        std::memcpy(out + done, m.rest + m.rest_at, n);
        m.rest_at += n;
        done += n;
    }
    return position + count;
}

}  // namespace

int main()
{
    Mp3Memory mp3;
    if (std::FILE* f = std::fopen(ORVEL_SOUND_DATA "/tone22k.mp3", "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;) mp3.file.push_back(uint8_t(c));
        std::fclose(f);
    }
    MpegHeader first;
    int bitrate = 0, offset = 0;
    int bytes = mpeg_find_frame(mp3.file.data(), int(std::min<size_t>(mp3.file.size(), 4096)), first, bitrate, offset);
    mpeg_decoder_reset(mp3.decoder, true);
    if (!bytes || !mpeg_decoder_init(mp3.decoder, first, bytes, 0, 0, 0, 24000)) {
        std::fprintf(stderr, "sound_tsan: no MP3 stream\n");
        return 1;
    }

    platform::audio::select_backend(platform::audio::Backend::capture);
    sound_device_set_test_mode(false);
    sound_device_set_pace_ms(1);
    sound_device_open(nullptr);
    std::atomic<bool> rendering{true};
    std::thread render([&] {
        while (rendering) {
            sound_audio_device()->render(256);
            sound_audio_device()->clear_recording();
            std::this_thread::yield();
        }
    });

    SoundFormat stream{2, 22050, 16, sound_open_length, 32768};
    std::vector<uint8_t> pcm(3000, 0x90);
    WavRecord records[3];
    for (int i = 0; i < 3; ++i) records[i] = WavRecord{1, 1, 22050, 22050, 1, 8, 0, uint32_t(1000 * (i + 1)), pcm.data()};
    const int rounds = 10000;
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < rounds; ++i) {
            if (i % 500 == 0) sound_channel_play(&stream, 255, play_loop, 0, 0, 9, 9, mp3_fill_, &mp3);
            sound_channel_play_pcm(&records[i % 3], i % 200, i % 4 == 0 ? play_loop : 0, 0, 0, 0, 8);
        }
    });
    threads.emplace_back([&] { for (int i = 0; i < rounds; ++i) sound_channel_stop(i % 9); });
    threads.emplace_back([&] { for (int i = 0; i < rounds; ++i) sound_channel_set_volume(i % 10, -(i % 10001)); });
    threads.emplace_back([&] { for (int i = 0; i < rounds; ++i) sound_channel_set_pan(i % 10, i % 20001 - 10000); });
    for (auto& t : threads) t.join();
    // Plays landing as the thread goes to sleep: each must be served (its channel freed).
    for (int i = 0; i < 10; ++i) sound_channel_stop(i);
    int lost = 0;
    for (int i = 0; i < 1000; ++i) {
        int channel = sound_channel_play_pcm(&records[0], 10, 0, 0, 0, 0, 8);
        int waited = 0;
        while (sound_channel_started(channel) && waited++ < 20000) std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (sound_channel_started(channel)) ++lost;
    }
    rendering = false;
    render.join();
    sound_device_close();
    mpeg_decoder_free(mp3.decoder);
    std::printf("sound_tsan: %d rounds on four threads, 1000 plays at sleep, %d lost\n", rounds, lost);
    return lost ? 1 : 0;
}
