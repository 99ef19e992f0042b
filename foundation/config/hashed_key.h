// Keys of the configuration's value caches: a text with its hash computed once, and the map
// from such keys to values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace orvel {

// A text (borrowed or owned) with a lazily computed hash; -1 means not computed yet.
// The hash is h = 5 h + c over the text's bytes taken as signed 8-bit values, from h = 0,
// wrapping at 32 bits.
class HashedKey {
public:
    explicit HashedKey(const char* text, bool owns_text = false);  // owning keys copy the text
    HashedKey(const HashedKey& other);
    HashedKey& operator=(const HashedKey& other);
    ~HashedKey();

    const char* text() const { return text_; }
    int32_t     hash() const;
    bool        owns_text() const { return owns_text_; }
    HashedKey   owned_copy() const;
    bool operator==(const HashedKey& other) const;

    static int32_t hash_of(const char* text);

    struct Hasher {
        size_t operator()(const HashedKey& key) const { return size_t(uint32_t(key.hash())); }
    };

private:
    const char*     text_;
    mutable int32_t hash_ = -1;
    bool            owns_text_;
};

// The cache of one value table. Entries own their key texts.
template <class T>
using HashedKeyMap = std::unordered_map<HashedKey, T, HashedKey::Hasher>;

}  // namespace orvel
