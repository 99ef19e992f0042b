// A goal of a mission, and the simple objective that announces its changes.
#pragma once

#include <string>

#include "foundation/io/object.h"
#include "game/logic/mission_states.h"

namespace orvel::ek {

class Mission;

class Objective : public io::Object {
    ORVEL_STORED_TYPE("class orvel::ek::Objective")

    // Version 0, the mission as an object record (by identity), name, caption.
    void save(io::OStream& stream) override;
    void load(io::IStream& stream) override;

    virtual ObjectiveType  type() const = 0;
    virtual ObjectiveState state() const = 0;
    virtual void           set_state(ObjectiveState state) = 0;
    virtual void           update(float seconds) { (void)seconds; }

    void               set_name(const char* name) { name_ = name ? name : ""; }
    void               set_caption(const char* caption) { caption_ = caption ? caption : ""; }
    const std::string& name() const { return name_; }
    const std::string& caption() const { return caption_; }
    Mission*           mission() const { return mission_; }
    void               set_mission(Mission* mission) { mission_ = mission; }

private:
    std::string name_;
    std::string caption_;
    Mission*    mission_ = nullptr;   // not owned
};

// Announces a changed state (with the success or failure sound) and a changed caption in the
// update after the change; the first caption is not announced.
class ObjectiveSimple : public Objective {
    ORVEL_STORED_TYPE("class orvel::ek::ObjectiveSimple")

    ObjectiveSimple() = default;
    ObjectiveSimple(const char* name, ObjectiveType type, const char* caption);

    // Version 0, the Objective part, state, reported state and type as one byte each, reported
    // caption.
    void save(io::OStream& stream) override;
    void load(io::IStream& stream) override;

    ObjectiveType  type() const override { return type_; }
    ObjectiveState state() const override { return state_; }
    void           set_state(ObjectiveState state) override { state_ = state; }
    void           update(float seconds) override;

private:
    ObjectiveState state_ = os_in_progress;
    ObjectiveState reported_state_ = os_in_progress;
    ObjectiveType  type_ = ot_primary;
    std::string    reported_caption_;
};

}  // namespace orvel::ek
