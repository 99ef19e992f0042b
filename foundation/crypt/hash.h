// Hashes: the init, update and finish steps with their contract checks, and hashing a file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/core/exception.h"

namespace orvel::crypt {

// The exception of the hashing layer, carrying a message.
class Exception : public orvel::Exception {
public:
    explicit Exception(const char* text) : orvel::Exception(text) {}
};

// A digest computation. Every failed check is reported and then thrown as crypt::Exception.
// The result is "not started" until init, "in progress" (null) between init and finish, and
// the digest afterwards.
class Hash {
public:
    virtual ~Hash() = default;

    void           init();
    void           update(const void* data, size_t size);  // only between init and finish
    const uint8_t* finish();                               // the digest
    uint32_t       size() const;                           // digest size in bytes
    const uint8_t* value() const;                          // the digest, once finished

protected:
    explicit Hash(uint32_t size) : size_(size) {}

    // The "not started" result, also returned by do_finish when it cannot finish.
    static const uint8_t* not_started() { return reinterpret_cast<const uint8_t*>(~uintptr_t(0)); }

    virtual void           do_init() = 0;
    virtual void           do_update(const uint8_t* data, size_t size) = 0;
    virtual const uint8_t* do_finish() = 0;  // the digest, or null or not_started() on failure

private:
    bool finished_() const { return result_ != nullptr && result_ != not_started(); }

    const uint8_t* result_ = not_started();
    uint32_t       size_;
};

// Feeds the file at path into hash between init and finish: the whole file when size is 0,
// else exactly size bytes from its start. A file that cannot be opened, a read failure and a
// size beyond the end of the file are reported and thrown as orvel::Exception naming the path.
void calculate_hash(const char* path, Hash& hash, uint64_t size = 0);

}  // namespace orvel::crypt
