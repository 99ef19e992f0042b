// Writes the test signals that the conformance streams are encoded from, as 16-bit WAV files:
//   mpeg_test_signals <path> <rate> <channels> <seconds> sine|sweep|noise|clicks|silence
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Appends the low bytes of the value, lowest first, as WAV fields require: 0x1234 in two bytes
// becomes 34 12.
void put_(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s path rate channels seconds kind\n", argv[0]);
    return 2;
  }
  const int rate = std::atoi(argv[2]);
  const int channels = std::atoi(argv[3]);
  const int frames = static_cast<int>(std::atof(argv[4]) * rate);
  const char* kind = argv[5];
  const double pi = std::numbers::pi;
  // Seeding from the arguments makes repeated runs with the same rate and channel count draw the
  // same noise.
  std::mt19937 rng(static_cast<uint32_t>(rate + channels));
  std::normal_distribution<double> noise(0.0, 0.2);
  // Filter state by channel, then by stage; it has room for two channels.
  double smooth[2][2] = {};

  std::vector<uint8_t> data;
  for (int n = 0; n < frames; ++n) {
    const double t = static_cast<double>(n) / rate;
    for (int c = 0; c < channels; ++c) {
      // Silence has no branch of its own: a kind that matches none below leaves v at zero.
      double v = 0.0;
      if (std::strcmp(kind, "sine") == 0) {
        // The first tone is 440 Hz on the left and 880 Hz on the right, so swapped channels would
        // show.
        v = 0.4 * std::sin(2 * pi * 440.0 * (c + 1) * t) + 0.2 * std::sin(2 * pi * 1250.0 * t);
      } else if (std::strcmp(kind, "sweep") == 0) {
        // -20 dB from 20 Hz up to 0.4 of the rate over the signal.
        const double top = 0.4 * rate;
        // The phase below is the integral of a linear frequency ramp: its slope is 20 Hz at t = 0
        // and top at t = length. Adding c offsets the second channel by one radian.
        const double length = static_cast<double>(frames) / rate;
        v = 0.1 * std::sin(2 * pi * (20.0 * t + (top - 20.0) * t * t / (2 * length)) + c);
      } else if (std::strcmp(kind, "noise") == 0) {
        // White noise through two one-pole low-passes.
        smooth[c][0] += 0.3 * (noise(rng) - smooth[c][0]);
        smooth[c][1] += 0.3 * (smooth[c][0] - smooth[c][1]);
        v = 2.0 * smooth[c][1];
      } else if (std::strcmp(kind, "clicks") == 0) {
        // Two-sample clicks five times a second, every 8820 frames at 44100 Hz, over a faint tone.
        v = (n % (rate / 5) < 2 ? 0.9 : 0.0) + 0.05 * std::sin(2 * pi * 300.0 * t);
      }
      // Clamping comes first because the 16-bit mask below would wrap a larger value to the
      // opposite sign.
      const long sample = std::lround(std::fmax(-1.0, std::fmin(1.0, v)) * 32767.0);
      put_(data, static_cast<uint32_t>(sample) & 0xFFFF, 2);
    }
  }
  std::vector<uint8_t> file;
  file.insert(file.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
  // data chunk's header make 36.
  put_(file, 36 + static_cast<uint32_t>(data.size()), 4);
  file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put_(file, 16, 4);
  put_(file, 1, 2);
  put_(file, channels, 2);
  put_(file, rate, 4);
  put_(file, rate * channels * 2, 4);
  put_(file, channels * 2, 2);
  put_(file, 16, 2);
  file.insert(file.end(), {'d', 'a', 't', 'a'});
  put_(file, static_cast<uint32_t>(data.size()), 4);
  file.insert(file.end(), data.begin(), data.end());
  FILE* f = std::fopen(argv[1], "wb");
  if (f == nullptr || std::fwrite(file.data(), 1, file.size(), f) != file.size()) return 1;
  return std::fclose(f) == 0 ? 0 : 1;
}
