// The table answering every question about two type kinds: compatibility, conversion word,
// store word, the kind of a binary operation's result, and per kind the file and string I/O words.
#pragma once

#include <cstdint>

namespace vyn {

enum : int { CONVERSION_KINDS = 47, CONVERSION_IO_COLUMN = 46 };

// Compatibility flags.
enum : std::uint32_t {
    COMPAT_EXACT        = 0,
    COMPAT_SAME_SIZE    = 0x1,
    COMPAT_COMPATIBLE   = 0x20,
    COMPAT_CONVERSION   = 0x400,
    COMPAT_UNTYPED      = 0x8000,
    COMPAT_INCOMPATIBLE = 0x80000000,
};
enum : std::uint8_t { OPERATION_NONE = 45, CONVERSION_IMPLICIT = 0x1 };

struct ConversionEntry {
    std::uint32_t compatibility;
    std::uint32_t conversion;   // 1 none needed, 0 none exists, else a word code
    std::uint32_t alternate;
    std::uint32_t store;        // 0: not assignable
    std::uint8_t  operation;    // result kind of (target, source), OPERATION_NONE: not combinable
    std::uint8_t  flags;        // CONVERSION_IMPLICIT
    std::uint16_t reserved_;
};
static_assert(sizeof(ConversionEntry) == 20);

// Column 46 of a row: the value kind's I/O word codes (0: none).
struct IoWords {
    std::uint32_t bin_write, bin_read, text_write, text_read, string_write;
};
static_assert(sizeof(IoWords) == sizeof(ConversionEntry));

// The entry (target kind, source kind), both 0..45; an out-of-range kind gives an incompatible entry.
const ConversionEntry& conversion_entry(int target, int source);
IoWords                io_words(int kind);

}  // namespace vyn
