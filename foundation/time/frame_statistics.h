// Frame statistics: frame rate over half-second periods, shortest and longest frame over
// two-second windows.
#pragma once

#include <cstdint>

#include "foundation/time/stopwatch.h"

namespace orvel {

class FrameStatistics {
public:
    FrameStatistics() { reset(); }

    void  reset();
    // Accounts one frame: the time on `frame` since its owner last reset it.
    void  on_frame();
    float fps() const { return fps_; }  // 0 until the first period has ended
    float min_seconds() const { return float(min_ticks_) / float(timer_frequency()); }
    float max_seconds() const { return float(max_ticks_) / float(timer_frequency()); }

    Stopwatch frame;  // reset by the owner at the start of every frame

private:
    friend class FrameStatisticsInspector;  // tests move the clocks instead of sleeping
    static constexpr uint64_t no_minimum_ = 10000000000000ull;

    float     fps_ = 0;
    uint64_t  frames_ = 0;      // frames of the current period
    uint64_t  min_ticks_ = 0;   // shortest frame of the current window
    uint64_t  max_ticks_ = 0;   // longest frame of the current window
    uint64_t  period_ = 0;      // half a second in ticks
    uint64_t  window_ = 0;      // two seconds in ticks
    Stopwatch period_clock_;
    Stopwatch window_clock_;
};

}  // namespace orvel
