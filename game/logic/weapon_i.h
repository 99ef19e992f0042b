// The game core's view of weapons, as fight evaluation reads them. Added by the weapon classes.
#pragma once

#include <cstdint>

namespace orvel::ek {

class WeaponI {
public:
    virtual ~WeaponI() = default;
    virtual int32_t min_damage() const = 0;
    virtual int32_t max_damage() const = 0;
};

// An item that carries a weapon.
class WeaponItemI {
public:
    virtual ~WeaponItemI() = default;
    virtual WeaponI* weapon() = 0;
};

}  // namespace orvel::ek
