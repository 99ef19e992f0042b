// The pair tests of two world shapes: intersection, contacts and containment.
#pragma once

#include <cstdint>

#include "game/movement/cls2/shapes.h"

namespace orvel::cls2 {

class Collider;
class Primitive;

// Intersection tests, named by the shapes they are written for (a first). The tolerance is
// the collider's; only box-box uses it.
bool test_intersecting(const Box& a, const Box& b, float tolerance);          // box-box
bool test_intersecting(const Box& box, const Circle& circle, float);          // circle-box
bool test_intersecting(const Circle& a, const Circle& b, float);              // circle-circle
bool test_intersecting(const Circle& circle, const Face& face, float);        // point-face, centre
bool test_intersecting(const Point2& point, const Box& box, float);           // point-box
bool test_intersecting(const Point2& point, const Circle& circle, float);     // point-circle
bool test_intersecting(const Point2& point, const Tube& tube, float);         // point-tube
bool test_intersecting(const Point2& point, const Face& face, float);         // point-face
bool test_intersecting(const Segment& segment, const Circle& circle, float);  // segment-circle
bool test_intersecting(const Tube& tube, const Circle& circle, float);        // tube-circle
bool test_intersecting(const Segment& a, const Segment& b, float);            // axes
bool test_intersecting(const Segment& a, const Tube& b, float);               // axes
bool test_intersecting(const Tube& a, const Segment& b, float);               // axes
bool test_intersecting(const Tube& a, const Tube& b, float);                  // axes

// Contact tests: each reports its contacts through the collider's add_intersection, naming
// the primitives in the order of the test. Box-box throws Intersection for boxes that overlap
// on both axes.
void test_contacts(Collider& collider, Primitive& pa, const Box& a, Primitive& pb, const Box& b,
                   float tolerance);
void test_contacts(Collider& collider, Primitive& pa, const Box& a, Primitive& pb,
                   const Circle& b, float tolerance);
void test_contacts(Collider& collider, Primitive& pa, const Circle& a, Primitive& pb,
                   const Circle& b, float tolerance);
void test_contacts(Collider& collider, Primitive& pa, const Point2& a, Primitive& pb,
                   const Circle& b, float tolerance);
void test_contacts(Collider& collider, Primitive& pa, const Point2& a, Primitive& pb,
                   const Tube& b, float tolerance);
void test_contacts(Collider& collider, Primitive& pa, const Segment& a, Primitive& pb,
                   const Circle& b, float tolerance);
void test_contacts(Collider& collider, Primitive& pa, const Tube& a, Primitive& pb,
                   const Circle& b, float tolerance);

// Containment tests (does a contain b?): an Inside value.
int32_t test_check_inside(const Box& a, const Box& b);
int32_t test_check_inside(const Box& box, const Circle& circle);
int32_t test_check_inside(const Box& box, const Point2& point);
int32_t test_check_inside(const Box& box, const Segment& segment);  // box-axis
int32_t test_check_inside(const Box& box, const Tube& tube);        // box-axis
int32_t test_check_inside(const Face& face, const Point2& point);

}  // namespace orvel::cls2
