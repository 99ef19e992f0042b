// The owner of a running level's links.
#include "game/logic/link_owner.h"

#include <algorithm>

namespace orvel::ek {

void LinkOwner::create_local_links()
{
    auto* server_link = new ToServerLinkLocal;
    auto* client_link = new ToClientLinkLocal;
    server_link_ = SharedPtr<ToServerLink>(server_link);
    SharedPtr<ToClientLink> client(client_link);
    link_peers(*server_link, *client_link);
    clear_links();
    add_link(client);
}

void LinkOwner::add_handler(PacketHandler* handler)
{
    if (handler) handlers_.push_back(handler);
}

void LinkOwner::remove_handler(PacketHandler* handler)
{
    handlers_.erase(std::remove(handlers_.begin(), handlers_.end(), handler), handlers_.end());
}

// The links are held for the drain: a handler may replace them.
void LinkOwner::drain()
{
    SharedPtr<ToServerLink> server_link = server_link_;
    drain_inbox_(dynamic_cast<LocalInbox*>(server_link.get()));
    std::vector<SharedPtr<ToClientLink>> links(links_.begin(), links_.end());
    for (const SharedPtr<ToClientLink>& link : links) drain_inbox_(dynamic_cast<LocalInbox*>(link.get()));
}

// The inbox is taken whole first: handlers may send on the link.
void LinkOwner::drain_inbox_(LocalInbox* inbox)
{
    if (!inbox || inbox->inbox().empty()) return;
    std::deque<SharedPtr<Packet>> packets;
    packets.swap(inbox->inbox());
    for (const SharedPtr<Packet>& packet : packets) {
        for (size_t i = 0; i < handlers_.size(); ++i) handlers_[i]->handle(packet);
    }
}

}  // namespace orvel::ek
