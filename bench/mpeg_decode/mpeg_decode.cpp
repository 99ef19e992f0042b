// MPEG audio decoding benchmark: 60 s of 44.1 kHz joint stereo, layer III at 128 kbit/s (lame)
// and layer II at 192 kbit/s (twolame), decoded in memory by this decoder and by libmpg123's
// generic decoder (16-bit output), in one run; also mix-down and half rate against the
// reference's own. Each time is the best of three; a ratio below 1 means this decoder is faster.
// Run: build/run-i386 build/bench/mpeg_decode
#include <mpg123.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "sound/mpeg/mpeg_decoder.h"

using namespace orvel;
using Bytes = std::vector<uint8_t>;

namespace {

// Synthesises a WAV file, has lame and twolame encode it, and times two decoders on each resulting
// stream. Streams are read into memory before the clock starts, so disk access is not measured.
// Each decoder returns the number of PCM bytes it produced, and main marks a row when the two
// totals differ; the samples themselves are not compared. The libmpg123 library is initialised
// once, before any handle is made, and the work folder is removed after the last row.
constexpr int rate = 44100;
constexpr int seconds = 60;

// A music-like test signal: chords with vibrato, filtered noise and a beat of clicks.
void write_wav_(const std::string& path) {
  std::vector<int16_t> samples;
  samples.reserve(2 * rate * seconds);
  std::mt19937 rng(1);
  std::normal_distribution<double> noise(0.0, 0.1);
  double smooth[2] = {0.0, 0.0};
  const double pi = std::numbers::pi;
  for (int n = 0; n < rate * seconds; ++n) {
    const double t = static_cast<double>(n) / rate;
    // The chord's root changes every two seconds, cycling through 0 to 4 semitones above 220 Hz.
    // At t = 5 the index is 2, giving 220 * 2^(2/12), about 247 Hz.
    const double base = 220.0 * std::pow(2.0, static_cast<int>(t / 2) % 5 / 12.0);
    for (int c = 0; c < 2; ++c) {
      double v = 0.0;
      for (double ratio : {1.0, 1.25, 1.5, 2.0, 3.0}) {
        // Higher partials are weaker, and the five amplitudes add up to 0.264 at most. Adding c
        // shifts the second channel by one radian, so the channels differ and joint stereo has a
        // difference to code.
        v += 0.08 / ratio *
             std::sin(2 * pi * base * ratio * t * (1 + 0.002 * std::sin(2 * pi * 5 * t)) + c);
      }
      // A one-pole low-pass: each sample moves a fifth of the way towards fresh noise. Each
      // channel has its own state and draws.
      smooth[c] += 0.2 * (noise(rng) - smooth[c]);
      // The click is a 2 kHz burst over the first 40 of every 22050 samples, about 0.9 ms twice a
      // second.
      v += smooth[c] + (n % (rate / 2) < 40 ? 0.3 * std::sin(2 * pi * 2000 * t) : 0.0);
      // Clamping before scaling bounds the value to 32000 either way, so the narrowing cannot
      // overflow.
      samples.push_back(static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32000)));
    }
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  // Writes the low byte first, as RIFF requires: 44100 (0xAC44) becomes 44 AC 00 00.
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(v >> (8 * i) & 0xFF, f);
  };
  std::fputs("RIFF", f);
  // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk and 8 for
  // the data chunk's header make 36.
  put(36 + data, 4);
  std::fputs("WAVEfmt ", f);
  put(16, 4);
  put(1, 2);
  put(2, 2);
  put(rate, 4);
  put(rate * 4, 4);
  put(4, 2);
  put(16, 2);
  std::fputs("data", f);
  put(data, 4);
  std::fwrite(samples.data(), 2, samples.size(), f);
  std::fclose(f);
}

Bytes read_(const std::string& path) {
  Bytes bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return bytes;
}

