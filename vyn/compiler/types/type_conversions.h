// Questions about two types answered from the conversion table and the class bases: argument
// compatibility, conversion and store words, binary operation kinds, I/O words, derivation, and
// the names of template instances.
#pragma once

#include <cstdint>

namespace vyn {

struct TypeRecord;

// The counters of one overload candidate.
struct MatchCounters {
    std::uint32_t const_mismatches;
    std::uint32_t same_size;
    std::uint32_t compatible;
    std::uint32_t conversions;
    std::uint32_t untyped;
    std::uint32_t raw;
};

// A candidate's cost as the float it is kept as. The x87 unit computes with more precision than a
// float holds, so an unrounded cost equal to the best one kept (a sum with 0.2 in it) could seem
// cheaper, and a tie would go to the later candidate.
inline float cost_rounded(float cost)
{
    volatile float kept = cost;
    return kept;
}

// Records flagged so match any string, array or class kind.
enum : std::uint32_t { TYPE_MATCHES_ANY = 0x10000000 };
// Function and method types (the FncPtr and MethPtr families).
enum : std::uint32_t { TYPE_FUNCTION = 0x4000, TYPE_METHOD = 0x8000 };

// Whether values of the basic kind are numbers (integers of every size, enumerations, Float and
// Double), held in cells of their own.
bool number_kind(int kind);

// Compatibility flags (conversion_table.h) of passing an argument of one type where the parameter
// type is expected; the flags found are counted. Qualifier bits are ELEM_ bits.
std::uint32_t argument_compatibility(MatchCounters* counters, std::uint32_t parameter, std::uint32_t argument,
                                     std::uint32_t argument_bits, std::uint32_t parameter_bits);

// Modes of conversion_word.
enum : std::uint32_t { CONVERT_INT_POINTER = 1, CONVERT_WORD_MAPPING = 4, CONVERT_ALTERNATE = 8 };
// The word converting a value of the source type (0: none known) to the target type: 1 when none is
// needed. Refused conversions are reported; implicit ones warned under the warn bit 0x200.
std::uint32_t conversion_word(std::uint32_t target, std::uint32_t source, std::uint32_t mode, bool converted = false);
// The word storing a value of the source type into a variable of the target type; 0 (reported)
// when the assignment is refused.
std::uint32_t store_word(std::uint32_t target, std::uint32_t source);
// The kind of the result of a binary operation; 45 (reported) when the kinds do not combine.
int operation_kind(int left_kind, int right_kind);
// The I/O words of a value kind for a file or string kind (BinFile, TextFile or String); 0 else.
std::uint32_t file_write_word(int file_kind, int value_kind);
std::uint32_t file_read_word(int file_kind, int value_kind);
// Equal types, or one a qualified copy of the other.
bool same_type(std::uint32_t a, std::uint32_t b);
// The base of the type (a class-like record), directly or through its bases, that is base or a
// qualified copy of it; none otherwise.
const TypeRecord* derives_from(std::uint32_t base, std::uint32_t type);

// The interned name of a template instance: the template's name and "$" before each argument's
// text; letters and digits are kept, '*' and '&' give one code and every other character its own
// "_" code, so distinct arguments give distinct names. count < 0: up to 32, ending at a none text.
const char* template_instance_name(const char* name, int count, const char* const* arguments);

}  // namespace vyn
