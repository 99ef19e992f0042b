// Liveness of watched objects: an alive block shared by an object and the references to it.
#pragma once

#include <cstdint>

namespace orvel {

// Shared by a watched object and its watchers (8 bytes). `count` is the object's own reference
// while it lives plus one per watcher; `alive` is 1 until the object is destroyed. The block is
// freed when the count reaches 0.
struct AliveBlock {
    int32_t count;
    uint8_t alive;
};

// Base of objects that others may watch without owning them. The alive block is created when
// the object is first watched; an object never watched allocates none.
class VitalityInformer {
public:
    // The block for a new watcher (counted for it).
    AliveBlock* alive_block();
    // Marks the object dead and drops its own reference; safe to call more than once.
    void release_alive_block();

protected:
    VitalityInformer() = default;
    // A copy is a new object: it shares no block with its source.
    VitalityInformer(const VitalityInformer&) {}
    VitalityInformer& operator=(const VitalityInformer&) { return *this; }
    ~VitalityInformer() { release_alive_block(); }

private:
    AliveBlock* alive_ = nullptr;
};

// A non-owning reference that can tell whether its object still exists. The object pointer is
// read only while `alive()` holds.
class VitalityRef {
public:
    VitalityRef() = default;
    template <class T>
    explicit VitalityRef(T* object) { bind(object); }
    VitalityRef(const VitalityRef& other);
    VitalityRef& operator=(const VitalityRef& other);
    ~VitalityRef() { release(); }

    // Rebinds to another informer; the owner then sets the object pointer.
    void reset(VitalityInformer* informer);
    void clear();
    void release();

    template <class T>
    void bind(T* object)
    {
        reset(object);
        object_ = object;
    }
    void set_object(void* object) { object_ = object; }

    bool alive() const { return block_ && block_->alive == 1; }
    // The watched object while it exists, else null.
    template <class T>
    T* get() const { return alive() ? static_cast<T*>(object_) : nullptr; }
    VitalityInformer* informer() const { return informer_; }

private:
    VitalityInformer* informer_ = nullptr;
    AliveBlock*       block_ = nullptr;
    void*             object_ = nullptr;
};

}  // namespace orvel
