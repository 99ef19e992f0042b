// The packets of the server and client protocol, and the two handler kinds they are for.
#pragma once

#include "foundation/core/shared_ptr.h"
#include "game/logic/packet.h"
#include "game/logic/tick.h"

namespace orvel::ek {

// What clients receive from the server.
class ToClientGamePacketHandler : public PacketHandler {
public:
    virtual void on_game_tick(const SharedPtr<Tick>& tick) = 0;
    virtual void on_game_start() = 0;
};

// What the server receives from clients.
class ToServerGamePacketHandler : public PacketHandler {
public:
    virtual void on_game_inited() = 0;
};

class ToClientPacket : public Packet {};

class ToClientGamePacket : public ToClientPacket {
public:
    int         accept(PacketHandler& handler) override;
    virtual int deliver(ToClientGamePacketHandler& handler) = 0;
};

class ToClientGameStart : public ToClientGamePacket {
    ORVEL_STORED_TYPE("class orvel::ek::ToClientGameStart")

    int deliver(ToClientGamePacketHandler& handler) override;
};

// Carries one tick; a packet read from a stream holds a new tick read into.
class ToClientGameTick : public ToClientGamePacket {
    ORVEL_STORED_TYPE("class orvel::ek::ToClientGameTick")

    ToClientGameTick() = default;
    explicit ToClientGameTick(SharedPtr<Tick> tick) : tick_(std::move(tick)) {}

    void save(io::OStream& stream) override;
    void load(io::IStream& stream) override;
    int  deliver(ToClientGamePacketHandler& handler) override;

    const SharedPtr<Tick>& tick() const { return tick_; }

private:
    SharedPtr<Tick> tick_;
};

class ToServerPacket : public Packet {};

class ToServerGamePacket : public ToServerPacket {
public:
    int         accept(PacketHandler& handler) override;
    virtual int deliver(ToServerGamePacketHandler& handler) = 0;
};

class ToServerGameInited : public ToServerGamePacket {
    ORVEL_STORED_TYPE("class orvel::ek::ToServerGameInited")

    int deliver(ToServerGamePacketHandler& handler) override;
};

SharedPtr<ToClientGameStart>  make_game_start();
SharedPtr<ToClientGameTick>   make_game_tick(const SharedPtr<Tick>& tick);
SharedPtr<ToServerGameInited> make_game_inited();

}  // namespace orvel::ek
