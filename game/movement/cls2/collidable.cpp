// Collidables: trees of collision primitives placed on the ground plane by a position and angle.
#include "game/movement/cls2/collidable.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/core/error_info.h"
#include "foundation/io/object_record.h"

namespace orvel::cls2 {

namespace {

// Smallest and greatest x and y of a set of boxes.
struct Extent {
    Vec2 min{INFINITY, INFINITY};
    Vec2 max{-INFINITY, -INFINITY};

    void add(const Box& box)
    {
        min = {std::min(min.x, box.min_x()), std::min(min.y, box.min_y())};
        max = {std::max(max.x, box.max_x()), std::max(max.y, box.max_y())};
    }
    void add(const Extent& other)
    {
        min = {std::min(min.x, other.min.x), std::min(min.y, other.min.y)};
        max = {std::max(max.x, other.max.x), std::max(max.y, other.max.y)};
    }
    Box box() const { return Box::from_extremes(min, max); }
};

// Folds the subtree of `top` bottom-up without recursion: `leaf` gives the value of a leaf,
// `merge` adds a child's value to its parent's, and `inner` receives each inner node with the
// value of its whole subtree once all its children are done. Returns the value of `top`.
template <class V, class Leaf, class Merge, class Inner>
V fold_subtree(Collidable::Node* top, V empty, Leaf leaf, Merge merge, Inner inner)
{
    std::vector<V>    pending;  // one value per inner node on the way down
    Collidable::Node* node = top;
    V                 done = empty;
    for (;;) {
        while (node->first_child) {
            pending.push_back(empty);
            node = node->first_child;
        }
        done = leaf(node);
        while (node != top) {
            merge(pending.back(), done);
            if (node->next_sibling) break;
            node = node->parent;
            done = pending.back();
            pending.pop_back();
            inner(node, done);
        }
        if (node == top) return done;
        node = node->next_sibling;
    }
}

bool still_reading(const io::IStream& stream)
{
    return (stream.rdstate() & ~io::state_skipped) == 0;
}

}  // namespace

// ---- Collidable::~Collidable ----
// Primitives that outlive their owner through other handles answer with their local shapes
// from then on, instead of reading the owner's frame after it is gone.
Collidable::~Collidable()
{
    for (Node& node : nodes_)
        if (node.primitive && node.primitive->owner() == this) node.primitive->set_owner(nullptr);
}

// ---- Collidable: adding primitives ----
Collidable::Node* Collidable::add_top_(SharedPtr<Primitive> primitive)
{
    Node& node = nodes_.emplace_back();
    node.primitive = std::move(primitive);
    if (last_top_)
        last_top_->next_sibling = &node;
    else
        first_top_ = &node;
    last_top_ = &node;
    return &node;
}

Collidable::Node* Collidable::add_child_(Node* parent, SharedPtr<Primitive> primitive)
{
    Node& node = nodes_.emplace_back();
    node.primitive = std::move(primitive);
    node.parent = parent;
    if (parent->last_child)
        parent->last_child->next_sibling = &node;
    else
        parent->first_child = &node;
    parent->last_child = &node;
    return &node;
}

namespace {
template <class T>
SharedPtr<Primitive> make_primitive(const T& shape, Collidable* owner, Properties* properties)
{
    return SharedPtr<Primitive>(
        new PrimitiveProxy<T>(shape, owner, SharedPtr<Properties>(properties)));
}
}  // namespace

Collidable::Node* Collidable::add_box(const Box& box, Properties* properties)
{
    return add_top_(make_primitive(box, this, properties));
}
Collidable::Node* Collidable::add_circle(const Circle& circle, Properties* properties)
{
    return add_top_(make_primitive(circle, this, properties));
}
Collidable::Node* Collidable::add_tube(Node* parent, const Tube& tube, Properties* properties)
{
    return add_child_(parent, make_primitive(tube, this, properties));
}
Collidable::Node* Collidable::add_circle(Node* parent, const Circle& circle, Properties* properties)
{
    return add_child_(parent, make_primitive(circle, this, properties));
}
Collidable::Node* Collidable::add_segment(Node* parent, const Segment& segment,
                                          Properties* properties)
{
    return add_child_(parent, make_primitive(segment, this, properties));
}
Collidable::Node* Collidable::add_point(Node* parent, const Point2& point, Properties* properties)
{
    return add_child_(parent, make_primitive(point, this, properties));
}

// ---- Collidable::clear ----
void Collidable::clear()
{
    nodes_.clear();
    first_top_ = last_top_ = nullptr;
}

// ---- Collidable: frame and pose ----
Vec2 Collidable::to_world(Vec2 p) const
{
    return {p.x * cos_ - p.y * sin_ + position_.x, p.x * sin_ + p.y * cos_ + position_.y};
}

Vec2 Collidable::to_local(Vec2 p) const
{
    Vec2 d = p - position_;
    return {cos_ * d.x + sin_ * d.y, cos_ * d.y - sin_ * d.x};
}

void Collidable::count_change_()
{
    counter_ = int32_t(uint32_t(counter_) + 1);  // wraps instead of overflowing
}

void Collidable::set_position(Vec2 position)
{
    if (position == position_) return;
    position_ = position;
    count_change_();
}

void Collidable::set_angle(float angle)
{
    if (angle == angle_) return;
    angle_ = angle;
    cos_ = std::cos(angle);
    sin_ = std::sin(angle);
    count_change_();
}

// ---- Collidable::next ----
Collidable::Node* Collidable::next(const Node* node, bool skip_children)
{
    if (!skip_children && node->first_child) return node->first_child;
    for (; node; node = node->parent)
        if (node->next_sibling) return node->next_sibling;
    return nullptr;
}

// ---- Collidable::primitive_bounds ----
bool Collidable::primitive_bounds(Box& box) const
{
    if (!first_top_) return false;
    Extent extent;
    for (Node* node = first_top_; node; node = next(node)) extent.add(node->primitive->bounds());
    box = extent.box();
    return true;
}

// ---- Collidable::update_bounds ----
// Every inner node of the root gets a circle about the centre c of the root's box whose radius
// is its subtree's greatest distance from c; when boxes are asked for and the root's circle
// covers more area than its box, every inner node gets its subtree's box instead.
void Collidable::update_bounds(bool keep_circles)
{
    Node* top = first_top_;
    if (!top || top->is_leaf()) return;

    auto  leaf_extent = [](Node* node) { Extent e; e.add(node->primitive->bounds()); return e; };
    auto  merge_extent = [](Extent& into, const Extent& from) { into.add(from); };
    Box   root_box = fold_subtree(top, Extent{}, leaf_extent, merge_extent,
                                  [](Node*, const Extent&) {}).box();
    Vec2  centre = root_box.centre;
    Vec2  local_centre = to_local(centre);

    auto  replace = [](Node* node, Primitive* primitive) {
        node->primitive = SharedPtr<Primitive>(primitive);
    };
    float radius = fold_subtree(
        top, 0.0f, [&](Node* node) { return node->primitive->max_distance(centre); },
        [](float& into, float from) { into = std::max(into, from); },
        [&](Node* node, float r) {
            const Primitive& old = *node->primitive;
            replace(node, new CirclePrimitive({local_centre.x, local_centre.y, r}, old.owner(),
                                              old.properties()));
        });

    const float pi = 3.1415927f;
    if (keep_circles || !(pi * radius * radius > (2 * root_box.half.x) * (2 * root_box.half.y)))
        return;
    fold_subtree(top, Extent{}, leaf_extent, merge_extent, [&](Node* node, const Extent& e) {
        const Primitive& old = *node->primitive;
        Box              box = e.box();
        replace(node, new BoxPrimitive({to_local(box.centre), box.half}, old.owner(),
                                       old.properties()));
    });
}

// ---- Collidable::load ----
// Data-file form: byte version; byte tree version; the tree as flags bytes each followed, when
// bit 0 is set, by a primitive (a shared handle); position (two floats); angle (float); layer
// (int32). Flags bits, applied in this order: 4 climbs to the parent, a byte without 1 or 128
// is passed over, 2 moves to the last node read, 1 adds a child of the cursor, 128 alone ends
// the tree. The first byte only says (bit 0) whether there is a root.
void Collidable::load(io::IStream& stream)
{
    counter_ = 0;
    int8_t version = 0, tree_version = 0;
    stream.read_int8(version);
    clear();
    stream.read_int8(tree_version);
    uint8_t flags = 0;
    stream.read_value(flags);
    if (!still_reading(stream)) return;

    auto read_primitive = [&](SharedPtr<Primitive>& primitive) {
        io::read_shared(stream, primitive);
        if (stream.fail()) return false;
        if (!primitive) {
            TextualErrorInfo detail("Collision outline node without a primitive.");
            stream.add_failure_(io::state_fail, &detail);
            return false;
        }
        primitive->set_owner(this);
        return true;
    };

    if (flags & 1) {
        SharedPtr<Primitive> primitive;
        if (!read_primitive(primitive)) return;
        Node* cursor = add_top_(std::move(primitive));
        Node* last = cursor;
        while (still_reading(stream)) {
            stream.read_value(flags);
            if (!still_reading(stream)) return;
            if (flags & 4) {
                cursor = cursor->parent;
                if (!cursor) {
                    TextualErrorInfo detail("Collision outline climbs above its root.");
                    stream.add_failure_(io::state_fail, &detail);
                    return;
                }
            }
            if (!(flags & (1 | 128))) continue;
            if (flags & 2) cursor = last;
            if (!(flags & 1)) break;
            if (!read_primitive(primitive)) return;
            last = add_child_(cursor, std::move(primitive));
        }
    }

    Vec2 position = position_;
    stream.read_float(position.x);
    stream.read_float(position.y);
    set_position(position);
    float angle = angle_;
    stream.read_float(angle);
    set_angle(angle);
    stream.read_int32(layer_);
}

}  // namespace orvel::cls2
