// Colliders: pair questions about two primitives, and the walks over two collidables.
#include "game/movement/cls2/collider.h"

#include "game/movement/cls2/pair_table.h"

namespace orvel::cls2 {

using Node = Collidable::Node;

// ---- Collider::add_intersection ----
void Collider::add_intersection(const Contact& contact)
{
    Collidable* first = contact.a->owner();
    Collidable* second = contact.b->owner();
    // The lower address goes first, so contacts reported as (a, b) and as (b, a) land under the
    // same key.
    Key         key = first < second ? Key(first, second) : Key(second, first);
    // The store is a multimap: contacts of the same pair add up instead of replacing each other,
    // as with the two contacts of boxes side by side.
    store_.emplace(key, contact);
    // An owner can be null; the contact is then still stored, with null in its key, but no
    // partners are recorded.
    if (first && second) {
        first->partners().insert(second);
        second->partners().insert(first);
    }
}

// ---- Collider::intersecting_walk (primitive, collidable) ----
bool Collider::intersecting_walk(Primitive& p, const Collidable& c)
{
    for (Node* node = c.root(); node;) {
        bool hit = intersecting(p, *node->primitive);
        if (hit && node->is_leaf()) return true;
        // A miss skips the whole subtree, which is right only while an inner node's bounding
        // primitive encloses all the shapes below it.
        node = Collidable::next(node, !hit);
    }
    return false;
}

// ---- Collider::intersecting_walk (collidable, collidable) ----
bool Collider::intersecting_walk(const Collidable& a, const Collidable& b)
{
    Node* b_root = b.root();
    if (!b_root) return false;
    for (Node* node = a.root(); node;) {
        if (node->is_leaf()) {
            if (intersecting_walk(*node->primitive, b)) return true;
            node = Collidable::next(node);
        } else {
            node = Collidable::next(node, !intersecting(*node->primitive, *b_root->primitive));
        }
    }
    return false;
}

// ---- Collider::contacts_walk ----
void Collider::contacts_walk(const Collidable& a, const Collidable& b)
{
    Node* b_root = b.root();
    if (!b_root) return;
    for (Node* node = a.root(); node;) {
        if (!node->is_leaf()) {
            node = Collidable::next(node, !intersecting(*node->primitive, *b_root->primitive));
            continue;
        }
        Primitive& leaf = *node->primitive;
        for (Node* other = b_root; other;) {
            if (other->is_leaf()) {
                // No intersecting check comes first for two leaves, because a contact test with a
                // tolerance can report shapes that are close but apart.
                find_contacts(leaf, *other->primitive);
                other = Collidable::next(other);
            } else {
                other = Collidable::next(other, !intersecting(leaf, *other->primitive));
            }
        }
        node = Collidable::next(node);
    }
}

// ---- DefaultCollider ----
bool DefaultCollider::intersecting(Primitive& a, Primitive& b)
{
    // The collider passes itself so that the policy can read its tolerance.
    return (*pair_policies(a.kind(), b.kind()).intersecting)(*this, a, b);
}

int32_t DefaultCollider::check_inside(Primitive& a, Primitive& b)
{
    return (*pair_policies(a.kind(), b.kind()).check_inside)(*this, a, b);
}

void DefaultCollider::find_contacts(Primitive& a, Primitive& b)
{
    (*pair_policies(a.kind(), b.kind()).find_contacts)(*this, a, b);
}

}  // namespace orvel::cls2
