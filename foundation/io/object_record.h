// Object records of shared handles, and the factory of their counts blocks.
#pragma once

#include <type_traits>

#include "foundation/core/shared_ptr.h"
#include "foundation/io/factory.h"
#include "foundation/io/object.h"
#include "foundation/io/object_stream.h"
#include "foundation/io/registry.h"

namespace orvel {

// The factory of counts blocks for one object being read: unnamed, never registered, alive for
// one shared-handle read. Its blocks are seen by the stream as their 4-byte strong count.
template <class T>
class RefsIoFactory : public AbstractFactory {
public:
    using Block = PtrRefsImpl<T*, CheckedDeleter<T>>;

    explicit RefsIoFactory(T* object) : object_(object)
    {
        storage_size_ = sizeof(int32_t);
        kind_ = &io::counts_kind_tag;
    }

    void* allocate() override { return ::operator new(sizeof(Block)); }
    void* create() override
    {
        created_ = new Block(object_, 0);
        return static_cast<PtrRefsData*>(created_);
    }
    // Drops one owning reference. A block that no handle has taken yet (weak count 0) is freed
    // without touching the object, which stays with the stream's registry.
    void destroy(void* strong) override
    {
        if (!strong) return;
        PtrRefs* block = PtrRefs::from_data(static_cast<PtrRefsData*>(strong));
        if (block->weak <= 0) {
            block->free_block();
            return;
        }
        block->release_strong();
    }
    void* uninitialized_copy(void*, const void*) override
    {
        throw_factory_exception(
            "o::Factory::uninitialized_copy(): The factory does not support this method.");
    }

    T*     object() const { return object_; }
    Block* created() const { return created_; }

private:
    T*     object_;
    Block* created_ = nullptr;
};

namespace io {

// The stored name an empty handle of T writes: T's own, or "" for a handle of any object (an
// empty handle's record is its id 0 alone, so the name is never stored).
template <class T>
constexpr const char* empty_handle_type_()
{
    if constexpr (requires { T::stored_type_name; })
        return T::stored_type_name;
    else
        return "";
}

// A shared handle is an object record (the dynamic class's stored name, or T's for an empty
// handle) followed by a raw block record of its counts block's strong count under the name
// "long". The stored count is always 0: the writer zeroes it while writing.
template <class T>
void write_shared(OStream& stream, const SharedPtr<T>& handle)
{
    static_assert(std::is_base_of_v<Object, T>);
    Object* object = handle.get();
    stream.write_object(object, object ? object->stored_type() : empty_handle_type_<T>());
    PtrRefs* block = handle.get() ? handle.block() : nullptr;
    if (!block) {
        stream.write_pod(nullptr, sizeof(int32_t), "long");
        return;
    }
    struct Restore {
        PtrRefs* block;
        int32_t  strong;
        ~Restore() { block->strong = strong; }
    } restore{block, block->strong};
    block->strong = 0;
    stream.write_pod(static_cast<PtrRefsData*>(block), sizeof(int32_t), "long");
}

// Checks a counts block read for `object` and records it; false (the stream failed) when the
// block belongs to another object or the object already has another block.
bool adopt_counts_block_(IStream& stream, Object* object, PtrRefs* block, bool fresh);

// Reads a shared handle. All handles of one object read from one stream share one counts block
// again. On failure the handle is empty and the stream has failed.
template <class T>
void read_shared(IStream& stream, SharedPtr<T>& handle)
{
    static_assert(std::is_base_of_v<Object, T>);
    handle.reset();
    Object* read = stream.read_object();
    if (stream.fail()) return;
    T* object = read ? dynamic_cast<T*>(read) : nullptr;
    if (read && !object) {
        TextualErrorInfo detail("Shared object of unexpected class.");
        stream.add_failure_(state_fail, &detail);
        return;
    }
    RefsIoFactory<T> factory(object);
    void*            data = stream.read_pod(&factory);
    if (stream.fail()) return;
    if (!object) return;
    PtrRefs* block = data ? PtrRefs::from_data(static_cast<PtrRefsData*>(data)) : nullptr;
    bool     fresh = !block || block == factory.created();
    if (!block) block = new typename RefsIoFactory<T>::Block(object, 0);
    if (fresh) block->strong = 0;  // the stored count carries no meaning
    if (!adopt_counts_block_(stream, read, block, fresh)) {
        if (!data) block->free_block();
        return;
    }
    handle = SharedPtr<T>(object, block);
}

}  // namespace io
}  // namespace orvel
