/*
 * Stores objectives and turns changes of their state and caption into packets posted to the
 * mission's game. Setters only change the fields; update compares them with the last reported
 * values, posts what differs and remembers it. The reported values are stored with the objective,
 * so a loaded one does not announce again what was already reported.
 */
#include "game/logic/objective.h"

#include "foundation/io/data_path.h"
#include "foundation/io/object_stream.h"
#include "game/logic/logic_packets.h"
#include "game/logic/mission.h"
#include "game/logic/sound_hook.h"

namespace orvel::ek {

void Objective::save(io::OStream& stream)
{
    stream.write_int8(0);
    // Under its own class's name: an objective written before its mission writes the mission whole.
    stream.write_object(mission_, mission_ ? mission_->stored_type() : Mission::stored_type_name);
    stream.write_string(name_);
    stream.write_string(caption_);
}

void Objective::load(io::IStream& stream)
{
    int8_t version = 0;
    stream.read_int8(version);
    io::Object* mission = stream.read_object();
    // The mission becomes null when the record holds none or an object that is not a Mission.
    mission_ = dynamic_cast<Mission*>(mission);
    stream.read_string(name_);
    stream.read_string(caption_);
}

ObjectiveSimple::ObjectiveSimple(const char* name, ObjectiveType type, const char* caption) : type_(type)
{
    set_name(name);
    set_caption(caption);
}

void ObjectiveSimple::save(io::OStream& stream)
{
    stream.write_int8(0);
    // The base part carries a version byte of its own after this class's, so load has to read the
    // parts in the same order.
    Objective::save(stream);
    stream.write_int8(int8_t(state_));
    stream.write_int8(int8_t(reported_state_));
    stream.write_int8(int8_t(type_));
    stream.write_string(reported_caption_);
}

void ObjectiveSimple::load(io::IStream& stream)
{
    int8_t version = 0, state = 0, reported = 0, type = 0;
    stream.read_int8(version);
    Objective::load(stream);
    stream.read_int8(state);
    stream.read_int8(reported);
    stream.read_int8(type);
    stream.read_string(reported_caption_);
    state_ = ObjectiveState(state);
    reported_state_ = ObjectiveState(reported);
    type_ = ObjectiveType(type);
}

void ObjectiveSimple::update(float)
{
    // Handlers may rename the objective while a packet is delivered: the packet keeps a copy.
    Game*             game = mission() ? mission()->game() : nullptr;
    const std::string name_copy = name();
    if (state_ != reported_state_) {
        ObjectiveState state = state_;
        post_game_packet(game, make_objective_state_packet(name_copy.c_str(), &state));
        if (state == os_succeeded) sound_play_random_variant(io::data_path("sounds/objective-success.wav"));
        if (state == os_failed) sound_play_random_variant(io::data_path("sounds/objective-failed.wav"));
        // The copy taken before posting is remembered, not the field: if a handler sets another
        // state during delivery, the two differ and the next update announces it.
        reported_state_ = state;
    }
    if (caption() != reported_caption_) {
        const std::string caption_copy = caption();
        // Read before the reported caption is overwritten, since an empty one marks a first
        // caption. The same holds after a caption was cleared: going from "A" to "" is announced,
        // going on from "" to "B" is not.
        bool              announce = !reported_caption_.empty();
        reported_caption_ = caption_copy;
        if (announce) post_game_packet(game, make_objective_caption_packet(name_copy.c_str(), caption_copy.c_str()));
    }
}

}  // namespace orvel::ek
