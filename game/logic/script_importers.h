// The script routines the game calls, bound by name and signature whenever the scripts are
// compiled (vyn::importers_bind).
#pragma once

#include "game/logic/mission_states.h"
#include "game/logic/subject_i.h"
#include "vyn/binding/program.h"

namespace orvel::ek {

// The mission script's event routines.
extern vyn::Program1<void, SubjectI*>                         do_subject_death;
extern vyn::Program1<void, float>                             do_update;
extern vyn::Program2<void, const char*, ObjectiveState>       do_objective_state;
extern vyn::Program1<void, MissionState>                      do_mission_state;
extern vyn::Program1<void, const char*>                       do_timer;
extern vyn::Program0<void>                                    do_start;
extern vyn::Program2<void, const SubjectI*, const SubjectI*>  do_attacked;

// The script object standing for a subject (the class "class orvel::ek::Subject"), 0 for none.
uint32_t subject_script_object(const SubjectI* subject);

}  // namespace orvel::ek
