// Logic packets, their makers, the posting function and the script's dispatch functions.
#include "game/logic/logic_packets.h"

#include "game/logic/game.h"

namespace orvel::ek {

namespace {

// P is named by the caller and A is deduced from the arguments, by value. A pointer argument is
// therefore copied as an address, and the text or state behind it is not copied.
template <class P, class... A>
SharedPtr<Packet> make_(A... fields)
{
    return SharedPtr<Packet>(new P(fields...));
}

}  // namespace

// clang-format off
SharedPtr<Packet> make_update_packet(float seconds) { return make_<update_packetPacket>(seconds); }
SharedPtr<Packet> make_objective_state_packet(const char* name, const ObjectiveState* state) { return make_<objective_state_packetPacket>(name, state); }
// Both fields are const char*, so swapped arguments would still compile: the objective's name
// comes first, then its caption.
SharedPtr<Packet> make_objective_caption_packet(const char* name, const char* caption) { return make_<objective_caption_packetPacket>(name, caption); }
// Keeps the address of the state, not its value, so the state has to outlive the delivery.
SharedPtr<Packet> make_mission_state_packet(const MissionState* state) { return make_<mission_state_packetPacket>(state); }
SharedPtr<Packet> make_mission_start_packet() { return make_<mission_start_packetPacket>(); }
SharedPtr<Packet> make_new_objective_packet(const char* name) { return make_<new_objective_packetPacket>(name); }
SharedPtr<Packet> make_timer_packet(const char* name) { return make_<timer_packetPacket>(name); }
SharedPtr<Packet> make_enter_inventory_mode_packet(InventoryMode mode) { return make_<enter_inventory_mode_packetPacket>(mode); }
SharedPtr<Packet> make_leave_inventory_mode_packet() { return make_<leave_inventory_mode_packetPacket>(); }
SharedPtr<Packet> make_show_inventory_packet(SubjectI* subject, bool show) { return make_<show_inventory_packetPacket>(subject, show); }
SharedPtr<Packet> make_toggle_inventory_packet(SubjectI* subject) { return make_<toggle_inventory_packetPacket>(subject); }
SharedPtr<Packet> make_take_treasure_packet(SubjectI* subject, TreasureI* treasure) { return make_<take_treasure_packetPacket>(subject, treasure); }
SharedPtr<Packet> make_show_interface_packet(bool show) { return make_<show_interface_packetPacket>(show); }
SharedPtr<Packet> make_show_screen_packet(bool show) { return make_<show_screen_packetPacket>(show); }
SharedPtr<Packet> make_modal_text_packet(const char* text) { return make_<modal_text_packetPacket>(text); }
SharedPtr<Packet> make_experience_packet(SubjectI* subject, float amount) { return make_<experience_packetPacket>(subject, amount); }
SharedPtr<Packet> make_message_packet(const char* text) { return make_<message_packetPacket>(text); }
// MissionSimple counts the death only when the subject's player_id() is 1; other handlers get it
// for every subject.
SharedPtr<Packet> make_death_packet(SubjectI* subject) { return make_<death_packetPacket>(subject); }
SharedPtr<Packet> make_ai_vyn_action_over_packet(SubjectI* subject, uint32_t action) { return make_<ai_vyn_action_over_packetPacket>(subject, action); }
SharedPtr<Packet> make_attacked_packet(const SubjectI* attacker, const SubjectI* attacked) { return make_<attacked_packetPacket>(attacker, attacked); }
SharedPtr<Packet> make_attack_scream_packet(SubjectI* subject, int32_t distance) { return make_<attack_scream_packetPacket>(subject, distance); }
SharedPtr<Packet> make_alarm_fire_packet(AnimatedI* object) { return make_<alarm_fire_packetPacket>(object); }
SharedPtr<Packet> make_altar_complete_packet() { return make_<altar_complete_packetPacket>(); }
SharedPtr<Packet> make_map_discovered_packet(uint32_t value) { return make_<map_discovered_packetPacket>(value); }
// clang-format on

void post_game_packet(Game* game, const SharedPtr<Packet>& packet)
{
    // Dropping the packet here spares the callers the test: a mission's game() is null until
    // set_game is called, and MissionSimple posts without looking.
    if (game) game->post_packet(packet);
}

void PacketHandlerObj::on_add()
{
    // The game is given the shared handle and not this object, so the handler does not depend on
    // the object's life.
    if (game()) game()->add_packet_handler(handler_);
    // Outside the test on purpose of the flow: the object has nothing left to do after this call,
    // whether or not a game took the handler.
    set_dead();
}

void dispatch(Game* game, Packet* packet)
{
    // The handle is made before the game is tested, so a packet passed with a null game is still
    // owned and released. The caller must not use or delete the packet afterwards.
    SharedPtr<Packet> handle(packet);
    post_game_packet(game, handle);
}

// The temporary handle lives until the end of the full expression, so the packet exists for the
// whole of the post_game_packet call. The other dispatch functions that build their packet in the
// call rely on the same.
void dispatch_show_interface(Game* game, uint32_t show) { post_game_packet(game, make_show_interface_packet(show != 0)); }
void dispatch_show_screen(Game* game, uint32_t show) { post_game_packet(game, make_show_screen_packet(show != 0)); }
void dispatch_enter_inventory_mode(Game* game, InventoryMode mode)
{
    post_game_packet(game, make_enter_inventory_mode_packet(mode));
}
void dispatch_leave_inventory_mode(Game* game) { post_game_packet(game, make_leave_inventory_mode_packet()); }
// The subject is passed on as given: a null one reaches the handlers, so an override that uses it
// has to test it.
void dispatch_show_inventory(Game* game, SubjectI* subject, uint32_t show)
{
    post_game_packet(game, make_show_inventory_packet(subject, show != 0));
}
void dispatch_toggle_inventory(Game* game, SubjectI* subject) { post_game_packet(game, make_toggle_inventory_packet(subject)); }
void dispatch_take_treasure(Game* game, SubjectI* subject, TreasureI* treasure)
{
    post_game_packet(game, make_take_treasure_packet(subject, treasure));
}
// Only the address of the text travels; a handler that shows it after returning needs its own
// copy.
void dispatch_modal_text(Game* game, const char* text) { post_game_packet(game, make_modal_text_packet(text)); }
void dispatch_experience(Game* game, SubjectI* subject, float amount)
{
    post_game_packet(game, make_experience_packet(subject, amount));
}
void dispatch_message(Game* game, const char* text) { post_game_packet(game, make_message_packet(text)); }
// Nothing filters repeats: each call posts a new packet, and MissionSimple adds one to its altars
// for each it receives.
void dispatch_altar_complete(Game* game) { post_game_packet(game, make_altar_complete_packet()); }
void dispatch_map_discovered(Game* game, uint32_t value) { post_game_packet(game, make_map_discovered_packet(value)); }

}  // namespace orvel::ek
