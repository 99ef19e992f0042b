/*
 * Gives scripts their hold on the running game. Small wrappers in game_exports take plain script
 * values and turn them into packets, calls on Game or Obj, or requests left for the game screen;
 * GameVynExporter then declares the types and binds each wrapper to its script name. Null is
 * treated in two ways: the methods throw, which the adapter turns into a script error, while
 * add_obj, remove_obj, dispatch and the screen requests skip a missing object, packet or request
 * block without a word.
 */
#include "game/exports/game_exporter.h"

#include <cmath>

#include "foundation/core/exception.h"
#include "game/app/app_hooks.h"
#include "game/app/game_screen_hooks.h"
#include "game/exports/adapters.h"
#include "game/logic/game.h"
#include "game/logic/logic_packets.h"
#include "game/logic/obj.h"
#include "platform/message_box.h"

namespace orvel::ek {

namespace game_exports {

namespace {

// The same value is declared to scripts as pi in declare_types, so change both together.
constexpr float pi_ = 3.1415927f;

// Turns a null receiver into an exception before it is dereferenced; the adapter around the
// calling method passes the text on as a script error.
Game& game_(Game* game)
{
    if (!game) throw Exception("Null game.");
    return *game;
}

void post_(Game* game, const SharedPtr<Packet>& packet) { post_game_packet(game, packet); }

}  // namespace

// Takes y first and uses the signs of both arguments to find the quadrant: y = 1, x = -1 gives
// about 2.356, where a plain arctangent of y / x would give -0.785.
float atan2(float y, float x) { return std::atan2(y, x); }
void  assert_mem_check(const char*) {}
void  update_loading_status() { loading_status(); }
// The ek:: prefix is needed here and in the next two wrappers: without it the name would find the
// wrapper itself and the call would recurse without end.
bool  objective_menu_active() { return ek::objective_menu_active(); }
bool  inventory_window_active() { return ek::inventory_window_active(); }
bool  interface_shown() { return ek::interface_shown(); }

void add_obj(Game* game, Obj* object)
{
    if (!game || !object) return;
    // A second handle would get a counts block of its own and delete the object under the game:
    // an object in a game is refused (reported and raised) before one is made.
    if (object->game()) object->set_game(game);
    // The first handle on the object, so it must have been made with new and must not be deleted
    // by the script afterwards.
    game->add_object(SharedPtr<Obj>(object));
}

// Only marks the object and frees nothing here. The game argument is unused, but it is part of the
// signature from which the script declaration is made.
void remove_obj(Game*, Obj* object)
{
    if (object) object->set_dead();
}

// The handle made here takes over the packet, so a script may dispatch a given packet only once
// and must not use its pointer afterwards. A second call would make a second, separate owner of
// the same memory.
void dispatch(Game* game, Packet* packet)
{
    if (packet) post_(game, SharedPtr<Packet>(packet));
}

void dispatch_show_interface(Game* game, bool show) { post_(game, make_show_interface_packet(show)); }
void dispatch_show_screen(Game* game, bool show) { post_(game, make_show_screen_packet(show)); }
void dispatch_enter_inventory_mode(Game* game, InventoryMode mode) { post_(game, make_enter_inventory_mode_packet(mode)); }
void dispatch_leave_inventory_mode(Game* game) { post_(game, make_leave_inventory_mode_packet()); }
void dispatch_modal_text(Game* game, const char* text) { post_(game, make_modal_text_packet(text)); }

float rotation_from_to(float from, float to)
{
    // fmod keeps the sign of the difference and leaves less than one full turn, so a single
    // correction is enough. From 3 to -3 the difference is -6, which is below -pi, and adding 2 pi
    // gives about 0.283, the short way round.
    float turn = std::fmod(to - from, 2.0f * pi_);
    if (turn > pi_) turn -= 2.0f * pi_;
    else if (turn < -pi_) turn += 2.0f * pi_;
    // An exact half turn keeps its sign: 0 to pi gives pi, and pi to 0 gives -pi.
    return turn;
}

void dispatch_message(Game* game, const char* text) { post_(game, make_message_packet(text)); }
void dispatch_altar_complete(Game* game) { post_(game, make_altar_complete_packet()); }
void dispatch_map_discovered(Game* game, uint32_t value) { post_(game, make_map_discovered_packet(value)); }

void message_box(const char* text, const char* caption) { platform::message_box(text, caption); }

void do_auto_save(Game* game)
{
    // Only sets a flag and returns, so asking twice before the flag is cleared counts as one
    // request.
    if (GameScreenRequests* requests = game_screen_requests(game)) requests->auto_save = true;
}
void do_auto_load(Game* game)
{
    if (GameScreenRequests* requests = game_screen_requests(game)) requests->auto_load = true;
}
void do_enable_saving(Game* game, bool enable)
{
    // Counts locks instead of storing a switch: disabling adds one and enabling takes one away.
    // After two disables, one enable still leaves one lock, so each enable must answer an earlier
    // disable.
    if (GameScreenRequests* requests = game_screen_requests(game)) requests->saving_locks += enable ? -1 : 1;
}
void do_enable_restart(Game* game, bool enable)
{
    if (GameScreenRequests* requests = game_screen_requests(game)) requests->restart_locks += enable ? -1 : 1;
}

void  set_speed(Game* game, float speed) { game_(game).set_speed(speed); }
void  set_light_speed(Game* game, bool on) { game_(game).set_light_speed(on); }
float time(Game* game) { return game_(game).time(); }
void  pause(Game* game) { game_(game).pause(); }
void  resume(Game* game) { game_(game).resume(); }

void set_dependency_on(Obj* object, Obj* owner)
{
    // Only the receiver is checked; a null owner is handed on to the object as it is.
    if (!object) throw Exception("Null object.");
    object->set_dependency_on(owner);
}

}  // namespace game_exports

void GameVynExporter::declare_types()
{
    {
        vyn::ClassDeclaration obj = class_declaration<Obj>();
        // The base sits at offset 0, so a script's pointer to an Obj serves as an io::Object
        // pointer unchanged.
        add_base<io::Object>(obj);
        vyn::declare_class(obj);
    }
    vyn::declare_class(class_declaration<Game>());
    vyn::declare_class(class_declaration<Packet>());
    const vyn::EnumItem modes[3] = {
        {"normal_inventory", normal_inventory},
        {"read_only_inventory", read_only_inventory},
        {"select_only_inventory", select_only_inventory},
    };
    // The count is written by hand and must follow the length of the array above.
    vyn::declare_enum(vyn::ScriptTypeName<InventoryMode>::name, 3, modes);
    vyn::declare_constant(3.1415927f, "Float", "pi");
}

void GameVynExporter::declare_functions()
{
    export_function<game_exports::atan2>("atan2");
    export_function<game_exports::assert_mem_check>("assert_mem_check");
    export_function<game_exports::update_loading_status>("update_loading_status");
    export_function<game_exports::objective_menu_active>("objective_menu_active");
    export_function<game_exports::inventory_window_active>("inventory_window_active");
    export_function<game_exports::interface_shown>("interface_shown");
    export_function<game_exports::add_obj>("add_obj");
    export_function<game_exports::remove_obj>("remove_obj");
    export_function<game_exports::dispatch>("dispatch");
    export_function<game_exports::dispatch_show_interface>("dispatch_show_interface");
    export_function<game_exports::dispatch_show_screen>("dispatch_show_screen");
    export_function<game_exports::dispatch_enter_inventory_mode>("dispatch_enter_inventory_mode");
    export_function<game_exports::dispatch_leave_inventory_mode>("dispatch_leave_inventory_mode");
    export_function<game_exports::dispatch_modal_text>("dispatch_modal_text");
    export_function<game_exports::rotation_from_to>("rotation_from_to");
    export_function<game_exports::dispatch_message>("dispatch_message");
    export_function<game_exports::dispatch_altar_complete>("dispatch_altar_complete");
    export_function<game_exports::dispatch_map_discovered>("dispatch_map_discovered");
    export_function<game_exports::message_box>("message_box");
    export_function<game_exports::do_auto_save>("do_auto_save");
    export_function<game_exports::do_auto_load>("do_auto_load");
    export_function<game_exports::do_enable_saving>("do_enable_saving");
    export_function<game_exports::do_enable_restart>("do_enable_restart");
    // From here on the first parameter becomes the receiver and leaves the argument list:
    // set_speed is a method of Game with one argument, and set_dependency_on lands on Obj because
    // it takes an Obj first.
    export_method<game_exports::set_speed>("set_speed");
    export_method<game_exports::set_light_speed>("set_light_speed");
    export_method<game_exports::time>("time");
    export_method<game_exports::pause>("pause");
    export_method<game_exports::resume>("resume");
    export_method<game_exports::set_dependency_on>("set_dependency_on");
}

}  // namespace orvel::ek
