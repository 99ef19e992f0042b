// The object copy context: copies of object graphs that copy shared parts once, cycles included.
#pragma once

#include "foundation/core/shared_ptr.h"
#include "foundation/io/factory.h"
#include "foundation/io/object.h"

#include <cstddef>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace orvel {

// While a graph is copied, maps each source object (by its address) to its copy, so that an
// object reached twice is copied once and a member that leads back to an object under copy finds
// that copy. Constructing a context makes it current; destroying it makes the previous one
// current again, so contexts go in the reverse order of their construction. The copies belong to
// the copied graph: the context owns only the handles it holds.
//
// Keys and objects are addresses as the class factories see them (the `io::Object` part of a
// persistent object). Invariant: every key of journal_ (handle_journal_) is in objects_
// (handles_), in the order it was added; a failed copy removes the keys it added.
class LoadContext {
public:
    using Key = const void*;

    LoadContext();
    ~LoadContext();
    LoadContext(const LoadContext&) = delete;
    LoadContext& operator=(const LoadContext&) = delete;

    static LoadContext* current();

    // The copy registered for the source, or none.
    void* find(Key key) const;
    // A new handle on the copy registered for the source with its counts block, or an empty one.
    template <class T>
    SharedPtr<T> find_ref(Key key) const;
    // Registers the handle's object as the copy of the source, and the handle itself unless one
    // on the same object is held already.
    template <class T>
    void insert(Key key, const SharedPtr<T>& handle);

    // Copies the source through the factory registered under `name`. The copy is registered
    // before it is constructed; when its construction throws, everything registered since is
    // removed again and the storage is freed. "Factory<name> not found" for an unknown name.
    void* create_object(const void* source, const char* name);

private:
    struct Held {
        void*    object = nullptr;
        PtrRefs* block = nullptr;  // one strong and one weak count, owned
    };
    void hold_(Key key, void* object, PtrRefs* block);
    void roll_back_(size_t objects_mark, size_t handles_mark);

    std::unordered_map<Key, void*> objects_;
    std::unordered_map<Key, Held>  handles_;
    std::vector<Key>               journal_;
    std::vector<Key>               handle_journal_;
    LoadContext*                   previous_;
};

// Copies the source under a context of its own, made current for the copy and then dropped.
void* create_object_by_name(const void* source, const char* name);

// Copies of members that point to persistent objects, as copy constructors take them: a null
// member stays null; under a current context a source copied before gives its copy, else the
// copy is made there; without a context every member is copied anew.
template <class T>
T* copy_object(const T* source);
// The same for shared handles: under one context, all handles on one source share one copy and
// one counts block.
template <class T>
SharedPtr<T> copy_shared(const SharedPtr<T>& source);

// ---------------------------------------------------------------------------------------------

template <class T>
void* factory_address_(T* object)
{
    using U = std::remove_const_t<T>;
    if constexpr (std::is_base_of_v<io::Object, U>)
        return static_cast<io::Object*>(const_cast<U*>(object));
    else
        return const_cast<U*>(object);
}

template <class T>
T* from_factory_address_(void* address)
{
    if constexpr (std::is_base_of_v<io::Object, T>)
        return static_cast<T*>(static_cast<io::Object*>(address));
    else
        return static_cast<T*>(address);
}

template <class T>
SharedPtr<T> LoadContext::find_ref(Key key) const
{
    auto it = handles_.find(key);
    if (it == handles_.end() || !it->second.object) return {};
    return SharedPtr<T>(from_factory_address_<T>(it->second.object), it->second.block);
}

template <class T>
void LoadContext::insert(Key key, const SharedPtr<T>& handle)
{
    hold_(key, handle ? factory_address_(handle.get()) : nullptr, handle.block());
}

template <class T>
T* copy_object(const T* source)
{
    static_assert(std::is_base_of_v<io::Object, T>, "members are copied through their factories");
    if (!source) return nullptr;
    const void* key = factory_address_(source);
    void*       copy;
    if (LoadContext* context = LoadContext::current()) {
        copy = context->find(key);
        if (!copy) copy = context->create_object(key, source->stored_type());
    } else {
        copy = create_object_by_name(key, source->stored_type());
    }
    return from_factory_address_<T>(copy);
}

template <class T>
SharedPtr<T> copy_shared(const SharedPtr<T>& source)
{
    if (!source) return {};
    LoadContext* context = LoadContext::current();
    if (!context) return SharedPtr<T>(copy_object(source.get()));
    const void* key = factory_address_(source.get());
    if (SharedPtr<T> shared = context->find_ref<T>(key)) return shared;
    SharedPtr<T> copy(copy_object(source.get()));
    context->insert(key, copy);
    return copy;
}

}  // namespace orvel
