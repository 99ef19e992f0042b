// Mutated WAV files through opening, filling (played on the capture device, streamed by passes)
// and length measurement, and mutated play-list cache files through loading, built with
// AddressSanitizer: sizes past the end, zero fields and huge counts must give a null source or
// the entries read so far, never a bad access. Every case closes what it opened: the open file
// handles are counted every 1000 cases and at the end, and a run whose count grows stops.
//   sound_fuzz <iterations> [seed]
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "foundation/io/object_stream_file.h"
#include "sound/library/sound_library.h"
#include "sound/music/music_play_list.h"
#include "sound/sources/wav_source.h"
#include "vyn/support/rx_context.h"

using namespace orvel;
using Bytes = std::vector<uint8_t>;

namespace {

// Mutated files are expected to be refused, so their reports are dropped.
void ignore_report_(RxContext*) {}

// Counts the entries of /proc/self/fd, one per open descriptor, leaving out "." and "..". The
// descriptor opendir itself uses is counted each time, which cancels out when two counts are
// compared. Without that folder every count is 0 and no growth is seen.
int open_handles_()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// Appends the low n bytes of x, lowest first: put_(v, 0x0102, 2) adds 02 01.
void put_(Bytes& v, uint32_t x, int n)
{
    for (int i = 0; i < n; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

Bytes wav_(std::mt19937& rng)
{
    static const uint16_t channels[] = {1, 2}, bits[] = {8, 16};
    uint16_t c = channels[rng() % 2], b = bits[rng() % 2];
    uint32_t rate = std::vector<uint32_t>{11025, 22050, 44100}[rng() % 3];
    // Two files in three have under 4000 data bytes, the rest under 120000, so most cases are
    // quick and some need more streaming.
    uint32_t n = uint32_t(rng() % 3 ? rng() % 4000 : rng() % 120000);
    Bytes v = {'R', 'I', 'F', 'F'};
    put_(v, 36 + n, 4);
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_(v, 16, 4);
    put_(v, 1, 2);
    put_(v, c, 2);
    put_(v, rate, 4);
    put_(v, rate * c * b / 8, 4);
    put_(v, c * b / 8, 2);
    put_(v, b, 2);
    // One file in three gets a chunk of odd size before the data: 3 bytes and a padding byte that
    // the size doesn't count. A walk that forgets the padding lands one byte early.
    if (rng() % 3 == 0) {
        v.insert(v.end(), {'L', 'I', 'S', 'T'});
        put_(v, 3, 4);
        v.insert(v.end(), {1, 2, 3, 0});
    }
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    put_(v, n, 4);
    for (uint32_t i = 0; i < n; ++i) v.push_back(uint8_t(rng()));
    return v;
}

Bytes cache_(std::mt19937& rng)
{
    // The stream is opened and closed with nothing written, and the bytes it leaves in the file
    // are taken as the start of the cache. The header thus follows the stream class without being
    // spelled out here.
    Bytes v;
    {
        io::OFStream out;
        out.open("fuzz_header.bin");
        out.close();
        std::FILE* f = std::fopen("fuzz_header.bin", "rb");
        for (int ch; f && (ch = std::fgetc(f)) != EOF;) v.push_back(uint8_t(ch));
        if (f) std::fclose(f);
    }
    put_(v, 0, 4);
    uint32_t count = rng() % 5;
    // One cache in four has -2 ahead of the count, so the loader meets both layouts.
    if (rng() % 4 == 0) put_(v, uint32_t(-2), 4);
    put_(v, count, 4);
    for (uint32_t i = 0; i < count; ++i) {
        std::string name = "music/track" + std::to_string(i) + ".mp3";
        // An entry is the name's length, the name without a terminator, and three 32-bit fields.
        put_(v, uint32_t(name.size()), 4);
        v.insert(v.end(), name.begin(), name.end());
        put_(v, rng(), 4);
        put_(v, rng(), 4);
        put_(v, rng() % 300000, 4);
    }
    put_(v, 1, 4);
    return v;
}

// Bit flips, overwritten fields (0, 2^31 - 1, all ones, random), cuts and inserted runs.
void mutate_(Bytes& v, std::mt19937& rng)
{
    int edits = 1 + int(rng() % 4);
    // Each edit works on the result of the one before. A cut can leave nothing, and the check for
    // empty then ends the loop before a remainder by zero is taken.
    for (int e = 0; e < edits && !v.empty(); ++e) {
        // Mostly the headers, where the sizes and fields are.
        size_t at = rng() % 4 ? rng() % std::min<size_t>(v.size(), 96) : rng() % v.size();
        switch (rng() % 5) {
        case 0: v[at] ^= uint8_t(1 << (rng() % 8)); break;
        case 1: {
            static const uint32_t values[] = {0, 0x7FFFFFFF, 0xFFFFFFFF, 1, 0x80000000};
            uint32_t x = rng() % 2 ? values[rng() % 5] : uint32_t(rng());
            // Lowest byte first, stopping at the end: at two bytes from the end only the low half
            // is written.
            for (int i = 0; i < 4 && at + i < v.size(); ++i) v[at + i] = uint8_t(x >> (8 * i));
            break;
        }
        // Keeps the first at bytes; at 0 empties the file.
        case 2: v.resize(at); break;
        // Puts in 0 to 63 copies of one random byte, which shifts all the fields behind them.
        case 3: v.insert(v.begin() + long(at), rng() % 64, uint8_t(rng())); break;
        case 4: v[at] = uint8_t(rng()); break;
        }
    }
}

void write_(const std::string& path, const Bytes& v)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    // An empty case still creates or truncates the file, so the bytes of the case before can't be
    // read again.
    if (!v.empty()) std::fwrite(v.data(), 1, v.size(), f);
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv)
{
    long iterations = argc > 1 ? std::atol(argv[1]) : 1000;
    uint32_t seed = argc > 2 ? uint32_t(std::atol(argv[2])) : 1;
    std::mt19937 rng(seed);
    // The process id keeps parallel runs apart. The cases use bare file names, so the working
    // directory has to be this folder.
    auto folder = std::filesystem::temp_directory_path() / ("sound_fuzz_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    rx_context()->handler = ignore_report_;
    // The back end and test mode are set before sound_init, so the run starts on the capture
    // device.
    platform::audio::select_backend(platform::audio::Backend::capture);
    sound::sound_device_set_test_mode(true);
    sound::sound_init(nullptr);

    long sources = 0, entries = 0;
    int handles = -1, grown = -1;  // after the first case, when the device's own are open
    for (long i = 0; i < iterations && grown < 0; ++i) {
        Bytes w = wav_(rng);
        mutate_(w, rng);
        write_("f.wav", w);
        // Null is a fine outcome for a mutated file; only sources that opened are played and
        // closed.
        if (sound::WavSource* s = sound::wav_source_open("f.wav")) {
            ++sources;
            int channel = sound::wav_source_start(s, 10, rng() % 2, 0, 0, 0, 9);
            // Rendering and streaming passes alternate on this thread, so refills come at fixed
            // points of a case.
            for (int pass = 0; pass < 4 && channel >= 0; ++pass) {
                sound::sound_audio_device()->render(8192);
                sound::sound_stream_pass();
            }
            // The channel stops before the source it plays from is closed.
            if (channel >= 0) sound::sound_channel_stop(channel);
            sound::wav_source_close(s);
        }
        // Measured even when the open gave null, so refused headers go through this path too.
        sound::sound_wav_length_ms("f.wav");
        // Dropped in each case, or the recording would grow with the number of iterations.
        sound::sound_audio_device()->clear_recording();

        Bytes c = cache_(rng);
        mutate_(c, rng);
        write_("list.dat", c);
        {
            // The block destroys the list before handles are counted, so a file the list itself
            // holds is not taken for a leak.
            music::MusicPlayList list("list.dat");
            entries += long(list.entries().size());
        }
        if (handles < 0) {
            handles = open_handles_();
        } else if (i % 1000 == 999 || i + 1 == iterations) {
            int now = open_handles_();
            // Allows four handles above the first count: with 10 at the start, 14 goes on and 15
            // stops the run. A leak in every case passes this at the first check.
            if (now > handles + 4) {
                std::fprintf(stderr, "sound_fuzz: open file handles grew from %d to %d by case %ld\n",
                             handles, now, i + 1);
                grown = now;
            }
        }
    }
    sound::sound_free_all();
    // Steps out of the scratch folder before it is removed. This cleanup also runs when the count
    // grew, ahead of the failing exit code.
    std::filesystem::current_path("/");
    std::filesystem::remove_all(folder);
    if (grown >= 0) return 1;
    std::printf("sound_fuzz: %ld iterations, %ld WAV sources opened, %ld cache entries read, 0 crashes\n",
                iterations, sources, entries);
    return 0;
}
