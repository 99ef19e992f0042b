// The script routines the game calls, bound by name and signature whenever the scripts are
// compiled (vyn_bind_importers).
#pragma once

#include "game/logic/ai_event.h"
#include "game/logic/mission_states.h"
#include "game/logic/subject_i.h"
#include "game/logic/world_i.h"
#include "vyn/binding/program.h"

namespace orvel::ek {

// The command routines: the first argument is the command's script object.
extern vyn::Program1<bool, void*>                 command_is_single_only;
extern vyn::Program1<bool, void*>                 command_is_topmost;   // bound, never called
extern vyn::Program2<float, void*, SubjectI*>     command_evaluate_subject;
extern vyn::Program1<void, void*>                 command_on_deactivated;
extern vyn::Program2<void, void*, ItemI*>         command_set_item;
extern vyn::Program2<void, void*, SubjectI*>      command_set_item_owner;
extern vyn::Program2<void, void*, bool>           command_set_double_click;
extern vyn::Program2<void, int, SubjectI*>        command_set_target;
extern vyn::Program2<void, int, TreasureI*>       command_set_treasure;
extern vyn::Program2<void, void*, AnimatedI*>     command_set_special;
extern vyn::Program3<void, int, float, float>     command_set_xy;
extern vyn::Program1<void, int>                   command_clear_params;

// The AI's action routines: the first argument is the action's script object.
extern vyn::Program4<void, int, AiEvent, int, int> action_on_event;
extern vyn::Program1<void, int>                    action_run_on_terminate;
extern vyn::Program1<void, int>                    action_run;
extern vyn::Program2<bool, int, int>               action_on_command;

// The mission script's event routines.
extern vyn::Program1<void, SubjectI*>                         do_subject_death;
extern vyn::Program1<void, float>                             do_update;
extern vyn::Program2<void, const char*, ObjectiveState>       do_objective_state;
extern vyn::Program1<void, MissionState>                      do_mission_state;
extern vyn::Program1<void, const char*>                       do_timer;
extern vyn::Program0<void>                                    do_start;
extern vyn::Program2<void, const SubjectI*, const SubjectI*>  do_attacked;

// The script value of a subject (the class "class orvel::ek::Subject"): the plain address of
// the native object, 0 for none.
uint32_t subject_script_object(const SubjectI* subject);
// The same for items, treasures and animated objects.
uint32_t item_script_object(const ItemI* item);
uint32_t treasure_script_object(const TreasureI* treasure);
uint32_t animated_script_object(const AnimatedI* animated);

}  // namespace orvel::ek
