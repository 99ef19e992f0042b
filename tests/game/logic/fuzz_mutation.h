// Random edits of a stream's bytes for the fuzz tools: bit flips, stray bytes, interesting
// 32-bit values (or another window of the stream), cuts, erased and repeated runs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace orvel::ek::test {

inline int32_t interesting(std::mt19937& random, const std::string& bytes)
{
    static const int32_t values[] = {0, 1, -1, -2, 2, 3, 0x7FFFFFFF, int32_t(0x80000000), 0x7F, 0xFF, 0x10000};
    if (random() % 3 == 0 && bytes.size() >= 4) {
        // Another 4-byte window of the stream: record ids and name indexes that resolve.
        size_t  at = random() % (bytes.size() - 3);
        int32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    return values[random() % (sizeof values / sizeof values[0])];
}

inline std::string mutated(const std::string& original, std::mt19937& random)
{
    std::string bytes = original;
    int         edits = 1 + int(random() % 4);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
        size_t at = random() % bytes.size();
        switch (random() % 7) {
        case 0: bytes[at] = char(bytes[at] ^ (1 << (random() % 8))); break;
        case 1: bytes[at] = char(random()); break;
        case 2: {
            int32_t v = interesting(random, original);
            bytes.replace(at, std::min<size_t>(4, bytes.size() - at), reinterpret_cast<const char*>(&v),
                          std::min<size_t>(4, bytes.size() - at));
            break;
        }
        case 3: bytes.resize(at); break;
        case 4: bytes.erase(at, 1 + random() % 16); break;
        case 5: {
            size_t from = random() % bytes.size();
            bytes.insert(at, bytes.substr(from, 1 + random() % 16));
            break;
        }
        default: bytes[at] = char(0); break;
        }
    }
    return bytes;
}

}  // namespace orvel::ek::test
