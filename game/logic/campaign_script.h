// The campaign's script functions: natives taking and returning script words, and the exporter
// that declares them. The exporters of the game register it in their group; it declares the
// classes CampaignProperty and CampaignLevelData, and expects Subject and Item declared.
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

// Methods of CampaignLevelData. An index not below "n_subjects" gives none and an error.
uint32_t n_subjects(uint32_t self);
uint32_t subject(uint32_t self, uint32_t index);
uint32_t create_in_game_subject(uint32_t self, uint32_t index);
int32_t  base_subject_level(uint32_t self);
// The level's dynamic data when it is a CampaignLevelData, else none.
uint32_t dynamic_data();

}  // namespace campaign_script

// The script objects of a campaign and of its level data (0 for none).
uint32_t campaign_script_object(CampaignProperty* campaign);
uint32_t level_data_script_object(CampaignLevelData* data);

class CampaignVynExporter : public vyn::VynExporter {
public:
    void declare_types() override;
    void declare_functions() override;
};

}  // namespace orvel::ek
