/*
 * Turns a whole MPEG audio stream into samples twice, once with the decoder under test and once
 * with libmpg123, and measures how far the results differ. decode_stream searches for a usable
 * first header, sets the decoder up from it, then starts again at byte 0 and gathers each frame's
 * output. reference_decode sets libmpg123 up so that its samples can be lined up one by one with
 * the float output, and compare takes both lists.
 */
#include "tests/sound/mpeg/stream_decoding.h"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tests/sound/mpeg/float_store.h"

namespace orvel::mpeg::testing {

Decoded decode_stream(const std::vector<uint8_t>& stream, int convert, int reduction, Store store) {
  Decoded out;
  auto decoder = std::make_unique<MpegDecoder>();
  MpegDecoder& d = *decoder;
  mpeg_decoder_reset(d, true);
  const uint8_t* bytes = stream.data();
  const int count = static_cast<int>(stream.size());
  MpegHeader header{};
  int bitrate = 0;
  int offset = 0;
  int position = 0;
  int size = 0;
  // The first valid header within the first 4096 bytes.
  while (position < std::min(count, 4096)) {
    offset = -1;
    size = mpeg_find_frame(bytes + position, std::min(count, 4096) - position, header, bitrate,
                           offset);
    if (size != 0 || offset < 0) break;
    position += offset + 1;
  }
  // Both an absent first frame and a refused set-up end here, with initialised still false. The
  // decoder was reset above, so it can be freed on this path too.
  if (size == 0 || !mpeg_decoder_init(d, header, size, reduction, 0, convert, 24000)) {
    mpeg_decoder_free(d);
    return out;
  }
  out.initialised = true;
  mpeg_decoder_info(d, out.info);
  if (store == Store::floats) use_float_store(d);
  // The buffer is sized after the float store is installed, so it uses the frame size that holds
  // from then on.
  std::vector<uint8_t> pcm(d.pcm_bytes_per_frame);
  position = 0;
  while (position < count) {
    offset = -1;
    mpeg_find_frame(bytes + position, count - position, header, bitrate, offset);
    if (offset < 0) break;
    const MpegDecodeResult r =
        mpeg_decode_frame(d, bytes + position + offset, pcm.data(), count - position - offset);
    // Nothing consumed means the frame was refused. Moving one byte past its header start
    // guarantees progress and lets the search find a later header.
    if (r.consumed == 0) {
      ++out.refused;
      position += offset + 1;
      continue;
    }
    ++out.frames;
    if (store == Store::floats) {
      const size_t n = out.values.size();
      out.values.resize(n + r.written / 4);
      std::memcpy(out.values.data() + n, pcm.data(), r.written);
    } else {
      out.pcm.insert(out.pcm.end(), pcm.begin(), pcm.begin() + r.written);
    }
    position += offset + r.consumed;
  }
  mpeg_decoder_free(d);
  return out;
}

std::vector<float> reference_decode(const std::vector<uint8_t>& stream,
                                    const ReferenceOptions& options) {
  // A function-local static runs the library's initialisation once, however many streams are
  // decoded.
  static const int initialised = mpg123_init();
  (void)initialised;
  int error = 0;
  // Naming the generic decoder keeps libmpg123 from picking one to suit the CPU, so the reference
  // does not vary between machines.
  mpg123_handle* handle = mpg123_new("generic", &error);
  std::vector<float> out;
  if (handle == nullptr) return out;
  // Gapless mode would trim encoder delay and padding, shifting the reference against output that
  // keeps every sample.
  mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  // An info frame (Xing or LAME) is decoded like any other frame instead of being skipped, which
  // keeps the frame counts comparable.
  long flags = MPG123_IGNORE_INFOFRAME | MPG123_QUIET | MPG123_FORCE_FLOAT;
  if (options.convert == 1) flags |= MPG123_MONO_MIX;
  if (options.convert == 2) flags |= MPG123_MONO_LEFT;
  if (options.convert == 3) flags |= MPG123_MONO_RIGHT;
  mpg123_param(handle, MPG123_ADD_FLAGS, flags, 0);
  if (options.down_sample != 0) mpg123_param(handle, MPG123_DOWN_SAMPLE, options.down_sample, 0);
  mpg123_format_none(handle);
  // The list includes the halved and quartered rates, such as 5512 for 22050 / 4, because
  // down-sampled output needs an accepted format as well.
  for (long rate : {2000L, 2756L, 3000L, 4000L, 5512L, 6000L, 8000L, 11025L, 12000L, 16000L, 22050L,
                    24000L, 32000L, 44100L, 48000L}) {
    mpg123_format(handle, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  }
  mpg123_open_feed(handle);
  mpg123_feed(handle, stream.data(), stream.size());
  for (;;) {
    off_t frame = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    const int rc = mpg123_decode_frame(handle, &frame, &audio, &bytes);
    // A format change is announced without audio. As the whole stream was fed beforehand, a
    // request for more data means the end and leaves the loop below, as does an error.
    if (rc == MPG123_NEW_FORMAT) continue;
    if (rc != MPG123_OK) break;
    const size_t n = out.size();
    out.resize(n + bytes / 4);
    std::memcpy(out.data() + n, audio, bytes);
  }
  mpg123_delete(handle);
  for (float& v : out) v *= 32768.0f;
  return out;
}

Difference compare(const std::vector<float>& ours, const std::vector<float>& reference) {
  Difference d;
  d.length_ours = ours.size();
  d.length_reference = reference.size();
  // Only the common length is compared, and both lengths are returned so that a caller can notice
  // missing samples. Errors of 3 and -4 give a max of 4 and an rms of sqrt(25 / 2), about 3.54.
  const size_t n = std::min(ours.size(), reference.size());
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double e = static_cast<double>(ours[i]) - reference[i];
    sum += e * e;
    d.max = std::max(d.max, std::fabs(e));
  }
  d.rms = n == 0 ? 0.0 : std::sqrt(sum / n);
  return d;
}

std::vector<uint8_t> read_file(const char* path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path, "rb");
  // A file that cannot be opened gives the same empty result as an empty file.
  if (f == nullptr) return bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

}  // namespace orvel::mpeg::testing
