/*
 * Checks the byte format of ticks and of the packets that carry them. A tick is built in memory,
 * turned into a byte string by the helpers, then compared with literal bytes or read back through
 * a memory stream. Damaged and oversized streams go to the same reader to pin down what it keeps
 * and how it fails. Two small handlers that record their calls show which side a packet is
 * delivered to.
 */
#include <gtest/gtest.h>

#include "game/logic/clients_union.h"
#include "game/logic/game_packets.h"
#include "game/logic/tick.h"
#include "tests/foundation/io/test_objects.h"

using namespace orvel;
using namespace orvel::ek;
using orvel::test::MemoryInput;
using orvel::test::MemoryStreams;

namespace {

// Built from iterators, so zero bytes stay in the string; building from a char pointer would stop
// at the first one.
std::string bytes(std::initializer_list<uint8_t> list)
{
    return std::string(list.begin(), list.end());
}

std::string written(const Tick& tick)
{
    MemoryStreams m;
    write_tick(m.out, tick);
    return m.bytes();
}

// Sets the id together with its data object, since the written id byte tells a reader that trigger
// data follows.
GameAction trigger(int32_t id, uint8_t type, const SharedPtr<TriggerCustomData>& custom)
{
    return GameAction{SharedPtr<GameActionData>(new GameActionTrigger(id, type, custom)), game_action_trigger_id};
}

class ServerSide : public ToServerGamePacketHandler {
public:
    void on_game_inited() override { ++inited; }
    int  inited = 0;
};

class ClientSide : public ToClientGamePacketHandler {
public:
    void on_game_tick(const SharedPtr<Tick>& tick) override { ticks.push_back(tick); }
    void on_game_start() override { ++starts; }
    std::vector<SharedPtr<Tick>> ticks;
    int                          starts = 0;
};

}  // namespace

TEST(TickStream, HeaderAndNoActions)
{
    // The second byte says whether a header follows. With one the stream has seven bytes: a
    // leading 0, the flag 1, one header byte and a four-byte count of 0. Without one the header
    // byte goes and six remain.
    Tick tick;
    tick.header = std::make_unique<TickHeader>();
    EXPECT_EQ(written(tick), bytes({0, 1, 0, 0, 0, 0, 0}));
    tick.header.reset();
    EXPECT_EQ(written(tick), bytes({0, 0, 0, 0, 0, 0}));

    // Reading a headerless tick into one with a header removes it, and empties its actions.
    Tick into;
    into.header = std::make_unique<TickHeader>();
    into.actions.push_back(GameAction{});
    MemoryInput in(bytes({0, 0, 0, 0, 0, 0}));
    read_tick(in.in, into);
    EXPECT_EQ(in.in.rdstate(), 0u);
    EXPECT_EQ(into.header, nullptr);
    EXPECT_TRUE(into.actions.empty());

    MemoryInput with_header(bytes({0, 1, 0, 0, 0, 0, 0}));
    read_tick(with_header.in, into);
    EXPECT_NE(into.header, nullptr);
}

TEST(TickStream, CountMarkerThenEntriesWithoutData)
{
    // The count field holds -2 as a little-endian int32, and the real count of 3 follows it. Each
    // entry is then a single id byte 1 with no data behind it.
    MemoryInput in(bytes({0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01}));
    Tick        tick;
    read_tick(in.in, tick);
    EXPECT_EQ(in.in.rdstate(), 0u);
    ASSERT_EQ(tick.actions.size(), 3u);
    for (const GameAction& action : tick.actions) {
        EXPECT_EQ(action.id, invalid_game_action_id);
        EXPECT_FALSE(action.data);
    }
}

