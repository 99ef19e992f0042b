// Constant tables of the stream format: bitrates and sampling frequencies, and the frame size
// they give.
#pragma once

#include <cstdint>

namespace orvel {
struct MpegHeader;
}

namespace orvel::mpeg {

// kbit/s by [id][layer code][bitrate index]; indices 0 and 15 hold 0.
extern const int16_t bitrate_kbps[2][4][16];
// Sampling frequency / 50 and in Hz by [id][index]; index 3: -999 and 1.
extern const int16_t frequency_by_50[2][4];
extern const int32_t frequency_hz[2][4];

// Size without the padding slot of a frame with a table bitrate: 0 for bitrate index 15 and
// for free format (index 0), whose size only a search can tell.
int table_frame_size(const MpegHeader& header);
// The padding slot: 4 bytes in layer I, 1 byte otherwise.
int padding_slot(const MpegHeader& header);
// The stream's sampling frequency in Hz (MPEG 2.5 layer III halves the LSF value).
int stream_frequency(const MpegHeader& header);

}  // namespace orvel::mpeg