// This decoder through the sound sources' loop; returns the PCM bytes.
size_t decode_ours_(const Bytes& stream, int convert, int reduction) {
  auto d = std::make_unique<MpegDecoder>();
  mpeg_decoder_reset(*d, true);
  MpegHeader header{};
  int bitrate = 0;
  int offset = 0;
  const int count = static_cast<int>(stream.size());
  // The first frame must start the setup, and it is sought only in the first 4096 bytes. When none
  // is found, or the decoder refuses it, the result is 0 bytes.
  const int size = mpeg_find_frame(stream.data(), std::min(count, 4096), header, bitrate, offset);
  if (size == 0 || !mpeg_decoder_init(*d, header, size, reduction, 0, convert, 24000)) return 0;
  // Reused for every frame, since only byte counts are kept. 4608 bytes hold 1152 stereo samples
  // of 16 bits.
  std::vector<uint8_t> pcm(4608);
  size_t total = 0;
  int position = 0;
  while (position < count) {
    // Preset so that a search that finds nothing leaves it negative and ends the loop.
    offset = -1;
    mpeg_find_frame(stream.data() + position, count - position, header, bitrate, offset);
    if (offset < 0) break;
    const MpegDecodeResult r = mpeg_decode_frame(*d, stream.data() + position + offset, pcm.data(),
                                                 count - position - offset);
    // The offset is relative to position. A frame that consumes nothing still moves on one byte,
    // or the same frame would be found forever: position 1000, offset 3 gives 1004.
    position += offset + (r.consumed == 0 ? 1 : r.consumed);
    total += r.written;
  }
  mpeg_decoder_free(*d);
  return total;
}

size_t decode_reference_(const Bytes& stream, long flags, int down_sample) {
  int error = 0;
  mpg123_handle* h = mpg123_new("generic", &error);
  // Gapless trimming would drop the encoder's padding and shorten this total against a decoder
  // that writes out whole frames.
  mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_IGNORE_INFOFRAME | MPG123_QUIET | flags, 0);
  if (down_sample) mpg123_param(h, MPG123_DOWN_SAMPLE, down_sample, 0);
  // Clears the accepted formats, then allows 16-bit output only, at the full rate and at the 22050
  // Hz of the half-rate run.
  mpg123_format_none(h);
  for (long r : {22050L, 44100L}) {
    mpg123_format(h, r, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  }
  mpg123_open_feed(h);
  // The whole stream is fed at once, so a later request for more data means the end and stops the
  // loop below.
  mpg123_feed(h, stream.data(), stream.size());
  size_t total = 0;
  for (;;) {
    off_t frame;
    unsigned char* audio;
    size_t bytes;
    const int rc = mpg123_decode_frame(h, &frame, &audio, &bytes);
    // A format notice comes before the first audio and is not an error; breaking here would count
    // nothing.
    if (rc == MPG123_NEW_FORMAT) continue;
    if (rc != MPG123_OK) break;
    total += bytes;
  }
  mpg123_delete(h);
  return total;
}

double best_of_three_(const std::function<size_t()>& run, size_t& bytes) {
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    bytes = run();
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main() {
  mpg123_init();
  const std::filesystem::path work = std::filesystem::temp_directory_path() / "orvel_mpeg_bench";
  std::filesystem::create_directories(work);
  const std::string wav = (work / "music.wav").string();
  write_wav_(wav);
  const std::string layer3 = (work / "music.mp3").string();
  const std::string layer2 = (work / "music.mp2").string();
  if (std::system(("lame -t --quiet -b 128 -m j " + wav + " " + layer3).c_str()) != 0 ||
      std::system(("twolame --quiet -b 192 -m j " + wav + " " + layer2).c_str()) != 0) {
    std::fprintf(stderr, "mpeg_decode: lame and twolame are needed\n");
    return 1;
  }
  struct Case {
    const char* name;
    const std::string& path;
  };
  std::printf("%-34s %10s %10s %8s\n", "60 s of 44.1 kHz joint stereo", "ours (s)", "mpg123 (s)",
              "ratio");
  for (const Case& c :
       {Case{"layer III 128 kbit/s", layer3}, Case{"layer II 192 kbit/s", layer2}}) {
    const Bytes stream = read_(c.path);
    struct Variant {
      const char* name;
      int convert;
      int reduction;
      long flags;
      int down_sample;
    };
    // Each variant pairs this decoder's convert and reduction arguments with the matching
    // libmpg123 flag or down-sampling setting, so both sides do the same job.
    for (const Variant& v :
         {Variant{"stereo", 0, 0, 0, 0}, Variant{"mix-down", 1, 0, MPG123_MONO_MIX, 0},
          Variant{"half rate", 0, 1, 0, 1}}) {
      size_t ours_bytes = 0;
      size_t reference_bytes = 0;
      const double ours =
          best_of_three_([&] { return decode_ours_(stream, v.convert, v.reduction); }, ours_bytes);
      const double reference = best_of_three_(
          [&] { return decode_reference_(stream, v.flags, v.down_sample); }, reference_bytes);
      std::printf("%-22s %-11s %10.3f %10.3f %8.2f%s\n", c.name, v.name, ours, reference,
                  ours / reference, ours_bytes == reference_bytes ? "" : "  (output sizes differ)");
    }
  }
  std::filesystem::remove_all(work);
  return 0;
}
