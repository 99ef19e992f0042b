// In-process links.
#include "game/logic/links.h"

#include "foundation/core/exception.h"

namespace orvel::ek {

void ToClientLinkLocal::send(const SharedPtr<Packet>& packet)
{
    if (!peer_) throw_logic_error(ORVEL_HERE, "Packet sent on a link without peer");
    // The packet lands in the opposite link's own inbox, so what a client sends waits in the
    // server's client link, and both sides can send before either inbox is drained.
    peer_->inbox().push_back(packet);
}

void ToServerLinkLocal::send(const SharedPtr<Packet>& packet)
{
    if (!peer_) throw_logic_error(ORVEL_HERE, "Packet sent on a link without peer");
    peer_->inbox().push_back(packet);
}

void link_peers(ToServerLinkLocal& server_link, ToClientLinkLocal& client_link)
{
    // Peers are plain pointers: neither link keeps the other alive.
    server_link.set_peer(&client_link);
    client_link.set_peer(&server_link);
}

}  // namespace orvel::ek
