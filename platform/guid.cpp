#include "platform/guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>

namespace orvel::platform {

Guid Guid::create()
{
    uint8_t bytes[16] = {};
    size_t  filled = 0;
    while (filled < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Guid{};
        filled += size_t(n);
    }
    Guid guid = from_bytes(bytes);
    guid.data3 = uint16_t((guid.data3 & 0x0FFF) | 0x4000);   // version 4
    guid.data4[0] = uint8_t((guid.data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
    return guid;
}

void Guid::to_bytes(uint8_t bytes[16]) const
{
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) bytes[4 + i] = uint8_t(data2 >> (8 * i));
    for (int i = 0; i < 2; ++i) bytes[6 + i] = uint8_t(data3 >> (8 * i));
    for (int i = 0; i < 8; ++i) bytes[8 + i] = data4[i];
}

Guid Guid::from_bytes(const uint8_t bytes[16])
{
    Guid guid;
    for (int i = 0; i < 4; ++i) guid.data1 |= uint32_t(bytes[i]) << (8 * i);
    guid.data2 = uint16_t(bytes[4] | bytes[5] << 8);
    guid.data3 = uint16_t(bytes[6] | bytes[7] << 8);
    for (int i = 0; i < 8; ++i) guid.data4[i] = bytes[8 + i];
    return guid;
}

std::string Guid::text() const
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(data1),
                  unsigned(data2), unsigned(data3), data4[0], data4[1], data4[2], data4[3], data4[4], data4[5],
                  data4[6], data4[7]);
    return buffer;
}

}  // namespace orvel::platform
