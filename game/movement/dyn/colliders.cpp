// Geometry colliders, object colliders and their dispatchers.
#include "game/movement/dyn/colliders.h"

#include <cmath>
#include <vector>

#include "foundation/core/log_channel.h"
#include "game/movement/dyn/arrow.h"
#include "game/movement/dyn/contact.h"
#include "game/movement/dyn/event.h"
#include "game/movement/dyn/world.h"

namespace orvel::ek::dyn {

namespace {

LogChannel& physics_log()
{
    static LogChannel channel("dyn", log_warning_bit);
    return channel;
}

// The unit vector along d; a zero (or unusable) d gives (1, 0), as a segment of equal ends does.
Vec2 unit(Vec2 d)
{
    float length = std::sqrt(d.x * d.x + d.y * d.y);
    // The negated comparison also catches NaN, and the finite test catches squares that
    // overflowed.
    if (!(length > 0) || !std::isfinite(length)) return {1, 0};
    return {d.x / length, d.y / length};
}

// The collidable a walk runs on: the arrow's own, which it does not hand out as a body shape.
cls2::Collidable* walk_collidable(Geometry& geometry)
{
    if (geometry.kind() == geometry_arrow) return static_cast<GeometryArrow*>(&geometry);
    return geometry.collidable();
}

}  // namespace

bool GeometryCollider::intersects(Geometry&, Geometry&)
{
    return false;
}

void GeometryCollider::report_(Geometry& walk_first, Vec2 point, Vec2 direction)
{
    Vec2 n = unit(direction);
    // The dispatcher table holds a mixed pair in one order only, so the walk may run with the
    // bodies swapped. The flip keeps the normal relative to the object collider's first body, as
    // its contacts expect.
    if (&walk_first != first_geometry_) n = n.scaled(-1);
    Object* first = object_collider_->first();
    Object* second = object_collider_->second();
    object_collider_->horizontal_contact(*first, *second, point, n);
    // The event is posted whatever the object collider decided, even when it made no contact. A
    // first body that is in no world posts nothing.
    if (World* world = first->world()) world->post_event(new EventCollide(*first, *second, point, n));
}

// ---- GeometryColliderCls2Layer ----
// Keeps the contact records of one walk instead of storing them.
class GeometryColliderCls2Layer::Walk_ : public cls2::DefaultCollider {
public:
    Walk_() : DefaultCollider(default_tolerance) {}
    void add_intersection(const cls2::Contact& contact) override { records.push_back(contact); }

