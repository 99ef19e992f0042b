/*
 * Counts kills and altars and keeps the latest map value of a running mission, announces the
 * mission's events as packets, and turns the counts into a scored result. on_start registers a
 * wrapper with the game; the packets it receives go on to the implementation, whose fields save,
 * load and make_result share. Nothing is counted before on_start has run with a game set. update
 * compares the state with the last one reported and posts only a change. The free functions at the
 * end accept a null mission or objective.
 */
#include "game/logic/mission_simple.h"

#include "foundation/core/exception.h"
#include "foundation/io/object_stream.h"
#include "game/logic/game.h"
#include "game/logic/level_result.h"
#include "game/logic/subject_i.h"
#include "vyn/binding/program.h"

namespace orvel::ek {

class MissionSimple::Impl_ : public LogicPacketHandler {
public:
    // The game holds the wrapper, not the implementation: packets after the mission is gone
    // reach an empty wrapper.
    class DispatcherWrapper : public LogicPacketHandler {
    public:
        explicit DispatcherWrapper(Impl_* impl) : impl(impl) {}
        void on_death(SubjectI* subject) override
        {
            if (impl) impl->on_death(subject);
        }
        void on_altar_complete() override
        {
            if (impl) impl->on_altar_complete();
        }
        void on_map_discovered(uint32_t value) override
        {
            if (impl) impl->on_map_discovered(value);
        }
        Impl_* impl;
    };

    Impl_() : dispatcher(new DispatcherWrapper(this)) {}
    // The wrapper still exists here, as the dispatcher member is released only after this body.
    // Without the reset, a wrapper the game still holds would call into a destroyed object.
    ~Impl_() override { dispatcher->impl = nullptr; }

    void on_death(SubjectI* subject) override
    {
        // A null subject, or one with another player_id(), leaves the count as it is.
        if (subject && subject->player_id() == 1) ++kills;
    }
    void on_altar_complete() override { ++altars; }
    void on_map_discovered(uint32_t value) override { map_discovered = int32_t(value); }

