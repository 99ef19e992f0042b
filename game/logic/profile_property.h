// A persistent property of a player profile, kept by its class's stored name.
#pragma once

#include "foundation/io/object.h"

namespace orvel::ek {

class ProfileProperty : public io::Object {
    ORVEL_STORED_TYPE("class orvel::ek::ProfileProperty")
};

}  // namespace orvel::ek
