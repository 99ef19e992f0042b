/*
 * Checks a play list that measures track lengths on a worker thread and keeps them in a cache
 * file. The fixture replaces the measuring function with stubs that count calls, and builds cache
 * files byte by byte, so the tests can compare what a list writes and feed it damaged input. A
 * list loads its cache when constructed and saves it when destroyed, which is why many tests use
 * an inner scope or a second list on the same path. Tests call wait_worker before they look at
 * measured results.
 */
#include "sound/music/music_play_list.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/io/archive_formats.h"
#include "foundation/io/object_stream_file.h"
#include "sound/library/sound_library.h"
#include "tests/foundation/io/zip_fixture.h"
#include "tests/sound/sound_testing.h"

namespace orvel::sound_tests {
namespace {

using List = music::MusicPlayList;

// Both are atomic because the list's worker thread writes them while the test thread reads them.
std::atomic<int> g_measured{0};
std::atomic<bool> g_in_measure{false};

uint32_t measure_count_(const char*)
{
    ++g_measured;
    // The result is in seconds: the list stores 7 as 7000 ms.
    return 7;
}

uint32_t measure_slow_(const char*)
{
    // The flag is raised before the sleep and the count after it. A test can therefore start
    // destroying a list in mid-measurement and later tell whether that measurement ran to its end.
    g_in_measure = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ++g_measured;
    return 5;
}

class MusicPlayList : public sound::testing::SoundFixture {
protected:
    void open_() override
    {
        sound::sound_init(nullptr);
        g_measured = 0;
        g_in_measure = false;
        // The measuring function is shared by all lists, so the previous one is kept here and put
        // back in close_.
        previous_ = List::set_measure(measure_count_);
    }
    void close_() override
    {
        List::set_measure(previous_);
        sound::sound_free_all();
    }

    std::string wav_(const char* name, double seconds = 0.1)
    {
        std::string file = path(name);
        // The sample count is made whole before it is doubled to bytes, so no 16-bit sample is
        // split: 0.1 s gives 2205 samples and 4410 bytes.
        sound::testing::write_file(
            file, sound::testing::wav_bytes(1, 22050, 16, std::vector<uint8_t>(size_t(seconds * 22050) * 2)));
        return file;
    }

    // The bytes an object-stream file starts with.
    std::vector<uint8_t> header_()
    {
        // Taking the bytes from a file that was opened and closed without content keeps the
        // stream's own header out of these tests. It can be read only after close has written it
        // out.
        io::OFStream out;
        out.open(path("empty.bin").c_str());
        out.close();
        return sound::testing::read_file(path("empty.bin"));
    }

    struct Entry { std::string name; int64_t time; int32_t ms; };
    // Builds a cache image: the stream header, a 4-byte zero, an optional marker, the count, the
    // entries and a closing 1. The count is separate from the entries so that a test can make the
    // two disagree.
    std::vector<uint8_t> cache_(const std::vector<Entry>& entries, int32_t count, bool marker = false)
    {
        std::vector<uint8_t> v = header_();
        auto put = [&](uint64_t x, int n) {
            // Lowest byte first: 7000 is 0x1B58 and is written as 58 1B 00 00.
            for (int i = 0; i < n; ++i) v.push_back(uint8_t(x >> (8 * i)));
        };
        put(0, 4);
        if (marker) put(uint32_t(-2), 4);
        put(uint32_t(count), 4);
        for (const Entry& e : entries) {
            put(e.name.size(), 4);
            v.insert(v.end(), e.name.begin(), e.name.end());
            put(uint64_t(e.time), 8);
            put(uint32_t(e.ms), 4);
        }
        put(1, 4);
        return v;
    }

