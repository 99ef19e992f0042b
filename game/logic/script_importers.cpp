// The importers, made at static initialisation in the order the script project lists them.
#include "game/logic/script_importers.h"

#include "vyn/binding/importers.h"

namespace orvel::ek {

vyn::Program1<void, SubjectI*>                        do_subject_death;
vyn::Program1<void, float>                            do_update;
vyn::Program2<void, const char*, ObjectiveState>      do_objective_state;
vyn::Program1<void, MissionState>                     do_mission_state;
vyn::Program1<void, const char*>                      do_timer;
vyn::Program0<void>                                   do_start;
vyn::Program2<void, const SubjectI*, const SubjectI*> do_attacked;

namespace {

vyn::VynProgramImporter<void, SubjectI*>                        do_subject_death_importer(do_subject_death, "do_subject_death");
vyn::VynProgramImporter<void, float>                            do_update_importer(do_update, "do_update");
vyn::VynProgramImporter<void, const char*, ObjectiveState>      do_objective_state_importer(do_objective_state, "do_objective_state");
vyn::VynProgramImporter<void, MissionState>                     do_mission_state_importer(do_mission_state, "do_mission_state");
vyn::VynProgramImporter<void, const char*>                      do_timer_importer(do_timer, "do_timer");
vyn::VynProgramImporter<void>                                   do_start_importer(do_start, "do_start");
vyn::VynProgramImporter<void, const SubjectI*, const SubjectI*> do_attacked_importer(do_attacked, "do_attacked");

const char* subject_type_(const void*) { return "class orvel::ek::Subject"; }

}  // namespace

uint32_t subject_script_object(const SubjectI* subject)
{
    return subject ? vyn::wrap_object(subject, subject_type_, true) : 0;
}

}  // namespace orvel::ek
