// Factories of the campaign tests' characters and items; nothing refers to this file.
#include "foundation/io/factory.h"
#include "tests/game/logic/campaign_objects.h"

namespace orvel::ek::test {
namespace {

Factory<TestSubject> test_subject_factory;
Factory<TestItem>    test_item_factory;

}  // namespace
}  // namespace orvel::ek::test
