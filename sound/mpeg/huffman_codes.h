// Layer III Huffman codes as the standard lists them; the decoder turns them into lookup tables.
#pragma once

#include <cstdint>

namespace orvel::mpeg {

// One code table: size x size value pairs (x, y), row-major; count1 table A has 16 entries, one
// per value bits vwxy. A code is the low `length` bits of its entry in `codes`, first bit highest.
struct HuffmanCodes {
  int size;
  const uint16_t* codes;
  const uint8_t* lengths;
};

// The distinct code tables in order: 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 24, count1 A.
constexpr int huffman_code_table_count = 16;
constexpr int huffman_count1_a = 15;
extern const HuffmanCodes huffman_code_tables[huffman_code_table_count];

}  // namespace orvel::mpeg
