// The owner of a running level's links: it keeps them and the packet handlers, and delivers
// the packets that wait in the links' inboxes.
#pragma once

#include <list>
#include <vector>

#include "foundation/core/shared_ptr.h"
#include "game/logic/links.h"

namespace orvel::ek {

// The handlers are not owned: whoever registers one removes it before it goes.
class LinkOwner {
public:
    // The client links (the server sends over each) and the server link (clients send over it).
    std::list<SharedPtr<ToClientLink>>& links() { return links_; }
    SharedPtr<ToServerLink>&            server_link() { return server_link_; }

    void clear_links() { links_.clear(); }
    void add_link(const SharedPtr<ToClientLink>& link) { links_.push_back(link); }
    // Replaces the links by one pair of local links, each the other's peer: the server link,
    // and the one client link.
    void create_local_links();

    void add_handler(PacketHandler* handler);
    void remove_handler(PacketHandler* handler);

    // The packets waiting in the server link's inbox (what the server sent), then those of each
    // client link (what clients sent): each, in arrival order, to every handler in order.
    // Packets sent meanwhile wait for the next drain, unless their inbox has its turn later.
    void drain();

private:
    void drain_inbox_(LocalInbox* inbox);

    std::list<SharedPtr<ToClientLink>> links_;
    SharedPtr<ToServerLink>            server_link_;
    std::vector<PacketHandler*>        handlers_;
};

}  // namespace orvel::ek
