// Decodes streams mutated from the conformance streams and from written frames (bit flips, byte
// runs, cuts, splices of other layers and rates) through the sound sources' loop, built with
// AddressSanitizer and UndefinedBehaviorSanitizer: every stream and every PCM buffer is a heap
// block of exactly its size, so any read past the given bytes or write past a frame's PCM
// bytes is reported.
//   mpeg_fuzz <iterations> <stream folder> [seed]
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sound/mpeg/mpeg_decoder.h"
#include "tests/sound/mpeg/frame_writer.h"

using namespace orvel;
using namespace orvel::mpeg::testing;

namespace {

using Bytes = std::vector<uint8_t>;

// A folder that cannot be opened gives no streams, and a file that cannot be opened is skipped, so
// a run can go on with the written seeds alone.
std::vector<Bytes> load_streams_(const std::string& folder) {
  std::vector<Bytes> streams;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return streams;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() > 4 && (name.ends_with(".mp3") || name.ends_with(".mp2"))) {
      names.push_back(name);
    }
  }
  closedir(dir);
  // readdir returns names in no fixed order. Sorting them ties each seed index to the same file,
  // which a repeatable run needs.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    FILE* f = std::fopen((folder + "/" + name).c_str(), "rb");
    if (f == nullptr) continue;
    Bytes bytes;
    // An int keeps EOF apart from the byte 0xFF, which is common in MPEG streams because frame
    // headers begin with it.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    streams.push_back(std::move(bytes));
  }
  return streams;
}

std::vector<Bytes> written_streams_(std::mt19937& rng) {
  std::vector<Bytes> streams;
  // The callback runs twelve times before add returns, so the lambdas may capture the header by
  // reference although it is changed for the next stream.
  auto add = [&](auto make) {
    Bytes stream;
    for (int i = 0; i < 12; ++i) {
      const Bytes frame = make();
      stream.insert(stream.end(), frame.begin(), frame.end());
    }
    streams.push_back(std::move(stream));
  };
  for (int mode : {0, 1, 3}) {
    HeaderFields h;
    h.layer_code = 3;
    h.bitrate_index = 12;
    h.mode = mode;
    add([&] { return write_layer1(random_layer1(rng, h)); });
    h.layer_code = 2;
    h.bitrate_index = mode == 3 ? 8 : 12;  // mono layer II refuses the highest rates
    add([&] { return write_layer2(random_layer2(rng, h)); });
  }
  for (int id : {1, 0}) {
    HeaderFields h;
    h.id = id;
    h.bitrate_index = 14;
    // Intensity and mid/side coding exist only in joint stereo, so this stream needs mode 1. The
    // next one returns to plain stereo for mixed and independent blocks.
    h.mode = 1;
    add([&] { return write_layer3(random_layer3(rng, h, {.intensity = true, .ms = id == 1})); });
    h.mode = 0;
    add([&] {
      return write_layer3(random_layer3(rng, h, {.mixed = true, .independent_blocks = true}));
    });
  }
  return streams;
}

// Both ends are included. A high below low is raised to low, because the distribution requires an
// ordered range: asking for 0 to -1, as for the last index of an empty stream, yields 0.
int random_(std::mt19937& rng, int low, int high) {
  return std::uniform_int_distribution<int>(low, std::max(low, high))(rng);
}

// Copies part of one seed and applies one to four changes to the copy, leaving the seeds as they
// were. The result may be empty.
Bytes mutate_(std::mt19937& rng, const std::vector<Bytes>& seeds) {
  const Bytes& seed = seeds[random_(rng, 0, static_cast<int>(seeds.size()) - 1)];
  // A window of the seed, mostly from its start so the first frames are intact.
  const int length = std::min<int>(static_cast<int>(seed.size()), random_(rng, 64, 6000));
  // One time in four the window starts anywhere that still leaves length bytes. Otherwise it
  // starts at 0.
  const int start =
      random_(rng, 0, 3) == 0 ? random_(rng, 0, static_cast<int>(seed.size()) - length) : 0;
  Bytes s(seed.begin() + start, seed.begin() + start + length);
  const int mutations = random_(rng, 1, 4);
  // A cut or removal can empty the stream, after which there is no byte left to index, so the loop
  // stops early. The size is read afresh for each mutation for the same reason.
  for (int m = 0; m < mutations && !s.empty(); ++m) {
    const int size = static_cast<int>(s.size());
    switch (random_(rng, 0, 4)) {
      case 0:  // bit flips
        for (int k = random_(rng, 1, 16); k > 0; --k) {
          s[random_(rng, 0, size - 1)] ^= static_cast<uint8_t>(1 << random_(rng, 0, 7));
        }
        break;
      case 1: {  // a run of one byte value or of random bytes
        const int at = random_(rng, 0, size - 1);
        const int run = std::min(size - at, random_(rng, 1, 64));
        // One run in three is 0xFF, which resembles the start of a sync word. Otherwise -1 asks
        // for a fresh random byte at each place, and 0 to 255 is repeated through the run.
        const int value = random_(rng, 0, 2) == 0 ? 0xFF : random_(rng, -1, 255);
        for (int i = at; i < at + run; ++i) {
          s[i] = static_cast<uint8_t>(value < 0 ? random_(rng, 0, 255) : value);
        }
        break;
      }
      case 2:  // a cut at the end
        s.resize(random_(rng, 0, size));
        break;
      case 3: {  // a chunk removed from the middle
        const int at = random_(rng, 0, size - 1);
        // The end is held to the stream's size: with 100 bytes, a start of 90 and a draw of 600,
        // the last 10 bytes go.
        s.erase(s.begin() + at, s.begin() + std::min(size, at + random_(rng, 1, 600)));
        break;
      }
      default: {  // a splice of another stream (other layer or rate)
        const Bytes& other = seeds[random_(rng, 0, static_cast<int>(seeds.size()) - 1)];
        const int from = random_(rng, 0, static_cast<int>(other.size()) - 1);
        const int count =
            std::min<int>(static_cast<int>(other.size()) - from, random_(rng, 1, 2000));
        // The position may equal size, which appends the chunk. The chunk comes from the seed list
        // and not from s, so the insertion cannot invalidate its own source, even when both stem
        // from the same seed.
        const int at = random_(rng, 0, size);
        s.insert(s.begin() + at, other.begin() + from, other.begin() + from + count);
        break;
      }
    }
  }
  return s;
}

