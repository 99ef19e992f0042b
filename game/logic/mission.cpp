// A level's mission.
#include "game/logic/mission.h"

#include <cstring>

#include "foundation/io/object_record.h"
#include "foundation/io/object_stream.h"

namespace orvel::ek {

void Mission::save(io::OStream& stream)
{
    stream.write_int8(0);
    stream.write_bool(stopped_);
    stream.write_int32(int32_t(objectives_.size()));
    for (const SharedPtr<Objective>& objective : objectives_) io::write_shared(stream, objective);
    stream.write_bool(failed_);
}

void Mission::load(io::IStream& stream)
{
    int8_t version = 0;
    stream.read_int8(version);
    stream.read_bool(stopped_);
    // Emptied first, so that loading into a mission already in use replaces its objectives instead
    // of adding to them.
    objectives_.clear();
    int32_t count = 0;
    stream.read_int32(count);
    // -2 is a marker, not a count: the real count is the next int32. A stream with -2 and then 3
    // gives three objectives.
    if (count == -2) stream.read_int32(count);
    // A negative count gives no objectives, and a failed stream ends the loop whatever count was
    // read.
    for (int32_t i = 0; i < count && !stream.fail(); ++i) {
        SharedPtr<Objective> objective;
        io::read_shared(stream, objective);
        if (stream.fail()) break;
        objectives_.push_back(objective);
    }
    stream.read_bool(failed_);
}

MissionState Mission::state() const
{
    if (failed_) return ms_failed;
    if (objectives_.empty()) return ms_in_progress;
    bool all = true;
    for (const SharedPtr<Objective>& objective : objectives_) {
        if (!objective || objective->type() != ot_primary) continue;
        if (objective->state() == os_failed) return ms_failed;
        // The loop goes on, because a later primary objective may have failed and that outweighs
        // an unfinished one.
        if (objective->state() != os_succeeded) all = false;
    }
    return all ? ms_succeeded : ms_in_progress;
}

// By index, on a copy of each handle: an update may add objectives.
void Mission::update(float seconds)
{
    for (size_t i = 0; i < objectives_.size(); ++i) {
        SharedPtr<Objective> objective = objectives_[i];
        if (objective) objective->update(seconds);
    }
}

SharedPtr<Objective> Mission::add_objective(const SharedPtr<Objective>& objective)
{
    if (!objective) return {};
    if (SharedPtr<Objective> kept = find_objective(objective->name().c_str())) {
        if (!objective->caption().empty()) kept->set_caption(objective->caption().c_str());
        return kept;
    }
    // The objective is in the list and knows its mission before on_new_objective runs, so an
    // override can already find it by name.
    objectives_.push_back(objective);
    objective->set_mission(this);
    on_new_objective(*objective);
    return objective;
}

SharedPtr<Objective> Mission::find_objective(const char* name) const
{
    // Both pointers are tested before the comparison, since a string must not be compared with a
    // null char pointer.
    for (const SharedPtr<Objective>& objective : objectives_)
        if (objective && name && objective->name() == name) return objective;
    return {};
}

void Mission::set_over()
{
    // Secondary objectives and the failed flag are left alone: after set_failed(true), state()
    // still answers ms_failed.
    for (const SharedPtr<Objective>& objective : objectives_)
        if (objective && objective->type() == ot_primary) objective->set_state(os_succeeded);
}

SharedPtr<Objective> Mission::objective_at(size_t index) const
{
    return index < objectives_.size() ? objectives_[index] : SharedPtr<Objective>();
}

}  // namespace orvel::ek
