// Four-part library version packed into two 32-bit words.
#pragma once

#include <cstdint>

namespace orvel {

struct Version {
    uint32_t low;   // release << 16 | build (build taken as 16 bits)
    uint32_t high;  // major << 16 | minor (minor taken as 16 bits)

    Version(uint32_t major, uint32_t minor, uint32_t release, uint32_t build)
        : low(release << 16 | (build & 0xFFFF)), high(major << 16 | (minor & 0xFFFF)) {}
};

// This library's version, 1.0.0.0.
extern const Version foundation_version;

}  // namespace orvel
