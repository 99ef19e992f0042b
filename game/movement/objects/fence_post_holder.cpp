// The holder of a way map's fence posts.
#include "game/movement/objects/fence_post_holder.h"

#include "game/logic/game.h"

namespace orvel::ek {

namespace {
// Keeps fence post bodies in step with the game, adding them to its world at once or when the
// holder joins, and lets a replaceable maker choose the holder's class.
FencePostHolderMaker& maker()
{
    // A function-local static exists from the first call, so a maker set during static
    // initialisation is kept.
    static FencePostHolderMaker m;
    return m;
}
}  // namespace

void DefaultFencePostHolder::add_body(const SharedPtr<dyn::Object>& body)
{
    bodies_.push_back(body);
    if (game()) game()->world().add(*body);
}

void DefaultFencePostHolder::on_add()
{
    for (auto& body : bodies_) game()->world().add(*body);
}

void DefaultFencePostHolder::on_remove()
{
    for (auto& body : bodies_) body->remove_from_world();
}

void set_fence_post_holder_maker(FencePostHolderMaker m)
{
    maker() = std::move(m);
}

SharedPtr<FencePostHolder> make_fence_post_holder()
{
    if (maker()) return maker()();
    return SharedPtr<FencePostHolder>(new DefaultFencePostHolder);
}

}  // namespace orvel::ek
