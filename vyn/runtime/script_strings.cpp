/*
 * Makes String objects, reads the characters of Strings and plain C texts, and turns numbers into
 * text or interned names. The string file functions check their target with target_, format into a
 * stack buffer and append through string_append_text, which leaves growth of the buffer to
 * string_reserve. Reading goes through string_chars, which tells an interned name, a String and
 * other readable text apart. Two records, vyn_last_string and g_string_made, remember a String
 * together with vyn_heap_stamp, so they must be trusted only while the stamp is unchanged.
 */
#include "vyn/runtime/script_strings.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/memory_probe.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/object_deletion.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/short_strings.h"
#include "vyn/runtime/type_records.h"
#include "vyn/support/vyn_print.h"

namespace vyn {

namespace {

StringBody* body_(std::uint32_t string) { return reinterpret_cast<StringBody*>(string); }

// The String written to: none is error -69.
StringBody* target_(std::uint32_t string)
{
    // The range test comes first, so 0 and other low values are refused without a look at memory.
    // Callers must still test the result, because control can come back here after the error is
    // raised.
    if (string <= 0x100000 || !is_string_object(string)) {
        vyn_throw_code(VYN_ERR_NULL);
        return nullptr;
    }
    return body_(string);
}

// Returns the String even when target_ refused it, so a chain of writes keeps its value.
std::uint32_t put_(std::uint32_t string, const char* text)
{
    if (target_(string)) string_append_text(string, text, static_cast<std::uint32_t>(std::strlen(text)));
    return string;
}

template <class... A>
const char* format_(char* buffer, std::size_t size, const char* format, A... a)
{
    std::snprintf(buffer, size, format, a...);
    return buffer;
}

// Room for the longest "%f" text in C's form: a sign, 309 digits, the point and 6 decimals make
// 317 characters and a NUL.
constexpr std::size_t kScratch = 512;

}  // namespace

}  // namespace vyn

LastString vyn_last_string;
LastName   vyn_last_name;

