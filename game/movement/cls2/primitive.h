// Collision primitives: the base of the six shape kinds and the proxy that holds one shape.
#pragma once

#include <cstdint>

#include "foundation/core/shared_ptr.h"
#include "foundation/io/object.h"
#include "game/movement/cls2/properties.h"
#include "game/movement/cls2/shapes.h"

namespace orvel::cls2 {

class Collidable;

// A shape of one kind in the local frame of the collidable that owns it (none: the local
// shape is the world shape). Primitives are held through shared handles.
//
// Stored form of the base part: byte 0 (version), the kind as a byte, the properties as a
// shared handle. A kind that is not one of the six, or not the kind of the loading class, fails
// the stream.
class Primitive : public io::Object {
public:
    // The declared type of an empty handle in a stream.
    static constexpr const char* stored_type_name = "class orvel::cls2::Primitive";

    ~Primitive() override = default;

    void save(io::OStream& stream) override;  // the base part
    void load(io::IStream& stream) override;  // the base part

    virtual float max_distance_local(Vec2 point) const = 0;  // greatest distance to the shape
    virtual float max_distance(Vec2 point) const = 0;        // the same for the world shape
    virtual Box   bounds_local() const = 0;                  // bounding box of the shape
    virtual Box   bounds() const = 0;                        // the same for the world shape
    // Re-expresses the shape in the frame of `other`, keeping its world place (needs an owner;
    // the owner and the cached world shape are left to the caller).
    virtual void  rebase(const Collidable& other) = 0;
    virtual void  shift(Vec2 offset) = 0;                    // moves the local shape

    int32_t                      kind() const { return kind_; }
    Collidable*                  owner() const { return owner_; }
    void                         set_owner(Collidable* owner) { owner_ = owner; }
    const SharedPtr<Properties>& properties() const { return properties_; }

protected:
    Primitive() = default;
    Primitive(int32_t kind, Collidable* owner, const SharedPtr<Properties>& properties)
        : kind_(kind), owner_(owner), properties_(properties) {}
    Primitive(const Primitive&) = default;
    Primitive& operator=(const Primitive&) = delete;

    // The base part, checking the stored kind against the loading class's.
    void load_base_(io::IStream& stream, int32_t expected_kind);

private:
    int32_t               kind_ = kind_unset;
    Collidable*           owner_ = nullptr;  // not owned
    SharedPtr<Properties> properties_;
};

// A primitive holding one shape T (Box, Circle, Point2, Segment, Tube or Face) and a cached copy
// of it in world coordinates. The cache is valid while `stamp_` equals the owner's change
// counter; -1 (which no counter takes) marks it invalid.
//
// Stored form: byte 0 (version), the shape (see shape_io.h), then the base part.
template <class T>
class PrimitiveProxy : public Primitive {
    ORVEL_STORED_TYPE(ShapeTraits<T>::stored_name)

public:
    PrimitiveProxy() = default;  // for loading: kind 8, no owner, zero shape
    PrimitiveProxy(const T& shape, Collidable* owner, const SharedPtr<Properties>& properties)
        : Primitive(ShapeTraits<T>::kind, owner, properties), local_(shape) {}
    PrimitiveProxy(const PrimitiveProxy&) = default;

    void save(io::OStream& stream) override;
    void load(io::IStream& stream) override;

    float max_distance_local(Vec2 point) const override;
    float max_distance(Vec2 point) const override;
    Box   bounds_local() const override;
    Box   bounds() const override;
    void  rebase(const Collidable& other) override;
    void  shift(Vec2 offset) override;

    const T& local_shape() const { return local_; }
    void     set_local_shape(const T& shape) { local_ = shape; stamp_ = -1; }
    const T& world_shape() const;
    // Forces the world shape to be computed again on its next use.
    void     invalidate_world_shape() { stamp_ = -1; }

private:
    T               local_{};
    mutable int32_t stamp_ = -1;
    mutable T       world_{};
};

using BoxPrimitive = PrimitiveProxy<Box>;
using CirclePrimitive = PrimitiveProxy<Circle>;
using PointPrimitive = PrimitiveProxy<Point2>;
using SegmentPrimitive = PrimitiveProxy<Segment>;
using TubePrimitive = PrimitiveProxy<Tube>;
using FacePrimitive = PrimitiveProxy<Face>;

extern template class PrimitiveProxy<Box>;
extern template class PrimitiveProxy<Circle>;
extern template class PrimitiveProxy<Point2>;
extern template class PrimitiveProxy<Segment>;
extern template class PrimitiveProxy<Tube>;
extern template class PrimitiveProxy<Face>;

}  // namespace orvel::cls2