// Sums over the whole run. Each call to the frame decoder that returns within its bounds counts
// once, either in frames or in refused.
struct Totals {
  long streams = 0;
  long initialised = 0;
  long frames = 0;
  long refused = 0;
};

// The sound sources' loop over a stream held in a heap block of exactly its size.
void decode_(std::mt19937& rng, const Bytes& stream, Totals& totals) {
  const int count = static_cast<int>(stream.size());
  // A vector may own more memory than its size, which would hide a short overrun, so the bytes
  // move to their own block. An empty stream still gets one byte, but neither loop below is
  // entered for it.
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[std::max(count, 1)]);
  std::copy(stream.begin(), stream.end(), bytes.get());
  ++totals.streams;
  auto d = std::make_unique<MpegDecoder>();
  mpeg_decoder_reset(*d, true);
  MpegHeader header{};
  int bitrate = 0;
  int offset = -1;
  int position = 0;
  int size = 0;
  const int head = std::min(count, 4096);
  while (position < head) {
    offset = -1;
    size = mpeg_find_frame(bytes.get() + position, head - position, header, bitrate, offset);
    if (size != 0 || offset < 0) break;
    position += offset + 1;
  }
  // The low two bits choose the channel conversion, and 8 is added one time in four for 8-bit
  // output.
  const int convert = random_(rng, 0, 3) | (random_(rng, 0, 3) == 0 ? 8 : 0);
  if (size != 0 && mpeg_decoder_init(*d, header, size, random_(rng, 0, 2), 0, convert, 24000)) {
    ++totals.initialised;
    const int pcm_bytes = d->pcm_bytes_per_frame;
    std::unique_ptr<uint8_t[]> pcm(new uint8_t[pcm_bytes]);
    // Decoding starts again from the first byte. The header search above only supplied the values
    // for the set-up.
    position = 0;
    while (position < count) {
      offset = -1;
      mpeg_find_frame(bytes.get() + position, count - position, header, bitrate, offset);
      if (offset < 0) break;
      const int available = count - position - offset;
      const MpegDecodeResult r =
          mpeg_decode_frame(*d, bytes.get() + position + offset, pcm.get(), available);
      // The sanitizers watch memory accesses, not returned counts. A count that is too large would
      // send the loop past the stream without a bad access in the decoder, so it is checked here
      // and ends the run.
      if (r.written > pcm_bytes || r.consumed > available || r.consumed < 0 || r.written < 0) {
        std::fprintf(stderr, "frame at %d: consumed %d of %d, wrote %d of %d\n", position + offset,
                     r.consumed, available, r.written, pcm_bytes);
        std::abort();
      }
      if (r.consumed == 0) {
        ++totals.refused;
        // offset is at least 0 here, so both branches move forward by one byte or more and the
        // loop must end.
        position += offset + 1;
      } else {
        ++totals.frames;
        position += offset + r.consumed;
      }
    }
  }
  // Reached whether or not the set-up succeeded, since the reset above ran in either case.
  mpeg_decoder_free(*d);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s iterations stream-folder [seed]\n", argv[0]);
    return 2;
  }
  const long iterations = std::atol(argv[1]);
  // One generator drives the written seeds, the mutations and the decoder options, so the same
  // arguments and the same folder content repeat a run. Without a third argument the seed is 56.
  std::mt19937 rng(argc > 3 ? static_cast<uint32_t>(std::atol(argv[3])) : 56u);
  std::vector<Bytes> seeds = load_streams_(argv[2]);
  // Taken before the written streams are added, so the report can split the two kinds by
  // subtraction.
  const size_t encoded = seeds.size();
  for (Bytes& s : written_streams_(rng)) seeds.push_back(std::move(s));
  // The clock starts after the seeds are loaded and written, so the reported time covers only
  // mutating and decoding.
  const auto start = std::chrono::steady_clock::now();
  Totals totals;
  for (long i = 0; i < iterations; ++i) decode_(rng, mutate_(rng, seeds), totals);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "mpeg_fuzz: %ld streams from %zu encoded and %zu written seeds, %ld initialised, "
      "%ld frames decoded, %ld refused, 0 crashes, 0 reports, %.1f s\n",
      totals.streams, encoded, seeds.size() - encoded, totals.initialised, totals.frames,
      totals.refused, seconds);
  return 0;
}
