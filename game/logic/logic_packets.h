// Logic packets: the events of a level's logic, delivered synchronously to logic packet handlers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>

#include "foundation/core/shared_ptr.h"
#include "game/logic/mission_states.h"
#include "game/logic/obj.h"
#include "game/logic/packet.h"

namespace orvel::ek {

// Declarations are enough here, because the packets and handlers in this header only pass pointers
// to these types.
class AnimatedI;
class Game;
class SubjectI;
class TreasureI;

// Every event operation is empty here; handlers override the ones they need.
class LogicPacketHandler : public PacketHandler {
public:
    LogicPacketHandler() = default;
    ~LogicPacketHandler() override = default;
    // LogicPacket::accept asks a handler for this and skips it when the answer is null, so this
    // override is what lets logic packets through. Being final, it cannot be switched off by a
    // subclass.
    LogicPacketHandler* logic_handler() final { return this; }

    // The parameters of an operation must agree in order and type with the Fields of its packet
    // alias below. accept passes them by position, and a mismatch that converts implicitly, such
    // as float to int, would still compile.
    virtual void on_update(float seconds) { (void)seconds; }
    // A handler that needs the name or the state after it returns has to copy what they point to,
    // not the pointers.
    virtual void on_objective_state(const char* name, const ObjectiveState* state) { (void)name, (void)state; }
    virtual void on_objective_caption(const char* name, const char* caption) { (void)name, (void)caption; }
    // MissionSimple::update passes the address of a local variable here, so the pointer is dead
    // once the posting call is over.
    virtual void on_mission_state(const MissionState* state) { (void)state; }
    virtual void on_mission_start() {}
    virtual void on_new_objective(const char* name) { (void)name; }
    virtual void on_timer(const char* name) { (void)name; }
    virtual void on_enter_inventory_mode(InventoryMode mode) { (void)mode; }
    virtual void on_leave_inventory_mode() {}
    virtual void on_show_inventory(SubjectI* subject, bool show) { (void)subject, (void)show; }
    virtual void on_toggle_inventory(SubjectI* subject) { (void)subject; }
    virtual void on_take_treasure(SubjectI* subject, TreasureI* treasure) { (void)subject, (void)treasure; }
    virtual void on_show_interface(bool show) { (void)show; }
    virtual void on_show_screen(bool show) { (void)show; }
    virtual void on_modal_text(const char* text) { (void)text; }
    virtual void on_experience(SubjectI* subject, float amount) { (void)subject, (void)amount; }
    virtual void on_message(const char* text) { (void)text; }
    // The subject may be null, since neither the maker nor accept tests it; MissionSimple's
    // override does so before using it.
    virtual void on_death(SubjectI* subject) { (void)subject; }
    virtual void on_ai_vyn_action_over(SubjectI* subject, uint32_t action) { (void)subject, (void)action; }
    virtual void on_attacked(const SubjectI* attacker, const SubjectI* attacked) { (void)attacker, (void)attacked; }
    // Reached by direct calls only: no packet carries them.
    virtual void on_detected(SubjectI* a, SubjectI* b) { (void)a, (void)b; }
    virtual void on_hidden(SubjectI* a, SubjectI* b) { (void)a, (void)b; }
    // Carried by a packet again, unlike the two operations above.
    virtual void on_attack_scream(SubjectI* subject, int32_t distance) { (void)subject, (void)distance; }
    virtual void on_alarm_fire(AnimatedI* object) { (void)object; }
    virtual void on_altar_complete() {}
    virtual void on_map_discovered(uint32_t value) { (void)value; }
};

// A class name as a template argument.
template <size_t N>
struct PacketName_ {
    // Not explicit, so that a string literal can be written directly as a template argument. N is
    // deduced from the literal and includes its terminating zero.
    constexpr PacketName_(const char (&name)[N])
    {
        // The terminating zero is copied too: for "abc" N is 4 and text[3] is 0, so text can be
        // used as a C string.
        for (size_t i = 0; i < N; ++i) text[i] = name[i];
    }
    // Has to stay public: a class type can be a template argument only if its members are public.
    char text[N];
};

// One packet class per event: its fields in the event's argument order. Pointer and text fields
// are the sender's, valid during the delivery only, so logic packets are never stored.
template <PacketName_ Name, auto Operation, class... Fields>
class LogicPacket : public Packet {
public:
    // Name is a constant object with static storage, so this pointer stays valid for the whole run
    // and does not depend on a packet being alive.
    static constexpr const char* stored_type_name = Name.text;

