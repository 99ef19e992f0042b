// Liveness of watched objects.
#include "foundation/core/vitality.h"

namespace orvel {

namespace {

void release_block_(AliveBlock* block)
{
    if (block && --block->count <= 0) delete block;
}

}  // namespace

// ---- VitalityInformer::alive_block ----
AliveBlock* VitalityInformer::alive_block()
{
    if (alive_)
        ++alive_->count;
    else
        alive_ = new AliveBlock{2, 1};
    return alive_;
}

// ---- VitalityInformer::release_alive_block ----
void VitalityInformer::release_alive_block()
{
    if (!alive_) return;
    AliveBlock* block = alive_;
    alive_ = nullptr;
    block->alive = 0;
    release_block_(block);
}

// ---- VitalityRef::VitalityRef (copy) ----
VitalityRef::VitalityRef(const VitalityRef& other) : object_(other.object_)
{
    if (other.alive()) {
        informer_ = other.informer_;
        block_ = other.block_;
        ++block_->count;
    }
}

// ---- VitalityRef::operator= ----
VitalityRef& VitalityRef::operator=(const VitalityRef& other)
{
    if (this != &other) {
        reset(other.alive() ? other.informer_ : nullptr);
        object_ = other.object_;
    }
    return *this;
}

// ---- VitalityRef::reset ----
// The old block is kept only while it is alive, so a new object at a dead one's address gets a
// block of its own.
void VitalityRef::reset(VitalityInformer* informer)
{
    if (informer == informer_ && alive()) return;
    release_block_(block_);
    block_ = nullptr;
    informer_ = informer;
    if (informer_) block_ = informer_->alive_block();
}

// ---- VitalityRef::clear ----
void VitalityRef::clear()
{
    release();
    object_ = nullptr;
}

// ---- VitalityRef::release ----
void VitalityRef::release()
{
    release_block_(block_);
    block_ = nullptr;
    informer_ = nullptr;
}

}  // namespace orvel
