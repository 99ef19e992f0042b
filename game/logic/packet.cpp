// Packets and their handlers.
#include "game/logic/packet.h"

namespace orvel::ek {

int PacketHandler::handle(const SharedPtr<Packet>& packet)
{
    return packet ? packet->accept(*this) : 0;
}

}  // namespace orvel::ek
