// MSB-first bit reader over a byte range; bytes past the range read as zero, so no read leaves it.
#pragma once

#include <cstdint>

namespace orvel::mpeg {

class BitReader {
 public:
  BitReader(const uint8_t* bytes, int size, int bit_position = 0) : bytes_(bytes), size_(size) {
    seek(bit_position);
  }

  // Holds at least 25 unread bits afterwards.
  void fill() {
    while (count_ <= 24) {
      const uint32_t byte = next_ < size_ ? bytes_[next_] : 0;
      ++next_;
      acc_ |= byte << (24 - count_);
      count_ += 8;
    }
  }
  // The next n bits (1..25) after fill(), not consumed.
  uint32_t peek(int n) const { return acc_ >> (32 - n); }
  void skip(int n) {
    acc_ <<= n;
    count_ -= n;
  }
  // n = 0..25 bits.
  uint32_t read(int n) {
    if (n == 0) return 0;
    fill();
    const uint32_t v = peek(n);
    skip(n);
    return v;
  }
  uint32_t read_bit() { return read(1); }

  int position() const { return next_ * 8 - count_; }
  void seek(int bit_position) {
    next_ = bit_position >> 3;
    acc_ = 0;
    count_ = 0;
    fill();
    skip(bit_position & 7);
  }

 private:
  const uint8_t* bytes_;
  int size_;
  int next_ = 0;
  uint32_t acc_ = 0;  // unread bits at the top
  int count_ = 0;     // unread bits held
};

}  // namespace orvel::mpeg
