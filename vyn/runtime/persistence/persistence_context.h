// The state of a save or load in progress, shared by the protocols and the code images.
#pragma once

#include "vyn/runtime/persistence/save_file.h"

#include <vector>

namespace vyn::persistence {

struct SaveContext {
    SaveFile* file;
};

struct LoadContext {
    SaveFile*         file;
    std::vector<char> text;   // the last string read
};

}  // namespace vyn::persistence
