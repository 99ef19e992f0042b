// Factories of the AI's persistent classes; nothing refers to this file.
#include "foundation/io/factory.h"
#include "game/ai/ai_vyn.h"

namespace orvel::ek {
namespace {

Factory<AiVyn> ai_vyn_factory;

}  // namespace
}  // namespace orvel::ek
