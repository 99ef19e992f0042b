// The table answering every question about two type kinds: compatibility, conversion word,
// store word, the kind of a binary operation's result, and per kind the file and string I/O words.
#pragma once

#include <cstdint>

namespace vyn {

enum : int { CONVERSION_KINDS = 47, CONVERSION_IO_COLUMN = 46 };

// Word codes of the intermediate text the table names (conversions, stores, I/O).
enum : std::uint32_t {
    W_BIT_AS = 47, W_W08_AS = 48, W_W16_AS = 49, W_W32_AS = 50, W_W64_AS = 51, W_STR_AS = 52,
    W_LOG_VAR_AS = 58, W_TO_W08 = 3, W_TO_W16 = 4,
    W_W08_W32 = 64, W_W08_W64 = 65, W_W08_FLT = 66, W_W08_DBL = 67, W_I08_I32 = 68, W_I08_I64 = 69,
    W_W16_W32 = 70, W_W16_W64 = 71, W_W16_FLT = 72, W_W16_DBL = 73, W_I16_I32 = 74, W_I16_I64 = 75,
    W_W32_W64 = 78, W_W32_FLT = 79, W_W32_DBL = 80, W_I32_I64 = 81, W_W64_W32 = 82, W_W64_FLT = 83,
    W_W64_DBL = 84, W_FLT_W32 = 85, W_FLT_W64 = 86, W_FLT_DBL = 87, W_DBL_W32 = 88, W_DBL_W64 = 89,
    W_DBL_FLT = 90, W_I08_S = 91, W_I08_Z = 92, W_I16_S = 93, W_I16_Z = 94, W_I32_S = 95, W_W32_S = 97,
    W_W32_Z = 98, W_I64_S = 99, W_W64_S = 101,
    W_F_S = 103, W_D_S = 105, W_C_Z = 107, W_S_Z = 108, W_S_TYP = 109, W_S_FNC = 110, W_S_W08 = 111,
    W_S_W16 = 112, W_S_W32 = 113, W_S_W64 = 114, W_S_FLT = 115, W_S_DBL = 116,
};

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
