// Script exports of missions, objectives and the skin's texts for captions, names and speech.
#pragma once

#include "vyn/binding/exporters.h"

namespace orvel::ek {

class MissionVynExporter : public vyn::VynExporter {
public:
    void declare_types() override;
    void declare_functions() override;
};

}  // namespace orvel::ek
