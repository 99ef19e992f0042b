#include "vyn/runtime/value_parsing.h"

#include <cstring>

#include "platform/memory_probe.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/script_strings.h"
#include "vyn/runtime/type_records.h"
#include "vyn/support/number_scan.h"

namespace vyn {

namespace {

struct TextSource {
    const char* at;
};

int next_scan_char_(void* source)
{
    auto* s = static_cast<TextSource*>(source);
    if (!*s->at) return -1;
    return static_cast<unsigned char>(*s->at++);
}

void unread_(void* source, int) { --static_cast<TextSource*>(source)->at; }

// The characters of a text to parse; none (after the -69 exception) for a value at or below
// 0x100000.
const char* chars_(std::uint32_t text)
{
    const char* chars = nullptr;
    if (text <= 0x100000 || string_chars(text, &chars) < 0) {
        vyn_throw_code(VYN_ERR_NULL);
        return nullptr;
    }
    return chars;
}

// After a scan: the overflow and the missing number are errors.
bool scanned_(std::uint32_t flags)
{
    if (flags & SCAN_OVERFLOW) vyn_error("number overflow");
    else if (flags & SCAN_BAD) vyn_error("bad number");
    else return true;
    return false;
}

}  // namespace

std::int32_t number_parse_int(std::uint32_t text)
{
    const char* chars = chars_(text);
    if (!chars) return 0;
    TextSource s{chars};
    std::uint32_t flags = SCAN_SIGN_ALLOWED;
    std::int32_t v = scan_int(&s, next_scan_char_, unread_, 0, &flags);
    return scanned_(flags) ? v : 0;
}

std::int64_t number_parse_int64(std::uint32_t text)
{
    const char* chars = chars_(text);
    if (!chars) return 0;
    TextSource s{chars};
    std::uint32_t flags = SCAN_SIGN_ALLOWED;
    std::int64_t v = 0;
    scan_int64(&s, next_scan_char_, unread_, 0, &flags, &v);
    return scanned_(flags) ? v : 0;
}

double number_parse_float(std::uint32_t text)
{
    const char* chars = chars_(text);
    if (!chars) return 0;
    TextSource s{chars};
    std::uint32_t flags = SCAN_SIGN_ALLOWED;
    double v = scan_real(&s, next_scan_char_, unread_, &flags);
    return scanned_(flags) ? v : 0;
}

std::uint32_t type_by_name(std::uint32_t text)
{
    const char* chars = nullptr;
    if (string_chars(text, &chars) < 0) chars = "";
    if (std::uint32_t type = compiler_services().type_named(chars)) return type;
    vyn_throw_fmt("incorrect type name %'s", chars);
    return 0;
}

const char* value_to_name(std::uint32_t value)
{
    if (!value) return nullptr;
    const char* chars = reinterpret_cast<const char*>(value);
    if (name_is_interned(chars)) return chars;
    if (value > 0x100000) {
        if (std::uint32_t type = compiler_services().object_type(value)) {
            // Only Strings and text objects hold text.
            std::uint32_t kind = type_kind(type_record(type));
            if (kind != KIND_STRING && kind != KIND_CSTRING) return chars;
            if (kind == KIND_STRING) {   // not interned (above): a string object, read as string_chars does
                const auto* b = reinterpret_cast<const StringBody*>(value);
                return b->buffer ? name_intern_copy(b->buffer, static_cast<int>(b->length)) : name_intern("", 0);
            }
        } else if (obj_pool_id(value) != HEAP_NO_POOL && !std::memchr(chars, 0, block_payload_size(value))) {
            return chars;   // a plain block without its NUL is not read past its end
        }
    }
    int n = string_chars(value, &chars);
    return n < 0 ? nullptr : name_intern(chars, n);
}

const char* cstring_intern(std::uint32_t chars)
{
    const char* text = reinterpret_cast<const char*>(chars);
    if (chars <= 0x100000 || name_is_interned(text)) return chars ? text : nullptr;
    // A joined text typed as a C string is a String object: its characters are taken.
    if (std::uint32_t type = compiler_services().object_type(chars))
        if (type_kind(type_record(type)) == KIND_STRING) return value_to_name(chars);
    return orvel::platform::memory_readable(text, 1) ? name_intern(text) : nullptr;
}

}  // namespace vyn