    List::Measure previous_ = nullptr;
};


TEST_F(MusicPlayList, CacheIsWrittenInItsLayout)
{
    std::string a = wav_("a.wav"), b = wav_("b.wav");
    std::string cache = path("cache/list.dat");
    {
        List list(cache);
        // The repeated track and the file that does not exist add no entries, so two measurements
        // are expected from four names.
        list.set_tracks({a, b, a, path("missing.wav")});
        list.wait_worker();
        EXPECT_EQ(g_measured, 2);
    }
    int64_t ta = 0, tb = 0;
    {
        // The files' write times are not known in advance, so a second list reads them back from
        // the saved cache and they go into the expected image.
        List list(cache);
        ASSERT_EQ(list.entries().size(), 2u);
        ta = list.entries()[0].write_time;
        tb = list.entries()[1].write_time;
        EXPECT_GT(ta, 0);
    }
    EXPECT_EQ(sound::testing::read_file(cache), cache_({{a, ta, 7000}, {b, tb, 7000}}, 2));
}

TEST_F(MusicPlayList, CachedEntriesAreKept)
{
    std::string files[3] = {wav_("1.wav"), wav_("2.wav"), wav_("3.wav")};
    std::string cache = path("list.dat");
    // The cached write times 1 to 3 are not those of the new files, yet the lengths must stay.
    // Selecting one track must neither drop the other entries nor measure anything.
    sound::testing::write_file(cache, cache_({{files[0], 1, 1000}, {files[1], 2, 2000}, {files[2], 3, 3000}}, 3));
    List list(cache);
    ASSERT_EQ(list.entries().size(), 3u);
    EXPECT_EQ(list.entries()[2].length, 3000u);
    list.set_tracks({files[1]});
    list.wait_worker();
    EXPECT_EQ(list.entries().size(), 3u);
    EXPECT_EQ(g_measured, 0);
}

// A cache path that names no file is read from the zip archive standing for its folder.
TEST_F(MusicPlayList, CacheIsReadFromTheArchiveOfItsFolder)
{
    io::ZipFormat zip;
    auto bytes = cache_({{"one.mp3", 1, 1000}, {"two.mp3", 2, 2000}}, 2);
    test::write_zip(folder / "music.zip", {{"list.dat", std::string(bytes.begin(), bytes.end())}});
    List list(path("music/list.dat"));
    // Neither named track exists on disk, which shows that loading keeps entries without looking
    // for their files.
    ASSERT_EQ(list.entries().size(), 2u);
    EXPECT_EQ(list.entries()[1].name, "two.mp3");
    EXPECT_EQ(list.entries()[1].length, 2000u);
}

TEST_F(MusicPlayList, DamagedCachesKeepWhatWasRead)
{
    struct Case { const char* name; std::vector<uint8_t> bytes; size_t entries; };
    auto cut = cache_({{"one.mp3", 1, 1000}, {"two.mp3", 2, 2000}}, 2);
    // The 10 bytes are the closing value (4), the second entry's length (4) and 2 of the 8 bytes
    // of its write time.
    cut.resize(cut.size() - 4 - 6);  // into the second entry's write time
    // Reading must stop where the data ends, whatever the count says. For the huge count, the
    // closing 1 is taken as the next name's length, no byte follows, and the first entry alone
    // remains.
    std::vector<Case> cases = {
        {"second cut short", cut, 1},
        {"marker", cache_({{"one.mp3", 1, 1000}, {"two.mp3", 2, 2000}}, 2, true), 2},
        {"huge count", cache_({{"one.mp3", 1, 1000}}, 0x7FFFFFFF), 1},
        {"negative count", cache_({}, -5), 0},
        {"empty", {}, 0},
        {"header only", header_(), 0},
    };
    for (auto& c : cases) {
        sound::testing::write_file(path("c.dat"), c.bytes);
        List list(path("c.dat"));
        EXPECT_EQ(list.entries().size(), c.entries) << c.name;
        if (c.entries) {
            EXPECT_EQ(list.entries()[0].name, "one.mp3") << c.name;
        }
    }
}

TEST_F(MusicPlayList, ReloadReplacesEntriesOnlyOnceTheVersionIsRead)
{
    std::string file = wav_("kept.wav");
    std::string cache = path("reload.dat");
    // The 6 bytes dropped are the closing value and half of the entry's 4-byte length, so its only
    // entry is incomplete.
    auto cut = cache_({{"one.mp3", 1, 1000}}, 1);
    cut.resize(cut.size() - 4 - 2);  // into the entry's write time
    struct Case { const char* name; std::vector<uint8_t> bytes; std::vector<std::string> names; };
    // If the data ends before the version, the old entries stay. Once the version is read they are
    // gone, even if no entry can be read after it.
    std::vector<Case> cases = {
        {"header only", header_(), {file}},
        {"shorter than a version", {'j', 'u'}, {file}},
        {"entry cut short", cut, {}},
        {"whole", cache_({{"one.mp3", 1, 1000}}, 1), {"one.mp3"}},
    };
    for (auto& c : cases) {
        List list(cache);
        list.set_tracks({file});
        // The worker has to finish first, so that no measurement overlaps the reload.
        list.wait_worker();
        sound::testing::write_file(cache, c.bytes);
        list.load_cache();
        std::vector<std::string> names;
        for (const auto& e : list.entries()) names.push_back(e.name);
        EXPECT_EQ(names, c.names) << c.name;
        sound::testing::write_file(cache, {});
    }
}

TEST_F(MusicPlayList, LengthIsWholeSecondsInMilliseconds)
{
    List::set_measure(nullptr);  // the sound library's own
    std::string file = wav_("long.wav", 2.9);
    List list("");
    list.set_tracks({file});
    list.wait_worker();
    ASSERT_EQ(list.entries().size(), 1u);
    // The fraction is dropped, not rounded: 2.9 s counts as 2 s.
    EXPECT_EQ(list.entries()[0].length, 2000u);
}

TEST_F(MusicPlayList, DestroyingWaitsForTheMeasurementThenSaves)
{
    List::set_measure(measure_slow_);
    std::string file = wav_("slow.wav");
    std::string cache = path("slow.dat");
    {
        List list(cache);
        // The scope is left only once the first measurement has begun, so the destructor meets a
        // busy worker with a second track still waiting.
        list.set_tracks({file, wav_("other.wav")});
        while (!g_in_measure) std::this_thread::yield();
    }
    EXPECT_EQ(g_measured, 1);  // the one in progress finished, the next was not begun
    List list(cache);
    ASSERT_EQ(list.entries().size(), 2u);
    EXPECT_EQ(list.entries()[0].length, 5000u);
    // The track that was never measured is still saved, with length 0.
    EXPECT_EQ(list.entries()[1].length, 0u);
}

}  // namespace
}  // namespace orvel::sound_tests
