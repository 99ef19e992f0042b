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

// The hash of the n characters at name; past 20 characters a NUL ends the name early. Short names
// take two characters a step (the same value as one at a time: h = (h << 1) ^ t[c] per character).
[[gnu::always_inline]] constexpr std::uint32_t name_hash_of(const char* name, std::uint32_t n)
{
    const auto& t = kNameHashTable.t;
    std::uint32_t h = n;
    std::uint32_t i = 0;
    if (n > 20) {
        for (; i < n && name[i]; ++i) h = (h << 1) ^ t[static_cast<unsigned char>(name[i])];
    } else {
        if (n & 1) h = (h << 1) ^ t[static_cast<unsigned char>(name[i++])];
        for (; i < n; i += 2)
            h = (h << 2) ^ (t[static_cast<unsigned char>(name[i])] << 1) ^ t[static_cast<unsigned char>(name[i + 1])];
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
