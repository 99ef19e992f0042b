// The game's packet handlers: registration and synchronous posting.
#include "game/logic/game.h"
#include "game/logic/game_impl.h"

namespace orvel::ek {

// Counts a post; the outermost one unlinks the entries removed under it.
class Game::PostScope_ {
public:
    explicit PostScope_(GameImpl& impl) : impl_(impl) { ++impl_.post_depth; }
    ~PostScope_()
    {
        if (--impl_.post_depth > 0 || !impl_.handlers_removed) return;
        impl_.handlers_removed = false;
        // Released after the list is consistent: a handler's destructor may use the game.
        std::vector<SharedPtr<PacketHandler>> released;
        for (auto entry = impl_.handlers.begin(); entry != impl_.handlers.end();) {
            if (entry->removed) {
                released.push_back(std::move(entry->handler));
                entry = impl_.handlers.erase(entry);
            } else {
                ++entry;
            }
        }
    }
    PostScope_(const PostScope_&) = delete;
    PostScope_& operator=(const PostScope_&) = delete;

private:
    GameImpl& impl_;
};

// ---- Game::post_packet ----
// Handlers registered during the post are appended and see the packet too.
void Game::post_packet(const SharedPtr<Packet>& packet)
{
    PostScope_ post(*impl_);
    for (HandlerEntry& entry : impl_->handlers) {
        if (!entry.removed) entry.handler->handle(packet);
    }
}

void Game::add_packet_handler(const SharedPtr<PacketHandler>& handler)
{
    if (handler) impl_->handlers.push_back(HandlerEntry{handler});
}

// ---- Game::remove_packet_handler ----
// During a post the entries are only marked: the walk stands on one of them, and the handler
// may be the one running.
void Game::remove_packet_handler(PacketHandler* handler)
{
    std::list<HandlerEntry>& handlers = impl_->handlers;
    for (auto entry = handlers.begin(); entry != handlers.end();) {
        if (entry->handler.get() != handler) {
            ++entry;
        } else if (impl_->post_depth > 0) {
            entry->removed = true;
            impl_->handlers_removed = true;
            ++entry;
        } else {
            SharedPtr<PacketHandler> released = std::move(entry->handler);
            entry = handlers.erase(entry);
        }
    }
}

}  // namespace orvel::ek
