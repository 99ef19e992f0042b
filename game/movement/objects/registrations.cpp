// Factories of the movement level objects. Nothing refers to this file: programs link the
// library whole, so that its registrations survive.
#include "foundation/io/factory.h"
#include "game/movement/objects/way_map.h"
#include "game/movement/objects/way_que.h"

namespace orvel::ek {
namespace {

Factory<WayMap> way_map_factory;
Factory<WayQue> way_que_factory;

}  // namespace
}  // namespace orvel::ek
