// The pair tests of two world shapes: intersection, contacts and containment.
#include "game/movement/cls2/pair_tests.h"

#include <algorithm>
#include <cmath>

#include "game/movement/cls2/collider.h"

namespace orvel::cls2 {

namespace {

float sign(float v)
{
    return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f);
}

// The vector v scaled to the length; a zero vector points along +x.
Vec2 toward(Vec2 v, float length)
{
    // A zero vector has no direction to scale, so +x is chosen. This happens when a circle's
    // centre and the other point coincide: for radius 2 at (1, 1) the rim point becomes (3, 1).
    if (v.x == 0 && v.y == 0) return {length, 0};
    return v.set_length(length);
}

// The rim point of the circle (c, r) towards q.
Vec2 rim_point(const Circle& circle, Vec2 q)
{
    Vec2 c(circle.x, circle.y);
    return c + toward(q - c, circle.radius);
}

// c + clamp(dot(p - c, d), -h, h) d: the point of an axis closest to p.
Vec2 closest_on_axis(Vec2 centre, Vec2 direction, float half_length, Vec2 p)
{
    // The direction must have unit length for t to be a distance, and the half length must not be
    // negative, as std::clamp needs its bounds in order.
    float t = std::clamp((p - centre).dot(direction), -half_length, half_length);
    return centre + direction.scaled(t);
}

// The box's point closest to p (p itself when inside).
Vec2 closest_in_box(const Box& box, Vec2 p)
{
    Vec2 d = p - box.centre;
    // Each axis is clamped on its own. For a box at (0, 0) with half sizes (2, 1) and p = (5,
    // 0.5), x is cut to 2 and y stays 0.5, giving (2, 0.5).
    return {box.centre.x + sign(d.x) * std::min(std::fabs(d.x), box.half.x),
            box.centre.y + sign(d.y) * std::min(std::fabs(d.y), box.half.y)};
}

// (Q.y - P.y)(p.x - P.x) - (p.y - P.y)(Q.x - P.x)
float edge_side(Point2 P, Point2 Q, Vec2 p)
{
    return (Q.y - P.y) * (p.x - P.x) - (p.y - P.y) * (Q.x - P.x);
}

// The point is inside when it lies on the same side of all three edges, whichever way the vertices
// run. For (0, 0), (4, 0), (0, 4) and p = (1, 1) the sides are -8, -4 and -4, so the three flags
// are false and agree. A point on an edge gives 0, which counts as negative, so the winding
// decides whether it is in.
bool point_in_face(Vec2 p, const Face& face)
{
    const Point2* v = face.vertices;
    bool          bc = edge_side(v[1], v[2], p) > 0;
    bool          ab = edge_side(v[0], v[1], p) > 0;
    bool          ca = edge_side(v[2], v[0], p) > 0;
    return bc == ab && ab == ca;
}

bool strictly_inside(const Box& box, Vec2 p)
{
    return box.min_x() < p.x && p.x < box.max_x() && box.min_y() < p.y && p.y < box.max_y();
}

// The axes P1P2 and P3P4 cross; parallel ones (equal slopes) never do, touching ends do.
bool axes_cross(Vec2 p1, Vec2 p2, Vec2 p3, Vec2 p4)
{
    // Vertical axes divide by zero and give infinite slopes. Should two of those differ in sign,
    // den is 0 and the range checks on ua and ub fail, so the answer is still false.
    if ((p1.y - p2.y) / (p1.x - p2.x) == (p3.y - p4.y) / (p3.x - p4.x)) return false;
    float den = (p4.y - p3.y) * (p2.x - p1.x) - (p4.x - p3.x) * (p2.y - p1.y);
    // ua and ub place the crossing along each axis, from 0 at the first end to 1 at the second.
    // For (0, 0)-(2, 2) and (0, 2)-(2, 0) den is -8 and both are -4 / -8 = 0.5, so the axes cross.
    float ua = ((p4.x - p3.x) * (p1.y - p3.y) - (p4.y - p3.y) * (p1.x - p3.x)) / den;
    float ub = ((p2.x - p1.x) * (p1.y - p3.y) - (p2.y - p1.y) * (p1.x - p3.x)) / den;
    return 0 <= ua && ua <= 1 && 0 <= ub && ub <= 1;
}

void report(Collider& collider, Primitive& a, Vec2 point_a, Primitive& b, Vec2 point_b)
{
    collider.add_intersection({&a, point_a, &b, point_b});
}

}  // namespace

