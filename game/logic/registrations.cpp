// Factories of the game core's persistent classes. Nothing refers to this file: programs link
// the library whole, so that its registrations survive.
#include "foundation/io/factory.h"
#include "game/logic/game_action.h"
#include "game/logic/game_packets.h"
#include "game/logic/logic_packets.h"
#include "game/logic/level_result.h"
#include "game/logic/mission_simple.h"
#include "game/logic/script_obj.h"

namespace orvel::ek {
namespace {

Factory<Mission>            mission_factory;
Factory<TriggerCustomData>  trigger_custom_data_factory;
Factory<ToClientGameStart>  game_start_factory;
Factory<ToClientGameTick>   game_tick_factory;
Factory<ToServerGameInited> game_inited_factory;
Factory<PacketHandlerObj>   packet_handler_obj_factory;
Factory<MissionSimple>      mission_simple_factory;
Factory<ObjectiveSimple>    objective_simple_factory;
Factory<LevelResultSimple>  level_result_simple_factory;

// Read scripts remove themselves when done unless their stream says otherwise.
Factory<Script>             script_factory;

}  // namespace
}  // namespace orvel::ek
