// Collidables: trees of collision primitives placed on the ground plane by a position and angle.
#pragma once

#include <cstdint>
#include <deque>
#include <set>

#include "foundation/core/shared_ptr.h"
#include "game/movement/cls2/primitive.h"

namespace orvel::io {
class IStream;
}

namespace orvel::cls2 {

// A set of primitives placed by one position and one angle. Leaves of the tree carry the real
// shapes; an inner node carries a bounding circle or box of its subtree (see update_bounds).
//
// Invariants:
// - every node holds a primitive; the tree owns its nodes, the nodes share their primitives;
// - the walk order is pre-order (a node, its children in order, then its next sibling), from
//   the first top-level node, the root; trees read from files have that one top-level node;
// - no operation recurses per tree level: walks follow the parent and sibling links;
// - `counter_` rises whenever the position or the angle actually changes (starting at 1, 0
//   while a load runs), so that primitives recompute their cached world shapes;
// - `cos_`, `sin_` are those of `angle_`.
class Collidable {
public:
    struct Node {
        SharedPtr<Primitive> primitive;
        Node*                parent = nullptr;
        Node*                first_child = nullptr;
        Node*                last_child = nullptr;
        Node*                next_sibling = nullptr;

        bool is_leaf() const { return first_child == nullptr; }
    };

    Collidable() = default;
    virtual ~Collidable();  // its primitives that others still hold lose their owner
    Collidable(const Collidable&) = delete;
    Collidable& operator=(const Collidable&) = delete;

    // Add a primitive owned by this collidable; a non-null `properties` gets a new counts block.
    Node* add_box(const Box& box, Properties* properties = nullptr);           // top level
    Node* add_circle(const Circle& circle, Properties* properties = nullptr);  // top level
    Node* add_tube(Node* parent, const Tube& tube, Properties* properties = nullptr);
    Node* add_circle(Node* parent, const Circle& circle, Properties* properties = nullptr);
    Node* add_segment(Node* parent, const Segment& segment, Properties* properties = nullptr);
    Node* add_point(Node* parent, const Point2& point, Properties* properties = nullptr);
    void  clear();  // empties the tree

    Vec2  to_world(Vec2 p) const;
    Vec2  to_local(Vec2 p) const;
    void  set_position(Vec2 position);  // counts a change only when it differs
    void  set_angle(float angle);       // counts a change only when it differs

    // Rebuilds the bounding primitives of the root's inner nodes: circles about the centre of
    // the root's box, replaced by boxes when `keep_circles` is false and the circle is larger.
    void  update_bounds(bool keep_circles);
    // Reads the data-file form. A damaged tree stops the read with the stream failed, keeping
    // the nodes read before the damage; so does a flags byte that climbs above the root.
    void  load(io::IStream& stream);

    // Walking.
    Node*        root() const { return first_top_; }
    static Node* next(const Node* node, bool skip_children = false);
    size_t       node_count() const { return nodes_.size(); }
    // Union of the world bounding boxes of every primitive; false for an empty tree.
    bool         primitive_bounds(Box& box) const;

    Vec2    position() const { return position_; }
    float   angle() const { return angle_; }
    float   cos_angle() const { return cos_; }
    float   sin_angle() const { return sin_; }
    int32_t counter() const { return counter_; }
    int32_t layer() const { return layer_; }
    void    set_layer(int32_t layer) { layer_ = layer; }

    // Collidables with which a collider recorded an intersection; never pruned.
    std::set<Collidable*>& partners() { return partners_; }

private:
    Node* add_top_(SharedPtr<Primitive> primitive);
    Node* add_child_(Node* parent, SharedPtr<Primitive> primitive);
    void  count_change_();

    Vec2                  position_;
    float                 angle_ = 0;
    std::deque<Node>      nodes_;  // every node of the tree; addresses stay put
    Node*                 first_top_ = nullptr;
    Node*                 last_top_ = nullptr;
    std::set<Collidable*> partners_;
    int32_t               counter_ = 1;
    int32_t               layer_ = -1;
    float                 cos_ = 1;
    float                 sin_ = 0;
};

}  // namespace orvel::cls2