// ---- intersecting ----
bool test_intersecting(const Box& a, const Box& b, float t)
{
    return b.min_x() <= a.max_x() + t && b.max_x() >= a.min_x() - t &&
           b.min_y() <= a.max_y() + t && b.max_y() >= a.min_y() - t;
}

bool test_intersecting(const Box& box, const Circle& circle, float)
{
    Vec2 c(circle.x, circle.y);
    return circle.radius * circle.radius >= (closest_in_box(box, c) - c).length_squared();
}

bool test_intersecting(const Circle& a, const Circle& b, float)
{
    float r = a.radius + b.radius;
    return r * r >= (Vec2(a.x, a.y) - Vec2(b.x, b.y)).length_squared();
}

bool test_intersecting(const Circle& circle, const Face& face, float)
{
    return point_in_face({circle.x, circle.y}, face);
}

bool test_intersecting(const Point2& point, const Box& box, float)
{
    return std::fabs(point.x - box.centre.x) <= box.half.x &&
           std::fabs(point.y - box.centre.y) <= box.half.y;
}

bool test_intersecting(const Point2& point, const Circle& circle, float)
{
    return circle.radius * circle.radius >
           (as_vector(point) - Vec2(circle.x, circle.y)).length_squared();
}

bool test_intersecting(const Point2& point, const Tube& tube, float)
{
    Vec2 p = as_vector(point);
    // Points beyond either end are refused, so for a point the tube ends flat; the tube-circle
    // test has no such check, and there the ends act as round caps.
    if (std::fabs((p - tube.centre).dot(tube.direction)) > tube.half_length) return false;
    Vec2 q = closest_on_axis(tube.centre, tube.direction, tube.half_length, p);
    return (p - q).length_squared() <= tube.radius * tube.radius;
}

bool test_intersecting(const Point2& point, const Face& face, float)
{
    return point_in_face(as_vector(point), face);
}

bool test_intersecting(const Segment& segment, const Circle& circle, float)
{
    Vec2 c(circle.x, circle.y);
    Vec2 q = closest_on_axis(segment.centre, segment.direction, segment.half_length, c);
    return circle.radius * circle.radius >= (c - q).length_squared();
}

bool test_intersecting(const Tube& tube, const Circle& circle, float)
{
    Vec2  c(circle.x, circle.y);
    Vec2  q = closest_on_axis(tube.centre, tube.direction, tube.half_length, c);
    float r = tube.radius + circle.radius;
    return r * r >= (c - q).length_squared();
}

bool test_intersecting(const Segment& a, const Segment& b, float)
{
    return axes_cross(a.first_end(), a.second_end(), b.first_end(), b.second_end());
}
bool test_intersecting(const Segment& a, const Tube& b, float t)
{
    return test_intersecting(a, b.axis(), t);
}
bool test_intersecting(const Tube& a, const Segment& b, float t)
{
    return test_intersecting(a.axis(), b, t);
}
bool test_intersecting(const Tube& a, const Tube& b, float t)
{
    return test_intersecting(a.axis(), b.axis(), t);
}

// ---- contacts ----
void test_contacts(Collider& collider, Primitive& pa, const Point2& a, Primitive& pb,
                   const Circle& b, float)
{
    Vec2 p = as_vector(a);
    if (b.radius * b.radius >= (p - Vec2(b.x, b.y)).length_squared())
        report(collider, pa, p, pb, rim_point(b, p));
}

void test_contacts(Collider& collider, Primitive& pa, const Point2& a, Primitive& pb,
                   const Tube& b, float)
{
    Vec2 p = as_vector(a);
    if (std::fabs((p - b.centre).dot(b.direction)) > b.half_length) return;
    Vec2 q = closest_on_axis(b.centre, b.direction, b.half_length, p);
    if ((p - q).length_squared() > b.radius * b.radius) return;
    report(collider, pa, p, pb, q + toward(p - q, 1));
}

