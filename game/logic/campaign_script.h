// The campaign's script functions: natives taking and returning script words (native objects by
// their plain addresses), and the two exporters that declare them. The exporters of the game
// register them in their group; they declare the classes CampaignProperty and CampaignLevelData,
// and expect LevelDynamicDataI, Subject, SharedPtr<Subject> and Item declared.
//
// A native never lets an exception into the script: an error (a bad index, a failed copy) is
// recorded with vyn::vyn_err_fnc and raised by the call that ran the script, once it returns.
#pragma once

#include <cstdint>

#include "vyn/binding/exporters.h"

namespace orvel::ek {

class CampaignLevelData;
class CampaignProperty;

namespace campaign_script {

// On the current profile's campaign; nothing without one.
void     set_new_arena_hiscore(uint32_t level, uint32_t score, uint32_t complete);
// Methods of CampaignProperty: the first word is the property.
uint32_t hero_average_level(uint32_t self);
// To the roster, through the handle that holds the character already, or a first one.
void     add_subject(uint32_t self, uint32_t subject);
void     clear_shop(uint32_t self);
void     add_shop_item(uint32_t self, uint32_t item);
void     add_shop_items(uint32_t self, uint32_t item, int32_t n);
void     add_baggage_item(uint32_t self, uint32_t item);
void     add_baggage_items(uint32_t self, uint32_t item, int32_t n);
void     set_money(uint32_t self, uint32_t money);
void     set_slots(uint32_t self, int32_t heroes, int32_t others);
void     set_max_arena_level(uint32_t self, int32_t level);
int32_t  max_arena_level(uint32_t self);
uint32_t arena_hiscore_level(uint32_t self);
uint32_t arena_hiscore_levels_complete(uint32_t self);

// Methods of CampaignLevelData. An index not below "n_subjects" gives none and an error;
// "subject" and "create_in_game_subject" answer the address of the handle kept at the index.
uint32_t n_subjects(uint32_t self);
uint32_t subject(uint32_t self, uint32_t index);
uint32_t create_in_game_subject(uint32_t self, uint32_t index);
int32_t  base_subject_level(uint32_t self);

}  // namespace campaign_script

class CampaignLevelDataVynExporter : public vyn::VynExporter {
public:
    void declare_types() override;
    void declare_functions() override;
};

class CampaignPropertyVynExporter : public vyn::VynExporter {
public:
    void declare_types() override;
    void declare_functions() override;
};

}  // namespace orvel::ek
