// Shared handle: joint ownership of an object through a counts block.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "foundation/core/ptr_refs.h"

namespace orvel {

// Two words: the object and its counts block. Both are null for an empty handle; a handle made
// from a null pointer has no block. An owning handle holds one strong and one weak count; a weak
// handle (see reset_weak) only a weak one.
template <class T>
class SharedPtr {
public:
    SharedPtr() = default;
    SharedPtr(std::nullptr_t) {}
    explicit SharedPtr(T* object)
        : object_(object),
          block_(object ? new PtrRefsImpl<T*, CheckedDeleter<T>>(object) : nullptr) {}
    // Shares an existing counts block of `object`, taking one strong and one weak count.
    SharedPtr(T* object, PtrRefs* block) : object_(object), block_(block)
    {
        if (block_) block_->add_ref();
    }
    SharedPtr(const SharedPtr& other) : SharedPtr(other.object_, other.block_) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    SharedPtr(const SharedPtr<U>& other) : SharedPtr(other.get(), other.block()) {}
    SharedPtr(SharedPtr&& other) noexcept
        : object_(std::exchange(other.object_, nullptr)), block_(std::exchange(other.block_, nullptr)) {}
    ~SharedPtr() { reset(); }

    SharedPtr& operator=(const SharedPtr& other) { assign(other.object_, other.block_); return *this; }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    SharedPtr& operator=(const SharedPtr<U>& other) { assign(other.get(), other.block()); return *this; }
    SharedPtr& operator=(SharedPtr&& other) noexcept
    {
        if (this != &other) {
            // Take the other's reference before releasing ours: releasing may destroy the
            // object that holds `other`.
            T* object = std::exchange(other.object_, nullptr);
            PtrRefs* block = std::exchange(other.block_, nullptr);
            reset();
            object_ = object;
            block_ = block;
        }
        return *this;
    }

    void assign(const SharedPtr& other) { assign(other.object_, other.block_); }
    void reset();
    void reset_weak();

    T*       get() const { return object_; }
    PtrRefs* block() const { return block_; }
    T*       operator->() const { return object_; }
    T&       operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    void assign(T* object, PtrRefs* block);

    T*       object_ = nullptr;
    PtrRefs* block_ = nullptr;
};

template <class T, class U>
bool operator==(const SharedPtr<T>& a, const SharedPtr<U>& b) { return a.get() == b.get(); }
template <class T>
bool operator==(const SharedPtr<T>& a, std::nullptr_t) { return a.get() == nullptr; }

// Same object: nothing changes. Otherwise the new reference is counted before the old one is
// released, so `p = p->next` keeps `next` alive while `p`'s object goes. A null object leaves the
// handle empty without taking its block.
template <class T>
void SharedPtr<T>::assign(T* object, PtrRefs* block)
{
    if (object == object_) return;
    if (!object) block = nullptr;
    if (block) block->add_ref();
    reset();
    object_ = object;
    block_ = block;
}

// The handle is cleared before the counts drop, so code run by the object's destructor never
// sees it half released.
template <class T>
void SharedPtr<T>::reset()
{
    PtrRefs* block = std::exchange(block_, nullptr);
    object_ = nullptr;
    if (block) block->release_strong();
}

template <class T>
void SharedPtr<T>::reset_weak()
{
    PtrRefs* block = std::exchange(block_, nullptr);
    object_ = nullptr;
    if (block) block->release_weak();
}

}  // namespace orvel
