// String objects, numbers as text, the string file (a String written to like an output stream)
// and the string hash.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vyn/runtime/script_heap.h"

extern "C" {
// The String object and the interned name the text words met last: each stays one while
// vyn_heap_stamp is `stamp` (the String also while its type word is `word`), so appending a literal
// to a String and taking a literal as a name go without a call (string_words.S,
// conversion_words.S). `length`: the name's bytes before its NUL.
struct LastString {
    std::uint32_t value, stamp, word;
};
struct LastName {
    std::uint32_t chars, stamp, length;
};
extern LastString vyn_last_string;
extern LastName   vyn_last_name;
}

namespace vyn {

// A String object's fields (kind 23): its terminated buffer, length and capacity in bytes, and
// its flags: STRING_HEX, and the aggregate flags of object_deletion.h for the buffer.
struct StringBody {
    char*         buffer;
    std::uint32_t length;
    std::uint32_t capacity;
    std::uint32_t flags;
};
enum : std::uint32_t { STRING_HEX = 0x1 };

// A new String (in the area for new objects) holding a copy of length bytes of text (-1: up to
// its NUL; none: empty).
VYN_REGISTER_ARGS std::uint32_t string_new(int length, const char* text);

// The String string_new made last and the heap stamp then: while the stamp stands it is a live
// block of an area pool (so no interned name), whatever its type word now says.
struct MadeString {
    std::uint32_t value, stamp;
};
extern MadeString g_string_made;
inline bool string_made_live(std::uint32_t value) { return value == g_string_made.value && vyn_heap_stamp == g_string_made.stamp; }
// The characters of a String (kind 23) or C string (kind 22, or any readable text that is no
// object): its length, or -1 for none; *chars is set.
int  string_chars(std::uint32_t value, const char** chars);
bool is_string_object(std::uint32_t value);
// A new String holding the text of a String object; any other value (a C string, an interned
// name, none) is returned as it is.
std::uint32_t string_copy(std::uint32_t value);
// Makes room for at least needed bytes (text and NUL): the capacity becomes needed plus the
// growth reserve of the compiler's "darr_incr" (plus one), in bytes.
void string_reserve(std::uint32_t string, std::uint32_t needed);
// Appends length bytes; a buffer too small grows by half again at least.
void string_append_text(std::uint32_t string, const char* text, std::uint32_t length);

// Numbers to text: a new String or the interned name.
std::uint32_t int_to_string(std::int32_t value);
const char*   int_to_name(std::int32_t value);
std::uint32_t uint_to_string(std::uint32_t value);
const char*   uint_to_name(std::uint32_t value);
std::uint32_t int64_to_string(std::int64_t value);
const char*   int64_to_name(std::int64_t value);
std::uint32_t uint64_to_string(std::uint64_t value);
const char*   uint64_to_name(std::uint64_t value);
std::uint32_t double_to_string(double value);   // "%f"; floats widen to it
const char*   double_to_name(double value);
// The "%f" text of a real through the runtime's own real formatter (not the C library's: NaN,
// infinity, subnormals and rounding are the formatter's); returns text.
const char*   real_text(char* text, std::size_t size, double value);

// The string file: each appends to the String and returns it for chaining. A none String is
// error -69; in hexadecimal mode integers are "0x" and their unsigned hexadecimal digits.
std::uint32_t swr_str(std::uint32_t string, std::uint32_t text);   // a none text is an error
std::uint32_t swr_bool(std::uint32_t string, std::uint32_t value);
std::uint32_t swr_u32(std::uint32_t string, std::uint32_t value);
std::uint32_t swr_i32(std::uint32_t string, std::int32_t value);
std::uint32_t swr_u64(std::uint32_t string, std::uint64_t value);
std::uint32_t swr_i64(std::uint32_t string, std::int64_t value);
std::uint32_t swr_double(std::uint32_t string, double value);
std::uint32_t swr_endl(std::uint32_t string);
std::uint32_t swr_hex(std::uint32_t string, bool hex);

// The name hash of the text's characters, its low four bits modulo size; 0 for a size of 0 and
// for none.
std::uint32_t str_hash(std::uint32_t text, std::uint32_t size);

}  // namespace vyn
