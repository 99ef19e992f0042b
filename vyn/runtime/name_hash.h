// The hashes of names, one definition for the runtime and for the word list generator, which
// stores the hashes of the primitives' names in the tables it writes.
#pragma once

#include <cstdint>

namespace vyn {

// A fixed table of pseudo-random words; nothing stored depends on its values beyond one process
// and the generated tables built with it.
struct NameHashTable {
    std::uint32_t t[256];
    constexpr NameHashTable() : t()
    {
        std::uint64_t x = 0x9E3779B97F4A7C15ull;
        for (int i = 0; i < 256; ++i) {
            x += 0x9E3779B97F4A7C15ull;
            std::uint64_t z = x;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            t[i] = static_cast<std::uint32_t>(z ^ (z >> 31));
        }
    }
};
inline constexpr NameHashTable kNameHashTable{};

// The hash of the n characters at name; past 20 characters a NUL ends the name early. Up to 20
// characters the steps are unrolled (the same value as the loop: h = (h << 1) ^ t[c] per
// character): case k takes the character k places before the end and falls on to the next.
[[gnu::always_inline]] constexpr std::uint32_t name_hash_of(const char* name, std::uint32_t n)
{
    const auto& t = kNameHashTable.t;
    std::uint32_t h = n;
    if (n > 20) {
        for (std::uint32_t i = 0; i < n && name[i]; ++i) h = (h << 1) ^ t[static_cast<unsigned char>(name[i])];
        return h;
    }
    const char* end = name + n;
    auto step = [&](int k) { h = (h << 1) ^ t[static_cast<unsigned char>(end[-k])]; };
    switch (n) {
    case 20: step(20); [[fallthrough]];
    case 19: step(19); [[fallthrough]];
    case 18: step(18); [[fallthrough]];
    case 17: step(17); [[fallthrough]];
    case 16: step(16); [[fallthrough]];
    case 15: step(15); [[fallthrough]];
    case 14: step(14); [[fallthrough]];
    case 13: step(13); [[fallthrough]];
    case 12: step(12); [[fallthrough]];
    case 11: step(11); [[fallthrough]];
    case 10: step(10); [[fallthrough]];
    case 9: step(9); [[fallthrough]];
    case 8: step(8); [[fallthrough]];
    case 7: step(7); [[fallthrough]];
    case 6: step(6); [[fallthrough]];
    case 5: step(5); [[fallthrough]];
    case 4: step(4); [[fallthrough]];
    case 3: step(3); [[fallthrough]];
    case 2: step(2); [[fallthrough]];
    case 1: step(1); [[fallthrough]];
    default: break;
    }
    return h;
}

// The same up to the NUL.
constexpr std::uint32_t name_hash_of(const char* name)
{
    std::uint32_t n = 0;
    while (name[n]) ++n;
    return name_hash_of(name, n);
}

// The hash of the primitives' names in the runtime's index of them (one pass up to the NUL).
constexpr std::uint32_t primitive_name_hash(const char* name)
{
    std::uint32_t h = 2166136261u;
    for (; *name; ++name) h = (h ^ static_cast<unsigned char>(*name)) * 16777619u;
    return h;
}

}  // namespace vyn
