// The mission script's logic events: its packet handler joins the game.
#pragma once

#include "vyn/binding/exporters.h"

namespace orvel::ek {

class LogicVynExporter : public vyn::VynExporter {
public:
    void declare_functions() override;
};

}  // namespace orvel::ek
