// Level objects that wake the mission script at intervals through logic packets.
#pragma once

#include <cstdint>
#include <string>

#include "game/logic/obj.h"

namespace orvel::ek {

class Game;

// Posts an update event carrying the elapsed game time once a period has passed since the noted
// time, then moves the noted time on by one period: after a long pause the events come one per
// tick until it has caught up.
class ActivatorUpdater : public Obj {
    ORVEL_STORED_TYPE("class orvel::ek::ActivatorUpdater")

    ActivatorUpdater() = default;
    explicit ActivatorUpdater(float period) : period_(period) {}
    ~ActivatorUpdater() override = default;

    // Version 0, the Obj part, period, last time (floats). A loaded updater keeps its last time
    // when the game takes it.
    void save(io::OStream& stream) override;
    void load(io::IStream& stream) override;

    void on_add() override;      // notes the game time (unless just loaded)
    void on_update() override;

    float period() const { return period_; }
    float last_time() const { return last_time_; }

private:
    float period_ = 0.0f;
    float last_time_ = 0.0f;
    bool  loaded_ = false;   // on_add keeps what load read
};

// Posts a timer event carrying its name once the game time is strictly past the next time; a
// repeating timer keeps its phase (the next time grows by the period), a one-shot one disarms.
class ActivatorTimer : public Obj {
    ORVEL_STORED_TYPE("class orvel::ek::ActivatorTimer")

    ActivatorTimer() = default;
    ActivatorTimer(const char* name, float period, bool repeat);
    ~ActivatorTimer() override = default;

    // Version 0, the Obj part, period, next time (floats), repeat, name, armed. A loaded timer
    // keeps its next time and armed flag when the game takes it (a spent one-shot stays silent).
    void save(io::OStream& stream) override;
    void load(io::IStream& stream) override;

    void on_add() override;      // arms it, next time = now + period (unless just loaded)
    void on_update() override;

    float              period() const { return period_; }
    float              next_time() const { return next_time_; }
    bool               repeats() const { return repeat_; }
    const std::string& name() const { return name_; }
    bool               is_armed() const { return armed_; }

private:
    float       period_ = 0.0f;
    float       next_time_ = 0.0f;
    bool        repeat_ = false;
    std::string name_;
    bool        armed_ = false;   // false until added to a game
    bool        loaded_ = false;
};

// Script functions: a new activator added to the game (nothing without a game).
void add_activator_updater(Game* game, float period);
void add_activator_timer(Game* game, const char* name, float period, uint32_t repeat);   // non-zero repeats

}  // namespace orvel::ek
