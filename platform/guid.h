// Globally unique identifiers: random version-4 GUIDs and their stored layout.
#pragma once

#include <cstdint>

#include "platform/com_object.h"

namespace orvel::platform {

// A random version-4 GUID (getrandom); all zero when no random bytes can be had.
Guid create_guid();

// The stored layout, 16 bytes: data1, data2, data3 little-endian, then data4 as it is.
void guid_to_bytes(const Guid& guid, uint8_t bytes[16]);
Guid guid_from_bytes(const uint8_t bytes[16]);

}  // namespace orvel::platform
