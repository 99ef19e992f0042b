// What a game attaches to collision primitives; the collision code only carries it.
#pragma once

#include "foundation/io/object.h"

namespace orvel::cls2 {

// Shared by primitives through shared handles and copied into the bounding primitives that a
// collidable builds. Stored as one version byte; a game derives its own classes from it.
class Properties : public io::Object {
    ORVEL_STORED_TYPE("class orvel::cls2::Properties")

public:
    void save(io::OStream& stream) override;
    void load(io::IStream& stream) override;
};

}  // namespace orvel::cls2
