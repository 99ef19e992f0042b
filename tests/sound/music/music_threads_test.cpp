#include <atomic>
#include <thread>

#include "sound/library/sound_library.h"
#include "sound/music/music_play_list.h"
#include "sound/music/music_producer.h"
#include "tests/sound/sound_testing.h"

namespace orvel::sound_tests {
namespace {

std::atomic<int> g_calls{0};

uint32_t measure_yielding_(const char*)
{
    // Atomic, since the worker counts here while the test thread owns the total it reads at the
    // end.
    ++g_calls;
    std::this_thread::yield();
    return 3;
}

class SoundThreads : public sound::testing::SoundFixture {
protected:
    void open_() override
    {
        sound::sound_init(nullptr);
        previous_ = music::MusicPlayList::set_measure(measure_yielding_);
    }
    void close_() override
    {
        music::MusicPlayList::set_measure(previous_);
        sound::sound_free_all();
    }
    music::MusicPlayList::Measure previous_ = nullptr;
};

// The worker measures while the main thread adds tracks, attaches the producer (which replaces
// the observers the worker calls) and destroys the list.
TEST_F(SoundThreads, PlayListWorkerRacesSetTracksAttachAndDestruction)
{
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back(path(("t" + std::to_string(i) + ".wav").c_str()));
        sound::testing::write_file(files.back(), sound::testing::wav_bytes(1, 22050, 8, std::vector<uint8_t>(100, 1)));
    }
    // Outlives each round's list, so one producer is attached and detached 30 times.
    music::MusicProducer producer(100);
    for (int round = 0; round < 30; ++round) {
        auto list = std::make_unique<music::MusicPlayList>("");
        list->set_tracks({files[0], files[1], files[2]});
        producer.set_track_list(list.get());
        list->set_tracks({files[3], files[4]});
        producer.set_track_list(list.get());
        // Odd rounds wait for the worker, so the lengths are final: the measured 3 becomes 3000.
        // Even rounds destroy the list while measuring may still be going on.
        if (round % 2) {
            list->set_tracks({files[5]});
            list->wait_worker();
            for (const auto& track : producer.tracks()) EXPECT_EQ(track->length(), 3000u);
        }
        list.reset();  // detaches the producer, stops the worker
        EXPECT_EQ(producer.play_list(), nullptr);
    }
    EXPECT_GT(g_calls.load(), 0);
}

}  // namespace
}  // namespace orvel::sound_tests
