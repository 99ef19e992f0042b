// Ten streamed channels (six 44.1 kHz MP3, two Ogg, two 11025 Hz WAV), all looping, rendered on
// the capture device for 60 s of output with a streaming pass every 1024 frames. Each pass runs
// on a second thread while this one keeps calling a channel operation: prints the longest pass,
// the longest wait of such a call (the main thread's worst wait) and the mixing time against
// SDL_MixAudioFormat over the same ten streams already in the output format.
//   sound_pass [seconds]
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sound/sources/mp3_source.h"
#include "sound/sources/ogg_source.h"
#include "sound/sources/wav_source.h"
#include "tests/sound/ogg_writer.h"
#include "vyn/support/rx_context.h"

using namespace orvel;
using namespace orvel::sound;
using Clock = std::chrono::steady_clock;

namespace {

double ms_(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void write_wav_(const std::string& path, uint32_t frames)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    auto put = [&](uint32_t x, int n) {
        for (int i = 0; i < n; ++i) std::fputc(int(x >> (8 * i)) & 0xFF, f);
    };
    std::fputs("RIFF", f);
    put(36 + frames * 4, 4);
    std::fputs("WAVEfmt ", f);
    put(16, 4), put(1, 2), put(2, 2), put(11025, 4), put(11025 * 4, 4), put(4, 2), put(16, 2);
    std::fputs("data", f);
    put(frames * 4, 4);
    for (uint32_t i = 0; i < frames * 2; ++i) put(uint32_t(i * 37 % 20000), 2);
    std::fclose(f);
}

// Runs one streaming pass at a time on its own thread, when asked; records each pass's time.
class PassThread {
public:
    PassThread() : thread_([this] { run_(); }) {}
    ~PassThread()
    {
        {
            std::lock_guard<std::mutex> lock(lock_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void start()
    {
        {
            std::lock_guard<std::mutex> lock(lock_);
            asked_ = true;
        }
        done_.store(false);
        wake_.notify_all();
    }
    bool done() const { return done_.load(); }
    double last_ms = 0;  // read once done

private:
    void run_()
    {
        std::unique_lock<std::mutex> lock(lock_);
        for (;;) {
            wake_.wait(lock, [&] { return asked_ || quit_; });
            if (quit_) return;
            asked_ = false;
            lock.unlock();
            auto t0 = Clock::now();
            sound_stream_pass();
            last_ms = ms_(Clock::now() - t0);
            done_.store(true);
            lock.lock();
        }
    }

    std::mutex              lock_;
    std::condition_variable wake_;
    bool                    asked_ = false, quit_ = false;
    std::atomic<bool>       done_{true};
    std::thread             thread_;
};

}  // namespace

int main(int argc, char** argv)
{
    int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    rx_context()->handler = [](RxContext*) {};
    platform::audio::select_backend(platform::audio::Backend::capture);
    sound_device_set_test_mode(true);
    sound_device_open(nullptr);
    auto* device = sound_audio_device();

    std::string ogg = "/tmp/sound_pass.ogg", wav = "/tmp/sound_pass.wav";
    testing::write_ogg(ogg, 22050 * 5);
    write_wav_(wav, 11025 * 7);
    Mp3Source* mp3 = mp3_source_open(ORVEL_SOUND_DATA "/tone44k.mp3");
    OggSource* oggs[2] = {ogg_source_open(ogg.c_str()), ogg_source_open(ogg.c_str())};
    WavSource* wavs[2] = {wav_source_open(wav.c_str()), wav_source_open(wav.c_str())};
    if (!mp3 || !oggs[0] || !oggs[1] || !wavs[0] || !wavs[1]) {
        std::fprintf(stderr, "sound_pass: a source failed to open\n");
        return 1;
    }
    for (int i = 0; i < 6; ++i) mp3_source_start(mp3, 10, play_loop, -300, i * 1000 - 3000, 0, 9);
    for (OggSource* s : oggs) ogg_source_start(s, 10, play_loop, -600, 0, 0, 9);
    for (WavSource* s : wavs) wav_source_start(s, 10, play_loop, -600, 2000, 0, 9);

    const uint32_t frames = 1024;
    uint32_t passes = uint32_t(uint64_t(seconds) * 22050 / frames);
    double longest = 0, pass_total = 0, mix_total = 0, worst_wait = 0;
    uint32_t calls = 0, long_waits = 0;  // calls waiting 16 ms or more (a busy machine adds some)
    {
        PassThread pass;
        for (uint32_t i = 0; i < passes; ++i) {
            auto t0 = Clock::now();
            device->render(frames);
            mix_total += ms_(Clock::now() - t0);
            pass.start();
            // The main thread's channel calls while the pass runs: each waits for the channel lock.
            do {
                int32_t active = 0;
                auto w0 = Clock::now();
                sound_channel_status(int(i % sound_channel_count), &active);
                double wait = ms_(Clock::now() - w0);
                worst_wait = std::max(worst_wait, wait);
                ++calls;
                long_waits += wait >= 16;
            } while (!pass.done());
            pass_total += pass.last_ms;
            longest = std::max(longest, pass.last_ms);
            device->clear_recording();  // keeps its capacity: no growth inside the timing
        }
    }

    // The reference: SDL mixing ten streams of output-format audio with a volume.
    std::vector<std::vector<uint8_t>> streams(10, std::vector<uint8_t>(frames * 4));
    for (size_t s = 0; s < streams.size(); ++s)
        for (size_t b = 0; b < streams[s].size(); ++b) streams[s][b] = uint8_t(b * (s + 3));
    std::vector<uint8_t> out(frames * 4);
    auto r0 = Clock::now();
    for (uint32_t i = 0; i < passes; ++i) {
        std::fill(out.begin(), out.end(), 0);
        for (auto& s : streams) SDL_MixAudioFormat(out.data(), s.data(), AUDIO_S16LSB, frames * 4, 90);
    }
    double sdl_total = ms_(Clock::now() - r0);

    std::printf("sound_pass: %u passes of %u frames (%d s)\n", passes, frames, seconds);
    std::printf("  longest pass  %.3f ms (mean %.3f ms)\n", longest, pass_total / passes);
    std::printf("  longest wait  %.3f ms of a main-thread channel call during a pass (goal under 16 ms);"
                " %u of %u calls waited 16 ms or more\n",
                worst_wait, long_waits, calls);
    std::printf("  mixing        %.1f ms; SDL_MixAudioFormat %.1f ms; ratio %.2f (goal within 2x)\n",
                mix_total, sdl_total, sdl_total > 0 ? mix_total / sdl_total : 0.0);
    for (int i = 0; i < sound_channel_count; ++i) sound_channel_stop(i);
    mp3_source_close(mp3);
    for (OggSource* s : oggs) ogg_source_close(s);
    for (WavSource* s : wavs) wav_source_close(s);
    sound_device_close();
    return 0;
}