// An entry of another id is its id's low byte alone and reads back as an invalid action. One
// whose low byte is 0 is written as the invalid id, so that it is not read as a trigger.
TEST(TickStream, OtherActionIdsWriteTheirLowByteOnly)
{
    Tick tick;
    // The low bytes are FF for the default action, 07 for 0x107 and 00 for 0x200, which is
    // replaced by FF. The sixteen bytes compared end with the trigger's type byte 9; its custom
    // data is left out.
    tick.actions = {GameAction{}, GameAction{{}, 0x107}, GameAction{{}, 0x200}, trigger(4, 9, {})};
    std::string stream = written(tick);
    EXPECT_EQ(stream.substr(0, 16), bytes({0, 0, 4, 0, 0, 0, 0xFF, 0x07, 0xFF, 0, 0, 4, 0, 0, 0, 9}));

    MemoryInput in(stream);
    Tick        read;
    read_tick(in.in, read);
    ASSERT_EQ(in.in.rdstate(), 0u);
    ASSERT_EQ(read.actions.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read.actions[i].id, invalid_game_action_id) << i;
        EXPECT_FALSE(read.actions[i].data) << i;
    }
    EXPECT_EQ(read.actions[3].id, game_action_trigger_id);
    auto* last = dynamic_cast<GameActionTrigger*>(read.actions[3].data.get());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->trigger_id, 4);
    EXPECT_EQ(last->trigger_type, 9);
}

TEST(TickStream, TriggersSharingCustomDataReadBackSharingIt)
{
    SharedPtr<TriggerCustomData> shared(new TriggerCustomData);
    Tick                         tick;
    tick.header = std::make_unique<TickHeader>();
    // The two triggers that share data have another entry between them. The values -3 and 255
    // check that the id is read as signed and the type as unsigned.
    tick.actions = {trigger(7, 2, shared), GameAction{}, trigger(-3, 255, shared), trigger(9, 0, {})};
    std::string stream = written(tick);
    // Entry layout: id byte 0, version 0, int32 trigger id, type byte, then the custom data.
    EXPECT_EQ(stream.substr(7, 7), bytes({0, 0, 7, 0, 0, 0, 2}));

    MemoryInput in(stream);
    Tick        read;
    read_tick(in.in, read);
    ASSERT_EQ(in.in.rdstate(), 0u);
    ASSERT_EQ(read.actions.size(), 4u);
    auto* first = dynamic_cast<GameActionTrigger*>(read.actions[0].data.get());
    auto* third = dynamic_cast<GameActionTrigger*>(read.actions[2].data.get());
    auto* fourth = dynamic_cast<GameActionTrigger*>(read.actions[3].data.get());
    ASSERT_TRUE(first && third && fourth);
    EXPECT_EQ(read.actions[1].id, invalid_game_action_id);
    EXPECT_EQ(first->trigger_id, 7);
    EXPECT_EQ(first->trigger_type, 2);
    EXPECT_EQ(third->trigger_id, -3);
    EXPECT_EQ(third->trigger_type, 255);
    ASSERT_TRUE(first->custom_data);
    // The reader makes its own object, but one for both triggers. A strong count of 2 means that
    // these two hold it and the reader kept no reference.
    EXPECT_NE(first->custom_data.get(), shared.get());
    EXPECT_EQ(first->custom_data.get(), third->custom_data.get());
    EXPECT_EQ(first->custom_data.block(), third->custom_data.block());
    EXPECT_EQ(first->custom_data.block()->strong, 2);
    EXPECT_FALSE(fourth->custom_data);
}

