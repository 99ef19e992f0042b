// Hashed keys.
#include "foundation/config/hashed_key.h"

#include <cstring>

namespace orvel {

namespace {

// Allocates with new char[], so the assignment and the destructor must release the text with
// delete[].
const char* copy_(const char* text)
{
    size_t n = std::strlen(text) + 1;
    char*  copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

}  // namespace

// A borrowing key keeps only the pointer, so the caller's text must outlive the key and its
// copies.
HashedKey::HashedKey(const char* text, bool owns_text)
    : text_(owns_text ? copy_(text) : text), owns_text_(owns_text)
{
}

HashedKey::HashedKey(const HashedKey& other)
    : text_(other.owns_text_ ? copy_(other.text_) : other.text_), hash_(other.hash_),
      owns_text_(other.owns_text_)
{
}

HashedKey& HashedKey::operator=(const HashedKey& other)
{
    if (this != &other) {
        // The new text is taken before the old one is freed, so a throwing allocation leaves this
        // key unchanged.
        const char* text = other.owns_text_ ? copy_(other.text_) : other.text_;
        if (owns_text_) delete[] text_;
        text_ = text;
        hash_ = other.hash_;
        owns_text_ = other.owns_text_;
    }
    return *this;
}

HashedKey::~HashedKey()
{
    if (owns_text_) delete[] text_;
}

HashedKey HashedKey::owned_copy() const
{
    HashedKey copy(text_, true);
    copy.hash_ = hash_;
    return copy;
}

int32_t HashedKey::hash_of(const char* text)
{
    uint32_t h = 0;
    // For "ab": 5 * 0 + 97 = 97, then 5 * 97 + 98 = 583. Unsigned arithmetic makes the wrap well
    // defined.
    for (const char* p = text; *p != 0; ++p) h = 5 * h + uint32_t(int32_t(static_cast<signed char>(*p)));
    return int32_t(h);
}

int32_t HashedKey::hash() const
{
    // A text that really hashes to -1 is hashed again at each call, with the same result.
    if (hash_ == -1) hash_ = hash_of(text_);
    return hash_;
}

bool HashedKey::operator==(const HashedKey& other) const
{
    return hash() == other.hash() && (text_ == other.text_ || std::strcmp(text_, other.text_) == 0);
}

}  // namespace orvel
