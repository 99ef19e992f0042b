/*
 * Turns header fields into frame size, padding and sampling frequency by table lookup and integer
 * arithmetic.
 */
#include "sound/mpeg/stream_tables.h"

#include "sound/mpeg/mpeg_decoder.h"

namespace orvel::mpeg {

const int16_t bitrate_kbps[2][4][16] = {
    {
        {},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    },
    {
        {},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    },
};

const int16_t frequency_by_50[2][4] = {{441, 480, 320, -999}, {882, 960, 640, -999}};
const int32_t frequency_hz[2][4] = {{22050, 24000, 16000, 1}, {44100, 48000, 32000, 1}};

int table_frame_size(const MpegHeader& h) {
  const int br = bitrate_kbps[h.id][h.layer_code][h.bitrate_index];
  const int f = frequency_by_50[h.id][h.sampling_frequency_index];
  // Catches free format, invalid bitrates and the reserved frequency's -999 before the division.
  if (br == 0 || f <= 0) return 0;
  switch (h.layer_code) {
    case 3:
      // Rounds down to whole 4-byte slots: 384 kbit/s at 44.1 kHz gives 4 * 104 = 416.
      return 4 * (240 * br / f);
    case 2:
      return 2880 * br / f;
    case 1:
      // MPEG-2 frames carry half the samples, hence 1440. MPEG 2.5 also halves the frequency,
      // which the table does not show, so the two cancel and 2880 stays.
      return (h.id == 0 && h.sync_kind == 1 ? 1440 : 2880) * br / f;
    default:
      return 0;
  }
}

int padding_slot(const MpegHeader& h) { return h.layer_code == 3 ? 4 : 1; }

int stream_frequency(const MpegHeader& h) {
  const int fs = frequency_hz[h.id][h.sampling_frequency_index];
  return h.sync_kind == 2 && h.layer_code == 1 ? fs / 2 : fs;
}

}  // namespace orvel::mpeg