namespace vyn {

bool is_string_object(std::uint32_t value)
{
    // A String found live under a heap stamp is live still while the stamp stands; its type word
    // and the services that read it are compared again. A loop over one String asks once.
    static const CompilerServicesI* last_services = nullptr;
    const CompilerServicesI*        services = &compiler_services();
    LastString&                     last = vyn_last_string;
    // The order matters: the word in front of value is read only after the address and stamp have
    // matched, when the block is known to be live.
    if (value == last.value && vyn_heap_stamp == last.stamp && services == last_services &&
        reinterpret_cast<const std::uint32_t*>(value)[-1] == last.word)
        return true;
    if (value <= 0x100000 || name_is_interned(reinterpret_cast<const char*>(value))) return false;
    if (type_kind(type_record(compiler_services().object_type(value))) != KIND_STRING) return false;
    // Only a String in a heap block is remembered, since the stamp says nothing about other
    // memory. The pool is asked for value - 8 because an object's address lies 8 bytes into its
    // payload.
    if (obj_pool_id(value - 8) != HEAP_NO_POOL) {
        last = {value, vyn_heap_stamp, reinterpret_cast<const std::uint32_t*>(value)[-1]};
        last_services = services;
    }
    return true;
}

MadeString g_string_made;

std::uint32_t string_new(int length, const char* text)
{
    // Without a text the length is ignored and the String is empty. With one, a negative length
    // means strlen: (-1, "abc") gives 3, while (2, "abc") gives 2.
    std::uint32_t n = text ? (length < 0 ? static_cast<std::uint32_t>(std::strlen(text)) : static_cast<std::uint32_t>(length)) : 0;
    return n < STRING_INLINE_TEXT ? string_new_short(n, text) : string_new_apart(n, text);
}

std::uint32_t string_new_apart(std::uint32_t n, const char* text)
{
    const KeptAnswers& kept = kept_answers();
    std::uint32_t area = kept.area_bits;
    std::uint32_t type = kept.string_type;
    std::uint32_t payload = obj_alloc(8 + sizeof(StringBody), area);
    obj_words(payload)[1] = type | area;
    std::uint32_t string = payload + 8;
    // string_reserve reads the new body's buffer and flags, which are not set here, so this step
    // relies on obj_alloc giving zeroed fields. The extra byte is for the NUL.
    string_reserve(string, n + 1);
    StringBody* b = body_(string);
    // An empty String may come with no text at all, so memcpy is not called for it.
    if (n) std::memcpy(b->buffer, text, n);
    b->length = n;
    b->buffer[n] = 0;
    // Recorded last, so the stamp is the one that stands after both allocations.
    g_string_made = {string, vyn_heap_stamp};
    return string;
}

std::uint32_t string_copy(std::uint32_t value)
{
    if (value <= 0x100000 || !is_string_object(value)) return value;
    const StringBody* b = body_(value);
    // A String that has no buffer yet is copied as an empty one.
    return string_new(b->buffer ? static_cast<int>(b->length) : 0, b->buffer);
}

int string_chars(std::uint32_t value, const char** chars)
{
    if (value <= 0x100000) return -1;
    const char* text = reinterpret_cast<const char*>(value);
    // One look at the block: an interned text is a live block of the names pool, readable with
    // no probe; a value in no block is no string object.
    std::uint32_t pool = obj_pool_id(value - 8);
    if (pool != HEAP_NO_POOL && names_pool_is(pool)) {
        *chars = text;
        return static_cast<int>(std::strlen(text));
    }
    if (pool != HEAP_NO_POOL && type_kind(type_record(compiler_services().object_type(value))) == KIND_STRING) {
        const StringBody* b = body_(value);
        *chars = b->buffer ? b->buffer : "";
        // The length comes from the body, not from strlen, so a NUL inside a String does not cut
        // it short.
        return static_cast<int>(b->buffer ? b->length : 0);
    }
    if (!orvel::platform::memory_readable(text, 1)) return -1;
    *chars = text;
    return static_cast<int>(std::strlen(text));
}

void string_reserve(std::uint32_t string, std::uint32_t needed)
{
    StringBody* b = body_(string);
    if (b->buffer && needed <= b->capacity) return;
    // With needed 10 and a darr_incr of 32 the capacity becomes 43, so small appends that follow
    // need no resize.
    std::uint32_t capacity = needed + compiler_services().darr_incr() + 1;
    // A String's first buffer in pool 0 is a zeroed block, as the aggregate resize makes it.
    if (!b->buffer && !(b->flags & AGG_GLOBAL_BUFFER))
        b->buffer = static_cast<char*>(std::memset(mem_alloc_chk(capacity), 0, capacity));
    else
        b->buffer = reinterpret_cast<char*>(compiler_services().arr_resize(string, capacity));
    // Written only after the resize, so arr_resize still finds the old capacity in the body.
    b->capacity = capacity;
}

void string_append_text(std::uint32_t string, const char* text, std::uint32_t length)
{
    StringBody* b = body_(string);
    // Appending grows the room by half again at least, so that appends in a loop are amortised.
    std::uint32_t needed = b->length + length + 1;
    // With capacity 100 and length 95, appending 10 needs 106 and asks for 150; string_reserve
    // adds its reserve on top. A String without a buffer asks for just what it needs.
    if (b->buffer && needed > b->capacity) needed = std::max(needed, b->capacity + b->capacity / 2);
    // A text in the String's own buffer (the String appended to itself) moves with it.
    const bool own = b->buffer && text >= b->buffer && text < b->buffer + b->capacity;
    // Kept as an offset because the resize may move the buffer and leave text pointing at the old
    // one.
    const std::uint32_t offset = own ? static_cast<std::uint32_t>(text - b->buffer) : 0;
    string_reserve(string, needed);
    if (own) text = b->buffer + offset;
    std::memcpy(b->buffer + b->length, text, length);
    b->length += length;
    b->buffer[b->length] = 0;
}

// The scratch buffer ends with this call, which is fine for string_new because it copies the
// characters.
std::uint32_t int_to_string(std::int32_t v) { char t[kScratch]; return string_new(-1, format_(t, sizeof t, "%" PRId32, v)); }
const char*   int_to_name(std::int32_t v) { char t[kScratch]; return name_intern(format_(t, sizeof t, "%" PRId32, v)); }
std::uint32_t uint_to_string(std::uint32_t v) { char t[kScratch]; return string_new(-1, format_(t, sizeof t, "%" PRIu32, v)); }
const char*   uint_to_name(std::uint32_t v) { char t[kScratch]; return name_intern(format_(t, sizeof t, "%" PRIu32, v)); }
std::uint32_t int64_to_string(std::int64_t v) { char t[kScratch]; return string_new(-1, format_(t, sizeof t, "%" PRId64, v)); }
const char*   int64_to_name(std::int64_t v) { char t[kScratch]; return name_intern(format_(t, sizeof t, "%" PRId64, v)); }
std::uint32_t uint64_to_string(std::uint64_t v) { char t[kScratch]; return string_new(-1, format_(t, sizeof t, "%" PRIu64, v)); }
const char*   uint64_to_name(std::uint64_t v) { char t[kScratch]; return name_intern(format_(t, sizeof t, "%" PRIu64, v)); }
std::uint32_t double_to_string(double v) { char t[kScratch]; return string_new(-1, real_text(t, sizeof t, v)); }
const char*   double_to_name(double v) { char t[kScratch]; return name_intern(real_text(t, sizeof t, v)); }

const char* real_text(char* text, std::size_t size, double value)
{
    vyn_snprintf(text, size, "%f", value);
    return text;
}

std::uint32_t swr_str(std::uint32_t string, std::uint32_t text)
{
    if (!target_(string)) return string;
    const char* chars = nullptr;
    int n = string_chars(text, &chars);
    // A text that cannot be read leaves the String unchanged; an empty one is no error and is
    // skipped below.
    if (n < 0) {
        vyn_error("cannot write NULL string object to string file");
        return string;
    }
    if (n) string_append_text(string, chars, static_cast<std::uint32_t>(n));
    return string;
}

std::uint32_t swr_bool(std::uint32_t string, std::uint32_t value) { return put_(string, value ? "true" : "false"); }

std::uint32_t swr_u64(std::uint32_t string, std::uint64_t value)
{
    char t[kScratch];
    // In hexadecimal mode 255 is written as 0xff, otherwise as 255.
    if (StringBody* b = target_(string); b && (b->flags & STRING_HEX)) return put_(string, format_(t, sizeof t, "0x%" PRIx64, value));
    return put_(string, format_(t, sizeof t, "%" PRIu64, value));
}

std::uint32_t swr_i64(std::uint32_t string, std::int64_t value)
{
    char t[kScratch];
    if (StringBody* b = target_(string); b && (b->flags & STRING_HEX)) return put_(string, format_(t, sizeof t, "0x%" PRIx64, static_cast<std::uint64_t>(value)));
    return put_(string, format_(t, sizeof t, "%" PRId64, value));
}

// Widening fills with zeros, so 0xFFFFFFFF keeps its eight digits, or 4294967295 in decimal.
std::uint32_t swr_u32(std::uint32_t string, std::uint32_t value) { return swr_u64(string, value); }

// Does not go through swr_i64: sign extension would turn -1 into sixteen hexadecimal digits, where
// this writes 0xffffffff.
std::uint32_t swr_i32(std::uint32_t string, std::int32_t value)
{
    char t[kScratch];
    if (StringBody* b = target_(string); b && (b->flags & STRING_HEX)) return put_(string, format_(t, sizeof t, "0x%" PRIx32, static_cast<std::uint32_t>(value)));
    return put_(string, format_(t, sizeof t, "%" PRId32, value));
}

std::uint32_t swr_double(std::uint32_t string, double value)
{
    char t[kScratch];
    return put_(string, real_text(t, sizeof t, value));
}

std::uint32_t swr_endl(std::uint32_t string) { return put_(string, "\n"); }

// The mode is a flag in the String itself, so it lasts over later writes until switched off, and
// the buffer flags beside it are kept.
std::uint32_t swr_hex(std::uint32_t string, bool hex)
{
    if (StringBody* b = target_(string)) b->flags = hex ? (b->flags | STRING_HEX) : (b->flags & ~STRING_HEX);
    return string;
}

std::uint32_t str_hash(std::uint32_t text, std::uint32_t size)
{
    const char* chars = nullptr;
    if (!size || string_chars(text, &chars) < 0) return 0;
    // A hash ending in 0xB with size 4 gives 11 % 4 = 3. The result is below 16 however large size
    // is, and the test for 0 above guards the division.
    return (name_hash(chars, -1) & 0xF) % size;
}

}  // namespace vyn
