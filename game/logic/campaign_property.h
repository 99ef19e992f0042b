// The state of a player's campaign between levels, kept with the player's profile.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/core/shared_ptr.h"
#include "game/logic/baggage_i.h"
#include "game/logic/profile_property.h"
#include "game/logic/subject_i.h"

namespace orvel::ek {

class CampaignLevelData;
class LevelVyn;

// The campaign's missions and the current one, its characters (the roster, and the party that
// goes into the next mission), the party's baggage, the shop's shelves, the money, the arena
// records and the hand-over record of the level being played.
//
// The scripts "init_campaign"(CampaignProperty) and "init_campaign_mission_<n>"(CampaignProperty)
// fill it; a script error or a missing routine raises from the operation that ran it.
class CampaignProperty : public ProfileProperty {
    ORVEL_STORED_TYPE("class orvel::ek::CampaignProperty")

    using Baggages = std::vector<SharedPtr<BaggageI>>;

    // The initial state (3 baggages and 9 shop shelves of 8 x 12 cells, money 100, slots 3 and 1),
    // then "init_campaign" run to its end.
    CampaignProperty();
    // Every field; handles are shared. Runs no script.
    CampaignProperty(const CampaignProperty& other);
    CampaignProperty& operator=(const CampaignProperty&) = delete;
    ~CampaignProperty() override;

    // Version 10. The reader takes versions 0 to 10; fields an older version lacks keep their
    // initial values. A damaged stream fails; what was read before the damage stays.
    void save(io::OStream& stream) override;
    void load(io::IStream& stream) override;

    // Missions.
    const std::vector<SharedPtr<LevelVyn>>& levels() const;
    void                                    add_level(const SharedPtr<LevelVyn>& level);
    int32_t                                 mission_index() const;
    SharedPtr<LevelVyn>                     current_level() const;   // empty past the end
    // Moves on (when there are levels and the party returns): to the next mission, whose init
    // routine runs, or past the last one, which completes the campaign.
    void next_mission();
    void previous_mission();
    // After the mission index moved: runs "init_campaign_mission_<index + 1>", then fits the party
    // into the slots.
    void init_mission();
    bool mission_changed() const;
    void clear_mission_changed();
    bool completed() const;

    // Characters. A hero carries the tag "hero"; the party holds at most hero-slots heroes and
    // other-slots others once a mission is initialised.
    const std::vector<SubjectRef>& roster() const;
    const std::vector<SubjectRef>& party() const;
    std::vector<SubjectRef>&       roster();
    std::vector<SubjectRef>&       party();
    void                           add_subject(const SubjectRef& subject);   // to the roster
    int32_t                        hero_slots() const;
    int32_t                        other_slots() const;
    void                           set_slots(int32_t heroes, int32_t others);
    // The integer mean of the levels of the heroes of roster and party; 0 without a hero.
    int32_t                        hero_average_level() const;

    // The level being played, and the party's return from it.
    const SharedPtr<CampaignLevelData>& level_data() const;
    void                                set_level_data(const SharedPtr<CampaignLevelData>& data);
    bool                                party_returns() const;
    void                                set_party_returns(bool returns);
    // After a won campaign level: the party becomes copies of the level's characters (dead
    // non-heroes left out, dead heroes back at 1 life point) and the level data is released.
    // A failed copy raises and changes nothing.
    void                                take_back_party();

    // Baggage, shop and money. Items are copied through their factories; under a current copy
    // context every copy of one item is the context's one shared copy. A copy no baggage takes is
    // dropped. n <= 0 adds nothing.
    const Baggages& baggage() const;
    const Baggages& shop() const;
    void            clear_shop();
    void            add_shop_items(const io::Object& item, int32_t n = 1);
    void            add_baggage_items(const io::Object& item, int32_t n = 1);
    int32_t         money() const;
    void            set_money(int32_t money);

    // Arena records: the best level with its best score, the levels completed, and the highest
    // level open. A new hiscore compares unsigned.
    void     set_new_arena_hiscore(uint32_t level, uint32_t score, uint32_t complete);
    uint32_t arena_hiscore_level() const;
    uint32_t arena_hiscore_score() const;
    uint32_t arena_levels_complete() const;
    int32_t  max_arena_level() const;
    void     set_max_arena_level(int32_t level);

private:
    struct State;

    std::unique_ptr<State> state_;
};

}  // namespace orvel::ek
