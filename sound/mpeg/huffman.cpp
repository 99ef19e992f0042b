// Layer III Huffman decoding through multi-level lookup tables built from the standard's codes.
#include <algorithm>
#include <cstring>

#include "sound/mpeg/huffman_codes.h"
#include "sound/mpeg/layer3.h"

namespace orvel::mpeg {
namespace {

// A lookup entry is a leaf (bit 31 set: the code's remaining length at bits 8..12, x at bits
// 4..7, y at bits 0..3) or a link to the next level (its first entry << 5 | its width in bits).
constexpr uint32_t leaf_flag = 0x80000000u;
constexpr int max_level_bits = 8;
constexpr int pool_capacity = 8192;

struct Lookup {
  int root;
  int bits;
};

uint32_t pool[pool_capacity];
int pool_used = 0;
Lookup lookups[huffman_code_table_count];
bool built = false;

// Code table and linbits by table_select; -1: no bits, all values zero.
constexpr int8_t code_table_of[32] = {-1, 0,  1,  2,  -1, 3,  4,  5,  6,  7,  8,
                                      9,  10, 11, -1, 12, 13, 13, 13, 13, 13, 13,
                                      13, 13, 14, 14, 14, 14, 14, 14, 14, 14};
constexpr uint8_t linbits_of[32] = {0, 0, 0, 0, 0, 0, 0,  0,  0, 0, 0, 0, 0, 0, 0,  0,
                                    1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};

// Fills a table of 2^bits entries for the codes below `prefix` (of prefix_length bits).
int build_level_(const HuffmanCodes& h, int count, uint32_t prefix, int prefix_length, int bits) {
  const int base = pool_used;
  pool_used += 1 << bits;
  if (pool_used > pool_capacity) return -1;
  std::fill(pool + base, pool + base + (1 << bits), leaf_flag);
  int longest[1 << max_level_bits] = {};
  for (int i = 0; i < count; ++i) {
    const int length = h.lengths[i];
    if (length <= prefix_length || uint32_t{h.codes[i]} >> (length - prefix_length) != prefix) {
      continue;
    }
    const int rest_length = length - prefix_length;
    const uint32_t rest = h.codes[i] & ((1u << rest_length) - 1);
    if (rest_length <= bits) {
      const int first = static_cast<int>(rest << (bits - rest_length));
      const uint32_t entry = leaf_flag | rest_length << 8 | (i / h.size) << 4 | (i % h.size);
      std::fill(pool + base + first, pool + base + first + (1 << (bits - rest_length)), entry);
    } else {
      const int index = static_cast<int>(rest >> (rest_length - bits));
      longest[index] = std::max(longest[index], rest_length - bits);
    }
  }
  for (int index = 0; index < (1 << bits); ++index) {
    if (longest[index] == 0) continue;
    const int sub_bits = std::min(longest[index], max_level_bits);
    const int sub = build_level_(h, count, prefix << bits | index, prefix_length + bits, sub_bits);
    if (sub < 0) return -1;
    pool[base + index] = static_cast<uint32_t>(sub) << 5 | sub_bits;
  }
  return base;
}

// Reads one code: the leaf entry. Needs fill() done (codes have at most 19 bits).
inline uint32_t read_code_(BitReader& reader, const Lookup& lookup) {
  int bits = lookup.bits;
  uint32_t entry = pool[lookup.root + reader.peek(bits)];
  while (!(entry & leaf_flag)) {
    reader.skip(bits);
    bits = entry & 31;
    entry = pool[(entry >> 5) + reader.peek(bits)];
  }
  reader.skip(entry >> 8 & 31);
  return entry;
}

inline int32_t signed_value_(BitReader& reader, int32_t value) {
  return value != 0 && reader.read_bit() ? -value : value;
}

}  // namespace

void build_huffman_tables() {
  for (int t = 0; t < huffman_code_table_count; ++t) {
    const HuffmanCodes& h = huffman_code_tables[t];
    const int count = t == huffman_count1_a ? 16 : h.size * h.size;
    const int longest = *std::max_element(h.lengths, h.lengths + count);
    const int bits = std::min(longest, max_level_bits);
    lookups[t] = {build_level_(h, count, 0, 0, bits), bits};
    if (lookups[t].root < 0) return;
  }
  built = true;
}

bool huffman_tables_built() { return built; }

int decode_spectrum(const Layer3State& s, BitReader& reader, int end_bit, const GranuleInfo& info,
                    int32_t* lines) {
  const int limit = s.line_limit;
  const int16_t* bound = s.long_bound;
  // Region ends are band ends; an index past the 22 bands stands for the line limit.
  const int r1 = info.region0_count + 1;
  const int r2 = info.region0_count + info.region1_count + 2;
  const int big_end = std::min(2 * info.big_values, limit);
  int region_end[3] = {r1 <= 22 ? bound[r1] : limit, r2 <= 22 ? bound[r2] : limit, big_end};
  for (int& end : region_end) end = std::min(end, big_end);
  region_end[1] = std::max(region_end[1], region_end[0]);

  int i = 0;
  for (int region = 0; region < 3; ++region) {
    const int end = region_end[region];
    const int select = info.table_select[region];
    const int table = code_table_of[select];
    if (table < 0) {
      for (; i < end; ++i) lines[i] = 0;
      continue;
    }
    const Lookup lookup = lookups[table];
    const int linbits = linbits_of[select];
    for (; i < end; i += 2) {
      if (reader.position() > end_bit) return -1;
      reader.fill();
      const uint32_t entry = read_code_(reader, lookup);
      int32_t x = entry >> 4 & 15;
      int32_t y = entry & 15;
      if (linbits != 0) {
        if (x == 15) x += static_cast<int32_t>(reader.read(linbits));
        x = signed_value_(reader, x);
        if (y == 15) y += static_cast<int32_t>(reader.read(linbits));
        y = signed_value_(reader, y);
      } else {
        x = signed_value_(reader, x);
        y = signed_value_(reader, y);
      }
      lines[i] = x;
      lines[i + 1] = y;
    }
  }
  if (reader.position() > end_bit) return -1;

  int nonzero = i;
  const Lookup count1_a = lookups[huffman_count1_a];
  while (i < limit) {
    const int remaining = end_bit - reader.position();
    if (info.count1_table ? remaining < 4 : remaining <= 0) break;
    reader.fill();
    uint32_t code;
    if (info.count1_table) {
      code = reader.read(4) ^ 15;
    } else {
      const uint32_t entry = read_code_(reader, count1_a);
      code = (entry >> 4 & 15) << 2 | (entry & 15);  // row vw, column xy
    }
    int32_t q[4];
    for (int k = 0; k < 4; ++k) {
      q[k] = signed_value_(reader, static_cast<int32_t>(code >> (3 - k) & 1));
    }
    if (reader.position() > end_bit) break;  // the quadruple overran the granule: it stays zero
    std::memcpy(lines + i, q, sizeof q);
    if (q[2] != 0 || q[3] != 0) {
      nonzero = i + 4;
    } else if (q[0] != 0 || q[1] != 0) {
      nonzero = i + 2;
    }
    i += 4;
  }
  const int cap = info.block_type == 2 ? s.short_cap : s.long_cap;
  return std::min(nonzero, cap);
}

}  // namespace orvel::mpeg
