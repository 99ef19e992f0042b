// The characters the campaign brings into a level, and the level's copies of them.
#pragma once

#include <cstdint>
#include <vector>

#include "game/logic/level.h"
#include "game/logic/subject_i.h"

namespace orvel::ek {

// Invariant: in_game() is exactly as long as subjects(); entry i is the level's copy of
// subjects()[i] or empty.
//
// | byte version 0 | int32 base level | subjects | in-game subjects |, each vector an int32 count
// (-2 then the count) and shared-handle records.
class CampaignLevelData : public LevelDynamicDataI {
    ORVEL_STORED_TYPE("class orvel::ek::CampaignLevelData")

    CampaignLevelData() = default;

    void save(io::OStream& stream) override;
    // A damaged stream fails; the vectors keep the handles read before it (and stay as long as
    // each other).
    void load(io::IStream& stream) override;
    void reset_in_game() override;

    // Appends the character; its in-game entry is empty. The base level is computed anew.
    void add_subject(const SubjectRef& subject);

    const std::vector<SubjectRef>& subjects() const { return subjects_; }
    const std::vector<SubjectRef>& in_game() const { return in_game_; }
    int32_t                        base_subject_level() const { return base_level_; }

    // A new copy of the in-game character at the index; empty when there is none there or it
    // was removed from its game. Stream failures of the copy raise.
    SubjectRef in_game_copy(size_t index) const;
    // A copy of subjects[index], kept as the in-game character at the index (what was there is
    // released) and returned. The index must be below the number of subjects; the copy is
    // written to the general log as "index count".
    SubjectRef create_in_game_subject(size_t index);

private:
    std::vector<SubjectRef> subjects_;
    std::vector<SubjectRef> in_game_;
    int32_t                 base_level_ = 0;
};

// The integer mean of the levels of the heroes among the handles, 0 without one.
int32_t hero_average_level(const std::vector<const std::vector<SubjectRef>*>& groups);

// A copy of the character through the object-stream file "temp.sb" of the working folder (its
// compact campaign form written, then read into a new character). Stream failures raise.
SubjectRef copy_through_temp_file(SubjectI& subject);

}  // namespace orvel::ek