    std::vector<cls2::Contact> records;
};

GeometryColliderCls2Layer::GeometryColliderCls2Layer(bool arrow)
    : walk_(std::make_unique<Walk_>()), arrow_(arrow) {}

// Defined here because Walk_ is complete only in this file, and unique_ptr needs the complete type
// to delete it.
GeometryColliderCls2Layer::~GeometryColliderCls2Layer() = default;

bool GeometryColliderCls2Layer::intersects(Geometry& a, Geometry& b)
{
    cls2::Collidable* ca = a.collidable();
    cls2::Collidable* cb = b.collidable();
    if (!ca || !cb) return false;
    try {
        return walk_->intersecting_walk(*ca, *cb);
    } catch (const Exception&) {
        // A pair that cannot be tested counts as not intersecting.
        return false;
    }
}

void GeometryColliderCls2Layer::collide(Geometry& a, Geometry& b)
{
    if (!bounds_overlap(a.bounds(), b.bounds())) return;
    cls2::Collidable* ca = walk_collidable(a);
    cls2::Collidable* cb = walk_collidable(b);
    if (!ca || !cb || !ca->root() || !cb->root()) return;
    // A failing pair ends the walk; what it found before stands.
    walk_->records.clear();
    try {
        walk_->contacts_walk(*ca, *cb);
    } catch (const cls2::Intersection&) {
        // The flag is a function static shared by all instances, arrow colliders included, so the
        // warning comes once per program run and not once per collider.
        static bool told = false;
        if (!told) physics_log().entry() << "Overlapping boxes in a contact test end the walk";
        told = true;
    } catch (const Exception&) {
        static bool told = false;
        if (!told) physics_log().entry() << "A pair of primitives without a contact test ends the walk";
        told = true;
    }
    std::vector<cls2::Contact> records;
    // Reporting runs object colliders and their callbacks. Moving the records to a local list
    // first keeps this loop valid even if one of them leads back into this collider and clears the
    // walk's list.
    records.swap(walk_->records);
    for (const cls2::Contact& record : records) {
        // A record may name the two primitives in either order, so the owner decides which point
        // lies on the first geometry.
        bool  a_first = record.a && record.a->owner() == ca;
        Vec2  p1 = a_first ? record.point_a : record.point_b;
        Vec2  p2 = a_first ? record.point_b : record.point_a;
        Vec2  d = p1 - p2;
        // An arrow reports its own point, other shapes the midpoint: p1 = (4, 0) and p2 = (2, 0)
        // give d = (2, 0) and m = (3, 0).
        Vec2  m = arrow_ ? p1 : p2 + d.scaled(0.5f);
        report_(a, m, d);
    }
}

// ---- GeometryColliderLandscapeCls2 ----
void GeometryColliderLandscapeCls2::collide(Geometry& landscape, Geometry& shape)
{
    if (!bounds_overlap(landscape.bounds(), shape.bounds())) return;
    cls2::Collidable* c = shape.collidable();
    if (!c) return;
    // The ground is sampled only at the shape's position, so a slope under its edges does not
    // count.
    float h = landscape.height_at(c->position());
    // Minus infinity stands for no ground here, and the negated comparisons drop NaN as well. A
    // shape whose lowest point is above the ground makes no contact.
    if (!(h > -INFINITY) || !(shape.bounds().min_z() <= h)) return;
    // A positive sign means the landscape belongs to the first body and holds the second one up;
    // StaticVertContact multiplies the vertical speed by it.
    float sign = &landscape == first_geometry_ ? 1.0f : -1.0f;
    object_collider_->vertical_contact(*object_collider_->first(), *object_collider_->second(), h, sign);
}

// ---- GeometryColliderArrowLandscape ----
void GeometryColliderArrowLandscape::collide(Geometry& landscape, Geometry& arrow_geometry)
{
    if (!bounds_overlap(landscape.bounds(), arrow_geometry.bounds())) return;
    auto& arrow = static_cast<GeometryArrow&>(arrow_geometry);
    float ht = landscape.height_at({arrow.tip().x, arrow.tip().y});
    float hl = landscape.height_at({arrow.tail().x, arrow.tail().y});
    if (!(ht > -INFINITY) || !(hl > -INFINITY)) return;
    // The shaft must cross the surface, with the tip at or below the ground and the tail at or
    // above it. Over ground at 1, a tip at 0.9 and a tail at 1.4 touch, while an arrow wholly
    // below the ground is not reported.
    if (!(arrow.tip().z - ht <= 0) || !(arrow.tail().z - hl >= 0)) return;
    float sign = &landscape == first_geometry_ ? 1.0f : -1.0f;
    object_collider_->vertical_contact(*object_collider_->first(), *object_collider_->second(),
                                       arrow.tip().z, sign);
}

// ---- StaticObjectCollider ----
void StaticObjectCollider::horizontal_contact(Object& s, Object& d, Vec2 point, Vec2 normal)
{
    // StaticHorzContact::run casts first() to the static body and second() to the dynamic one, so
    // the static body is attached first.
    auto* contact = new StaticHorzContact(point, normal);
    s.attach_bind(*contact);
    d.attach_bind(*contact);
}

void StaticObjectCollider::vertical_contact(Object& s, Object& d, float height, float sign)
{
    auto* contact = new StaticVertContact(height, sign);
    s.attach_bind(*contact);
    d.attach_bind(*contact);
    auto& body = static_cast<DynamicObject&>(d);
    // The height is only ever raised here, so the highest of several floors wins: findings of 2, 3
    // and 1 leave 3.
    if (sign > 0 && body.ground_height < height) body.ground_height = height;
}

void StaticObjectCollider::pair(Object& s, Object& d, int32_t, GeometryDispatcher&)
{
    if (!s.geometry()) return;
    auto& body = static_cast<DynamicObject&>(d);
    // Needs no touch: the ground under a body in the air is recorded too, and the mode is ignored.
    // Where there is no ground, minus infinity cannot exceed the stored height.
    float h = s.geometry()->height_at(d.position());
    if (h > body.ground_height) body.ground_height = h;
}

// ---- DynamicObjectCollider ----
void DynamicObjectCollider::horizontal_contact(Object& a, Object& b, Vec2 point, Vec2 normal)
{
    auto* contact = new DynamicHorzContact(point, normal);
    a.attach_bind(*contact);
    b.attach_bind(*contact);
}

// ---- Dispatchers ----
StdGeometryColliderDispatcher::StdGeometryColliderDispatcher() : GeometryDispatcher(4)
{
    // Each mixed pair is entered in one order, the one its collider's parameters assume, and
    // lookup() with the kinds swapped gives null. set_ does not check the range, so the size
    // passed to the base must exceed every kind used here.
    set_(geometry_circle, geometry_circle, new GeometryColliderCircleLayer);
    set_(geometry_layer, geometry_layer, new GeometryColliderCls2Layer);
    set_(geometry_arrow, geometry_layer, new GeometryColliderArrowCls2);
    set_(geometry_landscape, geometry_layer, new GeometryColliderLandscapeCls2);
    set_(geometry_landscape, geometry_arrow, new GeometryColliderArrowLandscape);
}

StdObjectColliderDispatcher::StdObjectColliderDispatcher() : DualDispatcher(3)
{
    set_(object_static, object_dynamic, new StaticObjectCollider);
    set_(object_dynamic, object_dynamic, new DynamicObjectCollider);
    // The arrow comes first here because both arrow colliders cast their first body to
    // ArrowObject. There is no entry for two arrows.
    set_(object_arrow, object_static, new ArrowStaticCollider);
    set_(object_arrow, object_dynamic, new ArrowDynamicCollider);
}

}  // namespace orvel::ek::dyn