void test_contacts(Collider& collider, Primitive& pa, const Circle& a, Primitive& pb,
                   const Circle& b, float t)
{
    Vec2  ca(a.x, a.y), cb(b.x, b.y);
    // The tolerance widens the reach, so circles slightly apart still give a contact. For radius 2
    // at (0, 0) and at (3, 0) the points are (2, 0) and (1, 0), each facing the other centre.
    float r = a.radius + b.radius + t;
    if (r * r >= (ca - cb).length_squared())
        report(collider, pa, rim_point(a, cb), pb, rim_point(b, ca));
}

void test_contacts(Collider& collider, Primitive& pa, const Segment& a, Primitive& pb,
                   const Circle& b, float)
{
    Vec2 c(b.x, b.y);
    // A circle whose centre projects past an end gives no contact, even when test_intersecting
    // says that it touches that end.
    if (std::fabs((c - a.centre).dot(a.direction)) > a.half_length) return;
    Vec2 q = closest_on_axis(a.centre, a.direction, a.half_length, c);
    if (b.radius * b.radius >= (c - q).length_squared())
        report(collider, pa, q, pb, rim_point(b, q));
}

void test_contacts(Collider& collider, Primitive& pa, const Tube& a, Primitive& pb,
                   const Circle& b, float)
{
    Vec2 c(b.x, b.y);
    if (!(std::fabs((c - a.centre).dot(a.direction)) <= a.half_length + 0.00001f)) return;
    Vec2  q = closest_on_axis(a.centre, a.direction, a.half_length, c);
    float s = (c - q).length_squared();
    float r = b.radius + a.radius;
    // A centre exactly on the axis (s of 0) gives no contact, as there is no side of the tube to
    // put the point on.
    if (!(s > 0 && s <= r * r)) return;
    report(collider, pa, q + toward(c - q, a.radius), pb, rim_point(b, q));
}

void test_contacts(Collider& collider, Primitive& pa, const Box& a, Primitive& pb,
                   const Circle& b, float t)
{
    Vec2 c(b.x, b.y);
    Vec2 p = closest_in_box(a, c);
    if (t + b.radius >= (p - c).length()) report(collider, pa, p, pb, rim_point(b, p));
}

// Boxes side by side give two contacts along their shared stretch of edge, boxes that only
// meet near a corner (within the tolerance) one; overlapping boxes have no contact edge.
void test_contacts(Collider& collider, Primitive& pa, const Box& a, Primitive& pb, const Box& b,
                   float t)
{
    float ax0 = a.min_x(), ax1 = a.max_x(), ay0 = a.min_y(), ay1 = a.max_y();
    float bx0 = b.min_x(), bx1 = b.max_x(), by0 = b.min_y(), by1 = b.max_y();
    auto  two = [&](Vec2 a1, Vec2 b1, Vec2 a2, Vec2 b2) {
        report(collider, pa, a1, pb, b1);
        report(collider, pa, a2, pb, b2);
    };

    // The four sides are tried in turn and the first that separates the boxes settles the result,
    // so boxes apart on both axes are handled as separated in x.
    if (ax1 <= bx0) {  // a left of b
        if (ax1 + t < bx0) return;
        // lo to hi is the shared stretch in y. For a = [0, 2] x [0, 2] and b = [2, 4] x [1, 3] it
        // is 1 to 2, giving contacts at (2, 2) and (2, 1). If b started at y = 2, lo and hi would
        // both be 2 and the single corner contact (2, 2) would result.
        float lo = std::max(ay0, by0), hi = std::min(ay1, by1);
        if (lo < hi)
            two({ax1, hi}, {bx0, hi}, {ax1, lo}, {bx0, lo});
        else if (lo <= hi + t)
            ay0 >= by1 ? report(collider, pa, {ax1, ay0}, pb, {bx0, by1})
                       : report(collider, pa, {ax1, ay1}, pb, {bx0, by0});
        return;
    }
    if (bx1 <= ax0) {  // a right of b
        if (bx1 + t < ax0) return;
        float lo = std::max(ay0, by0), hi = std::min(ay1, by1);
        if (lo < hi)
            two({ax0, hi}, {bx1, hi}, {ax0, lo}, {bx1, lo});
        else if (lo <= hi + t)
            ay0 >= by1 ? report(collider, pa, {ax0, ay0}, pb, {bx1, by1})
                       : report(collider, pa, {ax0, ay1}, pb, {bx1, by0});
        return;
    }
    // From here on the x ranges overlap, so lo < hi holds unless a box has no width.
    if (ay1 <= by0) {  // a below b
        if (ay1 + t < by0) return;
        float lo = std::max(ax0, bx0), hi = std::min(ax1, bx1);
        if (lo < hi)
            two({hi, ay1}, {hi, by0}, {lo, ay1}, {lo, by0});
        else if (lo <= hi + t)
            ax0 >= bx1 ? report(collider, pa, {ax0, ay1}, pb, {bx1, by0})
                       : report(collider, pa, {ax1, ay1}, pb, {bx0, by0});
        return;
    }
    if (by1 <= ay0) {  // a above b
        if (by1 + t < ay0) return;
        float lo = std::max(ax0, bx0), hi = std::min(ax1, bx1);
        if (lo < hi)
            two({lo, ay0}, {lo, by1}, {hi, ay0}, {hi, by1});
        else if (lo <= hi + t)
            ax0 >= bx1 ? report(collider, pa, {ax0, ay0}, pb, {bx1, by1})
                       : report(collider, pa, {ax1, ay0}, pb, {bx0, by1});
        return;
    }
    // Neither find_contacts nor contacts_walk catches this, so it ends the whole walk; contacts
    // stored before it stay in the collider.
    throw Intersection();
}

