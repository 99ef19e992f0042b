// The process-wide 8 x 8 table of pair policies indexed by the kinds of two primitives.
#pragma once

#include <cstdint>
#include <memory>

namespace orvel::cls2 {

class DefaultCollider;
class Primitive;

// One operation each on (collider, primitive a, primitive b).
struct IntersectingPolicy {
    virtual ~IntersectingPolicy() = default;
    virtual bool operator()(DefaultCollider& collider, Primitive& a, Primitive& b) const = 0;
};
struct FindContactsPolicy {
    virtual ~FindContactsPolicy() = default;
    virtual void operator()(DefaultCollider& collider, Primitive& a, Primitive& b) const = 0;
};
struct CheckInsidePolicy {
    virtual ~CheckInsidePolicy() = default;
    virtual int32_t operator()(DefaultCollider& collider, Primitive& a, Primitive& b) const = 0;
};
struct DistancePolicy {
    virtual ~DistancePolicy() = default;
    virtual float operator()(DefaultCollider& collider, Primitive& a, Primitive& b) const = 0;
};

// The four policies of one ordered pair of kinds.
struct PairPolicies {
    std::unique_ptr<CheckInsidePolicy>  check_inside;
    std::unique_ptr<IntersectingPolicy> intersecting;
    std::unique_ptr<FindContactsPolicy> find_contacts;
    std::unique_ptr<DistancePolicy>     distance;
};

// The cell of (kind a, kind b); built on the first call, destroyed at exit. Kinds without a
// row or column (2, 6, anything outside 0 to 7) are a logic error.
const PairPolicies& pair_policies(int32_t kind_a, int32_t kind_b);

}  // namespace orvel::cls2
