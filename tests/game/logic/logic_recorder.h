// A logic packet handler that writes every event it receives as a line ("message hi", "death 0x10").
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "game/logic/logic_packets.h"

namespace orvel::ek::test {

// Every override passes its event name and arguments to note_, which builds the line. The names
// match those in the packets' stored types, so a test can derive one from the other; renaming an
// event here breaks that check.
class LogicRecorder : public LogicPacketHandler {
public:
    // The prefix goes only into the shared sink, so calls holds the same text whatever prefix is
    // used.
    explicit LogicRecorder(std::string prefix = {}) : prefix_(std::move(prefix)) {}

    void on_update(float s) override { note_("update", s); }
    // The state is read through the pointer, so it must not be null; the cast prints the enum as
    // its number.
    void on_objective_state(const char* n, const ObjectiveState* s) override { note_("objective_state", n, int(*s)); }
    void on_objective_caption(const char* n, const char* c) override { note_("objective_caption", n, c); }
    void on_mission_state(const MissionState* s) override { note_("mission_state", int(*s)); }
    void on_mission_start() override { note_("mission_start"); }
    void on_new_objective(const char* n) override { note_("new_objective", n); }
    void on_timer(const char* n) override { note_("timer", n); }
    void on_enter_inventory_mode(InventoryMode m) override { note_("enter_inventory_mode", int(m)); }
    void on_leave_inventory_mode() override { note_("leave_inventory_mode"); }
    void on_show_inventory(SubjectI* s, bool b) override { note_("show_inventory", s, int(b)); }
    void on_toggle_inventory(SubjectI* s) override { note_("toggle_inventory", s); }
    void on_take_treasure(SubjectI* s, TreasureI* t) override { note_("take_treasure", s, t); }
    void on_show_interface(bool b) override { note_("show_interface", int(b)); }
    void on_show_screen(bool b) override { note_("show_screen", int(b)); }
    void on_modal_text(const char* t) override { note_("modal_text", t); }
    void on_experience(SubjectI* s, float a) override { note_("experience", s, a); }
    void on_message(const char* t) override { note_("message", t); }
    void on_death(SubjectI* s) override { note_("death", s); }
    void on_ai_vyn_action_over(SubjectI* s, uint32_t a) override { note_("ai_vyn_action_over", s, a); }
    void on_attacked(const SubjectI* a, const SubjectI* b) override { note_("attacked", a, b); }
    void on_detected(SubjectI* a, SubjectI* b) override { note_("detected", a, b); }
    void on_hidden(SubjectI* a, SubjectI* b) override { note_("hidden", a, b); }
    void on_attack_scream(SubjectI* s, int32_t d) override { note_("attack_scream", s, d); }
    void on_alarm_fire(AnimatedI* o) override { note_("alarm_fire", o); }
    void on_altar_complete() override { note_("altar_complete"); }
    void on_map_discovered(uint32_t v) override { note_("map_discovered", v); }

    std::vector<std::string>  calls;
    // Not owned: the list has to outlive every event this recorder receives while the pointer is
    // set.
    std::vector<std::string>* sink = nullptr;   // also written here, prefixed

private:
    template <class... A>
    void note_(const char* event, A... args)
    {
        std::ostringstream line;
        line << event;
        ((line << ' ' << word_(args)), ...);
        calls.push_back(line.str());
        if (sink) sink->push_back(prefix_ + line.str());
    }
    // Each word gets its own stream, so the hex mode used for a pointer cannot leak into the next
    // one. With a shared stream, the 1193046 that follows 0x10 would come out as 123456.
    template <class T>
    static std::string word_(T value)
    {
        std::ostringstream out;
        // Text is tested before other pointers, since const char* is a pointer too and would be
        // printed as an address. A null text becomes "(null)", because streaming a null const
        // char* is undefined.
        if constexpr (std::is_same_v<T, const char*>)
            out << (value ? value : "(null)");
        else if constexpr (std::is_pointer_v<T>)
            out << "0x" << std::hex << reinterpret_cast<uintptr_t>(value);
        else
            out << value;
        return out.str();
    }

    std::string prefix_;
};

}  // namespace orvel::ek::test
