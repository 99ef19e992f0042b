// The level object that holds the fence posts a way map builds. By default a plain holder; the
// obstacles of the game replace the maker with their own obstacle object.
#pragma once

#include <functional>
#include <vector>

#include "foundation/core/shared_ptr.h"
#include "game/logic/obj.h"
#include "game/movement/dyn/object.h"

namespace orvel::ek {

class FencePostHolder : public Obj {
public:
    // The body joins the holder's game world when the holder is added to a game.
    virtual void add_body(const SharedPtr<dyn::Object>& body) = 0;
    void         clear_saved() { set_saved(false); }
};

// Keeps its bodies in the world while it is in a game.
class DefaultFencePostHolder : public FencePostHolder {
    ORVEL_STORED_TYPE("class orvel::ek::DefaultFencePostHolder")

public:
    void add_body(const SharedPtr<dyn::Object>& body) override;
    void on_add() override;
    void on_remove() override;

    const std::vector<SharedPtr<dyn::Object>>& bodies() const { return bodies_; }

private:
    std::vector<SharedPtr<dyn::Object>> bodies_;
};

using FencePostHolderMaker = std::function<SharedPtr<FencePostHolder>()>;
// An empty maker restores the default holder.
void                       set_fence_post_holder_maker(FencePostHolderMaker maker);
SharedPtr<FencePostHolder> make_fence_post_holder();

}  // namespace orvel::ek
