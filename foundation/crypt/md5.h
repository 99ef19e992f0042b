// MD5 message digest (RFC 1321).
#pragma once

#include "foundation/crypt/hash.h"

namespace orvel::crypt {

class Md5 : public Hash {
public:
    Md5() : Hash(16) {}

protected:
    void           do_init() override;
    void           do_update(const uint8_t* data, size_t size) override;
    const uint8_t* do_finish() override;

private:
    void transform_(const uint8_t block[64]);

    uint32_t state_[4] = {};  // A, B, C, D; after finish they keep the digest
    uint32_t count_[2] = {};  // bits hashed, low word first
    uint8_t  block_[64] = {}; // input not yet transformed: (count_ / 8) % 64 bytes
    uint8_t  digest_[16] = {};
};

}  // namespace orvel::crypt
