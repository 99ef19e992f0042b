// The packets of the server and client protocol.
#include "game/logic/game_packets.h"

namespace orvel::ek {

// Returns 0 when the handler is of another kind, so server and client handlers can be offered any
// packet. Otherwise it passes on what deliver returns, which is 1 for the packets here.
int ToClientGamePacket::accept(PacketHandler& handler)
{
    auto* typed = dynamic_cast<ToClientGamePacketHandler*>(&handler);
    return typed ? deliver(*typed) : 0;
}

int ToServerGamePacket::accept(PacketHandler& handler)
{
    auto* typed = dynamic_cast<ToServerGamePacketHandler*>(&handler);
    return typed ? deliver(*typed) : 0;
}

int ToClientGameStart::deliver(ToClientGamePacketHandler& handler)
{
    handler.on_game_start();
    return 1;
}

int ToClientGameTick::deliver(ToClientGamePacketHandler& handler)
{
    handler.on_game_tick(tick_);
    return 1;
}

// A packet without a tick writes an empty one, so that it reads back whole.
void ToClientGameTick::save(io::OStream& stream)
{
    static const Tick empty;
    write_tick(stream, tick_ ? *tick_ : empty);
}

void ToClientGameTick::load(io::IStream& stream)
{
    // A new tick replaces the handle instead of being read into the old one, because the
    // constructor's caller may still share that tick. After a load the handle is never null, even
    // if the sender had no tick.
    tick_ = SharedPtr<Tick>(new Tick);
    read_tick(stream, *tick_);
}

int ToServerGameInited::deliver(ToServerGamePacketHandler& handler)
{
    handler.on_game_inited();
    return 1;
}

SharedPtr<ToClientGameStart> make_game_start()
{
    return SharedPtr<ToClientGameStart>(new ToClientGameStart);
}

SharedPtr<ToClientGameTick> make_game_tick(const SharedPtr<Tick>& tick)
{
    // The packet shares the caller's tick, so changes made to it before save are what gets
    // written.
    return SharedPtr<ToClientGameTick>(new ToClientGameTick(tick));
}

SharedPtr<ToServerGameInited> make_game_inited()
{
    return SharedPtr<ToServerGameInited>(new ToServerGameInited);
}

}  // namespace orvel::ek
