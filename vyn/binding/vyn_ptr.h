// A reference on a script object held by native code, and its persistence through the script's
// own "save_vyn_object" and "load_vyn_object".
#pragma once

#include <cstdint>

namespace orvel::io {
class OStream;
class IStream;
}  // namespace orvel::io

namespace vyn {

// Owns one reference of a script object, taken over uncounted. A reference of an older start of
// the script system (its heap is gone) is dropped untouched and reads as none.
class VynPtr {
public:
    VynPtr() = default;
    explicit VynPtr(std::uint32_t object) { reset(object); }
    ~VynPtr() { reset(); }
    VynPtr(const VynPtr&) = delete;
    VynPtr& operator=(const VynPtr&) = delete;

    // Releases the object held, then takes the new one over (the one held: nothing).
    void          reset(std::uint32_t object = 0);
    // As reset, with a reference of its own taken on the new object: the creator's while the
    // object is new, else one beside those of its other holders.
    void          hold(std::uint32_t object);
    std::uint32_t get() const;
    // Hands the reference over: the object (none when of an older start), this one empty.
    std::uint32_t take();

private:
    std::uint32_t object_ = 0;
    std::uint32_t generation_ = 0;
};

// Calls "save_vyn_object"(orvel::io::OStream, Ptr) with the stream's script object and the object.
void write_vyn_ptr(orvel::io::OStream& stream, const VynPtr& pointer);
// Takes over the object "load_vyn_object"(orvel::io::IStream) answers.
void read_vyn_ptr(orvel::io::IStream& stream, VynPtr& pointer);

}  // namespace vyn
