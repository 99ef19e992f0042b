// What each registration of group "default" returned: the group's size less one at the time.
#pragma once

namespace orvel::ek {

extern const int activator_exporter_registered;
extern const int game_exporter_registered;
extern const int level_dynamic_data_exporter_registered;
extern const int logic_exporter_registered;
extern const int mission_exporter_registered;
extern const int script_exporter_registered;
extern const int streams_exporter_registered;

}  // namespace orvel::ek
