// Globally unique identifiers: random version-4 GUIDs and their registry text form.
#pragma once

#include <cstdint>
#include <string>

namespace orvel::platform {

// Stored as 16 bytes: data1, data2, data3 little-endian, then data4 as it is.
struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t  data4[8] = {};

    bool operator==(const Guid&) const = default;

    // A random version-4 GUID (getrandom); all zero when no random bytes can be had.
    static Guid create();
    // 16 bytes in the stored layout, and back.
    void        to_bytes(uint8_t bytes[16]) const;
    static Guid from_bytes(const uint8_t bytes[16]);
    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case, 38 characters.
    std::string text() const;
};

}  // namespace orvel::platform
