/*
 * Tests the path of game events: a maker builds a packet, a handler receives it and the matching
 * operation is called with the packet's fields. LogicRecorder turns each call into a line of text,
 * so a whole event can be compared as one string. The later tests cover handlers that do not know
 * these packets, a missing game, and handlers registered through an object placed in a running
 * game.
 */
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/logic/game.h"
#include "game/logic/logic_packets.h"
#include "tests/game/logic/logic_recorder.h"
#include "tests/game/logic/recording.h"

namespace orvel::ek::test {

namespace {

// Makes a pointer from a bare number. Nothing may dereference it; the recorder only prints its
// address.
SubjectI* subject_(uintptr_t n) { return reinterpret_cast<SubjectI*>(n); }

// Holds a function instead of a packet, so each packet is built inside the loop next to its check.
// The expected line starts with the event name, which the type check uses again.
struct MakerCase {
    std::function<SharedPtr<Packet>()> make;
    const char*                        expected;
};

}  // namespace

// Each maker reaches exactly its operation, with its fields in order; each packet class is
// stored under its own name.
TEST(LogicPackets, EachMakerReachesItsOperationWithItsFields)
{
    // Static storage lets the lambdas take these addresses without capturing anything; the two
    // local pointers below need [=].
    static const ObjectiveState os = os_failed;
    static const MissionState ms = ms_succeeded;
    auto* treasure = reinterpret_cast<TreasureI*>(uintptr_t(0x30));
    auto* animated = reinterpret_cast<AnimatedI*>(uintptr_t(0x40));
    // Enum values appear as numbers, pointers in hex and other integers in decimal, so 0x123456 is
    // expected as 1193046. The value 4000000000 does not fit a signed 32-bit integer and would
    // show up if the field were narrowed to one.
    const MakerCase cases[] = {
        {[] { return make_update_packet(0.5f); }, "update 0.5"},
        {[] { return make_objective_state_packet("a", &os); }, "objective_state a 2"},
        {[] { return make_objective_caption_packet("a", "Cap"); }, "objective_caption a Cap"},
        {[] { return make_mission_state_packet(&ms); }, "mission_state 1"},
        {[] { return make_mission_start_packet(); }, "mission_start"},
        {[] { return make_new_objective_packet("b"); }, "new_objective b"},
        {[] { return make_timer_packet("t"); }, "timer t"},
        {[] { return make_enter_inventory_mode_packet(select_only_inventory); }, "enter_inventory_mode 2"},
        {[] { return make_leave_inventory_mode_packet(); }, "leave_inventory_mode"},
        {[] { return make_show_inventory_packet(subject_(0x10), true); }, "show_inventory 0x10 1"},
        {[] { return make_toggle_inventory_packet(subject_(0x10)); }, "toggle_inventory 0x10"},
        {[=] { return make_take_treasure_packet(subject_(0x10), treasure); }, "take_treasure 0x10 0x30"},
        {[] { return make_show_interface_packet(false); }, "show_interface 0"},
        {[] { return make_show_screen_packet(true); }, "show_screen 1"},
        {[] { return make_modal_text_packet("m"); }, "modal_text m"},
        {[] { return make_experience_packet(subject_(0x10), 2.5f); }, "experience 0x10 2.5"},
        {[] { return make_message_packet("hi"); }, "message hi"},
        {[] { return make_death_packet(subject_(0x10)); }, "death 0x10"},
        {[] { return make_ai_vyn_action_over_packet(subject_(0x10), 0x123456u); }, "ai_vyn_action_over 0x10 1193046"},
        {[] { return make_attacked_packet(subject_(0x10), subject_(0x20)); }, "attacked 0x10 0x20"},
        {[] { return make_attack_scream_packet(subject_(0x10), 7); }, "attack_scream 0x10 7"},
        {[=] { return make_alarm_fire_packet(animated); }, "alarm_fire 0x40"},
        {[] { return make_altar_complete_packet(); }, "altar_complete"},
        {[] { return make_map_discovered_packet(4000000000u); }, "map_discovered 4000000000"},
    };
    for (const MakerCase& c : cases) {
        LogicRecorder handler;
        SharedPtr<Packet> packet = c.make();
        EXPECT_EQ(handler.handle(packet), 1) << c.expected;
        // A new recorder for each case makes this count exact: the packet caused one call and no
        // other.
        ASSERT_EQ(handler.calls.size(), 1u) << c.expected;
        EXPECT_EQ(handler.calls[0], c.expected);
        std::string event = c.expected;
        // Keeps the text before the first space: "update 0.5" gives "update" and the stored type
        // "class orvel::ek::update_packetPacket". Without a space, as in "mission_start", find
        // returns npos and the whole text stays.
        event = event.substr(0, event.find(' '));
        EXPECT_STREQ(packet->stored_type(), ("class orvel::ek::" + event + "_packetPacket").c_str());
    }
}

TEST(LogicPackets, OtherHandlersIgnoreThemAndANullGameDropsThem)
{
    PacketHandler plain;
    // Zero tells the caller that the handler did not take the packet; the recorder above returns
    // 1.
    EXPECT_EQ(plain.handle(make_message_packet("x")), 0);
    post_game_packet(nullptr, make_message_packet("x"));   // nothing happens
    dispatch_message(nullptr, "x");
}

// The object leaves in the next walk; its handler stays and gets later packets, in order after
// those registered before it.
TEST(LogicPackets, HandlerObjectLeavesAndItsHandlerStays)
{
    Game game;
    auto first = SharedPtr<LogicRecorder>(new LogicRecorder("first "));
    game.add_packet_handler(first);
    auto recorder = SharedPtr<LogicRecorder>(new LogicRecorder("second "));
    std::vector<std::string> order;
    // Both recorders write to one list, because their separate call lists could not show which of
    // them was called first.
    first->sink = &order;
    recorder->sink = &order;
    auto holder = SharedPtr<RecordingObj>(new RecordingObj("holder"));
    holder->update_hook = [&](RecordingObj& self) {
        // Runs during the game's own update, and only on the first one, so the second recorder is
        // registered once and after the first.
        if (self.updates == 1) self.game()->add_object(SharedPtr<Obj>(new PacketHandlerObj(recorder)));
    };
    game.add_object(holder);
    game.start();
    // The first tick adds the handler object and the second gives it the walk in which it leaves.
    game.tick();
    game.tick();
    for (Obj* object : game.objects()) EXPECT_EQ(dynamic_cast<PacketHandlerObj*>(object), nullptr);
    dispatch_message(&game, "later");
    // The 7 reaches the handler as a bool, so the line reads "show_screen 1".
    dispatch_show_screen(&game, 7);
    EXPECT_EQ(order, (std::vector<std::string>{"first message later", "second message later", "first show_screen 1",
                                               "second show_screen 1"}));
}

}  // namespace orvel::ek::test
