/*
 * Binds missions, objectives and skin texts to scripts. The type names stated at the top feed the
 * adapters' descriptors, so they have to agree with the names that declare_types gives out. The
 * text wrappers copy nothing themselves: they pass the characters to vyn::string_data and return
 * what it gives, while the remaining functions are exported directly from the mission logic.
 */
#include "game/exports/mission_exporter.h"

#include <initializer_list>
#include <string>

#include "game/exports/adapters.h"
#include "game/exports/skin_text.h"
#include "game/logic/mission_simple.h"
#include "vyn/binding/program.h"

// The last number is the stated size; class_declaration raises it to the native size where that is
// larger.
ORVEL_SCRIPT_CLASS(orvel::ek::Mission, "class orvel::ek::Mission", 24)
ORVEL_SCRIPT_CLASS(orvel::ek::Objective, "class orvel::ek::Objective", 32)
template <> struct vyn::ScriptTypeName<orvel::ek::ObjectiveType> {
    // Must equal the name given to declare_enum_ below, because descriptors of ObjectiveType
    // arguments and results use this text.
    static constexpr const char* name = "enum orvel::ek::ObjectiveType";
};

namespace orvel::ek {

namespace {

// Skin texts as script strings; what the skin (the GUI's code) throws becomes a script error
// through the adapter.
const char* skin_string_(const char* key) { return vyn::string_data(skin_text(key).c_str()); }
const char* skin_name_(const char* key)
{
    // A key "elf" looks up "names/elf", and a null key looks up "names/". The temporary strings
    // live until the whole expression ends, so string_data still reads valid characters.
    return vyn::string_data(skin_random_text(("names/" + std::string(key ? key : "")).c_str()).c_str());
}
const char* skin_talk_(const char* key) { return vyn::string_data(skin_random_text(key).c_str()); }
const char* caption_(Objective* objective) { return vyn::string_data(caption(objective)); }

// Taking a list spares the callers a hand-written item count.
void declare_enum_(const char* native, std::initializer_list<vyn::EnumItem> items)
{
    vyn::EnumDeclaration declaration(native);
    for (const vyn::EnumItem& item : items) declaration.add(item);
    declaration.declare();
}

}  // namespace

void MissionVynExporter::declare_types()
{
    vyn::declare_class(class_declaration<Mission>());
    vyn::declare_class(class_declaration<Objective>());
    declare_enum_("enum orvel::ek::MissionState",
                  {{"ms_in_progress", ms_in_progress}, {"ms_succeeded", ms_succeeded}, {"ms_failed", ms_failed}});
    declare_enum_("enum orvel::ek::ObjectiveState",
                  {{"os_in_progress", os_in_progress}, {"os_succeeded", os_succeeded}, {"os_failed", os_failed}});
    declare_enum_("enum orvel::ek::ObjectiveType", {{"ot_primary", ot_primary}, {"ot_secondary", ot_secondary}});
}

void MissionVynExporter::declare_functions()
{
    export_function<skin_string_>("skin_string");
    export_function<skin_name_>("skin_name");
    export_function<skin_talk_>("skin_talk");
    export_function<create_simple_mission>("create_simple_mission");
    export_function<set_calculate_status_function>("set_calculate_status_function");
    export_function<add_simple_objective>("add_simple_objective");
    // The owning class of each method below follows from the type of its first parameter, not from
    // anything written here.
    export_method<objective_by_name>("objective_by_name");
    export_method<set_failed>("set_failed");
    export_method<set_over>("set_over");
    export_method<set_state>("set_state");
    export_method<state>("state");
    export_method<caption_>("caption");
    export_method<set_caption>("set_caption");
}

}  // namespace orvel::ek