    // Fields are copied into the tuple by value. For a pointer field that is the address alone,
    // which is why the sender's data must still exist when the packet is accepted.
    explicit LogicPacket(Fields... fields) : fields_(fields...) {}
    const char* stored_type() const override { return stored_type_name; }
    // Hands the fields to the handler's operation. Returns 1 when the handler is a logic handler
    // and was called, 0 when it was passed over; what the operation itself did is not reported.
    int accept(PacketHandler& handler) override
    {
        LogicPacketHandler* logic = handler.logic_handler();
        // A handler of another kind is not an error, so different kinds can be offered the same
        // packet.
        if (!logic) return 0;
        // std::apply spreads the tuple over the lambda's parameters in field order: a
        // show_inventory packet holding (subject, true) calls on_show_inventory(subject, true).
        // Operation names the base method, but a call through a pointer to a virtual member still
        // runs the subclass's override. With no fields the operation is called without arguments.
        std::apply([logic](Fields... fields) { (logic->*Operation)(fields...); }, fields_);
        return 1;
    }
    // Refers into the packet, so the reference must not outlive it. Elements are in the event's
    // argument order, the first being std::get<0>.
    const std::tuple<Fields...>& fields() const { return fields_; }

private:
    std::tuple<Fields...> fields_;
};

using Handler_ = LogicPacketHandler;
// clang-format off
using update_packetPacket = LogicPacket<"class orvel::ek::update_packetPacket", &Handler_::on_update, float>;
using objective_state_packetPacket = LogicPacket<"class orvel::ek::objective_state_packetPacket", &Handler_::on_objective_state, const char*, const ObjectiveState*>;
using objective_caption_packetPacket = LogicPacket<"class orvel::ek::objective_caption_packetPacket", &Handler_::on_objective_caption, const char*, const char*>;
using mission_state_packetPacket = LogicPacket<"class orvel::ek::mission_state_packetPacket", &Handler_::on_mission_state, const MissionState*>;
using mission_start_packetPacket = LogicPacket<"class orvel::ek::mission_start_packetPacket", &Handler_::on_mission_start>;
using new_objective_packetPacket = LogicPacket<"class orvel::ek::new_objective_packetPacket", &Handler_::on_new_objective, const char*>;
using timer_packetPacket = LogicPacket<"class orvel::ek::timer_packetPacket", &Handler_::on_timer, const char*>;
using enter_inventory_mode_packetPacket = LogicPacket<"class orvel::ek::enter_inventory_mode_packetPacket", &Handler_::on_enter_inventory_mode, InventoryMode>;
using leave_inventory_mode_packetPacket = LogicPacket<"class orvel::ek::leave_inventory_mode_packetPacket", &Handler_::on_leave_inventory_mode>;
using show_inventory_packetPacket = LogicPacket<"class orvel::ek::show_inventory_packetPacket", &Handler_::on_show_inventory, SubjectI*, bool>;
using toggle_inventory_packetPacket = LogicPacket<"class orvel::ek::toggle_inventory_packetPacket", &Handler_::on_toggle_inventory, SubjectI*>;
using take_treasure_packetPacket = LogicPacket<"class orvel::ek::take_treasure_packetPacket", &Handler_::on_take_treasure, SubjectI*, TreasureI*>;
using show_interface_packetPacket = LogicPacket<"class orvel::ek::show_interface_packetPacket", &Handler_::on_show_interface, bool>;
using show_screen_packetPacket = LogicPacket<"class orvel::ek::show_screen_packetPacket", &Handler_::on_show_screen, bool>;
using modal_text_packetPacket = LogicPacket<"class orvel::ek::modal_text_packetPacket", &Handler_::on_modal_text, const char*>;
using experience_packetPacket = LogicPacket<"class orvel::ek::experience_packetPacket", &Handler_::on_experience, SubjectI*, float>;
using message_packetPacket = LogicPacket<"class orvel::ek::message_packetPacket", &Handler_::on_message, const char*>;
using death_packetPacket = LogicPacket<"class orvel::ek::death_packetPacket", &Handler_::on_death, SubjectI*>;
using ai_vyn_action_over_packetPacket = LogicPacket<"class orvel::ek::ai_vyn_action_over_packetPacket", &Handler_::on_ai_vyn_action_over, SubjectI*, uint32_t>;
using attacked_packetPacket = LogicPacket<"class orvel::ek::attacked_packetPacket", &Handler_::on_attacked, const SubjectI*, const SubjectI*>;
using attack_scream_packetPacket = LogicPacket<"class orvel::ek::attack_scream_packetPacket", &Handler_::on_attack_scream, SubjectI*, int32_t>;
using alarm_fire_packetPacket = LogicPacket<"class orvel::ek::alarm_fire_packetPacket", &Handler_::on_alarm_fire, AnimatedI*>;
using altar_complete_packetPacket = LogicPacket<"class orvel::ek::altar_complete_packetPacket", &Handler_::on_altar_complete>;
using map_discovered_packetPacket = LogicPacket<"class orvel::ek::map_discovered_packetPacket", &Handler_::on_map_discovered, uint32_t>;
// clang-format on

// The makers: a new packet of the fields.
SharedPtr<Packet> make_update_packet(float seconds);
// Name and state are both addresses held by the packet; post it while they are still valid.
SharedPtr<Packet> make_objective_state_packet(const char* name, const ObjectiveState* state);
SharedPtr<Packet> make_objective_caption_packet(const char* name, const char* caption);
SharedPtr<Packet> make_mission_state_packet(const MissionState* state);
SharedPtr<Packet> make_mission_start_packet();
SharedPtr<Packet> make_new_objective_packet(const char* name);
SharedPtr<Packet> make_timer_packet(const char* name);
SharedPtr<Packet> make_enter_inventory_mode_packet(InventoryMode mode);
SharedPtr<Packet> make_leave_inventory_mode_packet();
// Here show is a real bool; the script function of the same event takes a uint32_t and converts it
// before calling this.
SharedPtr<Packet> make_show_inventory_packet(SubjectI* subject, bool show);
SharedPtr<Packet> make_toggle_inventory_packet(SubjectI* subject);
SharedPtr<Packet> make_take_treasure_packet(SubjectI* subject, TreasureI* treasure);
SharedPtr<Packet> make_show_interface_packet(bool show);
SharedPtr<Packet> make_show_screen_packet(bool show);
SharedPtr<Packet> make_modal_text_packet(const char* text);
SharedPtr<Packet> make_experience_packet(SubjectI* subject, float amount);
SharedPtr<Packet> make_message_packet(const char* text);
SharedPtr<Packet> make_death_packet(SubjectI* subject);
SharedPtr<Packet> make_ai_vyn_action_over_packet(SubjectI* subject, uint32_t action);
// The attacker comes first. Both parameters have the same type, so the compiler does not notice a
// swap.
SharedPtr<Packet> make_attacked_packet(const SubjectI* attacker, const SubjectI* attacked);
SharedPtr<Packet> make_attack_scream_packet(SubjectI* subject, int32_t distance);
SharedPtr<Packet> make_alarm_fire_packet(AnimatedI* object);
SharedPtr<Packet> make_altar_complete_packet();
SharedPtr<Packet> make_map_discovered_packet(uint32_t value);

// Game::post_packet when there is a game; nothing otherwise.
void post_game_packet(Game* game, const SharedPtr<Packet>& packet);

// A level object that registers its handler with its game when added, then leaves the game in
// the next update walk; the handler stays registered.
class PacketHandlerObj : public Obj {
    ORVEL_STORED_TYPE("class orvel::ek::PacketHandlerObj")