// Truncated anywhere, the reader keeps the entries it read whole, fails, and never throws under
// a mask of 0; under the default mask it raises the stream's failure.
TEST(TickStream, DamageKeepsWholeEntries)
{
    SharedPtr<TriggerCustomData> shared(new TriggerCustomData);
    Tick                         tick;
    tick.header = std::make_unique<TickHeader>();
    tick.actions = {trigger(1, 1, shared), GameAction{}, trigger(2, 2, shared)};
    std::string stream = written(tick);
    // Each proper prefix is tried, the empty one included. The last trigger is never complete, so
    // at most two of the three entries can be kept.
    for (size_t length = 0; length < stream.size(); ++length) {
        MemoryInput quiet(stream.substr(0, length));
        quiet.in.exceptions(0);
        Tick read;
        read_tick(quiet.in, read);
        EXPECT_TRUE(quiet.in.fail()) << length;
        EXPECT_LT(read.actions.size(), 3u) << length;
        for (const GameAction& action : read.actions) {
            // A trigger cut short must not stay behind as an id without data.
            if (action.id == game_action_trigger_id) {
                EXPECT_TRUE(action.data) << length;
            }
        }
        MemoryInput raising(stream.substr(0, length));
        Tick        ignored;
        EXPECT_THROW(read_tick(raising.in, ignored), io::Failure) << length;
    }
}

TEST(TickStream, HugeCountReservesNothing)
{
    // The count is 0x7FFFFFFF, or 2147483647, but two entries follow. Storage has to grow with the
    // entries read; reserving from the count would ask for that many elements before the end of
    // the stream is noticed.
    MemoryInput in(bytes({0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 1}));
    in.in.exceptions(0);
    Tick tick;
    read_tick(in.in, tick);
    EXPECT_TRUE(in.in.fail());
    EXPECT_EQ(tick.actions.size(), 2u);
    EXPECT_LT(tick.actions.capacity(), 1024u);
}

TEST(TickStream, PacketsReachOnlyTheirHandlerKind)
{
    ServerSide server;
    ClientSide client;
    SharedPtr<Packet> start = make_game_start();
    // handle returns 0 for a packet of the other side's kind and nonzero once it is delivered.
    EXPECT_EQ(server.handle(start), 0);
    EXPECT_EQ(server.inited, 0);
    EXPECT_NE(client.handle(start), 0);
    EXPECT_EQ(client.starts, 1);

    SharedPtr<Packet> inited = make_game_inited();
    EXPECT_EQ(client.handle(inited), 0);
    EXPECT_NE(server.handle(inited), 0);
    EXPECT_EQ(server.inited, 1);

    SharedPtr<Tick>   tick(new Tick);
    SharedPtr<Packet> tick_packet = make_game_tick(tick);
    EXPECT_EQ(server.handle(tick_packet), 0);
    EXPECT_NE(client.handle(tick_packet), 0);
    ASSERT_EQ(client.ticks.size(), 1u);
    EXPECT_EQ(client.ticks[0].get(), tick.get());
}

// Packets are persistent: a tick packet written as an object record reads back with a new tick.
TEST(TickStream, TickPacketIsAnObjectRecord)
{
    SharedPtr<Tick> tick(new Tick);
    tick->header = std::make_unique<TickHeader>();
    tick->actions = {GameAction{}};
    SharedPtr<ToClientGameTick> packet = make_game_tick(tick);
    SharedPtr<ToClientGameStart> start = make_game_start();
    MemoryStreams m;
    // Both records go into one stream, so the second reads back only if the first consumed exactly
    // its own bytes.
    m.out.write_object(packet.get(), packet->stored_type());
    m.out.write_object(start.get(), start->stored_type());

    MemoryInput in(m.bytes());
    std::unique_ptr<io::Object> read_tick_packet(in.in.read_object());
    std::unique_ptr<io::Object> read_start(in.in.read_object());
    ASSERT_EQ(in.in.rdstate(), 0u);
    auto* typed = dynamic_cast<ToClientGameTick*>(read_tick_packet.get());
    ASSERT_NE(typed, nullptr);
    ASSERT_TRUE(typed->tick());
    EXPECT_NE(typed->tick().get(), tick.get());
    EXPECT_NE(typed->tick()->header, nullptr);
    EXPECT_EQ(typed->tick()->actions.size(), 1u);
    EXPECT_NE(dynamic_cast<ToClientGameStart*>(read_start.get()), nullptr);
}
