// Packets and their handlers: double dispatch between a packet and the kind of handler it is for.
#pragma once

#include "foundation/core/shared_ptr.h"
#include "foundation/io/object.h"

namespace orvel::ek {

class LogicPacketHandler;
class PacketHandler;

// A persistent message. `accept` acts only when the handler is of the packet's kind: it calls
// the handler's operation for this packet and answers non-zero; otherwise it answers 0.
// Packets without fields write and read nothing.
class Packet : public io::Object {
public:
    void        save(io::OStream&) override {}
    void        load(io::IStream&) override {}
    virtual int accept(PacketHandler& handler) = 0;
};

class PacketHandler {
public:
    virtual ~PacketHandler() = default;
    // The packet's accept with this handler.
    virtual int handle(const SharedPtr<Packet>& packet);
    // This handler as a logic packet handler, none when it is not one (the logic handler answers
    // itself without a run-time cast).
    virtual LogicPacketHandler* logic_handler();
};

}  // namespace orvel::ek