    PacketHandlerObj() = default;
    // Keeps its own share of the handler until on_add passes the handle to the game.
    explicit PacketHandlerObj(const SharedPtr<PacketHandler>& handler) : handler_(handler) {}
    void on_add() override;
    const SharedPtr<PacketHandler>& handler() const { return handler_; }

private:
    // The same handle is given to the game in on_add, so the object and the game then refer to one
    // handler, not to two copies.
    SharedPtr<PacketHandler> handler_;
};

// Script functions: the game first, then the packet's fields (booleans: any non-zero is true).
void dispatch(Game* game, Packet* packet);   // takes the packet
// Returns nothing, so a script is not told when the game was null and no packet was posted.
void dispatch_show_interface(Game* game, uint32_t show);
void dispatch_show_screen(Game* game, uint32_t show);
// The mode arrives as the enum and goes into the packet unchanged, unlike the uint32_t flags,
// which are turned into bool.
void dispatch_enter_inventory_mode(Game* game, InventoryMode mode);
void dispatch_leave_inventory_mode(Game* game);
// Sets visibility to a given value, so it can be repeated with the same argument; the toggle below
// carries no target value and leaves the outcome to the handlers.
void dispatch_show_inventory(Game* game, SubjectI* subject, uint32_t show);
void dispatch_toggle_inventory(Game* game, SubjectI* subject);
void dispatch_take_treasure(Game* game, SubjectI* subject, TreasureI* treasure);
// The text stays the script's: it must remain valid until this returns, and is not copied into the
// packet.
void dispatch_modal_text(Game* game, const char* text);
// The amount is passed on without a range check, so zero and negative amounts reach the handlers
// too.
void dispatch_experience(Game* game, SubjectI* subject, float amount);
void dispatch_message(Game* game, const char* text);
void dispatch_altar_complete(Game* game);
// MissionSimple keeps only the latest value: 40 followed by 25 leaves 25, not 65.
void dispatch_map_discovered(Game* game, uint32_t value);

}  // namespace orvel::ek
