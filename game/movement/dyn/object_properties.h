// The user data a physics body carries, through which game code finds what the body belongs to.
#pragma once

namespace orvel::ek::dyn {

// Polymorphic base: game code recovers its own record by checking the dynamic type.
class ObjectProperties {
public:
    virtual ~ObjectProperties() = default;
};

}  // namespace orvel::ek::dyn
