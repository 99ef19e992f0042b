// Byte records of a save: written into a growing buffer, read back with every length checked
// against what is left.
#pragma once

#include "vyn/runtime/persistence/save_format.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vyn::persistence {

struct RecordWriter {
    std::vector<uint8_t> data;
    void bytes(const void* p, uint32_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        data.insert(data.end(), b, b + n);
    }
    void word(uint32_t value) { bytes(&value, 4); }
    // u32 length, then the characters and a NUL when not empty (none: length 0); a name has its
    // NUL also when empty.
    void text(const char* s, bool name = false)
    {
        uint32_t n = s ? uint32_t(std::strlen(s)) : 0;
        word(n);
        if (n) bytes(s, n + 1);
        else if (name) bytes("", 1);
    }
};

// Invariant: ok stays false from the first read that the record cannot hold; reads then give
// zeros. consumed() is what the reads took from the start.
struct RecordReader {
    const uint8_t* at;
    uint32_t       left;
    bool           ok = true;
    const uint8_t* start;
    RecordReader(const uint8_t* p, uint32_t n) : at(p), left(n), start(p) {}
    uint32_t consumed() const { return uint32_t(at - start); }
    void bytes(void* out, uint32_t n)
    {
        if (!ok || n > left) {
            ok = false;
            std::memset(out, 0, n);
            return;
        }
        std::memcpy(out, at, n);
        at += n;
        left -= n;
    }
    uint32_t word()
    {
        uint32_t v = 0;
        bytes(&v, 4);
        return v;
    }
    std::string text(bool name = false)
    {
        uint32_t n = word();
        if (ok && !n && name) {
            char nul = 1;
            bytes(&nul, 1);
            if (nul) ok = false;
        }
        if (!ok || !n) return {};
        if (n > SAVE_NAME_MAX || n >= left || at[n] != 0) {
            ok = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(at), n);
        at += n + 1;
        left -= n + 1;
        return s;
    }
};

}  // namespace vyn::persistence
