// The dynamic data of the level being started, handed to its scripts.
#pragma once

#include <cstdint>

#include "vyn/binding/exporters.h"

namespace orvel::ek {

class LevelDynamicDataI;

class LevelDynamicDataVynExporter : public vyn::VynExporter {
public:
    std::int32_t priority() override { return -1000; }
    void         declare_types() override;
    void         declare_functions() override;
};

namespace level_data_exports {
// The data the level start installed, or none.
const LevelDynamicDataI* dynamic_data();
}  // namespace level_data_exports

}  // namespace orvel::ek
