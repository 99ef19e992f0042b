// Factories of the collision classes, registered at start-up under their stored names. Nothing
// refers to this file: programs link the library whole.
#include "foundation/io/factory.h"
#include "game/movement/cls2/primitive.h"

namespace orvel::cls2 {
namespace {

Factory<BoxPrimitive>     box_factory;
Factory<CirclePrimitive>  circle_factory;
Factory<PointPrimitive>   point_factory;
Factory<SegmentPrimitive> segment_factory;
Factory<TubePrimitive>    tube_factory;
Factory<FacePrimitive>    face_factory;
Factory<Properties>       properties_factory;

}  // namespace
}  // namespace orvel::cls2
