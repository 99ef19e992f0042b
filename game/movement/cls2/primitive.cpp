// Collision primitives: the base of the six shape kinds and the proxy that holds one shape.
#include "game/movement/cls2/primitive.h"

#include <cstdio>

#include "foundation/core/error_info.h"
#include "foundation/io/object_record.h"
#include "game/movement/cls2/collidable.h"
#include "game/movement/cls2/shape_ops.h"

namespace orvel::cls2 {

// ---- Primitive::save ----
void Primitive::save(io::OStream& stream)
{
    stream.write_int8(0);
    stream.write_int8(int8_t(kind_));
    io::write_shared(stream, properties_);
}

// ---- Primitive::load ----
void Primitive::load(io::IStream& stream)
{
    // An expected kind of -1 turns off the comparison with the loading class, so any kind that
    // is_primitive_kind accepts is taken.
    load_base_(stream, -1);
}

// ---- Primitive::load_base_ ----
// A kind outside the pair table, or one that the loading class does not hold, would make the
// pair tests read the shape as another: the stream fails, naming the kind.
void Primitive::load_base_(io::IStream& stream, int32_t expected_kind)
{
    int8_t version = 0, kind = 0;
    stream.read_int8(version);
    stream.read_int8(kind);
    if (stream.fail()) return;
    // Going through uint8_t keeps a byte above 127 positive: a stored 0xFF becomes 255, not -1,
    // and is reported as 255.
    int32_t stored = uint8_t(kind);
    if (!is_primitive_kind(stored) || (expected_kind >= 0 && stored != expected_kind)) {
        char text[96];
        if (is_primitive_kind(stored))
            std::snprintf(text, sizeof text, "Collision primitive of kind %d where kind %d is due.",
                          int(stored), int(expected_kind));
        else
            std::snprintf(text, sizeof text, "Collision primitive of unknown kind %d.",
                          int(stored));
        TextualErrorInfo detail(text);
        stream.add_failure_(io::state_fail, &detail);
        return;
    }
    // Set only after the checks, so a rejected stream leaves the earlier kind and properties in
    // place.
    kind_ = stored;
    io::read_shared(stream, properties_);
}

// ---- PrimitiveProxy::save ----
template <class T>
void PrimitiveProxy<T>::save(io::OStream& stream)
{
    stream.write_int8(0);
    write_shape(stream, local_);
    // The qualified name calls the base version directly; a plain save(stream) would dispatch back
    // to this override and never end.
    Primitive::save(stream);
}

// ---- PrimitiveProxy::load ----
template <class T>
void PrimitiveProxy<T>::load(io::IStream& stream)
{
    int8_t version = 0;
    stream.read_int8(version);
    read_shape(stream, local_);
    // Done before the failure check, because a read that stopped halfway may already have changed
    // local_.
    stamp_ = -1;
    if (stream.fail()) return;
    load_base_(stream, ShapeTraits<T>::kind);
}

// ---- PrimitiveProxy::world_shape ----
template <class T>
const T& PrimitiveProxy<T>::world_shape() const
{
    const Collidable* frame = owner();
    if (!frame) return local_;
    // Only the counter is compared, not the collidable it came from. After set_owner the caller
    // must invalidate the world shape, or a new owner whose counter equals the old stamp would get
    // the old placement.
    if (stamp_ != frame->counter()) {
        world_ = shape_to_world(local_, *frame);
        stamp_ = frame->counter();
    }
    return world_;
}

// ---- PrimitiveProxy: bounds and distances ----
template <class T>
float PrimitiveProxy<T>::max_distance_local(Vec2 point) const
{
    return shape_max_distance(local_, point);
}

template <class T>
float PrimitiveProxy<T>::max_distance(Vec2 point) const
{
    return shape_max_distance(world_shape(), point);
}

template <class T>
Box PrimitiveProxy<T>::bounds_local() const
{
    return shape_bounds(local_);
}

template <class T>
Box PrimitiveProxy<T>::bounds() const
{
    // The shape is placed first and bounded afterwards, so a turned segment or tube gets a box
    // fitted to its world direction.
    return shape_bounds(world_shape());
}

// ---- PrimitiveProxy::rebase ----
template <class T>
void PrimitiveProxy<T>::rebase(const Collidable& other)
{
    // world_shape() goes through the present owner, so this has to run before set_owner names the
    // new one.
    local_ = shape_to_local(world_shape(), other);
}

// ---- PrimitiveProxy::shift ----
template <class T>
void PrimitiveProxy<T>::shift(Vec2 offset)
{
    shape_shift(local_, offset);
}

// The member bodies are visible only in this file and the header declares these instantiations
// extern, so a further shape type needs a line in both places.
template class PrimitiveProxy<Box>;
template class PrimitiveProxy<Circle>;
template class PrimitiveProxy<Point2>;
template class PrimitiveProxy<Segment>;
template class PrimitiveProxy<Tube>;
template class PrimitiveProxy<Face>;

}  // namespace orvel::cls2
