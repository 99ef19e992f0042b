// The object copy context.
#include "foundation/io/load_context.h"

#include <new>

namespace orvel {

namespace {
// Graphs are copied on one thread, so one current context serves the process.
LoadContext* current_context = nullptr;
}  // namespace

// ---- LoadContext::LoadContext ----
LoadContext::LoadContext() : objects_(100), handles_(100), previous_(current_context)
{
    current_context = this;
}

LoadContext::~LoadContext()
{
    current_context = previous_;
    for (auto& [key, held] : handles_)
        if (held.block) held.block->release_strong();
}

LoadContext* LoadContext::current()
{
    return current_context;
}

void* LoadContext::find(Key key) const
{
    auto it = objects_.find(key);
    return it == objects_.end() ? nullptr : it->second;
}

// ---- LoadContext::hold_ ----
void LoadContext::hold_(Key key, void* object, PtrRefs* block)
{
    if (objects_.insert_or_assign(key, object).second) journal_.push_back(key);
    auto [it, added] = handles_.try_emplace(key);
    if (added) handle_journal_.push_back(key);
    Held& held = it->second;
    if (held.object == object && object) return;
    // Take the new counts before the old ones go: they may be the same block.
    if (object && block) block->add_ref();
    PtrRefs* old = held.block;
    held = object && block ? Held{object, block} : Held{};
    if (old) old->release_strong();
}

// ---- LoadContext::create_object ----
void* LoadContext::create_object(const void* source, const char* name)
{
    AbstractFactory* factory = find_factory(name ? name : "");
    if (!factory) throw_factory_exception(name ? name : "");
    void* storage = factory->allocate();
    if (!storage) throw_factory_exception(factory->name());

    size_t objects_mark = journal_.size();
    size_t handles_mark = handle_journal_.size();
    // Registered before construction, so that members leading back to the source find it.
    if (objects_.insert_or_assign(source, storage).second) journal_.push_back(source);
    try {
        return factory->uninitialized_copy(storage, source);
    } catch (...) {
        objects_.erase(source);
        roll_back_(objects_mark, handles_mark);
        // Factories allocate with the global operator new, as a new-expression would.
        ::operator delete(storage);
        throw;
    }
}

// Whatever was registered while the failed copy ran refers to objects its unwinding destroyed.
void LoadContext::roll_back_(size_t objects_mark, size_t handles_mark)
{
    for (size_t i = objects_mark; i < journal_.size(); ++i) objects_.erase(journal_[i]);
    journal_.resize(objects_mark);
    for (size_t i = handles_mark; i < handle_journal_.size(); ++i) {
        auto it = handles_.find(handle_journal_[i]);
        if (it == handles_.end()) continue;
        PtrRefs* block = it->second.block;
        handles_.erase(it);
        if (block) block->release_strong();
    }
    handle_journal_.resize(handles_mark);
}

// ---- create_object_by_name ----
void* create_object_by_name(const void* source, const char* name)
{
    LoadContext context;
    return context.create_object(source, name);
}

}  // namespace orvel
