// Counts blocks of shared handles: the strong and weak counts and the deleter of the shared object.
#pragma once

#include <cstdint>

namespace orvel {

// The counts as object streams see them: a shared handle's block is stored as its strong count
// (4 bytes), and the stream hands back the address of that count, which is the address of this
// part. `strong` is the number of owning handles; `weak` the number of handles of any kind (an
// owning handle counts once in each).
struct PtrRefsData {
    int32_t strong = 0;
    int32_t weak = 0;
};

// A counts block. The object goes with the last owning handle, the block with the last handle
// of any kind. Counts are plain integers: a block belongs to one thread at a time.
class PtrRefs : public PtrRefsData {
public:
    virtual void destroy_object() = 0;       // destroys the shared object (once)
    virtual void free_block() { delete this; }
    virtual ~PtrRefs() = default;

    // The block whose counts start at `data` (the address a stream reader returns).
    static PtrRefs* from_data(PtrRefsData* data) { return static_cast<PtrRefs*>(data); }

    // Drops one owning reference: destroys the object at the last one, frees the block when no
    // handle is left.
    void release_strong()
    {
        if (--strong <= 0) destroy_object();
        release_weak();
    }
    void release_weak()
    {
        if (--weak <= 0) free_block();
    }
    void add_ref() { ++strong; ++weak; }
};

// Deletes an object with the plain delete of its type (through its virtual destructor when it
// has one); a type that is only declared is refused at compile time.
template <class T>
struct CheckedDeleter {
    void operator()(T* object) const
    {
        static_assert(sizeof(T) > 0, "cannot delete an incomplete type");
        delete object;
    }
};

// The counts block of objects of one type: `P` is the object pointer type, `D` its deleter.
template <class P, class D>
class PtrRefsImpl : public PtrRefs {
public:
    explicit PtrRefsImpl(P object, int32_t count = 1) : object_(object)
    {
        strong = count;
        weak = count;
    }

    void destroy_object() override
    {
        if (object_) {
            P object = object_;
            object_ = nullptr;
            deleter_(object);
        }
    }

    P object() const { return object_; }

private:
    P object_;  // null once destroyed
    D deleter_;
};

}  // namespace orvel
