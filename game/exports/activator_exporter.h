// Script exports of the activators: functions only.
#pragma once

#include "vyn/binding/exporters.h"

namespace orvel::ek {

class ActivatorVynExporter : public vyn::VynExporter {
public:
    void declare_functions() override;
};

}  // namespace orvel::ek