// ---- check_inside ----
int32_t test_check_inside(const Box& a, const Box& b)
{
    // Comparisons are strict here and below: boxes that only share an edge are not outside, and a
    // box equal to a is not inside, so both give b_partly_inside_a.
    if (b.min_x() > a.max_x() || a.min_x() > b.max_x() || b.min_y() > a.max_y() ||
        b.max_y() < a.min_y())
        return b_outside_a;
    if (a.min_x() < b.min_x() && b.max_x() < a.max_x() && a.min_y() < b.min_y() &&
        b.max_y() < a.max_y())
        return b_inside_a;
    return b_partly_inside_a;
}

int32_t test_check_inside(const Box& box, const Circle& circle)
{
    float r = circle.radius;
    Vec2  c(circle.x, circle.y);
    // A quick refusal by the circle's bounding square; a circle near a corner can pass it and
    // still be outside, which the steps below settle.
    if (box.min_x() - r > c.x || box.max_x() + r < c.x || box.min_y() - r > c.y ||
        box.max_y() + r < c.y)
        return b_outside_a;
    Vec2 corners[4] = {{box.min_x(), box.min_y()},
                       {box.max_x(), box.min_y()},
                       {box.max_x(), box.max_y()},
                       {box.min_x(), box.max_y()}};
    for (int i = 0; i < 4; ++i) {
        Segment edge = Segment::from_ends(corners[i], corners[(i + 1) % 4]);
        Vec2    q = closest_on_axis(edge.centre, edge.direction, edge.half_length, c);
        // A circle that just touches an edge is not cut by it, so one touching from within still
        // counts as inside.
        if ((c - q).length_squared() < r * r) return b_partly_inside_a;
    }
    // No edge passes through the circle now, so it is wholly in or wholly out and its centre tells
    // which.
    bool centre_in = box.min_x() <= c.x && c.x <= box.max_x() && box.min_y() <= c.y &&
                     c.y <= box.max_y();
    return centre_in ? b_inside_a : b_outside_a;
}

int32_t test_check_inside(const Box& box, const Point2& point)
{
    return strictly_inside(box, as_vector(point)) ? b_inside_a : b_outside_a;
}

int32_t test_check_inside(const Box& box, const Segment& segment)
{
    // A box is convex, so two ends strictly inside put the whole segment inside; an end on the
    // border does not count.
    int inside = int(strictly_inside(box, segment.first_end())) +
                 int(strictly_inside(box, segment.second_end()));
    return inside == 2 ? b_inside_a : (inside == 1 ? b_partly_inside_a : b_outside_a);
}

int32_t test_check_inside(const Box& box, const Tube& tube)
{
    // Judged by the axis, without the radius.
    return test_check_inside(box, tube.axis());
}

int32_t test_check_inside(const Face& face, const Point2& point)
{
    return point_in_face(as_vector(point), face) ? b_inside_a : b_outside_a;
}

}  // namespace orvel::cls2
