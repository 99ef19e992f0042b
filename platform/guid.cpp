/*
 * Makes random identifiers and converts them to and from 16 stored bytes. The conversions are
 * inverses and use shifts, so the layout does not depend on the machine's byte order.
 */
#include "platform/guid.h"

#include <sys/random.h>

#include <cerrno>

namespace orvel::platform {

Guid create_guid()
{
    uint8_t bytes[16] = {};
    size_t  filled = 0;
    // getrandom may deliver fewer bytes than asked for, so each round continues after those
    // already filled.
    while (filled < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Guid{};
        filled += size_t(n);
    }
    Guid guid = guid_from_bytes(bytes);
    // The top four bits are replaced, so 0xABCD becomes 0x4BCD.
    guid.data3 = uint16_t((guid.data3 & 0x0FFF) | 0x4000);   // version 4
    guid.data4[0] = uint8_t((guid.data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
    return guid;
}

void guid_to_bytes(const Guid& guid, uint8_t bytes[16])
{
    // Lowest byte first: 0x11223344 is stored as 44 33 22 11.
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(guid.data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) bytes[4 + i] = uint8_t(guid.data2 >> (8 * i));
    for (int i = 0; i < 2; ++i) bytes[6 + i] = uint8_t(guid.data3 >> (8 * i));
    for (int i = 0; i < 8; ++i) bytes[8 + i] = guid.data4[i];
}

Guid guid_from_bytes(const uint8_t bytes[16])
{
    Guid guid{};
    for (int i = 0; i < 4; ++i) guid.data1 |= uint32_t(bytes[i]) << (8 * i);
    guid.data2 = uint16_t(bytes[4] | bytes[5] << 8);
    guid.data3 = uint16_t(bytes[6] | bytes[7] << 8);
    for (int i = 0; i < 8; ++i) guid.data4[i] = bytes[8 + i];
    return guid;
}

}  // namespace orvel::platform
