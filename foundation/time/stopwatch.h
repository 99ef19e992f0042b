// Stopwatch: an interval clock in ticks of timer_ticks that can be paused.
#pragma once

#include <cstdint>

#include "foundation/time/clock.h"

namespace orvel {

// A plain record; a zero-filled one measures from tick 0. While paused, the elapsed time is
// frozen; otherwise it is timer_ticks - start (64-bit, wrapping).
struct Stopwatch {
    uint64_t start = 0;   // tick count at which the elapsed time was zero
    uint64_t frozen = 0;  // elapsed ticks held while paused (also set by set_elapsed)
    bool     paused = false;

    void restart(uint64_t offset = 0) {
        start = timer_ticks() + offset;
        paused = false;
    }
    // Elapsed time becomes ticks; when ticks exceeds the clock, start is 0 instead (the elapsed
    // time then reads the raw clock). Leaves the pause as it is.
    void set_elapsed(uint64_t ticks) { set_elapsed_at(timer_ticks(), ticks); }
    void reset() { set_elapsed(0); }
    void pause() {
        if (!paused) {
            paused = true;
            frozen = timer_ticks() - start;
        }
    }
    void resume() {
        if (paused) {
            paused = false;
            start = timer_ticks() - frozen;
        }
    }
    bool is_paused() const { return paused; }

    uint64_t elapsed() const { return paused ? frozen : timer_ticks() - start; }  // pause-aware
    uint64_t elapsed_ticks() const { return timer_ticks() - start; }              // ignores pause
    uint64_t elapsed_ms() const { return elapsed() * 1000 / timer_frequency(); }

    // set_elapsed and elapsed at a reading now of timer_ticks the caller holds, so that one
    // reading can end one interval and start the next.
    void set_elapsed_at(uint64_t now, uint64_t ticks) {
        start = now > ticks ? now - ticks : 0;
        frozen = ticks;
    }
    uint64_t elapsed_at(uint64_t now) const { return paused ? frozen : now - start; }
};

// The process-wide stopwatch, zero-filled at first use: its elapsed time is the raw clock.
Stopwatch& global_timer();

}  // namespace orvel
