// Factories of the activators. Nothing refers to this file: programs link the library whole.
// The minigame objects have none: they are not saved with the game.
#include "foundation/io/factory.h"
#include "game/logic/activators.h"

namespace orvel::ek {
namespace {

Factory<ActivatorUpdater> activator_updater_factory;
Factory<ActivatorTimer>   activator_timer_factory;

}  // namespace
}  // namespace orvel::ek
