// Frame statistics over half-second periods and two-second windows.
#include "foundation/time/frame_statistics.h"

namespace orvel {

// Folds each frame's time into a shortest and longest value per window and a frame count per
// period. The owner must reset the frame stopwatch, as on_frame only reads it.
void FrameStatistics::reset() {
    frame.restart();
    fps_ = 0;
    frames_ = 0;
    min_ticks_ = no_minimum_;
    max_ticks_ = 0;
    period_ = timer_frequency() / 2;
    window_ = timer_frequency() * 2;
    period_clock_.restart();
    window_clock_.restart();
}

void FrameStatistics::on_frame() {
    uint64_t v = frame.elapsed();
    if (window_clock_.elapsed() <= window_) {
        if (v < min_ticks_) min_ticks_ = v;
        if (v > max_ticks_) max_ticks_ = v;
    } else {
        // The frame that finds the window expired becomes the first of the next.
        min_ticks_ = max_ticks_ = v;
        window_clock_.set_elapsed(0);
    }
    frames_ += 1;

    uint64_t w = period_clock_.elapsed();
    if (w <= period_) return;
    // w exceeds half a second, so ms is not zero; 31 frames in 500 ms give 62.
    uint64_t ms = w * 1000 / timer_frequency();
    fps_ = float(double(frames_) * 1000 / double(ms));
    frames_ = 0;
    period_clock_.set_elapsed(0);
}

}  // namespace orvel
