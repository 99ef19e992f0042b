// Links that carry packets between the server and its clients; the local ones queue them.
#pragma once

#include <deque>

#include "foundation/core/shared_ptr.h"
#include "game/logic/packet.h"

namespace orvel::ek {

// The server sends over client links, clients over the server link.
class ToClientLink {
public:
    virtual ~ToClientLink() = default;
    virtual void send(const SharedPtr<Packet>& packet) = 0;
};

class ToServerLink {
public:
    virtual ~ToServerLink() = default;
    virtual void send(const SharedPtr<Packet>& packet) = 0;
};

// The inbox of an in-process link: packets sent by the peer wait here until the link owner
// drains it.
class LocalInbox {
public:
    std::deque<SharedPtr<Packet>>& inbox() { return inbox_; }

private:
    std::deque<SharedPtr<Packet>> inbox_;
};

class ToServerLinkLocal;

// Sending pushes the packet at the back of the peer's inbox; nothing is delivered then. Sending
// on a link without a peer is a programming error.
class ToClientLinkLocal : public ToClientLink, public LocalInbox {
public:
    void send(const SharedPtr<Packet>& packet) override;
    void set_peer(ToServerLinkLocal* peer) { peer_ = peer; }

private:
    ToServerLinkLocal* peer_ = nullptr;
};

class ToServerLinkLocal : public ToServerLink, public LocalInbox {
public:
    void send(const SharedPtr<Packet>& packet) override;
    void set_peer(ToClientLinkLocal* peer) { peer_ = peer; }

private:
    ToClientLinkLocal* peer_ = nullptr;
};

// Makes the two links each other's peer.
void link_peers(ToServerLinkLocal& server_link, ToClientLinkLocal& client_link);

}  // namespace orvel::ek
