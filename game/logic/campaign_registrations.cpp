// Factories of the campaign's and the levels' persistent classes. Nothing refers to this file:
// programs link the library whole, so that its registrations survive.
#include "foundation/io/factory.h"
#include "game/logic/campaign_level_data.h"
#include "game/logic/campaign_property.h"
#include "game/logic/level_info.h"
#include "game/logic/level_vyn.h"

namespace orvel::ek {
namespace {

Factory<LevelVyn>          level_vyn_factory;
Factory<LevelInfo>         level_info_factory;
Factory<CampaignLevelData> campaign_level_data_factory;
// Reading a campaign record makes a new campaign first, which runs "init_campaign".
Factory<CampaignProperty>  campaign_property_factory;

}  // namespace
}  // namespace orvel::ek
