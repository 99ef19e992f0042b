#include "game/exports/mission_exporter.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

#include "game/exports/skin_text.h"
#include "game/logic/mission_simple.h"
#include "vyn/binding/program.h"
#include "vyn/runtime/runtime_errors.h"

namespace orvel::ek {

namespace {

const vyn::ArgDescriptor game_arg{"class orvel::ek::Game", 1, 1, 1, 0, 0};
const vyn::ArgDescriptor mission_arg{"class orvel::ek::Mission", 1, 1, 1, 0, 0};
const vyn::ArgDescriptor objective_arg{"class orvel::ek::Objective", 1, 1, 1, 0, 0};
const vyn::ArgDescriptor objective_type_arg{"enum orvel::ek::ObjectiveType", 0, 0, 0, 1, 0};
const vyn::ArgDescriptor objective_state_arg{"enum orvel::ek::ObjectiveState", 0, 0, 0, 1, 0};
const vyn::ArgDescriptor text_arg{"const CString", 1, 1, 0, 0, 0};
const vyn::ArgDescriptor uint_arg{"UInt", 0, 0, 0, 0, 0};
const vyn::ArgDescriptor void_result{"void", 0, 0, 0, 0, 0};

template <class F>
uint32_t address_(F* function)
{
    return uint32_t(reinterpret_cast<uintptr_t>(function));
}

// A skin text as a script string. The skin is the GUI's code: what it throws ends the script
// routine as a script error with its text (no C++ exception crosses script code). The text is
// kept in static storage, since the error unwinds without running destructors.
template <class F>
const char* skin_script_text_(F lookup)
{
    static char failure[512];
    try {
        return vyn::string_data(lookup().c_str());
    } catch (const std::exception& e) {
        std::strncpy(failure, e.what(), sizeof failure - 1);
    } catch (...) {
        std::strncpy(failure, "unknown exception", sizeof failure - 1);
    }
    vyn::vyn_error("%s", failure);
    return vyn::string_data("");
}

const char* skin_string_(const char* key)
{
    return skin_script_text_([key] { return skin_text(key); });
}
const char* skin_name_(const char* key)
{
    return skin_script_text_([key] { return skin_random_text(("names/" + std::string(key ? key : "")).c_str()); });
}
const char* skin_talk_(const char* key)
{
    return skin_script_text_([key] { return skin_random_text(key); });
}

Mission* create_simple_mission_(Game* game) { return create_simple_mission(game); }
void     set_calculate_status_function_(Mission* mission, const char* name)
{
    set_calculate_status_function(mission, name);
}
Objective* add_simple_objective_(Mission* mission, const char* name, ObjectiveType type, const char* caption)
{
    return add_simple_objective(mission, name, type, caption);
}
Objective*     objective_by_name_(Mission* mission, const char* name) { return objective_by_name(mission, name); }
void           set_failed_(Mission* mission, uint32_t failed) { set_failed(mission, failed); }
void           set_over_(Mission* mission) { set_over(mission); }
void           set_state_(Objective* objective, ObjectiveState value) { set_state(objective, value); }
ObjectiveState state_(Objective* objective) { return state(objective); }
const char*    caption_(Objective* objective) { return vyn::string_data(caption(objective)); }
void           set_caption_(Objective* objective, const char* text) { set_caption(objective, text); }

void declare_enum_(const char* native, std::initializer_list<vyn::EnumItem> items)
{
    vyn::EnumDeclaration declaration(native);
    for (const vyn::EnumItem& item : items) declaration.add(item);
    declaration.declare();
}

}  // namespace

void MissionVynExporter::declare_types()
{
    vyn::declare_class(vyn::ClassDeclaration("class orvel::ek::Mission", sizeof(Mission)));
    vyn::declare_class(vyn::ClassDeclaration("class orvel::ek::Objective", sizeof(Objective)));
    declare_enum_("enum orvel::ek::MissionState",
                  {{"ms_in_progress", ms_in_progress}, {"ms_succeeded", ms_succeeded}, {"ms_failed", ms_failed}});
    declare_enum_("enum orvel::ek::ObjectiveState",
                  {{"os_in_progress", os_in_progress}, {"os_succeeded", os_succeeded}, {"os_failed", os_failed}});
    declare_enum_("enum orvel::ek::ObjectiveType", {{"ot_primary", ot_primary}, {"ot_secondary", ot_secondary}});
}

void MissionVynExporter::declare_functions()
{
    const vyn::ArgDescriptor text_to_text[2] = {text_arg, text_arg};
    vyn::export_function(address_(&skin_string_), "skin_string", 1, text_to_text);
    vyn::export_function(address_(&skin_name_), "skin_name", 1, text_to_text);
    vyn::export_function(address_(&skin_talk_), "skin_talk", 1, text_to_text);

    const vyn::ArgDescriptor create[2] = {game_arg, mission_arg};
    vyn::export_function(address_(&create_simple_mission_), "create_simple_mission", 1, create);
    const vyn::ArgDescriptor status[3] = {mission_arg, text_arg, void_result};
    vyn::export_function(address_(&set_calculate_status_function_), "set_calculate_status_function", 2, status);
    const vyn::ArgDescriptor add[5] = {mission_arg, text_arg, objective_type_arg, text_arg, objective_arg};
    vyn::export_function(address_(&add_simple_objective_), "add_simple_objective", 4, add);

    const char* const mission = "class orvel::ek::Mission";
    const vyn::ArgDescriptor by_name[2] = {text_arg, objective_arg};
    vyn::export_method(address_(&objective_by_name_), "objective_by_name", mission, 1, by_name);
    const vyn::ArgDescriptor failed[2] = {uint_arg, void_result};
    vyn::export_method(address_(&set_failed_), "set_failed", mission, 1, failed);
    vyn::export_method(address_(&set_over_), "set_over", mission, 0, &void_result);

    const char* const objective = "class orvel::ek::Objective";
    const vyn::ArgDescriptor set[2] = {objective_state_arg, void_result};
    vyn::export_method(address_(&set_state_), "set_state", objective, 1, set);
    vyn::export_method(address_(&state_), "state", objective, 0, &objective_state_arg);
    vyn::export_method(address_(&caption_), "caption", objective, 0, &text_arg);
    const vyn::ArgDescriptor set_text[2] = {text_arg, void_result};
    vyn::export_method(address_(&set_caption_), "set_caption", objective, 1, set_text);
}

}  // namespace orvel::ek
