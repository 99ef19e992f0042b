// Packets and their handlers.
#include "game/logic/packet.h"

#include "game/logic/logic_packets.h"

namespace orvel::ek {

int PacketHandler::handle(const SharedPtr<Packet>& packet)
{
    // An empty handle answers 0, just as a packet meant for another kind of handler does.
    return packet ? packet->accept(*this) : 0;
}

LogicPacketHandler* PacketHandler::logic_handler()
{
    return dynamic_cast<LogicPacketHandler*>(this);
}

}  // namespace orvel::ek
