// The importers, made at static initialisation in the order the script project lists them.
#include "game/logic/script_importers.h"

#include "vyn/binding/importers.h"

namespace orvel::ek {

// The first template argument is the result, the others are the parameters, and the digit in the
// type's name counts the parameters: Program1<bool, void*> takes one pointer and answers a bool.
// These objects stand above their importers because static objects of one source file are
// constructed from top to bottom, and each importer is handed a reference to its program.
vyn::Program1<bool, void*>                 command_is_single_only;
vyn::Program1<bool, void*>                 command_is_topmost;
vyn::Program2<float, void*, SubjectI*>     command_evaluate_subject;
vyn::Program1<void, void*>                 command_on_deactivated;
vyn::Program2<void, void*, ItemI*>         command_set_item;
vyn::Program2<void, void*, SubjectI*>      command_set_item_owner;
vyn::Program2<void, void*, bool>           command_set_double_click;
// From here the first parameter is an int where the programs above take a void*.
// command_set_special is the exception that still takes the pointer, so check the declaration
// before passing either kind.
vyn::Program2<void, int, SubjectI*>        command_set_target;
vyn::Program2<void, int, TreasureI*>       command_set_treasure;
vyn::Program2<void, void*, AnimatedI*>     command_set_special;
vyn::Program3<void, int, float, float>     command_set_xy;
vyn::Program1<void, int>                   command_clear_params;
vyn::Program4<void, int, AiEvent, int, int> action_on_event;
vyn::Program1<void, int>                    action_run_on_terminate;
vyn::Program1<void, int>                    action_run;
// The one action program here with a result; the other three return void.
vyn::Program2<bool, int, int>               action_on_command;

// The do_ programs take no leading pointer or int of the kind the command and action programs
// have, only the values of the event itself.
vyn::Program1<void, SubjectI*>                        do_subject_death;
vyn::Program1<void, float>                            do_update;
vyn::Program2<void, const char*, ObjectiveState>      do_objective_state;
vyn::Program1<void, MissionState>                     do_mission_state;
vyn::Program1<void, const char*>                      do_timer;
vyn::Program0<void>                                   do_start;
// Both subjects are const here, unlike the one of do_subject_death, so the importer below has to
// spell the const as well.
vyn::Program2<void, const SubjectI*, const SubjectI*> do_attacked;

namespace {

// Each importer ties one program to the name given as a string. Its template arguments repeat the
// program's result and parameters, so a changed signature has to be changed in both places:
// command_evaluate_subject has float, void*, SubjectI* above and here. Nothing else in the file
// names these objects, as their construction is what matters. Moving a line changes the order in
// which they are made, and that order follows the script project's list.
vyn::VynProgramImporter<bool, void*>                 command_is_single_only_importer(command_is_single_only, "command_is_single_only");
vyn::VynProgramImporter<bool, void*>                 command_is_topmost_importer(command_is_topmost, "command_is_topmost");
vyn::VynProgramImporter<float, void*, SubjectI*>     command_evaluate_subject_importer(command_evaluate_subject, "command_evaluate_subject");
vyn::VynProgramImporter<void, void*>                 command_on_deactivated_importer(command_on_deactivated, "command_on_deactivated");
vyn::VynProgramImporter<void, void*, ItemI*>         command_set_item_importer(command_set_item, "command_set_item");
vyn::VynProgramImporter<void, void*, SubjectI*>      command_set_item_owner_importer(command_set_item_owner, "command_set_item_owner");
vyn::VynProgramImporter<void, void*, bool>           command_set_double_click_importer(command_set_double_click, "command_set_double_click");
vyn::VynProgramImporter<void, int, SubjectI*>        command_set_target_importer(command_set_target, "command_set_target");
vyn::VynProgramImporter<void, int, TreasureI*>       command_set_treasure_importer(command_set_treasure, "command_set_treasure");
vyn::VynProgramImporter<void, void*, AnimatedI*>     command_set_special_importer(command_set_special, "command_set_special");
vyn::VynProgramImporter<void, int, float, float>     command_set_xy_importer(command_set_xy, "command_set_xy");
vyn::VynProgramImporter<void, int>                   command_clear_params_importer(command_clear_params, "command_clear_params");
vyn::VynProgramImporter<void, int, AiEvent, int, int> action_on_event_importer(action_on_event, "action_on_event");
vyn::VynProgramImporter<void, int>                    action_run_on_terminate_importer(action_run_on_terminate, "action_run_on_terminate");
vyn::VynProgramImporter<void, int>                    action_run_importer(action_run, "action_run");
vyn::VynProgramImporter<bool, int, int>               action_on_command_importer(action_on_command, "action_on_command");

// The second group follows the same pattern. A new program needs its definition above and its
// importer here, at the place that the script project's order gives it.
vyn::VynProgramImporter<void, SubjectI*>                        do_subject_death_importer(do_subject_death, "do_subject_death");
vyn::VynProgramImporter<void, float>                            do_update_importer(do_update, "do_update");
vyn::VynProgramImporter<void, const char*, ObjectiveState>      do_objective_state_importer(do_objective_state, "do_objective_state");
vyn::VynProgramImporter<void, MissionState>                     do_mission_state_importer(do_mission_state, "do_mission_state");
vyn::VynProgramImporter<void, const char*>                      do_timer_importer(do_timer, "do_timer");
vyn::VynProgramImporter<void>                                   do_start_importer(do_start, "do_start");
vyn::VynProgramImporter<void, const SubjectI*, const SubjectI*> do_attacked_importer(do_attacked, "do_attacked");

}  // namespace

// The native object's own address, which is that of its level-object (or object) part.
uint32_t subject_script_object(const SubjectI* subject)
{
    // The address is taken from obj() and not from the interface pointer, because with several
    // bases the two can differ. A null subject gives 0. The const_cast only allows the call of
    // obj(); the subject is not changed here.
    return subject ? vyn::to_word(const_cast<SubjectI*>(subject)->obj()) : 0;
}
// Items and treasures are reached through object(), subjects and animated ones through obj(); null
// gives 0 in all four functions.
uint32_t item_script_object(const ItemI* item) { return item ? vyn::to_word(const_cast<ItemI*>(item)->object()) : 0; }
uint32_t treasure_script_object(const TreasureI* treasure)
{
    return treasure ? vyn::to_word(const_cast<TreasureI*>(treasure)->object()) : 0;
}
uint32_t animated_script_object(const AnimatedI* animated)
{
    return animated ? vyn::to_word(const_cast<AnimatedI*>(animated)->obj()) : 0;
}

}  // namespace orvel::ek
