// MD5 message digest (RFC 1321).
#include "foundation/crypt/md5.h"

#include <cstring>

namespace orvel::crypt {

namespace {

// The shift counts in shifts_ run from 4 to 23, so 32 - n stays between 9 and 28 and neither shift
// reaches the word width, which would be undefined.
inline uint32_t rotl_(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Per-step shifts and the sine-derived constants of the four rounds.
constexpr int shifts_[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t sines_[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Writes the lowest byte first whatever the host's byte order: 0x67452301 becomes 01 23 45 67.
void store_le_(uint8_t* out, uint32_t v) {
    out[0] = uint8_t(v);
    out[1] = uint8_t(v >> 8);
    out[2] = uint8_t(v >> 16);
    out[3] = uint8_t(v >> 24);
}

}  // namespace

void Md5::do_init() {
    state_[0] = 0x67452301;
    state_[1] = 0xefcdab89;
    state_[2] = 0x98badcfe;
    state_[3] = 0x10325476;
    count_[0] = count_[1] = 0;
    std::memset(block_, 0, sizeof block_);
}

void Md5::do_update(const uint8_t* data, size_t size) {
    // Bytes waiting in block_. The low word alone is enough, since its wrap at 2^32 bits is a
    // whole number of 512-bit blocks.
    size_t used = (count_[0] >> 3) & 63;
    uint32_t bits_low = uint32_t(size) << 3;
    // A sum smaller than what was added means that the low word wrapped, so one is carried. The
    // shift by 29 then adds the bits of size * 8 that bits_low lost: 2^29 bytes give bits_low 0
    // and add 1 to the high word.
    if ((count_[0] += bits_low) < bits_low) ++count_[1];
    count_[1] += uint32_t(uint64_t(size) >> 29);

    size_t room = 64 - used;
    size_t i = 0;
    // With 60 bytes waiting and 10 arriving, room is 4: four bytes complete the block, and the
    // other six start the next one. Whole blocks after that are transformed straight from the
    // caller's memory.
    if (size >= room) {
        std::memcpy(block_ + used, data, room);
        transform_(block_);
        for (i = room; i + 63 < size; i += 64) transform_(data + i);
        used = 0;
    }
    std::memcpy(block_ + used, data + i, size - i);
}

const uint8_t* Md5::do_finish() {
    uint8_t bits[8];
    // The length must be saved before padding, because do_update also counts the padding bytes.
    store_le_(bits, count_[0]);
    store_le_(bits + 4, count_[1]);
    // Pad with 0x80 and zeros to 56 bytes modulo 64, then the bit count.
    static const uint8_t padding[64] = {0x80};
    size_t used = (count_[0] >> 3) & 63;
    // Padding is 1 to 64 bytes long. With 55 bytes waiting one byte is enough; with 56 the length
    // no longer fits, so 64 bytes are added and the message runs into another block. The eight
    // length bytes then complete a block, which do_update transforms at once.
    do_update(padding, used < 56 ? 56 - used : 120 - used);
    do_update(bits, 8);

    for (int i = 0; i < 4; ++i) store_le_(digest_ + 4 * i, state_[i]);
    count_[0] = count_[1] = 0;
    std::memset(block_, 0, sizeof block_);
    // Points into this object, so the digest lasts until the next finish or the object's
    // destruction.
    return digest_;
}

void Md5::transform_(const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 |
               uint32_t(block[4 * i + 2]) << 16 | uint32_t(block[4 * i + 3]) << 24;

    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int step = 0; step < 64; ++step) {
        uint32_t f;
        int      k;
        switch (step >> 4) {
        case 0: f = (b & c) | (~b & d); k = step; break;
        // Each round reads all 16 words once in its own order, as the odd multipliers 5, 3 and 7
        // permute the indexes modulo 16. Round two starts with words 1, 6, 11.
        case 1: f = (d & b) | (~d & c); k = (5 * step + 1) & 15; break;
        case 2: f = b ^ c ^ d; k = (3 * step + 5) & 15; break;
        default: f = c ^ (b | ~d); k = (7 * step) & 15; break;
        }
        uint32_t rotated = rotl_(a + f + sines_[step] + x[k], shifts_[step]);
        // The order matters: each variable is copied before it is overwritten, and b changes last
        // because c needs its old value.
        a = d;
        d = c;
        c = b;
        b += rotated;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

}  // namespace orvel::crypt
