// The collision classes' factories are found by their stored names alone: the file that
// registers them is referenced by nothing, so this holds only when the library is linked whole.
#include <gtest/gtest.h>

#include "foundation/io/factory.h"
#include "foundation/io/object.h"

namespace orvel {
namespace {

TEST(Cls2Primitives, FactoriesRegisteredUnderTheirStoredNames)
{
    const char* names[] = {
        "class orvel::cls2::PrimitiveProxy<class orvel::cls2::Box>",
        "class orvel::cls2::PrimitiveProxy<class orvel::math::Circle<float> >",
        "class orvel::cls2::PrimitiveProxy<class orvel::math::Point2<float> >",
        "class orvel::cls2::PrimitiveProxy<class orvel::cls2::Segment>",
        "class orvel::cls2::PrimitiveProxy<class orvel::cls2::Tube>",
        "class orvel::cls2::PrimitiveProxy<class orvel::cls2::Face>",
        "class orvel::cls2::Properties",
    };
    for (const char* name : names) {
        AbstractFactory* factory = find_factory(name);
        ASSERT_NE(factory, nullptr) << name;
        void* created = factory->create();
        EXPECT_STREQ(static_cast<io::Object*>(created)->stored_type(), name);
        factory->destroy(created);
    }
}

}  // namespace
}  // namespace orvel