    int32_t                      kills = 0;
    int32_t                      altars = 0;
    int32_t                      map_discovered = 0;
    std::string                  result_routine;
    SharedPtr<DispatcherWrapper> dispatcher;
};

MissionSimple::MissionSimple() : impl_(new Impl_) {}
MissionSimple::MissionSimple(const MissionSimple& other) : Mission(other) { throw_exception("NOT IMPLEMENTED"); }
MissionSimple::~MissionSimple() = default;

void MissionSimple::save(io::OStream& stream)
{
    // Follows the versions that load tells apart; a field added here needs a higher number and a
    // matching test there.
    stream.write_int8(3);
    Mission::save(stream);
    stream.write_int8(int8_t(reported_state_));
    stream.write_int32(impl_->kills);
    stream.write_int32(impl_->altars);
    stream.write_int32(impl_->map_discovered);
    stream.write_string(impl_->result_routine);
}

void MissionSimple::load(io::IStream& stream)
{
    int8_t version = 0, reported = 0;
    stream.read_int8(version);
    // The base part carries its own version byte, separate from the one just read.
    Mission::load(stream);
    stream.read_int8(reported);
    reported_state_ = MissionState(reported);
    // An older stream lacks these fields, and they then keep the values they had, which is 0 in a
    // new mission.
    if (version >= 1) {
        stream.read_int32(impl_->kills);
        stream.read_int32(impl_->altars);
    }
    // Read before the version 2 field because save writes it first: in a version 2 stream the
    // routine's name follows the altars directly, in version 3 this number stands between them.
    if (version >= 3) stream.read_int32(impl_->map_discovered);
    if (version >= 2) stream.read_string(impl_->result_routine);
}

SharedPtr<GameResultInfo> MissionSimple::make_result()
{
    SharedPtr<GameResultInfo> info(new GameResultInfo);
    SharedPtr<LevelResultSimple> result(new LevelResultSimple);
    result->set_kills(impl_->kills);
    result->set_altars(impl_->altars);
    result->set_map_discovered(impl_->map_discovered);
    // The score when no result routine is set.
    int32_t score = 1;
    if (!impl_->result_routine.empty()) {
        static const char* const types[5] = {"Int", "Int", "Int", "Int", "Int"};
        vyn::Program routine;
        routine.init(impl_->result_routine.c_str(), nullptr, types, 4, 1);
        // The routine receives kills, altars, the map value and the optional percentage, in this
        // order.
        const uint32_t argv[4] = {uint32_t(impl_->kills), uint32_t(impl_->altars), uint32_t(impl_->map_discovered),
                                  optional_percentage()};
        routine.exec(nullptr, argv, 4);
        // Read as signed, so a routine can give a negative score.
        score = int32_t(vyn::pop());
    }
    result->set_score(score);
    info->add({result, {0}, {}});
    return info;
}

void MissionSimple::on_new_objective(Objective& objective)
{
    // A local copy, so the text the packet points to lasts through the whole post, even if a
    // handler changes the objective.
    const std::string name = objective.name();
    post_game_packet(game(), make_new_objective_packet(name.c_str()));
}

void MissionSimple::on_start()
{
    // The state at the start is the baseline: update posts nothing until the state differs from
    // it.
    reported_state_ = state();
    post_game_packet(game(), make_mission_start_packet());
    if (game()) game()->add_packet_handler(impl_->dispatcher);
}

void MissionSimple::update(float seconds)
{
    Mission::update(seconds);
    MissionState now = state();
    if (now == reported_state_) return;
    // Noted before posting, so a handler that leads back into update does not report the same
    // change twice.
    reported_state_ = now;
    post_game_packet(game(), make_mission_state_packet(&now));
}

// Null clears the name, and make_result then gives the fixed score.
void               MissionSimple::set_result_routine(const char* name) { impl_->result_routine = name ? name : ""; }
const std::string& MissionSimple::result_routine() const { return impl_->result_routine; }
int32_t            MissionSimple::kills() const { return impl_->kills; }
int32_t            MissionSimple::altars() const { return impl_->altars; }
int32_t            MissionSimple::map_discovered() const { return impl_->map_discovered; }
SharedPtr<PacketHandler> MissionSimple::dispatcher() const { return impl_->dispatcher; }

uint32_t MissionSimple::optional_percentage() const
{
    uint32_t secondary = 0, succeeded = 0;
    for (size_t i = 0; i < objective_count(); ++i) {
        SharedPtr<Objective> objective = objective_at(i);
        if (!objective || objective->type() != ot_secondary) continue;
        ++secondary;
        if (objective->state() == os_succeeded) ++succeeded;
    }
    // Multiplied before dividing, so only the fraction is lost: 2 of 3 gives 200 / 3 = 66. Without
    // secondary objectives the answer is 100, which also avoids a division by zero.
    return secondary ? 100u * succeeded / secondary : 100u;
}

// The game holds the mission; without a game none is made.
Mission* create_simple_mission(Game* game)
{
    if (!game) return nullptr;
    SharedPtr<MissionSimple> mission(new MissionSimple);
    mission->set_result_routine("result_campaign_mission");
    game->set_mission(mission);
    return mission.get();
}

void set_calculate_status_function(Mission* mission, const char* name)
{
    // dynamic_cast gives null for a null mission as well as for one of another type, so both are
    // passed over.
    if (auto* simple = dynamic_cast<MissionSimple*>(mission)) simple->set_result_routine(name);
}

Objective* add_simple_objective(Mission* mission, const char* name, ObjectiveType type, const char* caption)
{
    if (!mission) return nullptr;
    // The result can be an older objective: if the name is taken, the new one is dropped, its type
    // is ignored, and only a non-empty caption is carried over.
    return mission->add_objective(SharedPtr<Objective>(new ObjectiveSimple(name, type, caption))).get();
}

Objective* objective_by_name(Mission* mission, const char* name)
{
    return mission ? mission->find_objective(name).get() : nullptr;
}

void set_failed(Mission* mission, uint32_t failed)
{
    if (mission) mission->set_failed(failed != 0);
}
void set_over(Mission* mission)
{
    if (mission) mission->set_over();
}
void set_state(Objective* objective, ObjectiveState state)
{
    if (objective) objective->set_state(state);
}
// A null objective reads as in progress, so a test for success or failure is false for it.
ObjectiveState state(Objective* objective) { return objective ? objective->state() : os_in_progress; }
const char*    caption(Objective* objective) { return objective ? objective->caption().c_str() : ""; }
void           set_caption(Objective* objective, const char* caption)
{
    if (objective) objective->set_caption(caption);
}

}  // namespace orvel::ek
