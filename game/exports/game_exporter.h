// The running game as scripts see it: level objects joining and leaving, logic events, pausing,
// speed and time, the interface's state, saving requests, a message box and two angle routines.
#pragma once

#include <cstdint>

#include "game/logic/mission_states.h"
#include "vyn/binding/exporters.h"

namespace orvel::ek {

class Game;
class Obj;
class Packet;

// Declares Obj, Game, Packet, InventoryMode and the constant pi.
class GameVynExporter : public vyn::VynExporter {
public:
    std::int32_t priority() override { return -1000; }
    void         declare_types() override;
    void         declare_functions() override;
};

namespace game_exports {

float atan2(float y, float x);
void  assert_mem_check(const char* text);   // does nothing
void  update_loading_status();
bool  objective_menu_active();
bool  inventory_window_active();
bool  interface_shown();
// The game owns the object from now on. An object already in a game is refused ("Object already
// added to game. ..."): the game's own handle to it stays the only one.
void  add_obj(Game* game, Obj* object);
void  remove_obj(Game* game, Obj* object);   // dead from the next tick on
// Posts the packet and destroys it afterwards unless a handler kept it.
void  dispatch(Game* game, Packet* packet);
void  dispatch_show_interface(Game* game, bool show);
void  dispatch_show_screen(Game* game, bool show);
void  dispatch_enter_inventory_mode(Game* game, InventoryMode mode);
void  dispatch_leave_inventory_mode(Game* game);
void  dispatch_modal_text(Game* game, const char* text);
// The turn from one angle to the other, in -pi to pi.
float rotation_from_to(float from, float to);
void  dispatch_message(Game* game, const char* text);
void  dispatch_altar_complete(Game* game);
void  dispatch_map_discovered(Game* game, uint32_t value);
void  message_box(const char* text, const char* caption);
// Requests of the game screen stored under "game_screen"; nothing without one.
void  do_auto_save(Game* game);
void  do_auto_load(Game* game);
void  do_enable_saving(Game* game, bool enable);
void  do_enable_restart(Game* game, bool enable);
// Methods of Game and Obj.
void  set_speed(Game* game, float speed);
void  set_light_speed(Game* game, bool on);
float time(Game* game);
void  pause(Game* game);
void  resume(Game* game);
void  set_dependency_on(Obj* object, Obj* owner);

}  // namespace game_exports

}  // namespace orvel::ek
