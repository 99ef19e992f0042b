/*
 * Turns script values into texts, Strings, interned names and numbers, and releases or deletes
 * objects. The String builders and the case routines read their input through text_of, which gives
 * characters and a length, or 0 for a value without text. Builders given a slot may replace its
 * value with a new String. The parsers go another way: parse_source_ finds the characters or
 * throws, and only then does the number scanner run.
 */
#include "vyn/runtime/value_routines.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/memory_probe.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/object_deletion.h"
#include "vyn/runtime/print_words.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/script_strings.h"
#include "vyn/runtime/script_values.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/value_parsing.h"
#include "vyn/support/vyn_print.h"

namespace vyn {

namespace {

// The text readers take values up to this bound as no address and turn them away before any
// dereference.
constexpr std::uint32_t kLow = 0x100000;

StringBody* body_(std::uint32_t string) { return reinterpret_cast<StringBody*>(string); }

bool shared_(std::uint32_t value) { return value > kLow && name_is_interned(reinterpret_cast<const char*>(value)); }

// The text of a value read by the parsers: a shared text, a String, a text object, or a slot
// (outside the heap's objects) holding a readable plain text; none otherwise.
const char* parse_text_(std::uint32_t value)
{
    if (shared_(value)) return reinterpret_cast<const char*>(value);
    if (std::uint32_t type = compiler_services().object_type(value)) {
        std::uint32_t kind = type_kind(type_record(type));
        if (kind == KIND_STRING) return body_(value)->buffer ? body_(value)->buffer : "";
        if (kind == KIND_CSTRING) return reinterpret_cast<const char*>(value);
        return nullptr;
    }
    // Not an object, so the value is taken as the address of a cell holding a text's address. Both
    // addresses are probed before they are read through.
    if (!orvel::platform::memory_readable(reinterpret_cast<const void*>(value), 4)) return nullptr;
    std::uint32_t text = *reinterpret_cast<const std::uint32_t*>(value);
    if (text <= kLow || !orvel::platform::memory_readable(reinterpret_cast<const void*>(text), 1)) return nullptr;
    return reinterpret_cast<const char*>(text);
}

// The text a parser reads, as a value the number scanner takes; 0 after the -69 exception.
std::uint32_t parse_source_(std::uint32_t value)
{
    const char* text = value > kLow ? parse_text_(value) : nullptr;
    // The null text is still returned, as 0, and the parse functions answer it with 0 without
    // calling the scanner.
    if (!text) vyn_throw_code(VYN_ERR_NULL);
    return reinterpret_cast<std::uint32_t>(text);
}

// Room for needed bytes, at least doubling the capacity.
void grow_(std::uint32_t string, std::uint32_t needed)
{
    StringBody* b = body_(string);
    if (b->buffer && needed < b->capacity) return;
    std::uint32_t doubled = b->capacity * 2;
    // With capacity 16, needed 17 reserves 32 (the larger of 20 and 32), while needed 40 reserves
    // 43. A String without a buffer gets one however little is needed.
    string_reserve(string, needed + 3 > doubled ? needed + 3 : doubled);
}

// The text's case copy (ASCII letters and the Cyrillic letters of code page 866), interned.
const char* case_name_(std::uint32_t value, bool upper)
{
    const char* chars = nullptr;
    std::uint32_t n = text_of(value, &chars);
    // The case is changed in a private copy, written over itself, because the characters may be an
    // interned name or a String's own buffer. A value without text gives the empty name.
    std::string copy(chars ? chars : "", n);
    if (upper) str_copy_upper(copy.data(), copy.c_str());
    else str_copy_lower(copy.data(), copy.c_str());
    return name_intern(copy.c_str(), static_cast<int>(copy.size()));
}

}  // namespace

std::uint32_t text_of(std::uint32_t value, const char** chars)
{
    *chars = nullptr;
    if (value <= kLow) return 0;
    if (!shared_(value)) {
        if (std::uint32_t type = compiler_services().object_type(value)) {
            // Objects of other kinds are refused here, before string_chars could take their fields
            // for text. An address with no object type is left for string_chars to judge.
            std::uint32_t kind = type_kind(type_record(type));
            if (kind != KIND_STRING && kind != KIND_CSTRING) return 0;
        }
    }
    int n = string_chars(value, chars);
    if (n < 0) {
        *chars = nullptr;
        return 0;
    }
    return static_cast<std::uint32_t>(n);
}

std::uint32_t string_make(const char* chars, int length) { return string_new(length, chars); }

std::uint32_t string_make_from(const char* chars, std::uint32_t* slot, bool copy)
{
    std::uint32_t n = chars ? static_cast<std::uint32_t>(std::strlen(chars)) : 0;
    std::uint32_t s = string_new(0, nullptr);
    // The reserve comes first so that a buffer exists even for an empty text: "abc" reserves 7
    // bytes, sets length 3 and puts the NUL at index 3.
    string_reserve(s, n + 4);
    // Without copy the length is still n, but the characters are not written here.
    if (copy && n) std::memcpy(body_(s)->buffer, chars, n);
    body_(s)->length = n;
    body_(s)->buffer[n] = 0;
    if (slot) *slot = s;
    return s;
}

std::uint32_t string_of(std::uint32_t* slot)
{
    std::uint32_t value = *slot;
    if (!value) return *slot = string_new(0, nullptr);
    if (value <= kLow) {
        vyn_throw_code(VYN_ERR_NULL);
        return 0;
    }
    // A String already in the slot is returned itself, not copied, so a change made through the
    // result is seen by its other holders. Any other text is replaced in the slot by a new String,
    // and a value without text by an empty one.
    if (is_string_object(value)) return value;
    const char* chars = nullptr;
    std::uint32_t n = text_of(value, &chars);
    return *slot = chars ? string_new(static_cast<int>(n), chars) : string_new(0, nullptr);
}

std::uint32_t string_append(std::uint32_t* slot, std::uint32_t value)
{
    // The slot becomes a String before the value is looked at, so appending an empty or textless
    // value still leaves a String there.
    std::uint32_t s = string_of(slot);
    if (!s) return 0;
    const char* chars = nullptr;
    std::uint32_t n = text_of(value, &chars);
    if (!n) return s;
    // The text may live in the buffer that grows.
    std::string copy(chars, n);
    grow_(s, body_(s)->length + n + 1);
    string_append_text(s, copy.data(), n);
    return s;
}

std::uint32_t string_join(std::uint32_t first, std::uint32_t second)
{
    std::uint32_t s = 0;
    const char* chars = nullptr;
    std::uint32_t n = text_of(first, &chars);
    // The join starts from a fresh copy of the first text, so neither operand is changed.
    s = string_new(static_cast<int>(n), chars);
    return string_append(&s, second);
}

int string_compare(std::uint32_t first, std::uint32_t second)
{
    const char *a = nullptr, *b = nullptr;
    std::uint32_t na = text_of(first, &a), nb = text_of(second, &b);
    for (std::uint32_t i = 0;; ++i) {
        // The ends are tested before the characters, so a textless value (null, length 0) compares
        // as empty and is not read. For "ab" and "abc", i reaches 2, the end of the first only,
        // and the result is -1.
        if (i == na || i == nb) return na == nb ? 0 : (i == na ? -1 : 1);
        // Bytes compare as unsigned, so characters from 0x80 up sort after ASCII.
        unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
}

int string_push_char(std::uint32_t string, int ch)
{
    if (!is_string_object(string)) return 0;
    StringBody* b = body_(string);
    // Growing may replace the buffer, so the pointer is taken from the body again afterwards.
    grow_(string, b->length + 2);
    b->buffer[b->length++] = static_cast<char>(ch);
    return 0;
}

std::uint32_t string_format(std::uint32_t format, std::uint32_t* slot, const std::uint32_t* arguments, std::uint32_t count)
{
    // print_to_string takes the format first, then the argument count, then the arguments: two
    // arguments make four cells.
    std::vector<std::uint32_t> cells(count + 2);
    cells[0] = format;
    cells[1] = count;
    for (std::uint32_t i = 0; i < count; ++i) cells[i + 2] = arguments[i];
    std::uint32_t made = 0;
    print_to_string(cells.data(), count + 2, &made);
    return string_append(slot, made);
}

std::uint32_t string_format_word(const std::uint32_t* cells, std::uint32_t depth, std::uint32_t* drop)
{
    std::uint32_t made = 0;
    std::uint32_t n = print_to_string(cells, depth, &made);
    // drop receives the number print_to_string returns, when the caller asks for it.
    if (drop) *drop = n;
    return made;
}

const char* name_of(const char* text)
{
    if (!text) return nullptr;
    if (name_is_interned(text)) return text;
    return name_intern(text);
}

const char* upper_name(std::uint32_t value) { return case_name_(value, true); }
const char* lower_name(std::uint32_t value) { return case_name_(value, false); }

const char* type_name_of(std::uint32_t value, const char* default_name)
{
    const char* name = default_name;
    // Only a value inside a script heap block has a type; a block without a class names the type
    // of the object its first word points to.
    if (value > 0xFFFFF && mem_valid(value)) {
        std::uint32_t type = compiler_services().object_type(value);
        if (!type) type = compiler_services().object_type(*reinterpret_cast<const std::uint32_t*>(value));
        const TypeRecord* t = type_record(type);
        // Inside a block, an unknown or unnamed type gives "Undef"; default_name serves only
        // values outside the script heap.
        name = t && t->name ? t->name : "Undef";
    }
    return name_of(name ? name : "");
}

std::uint32_t release(std::uint32_t object)
{
    if (!object) return 0;
    strong_decr(object);
    // The result tells that there was an object to release, not that its last reference went.
    return 1;
}

void release_and_clear(std::uint32_t* slot)
{
    release(*slot);
    *slot = 0;
}

std::uint32_t delete_object(std::uint32_t object, std::uint32_t cls)
{
    const TypeRecord* t = type_record(cls);
    if (!object || !cls) return 0;
    // A type that is not class-like has nothing to delete: its own address comes back and the
    // object is left alone.
    if (!t || !(t->flags & TYPE_CLASS)) return cls;
    if ((t->flags & TYPE_EXTERN) && !t->destructors) {
        vyn_error("'delete' for extern class %'T called with undefined 'dtor'", cls);
        return 0;
    }
    // cls serves only the checks above; the deletion itself is given the object alone.
    return static_cast<std::uint32_t>(vynDeleteObject(object));
}

std::int32_t parse_int32(std::uint32_t value)
{
    std::uint32_t text = parse_source_(value);
    // A result of 0 can be a parsed zero or a failure.
    return text ? number_parse_int(text) : 0;
}

std::int64_t parse_int64(std::uint32_t value)
{
    std::uint32_t text = parse_source_(value);
    return text ? number_parse_int64(text) : 0;
}

double parse_double(std::uint32_t value)
{
    std::uint32_t text = parse_source_(value);
    return text ? number_parse_float(text) : 0;
}

// The parsed number is cut to its low bits without a range error: "300" gives 44 and "-1" gives
// 255.
std::uint32_t parse_uint8(std::uint32_t value) { return static_cast<std::uint32_t>(parse_int32(value)) & 0xFF; }
std::uint32_t parse_uint16(std::uint32_t value) { return static_cast<std::uint32_t>(parse_int32(value)) & 0xFFFF; }
std::int32_t  parse_int(std::uint32_t value) { return parse_int32(value); }

std::uint32_t parse_int64_to(std::uint32_t value, std::uint32_t slot)
{
    std::int64_t v = parse_int64(value);
    // The slot is written even after a failed parse, with 0. Copying bytes lets it have any
    // alignment.
    std::memcpy(reinterpret_cast<void*>(slot), &v, sizeof v);
    return slot;
}

std::uint32_t parse_float_to(std::uint32_t value, std::uint32_t slot)
{
    // The text is scanned as a double and then narrowed, so only four bytes of the slot are
    // written.
    float v = static_cast<float>(parse_double(value));
    std::memcpy(reinterpret_cast<void*>(slot), &v, sizeof v);
    return slot;
}

std::uint32_t parse_double_to(std::uint32_t value, std::uint32_t slot)
{
    double v = parse_double(value);
    std::memcpy(reinterpret_cast<void*>(slot), &v, sizeof v);
    return slot;
}

}  // namespace vyn
