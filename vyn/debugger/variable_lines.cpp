/*
 * Turns script variables into text for the debugger's windows. format_variable builds the whole
 * line and takes its value part from format_value, which chooses the form by the kind in the
 * type's record. A variable may hold a stale or wild address, so several kinds are checked before
 * they are followed: C strings by probing the memory, object handles against the heap, type
 * records against the compiler services and then the memory. A value that fails its check is shown
 * as a number or with a note such as "<invalid>". No state is kept between calls.
 */
#include "vyn/debugger/variable_lines.h"

#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/name_printing.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/object_deletion.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/script_strings.h"
#include "vyn/runtime/type_records.h"
#include "vyn/support/vyn_print.h"

#include "platform/memory_probe.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace vyn::debugger {

namespace {

constexpr uint32_t kind_type_ = 30;   // a value that is a type record

template <typename T>
T cell_as_(const void* cell)
{
    T v;
    // Copying the bytes lets the cell have any alignment and any declared type.
    std::memcpy(&v, cell, sizeof v);
    return v;
}

// "%u"/"%d" with the hexadecimal form in parentheses when the value has two or more digits.
void integer_(char* out, size_t size, int64_t value, bool is_signed, int hex_digits)
{
    // A negative value is sign-extended to 64 bits, so the mask cuts it to the width of its type:
    // -10 with 2 digits shows as "-10 (0xf6)". 16 digits are handled apart because a shift by 64
    // is undefined.
    uint64_t mask = hex_digits >= 16 ? ~0ull : (1ull << (hex_digits * 4)) - 1;
    // Signed values from -9 to 9 and unsigned ones below 10 read the same in both bases and get no
    // hexadecimal form.
    bool long_form = is_signed ? (value >= 10 || value < -9) : uint64_t(value) >= 10;
    int n = is_signed ? std::snprintf(out, size, "%" PRId64, value) : std::snprintf(out, size, "%" PRIu64, uint64_t(value));
    if (long_form && n > 0 && size_t(n) < size)
        std::snprintf(out + n, size - size_t(n), " (0x%0*" PRIx64 ")", hex_digits, uint64_t(value) & mask);
}

// The text at the address, at most 256 characters, copied page by page while the memory can be
// read: false when its first byte cannot.
bool read_text_(uint32_t address, std::string& out)
{
    if (address <= 0x100000 || (address & 0x80000000u)) return false;
    out.clear();
    const char* p = reinterpret_cast<const char*>(uintptr_t(address));
    for (size_t i = 0; i < 256; ++i) {
        // Readability is asked for the first byte and then at each 4096-byte page start: for an
        // address ending in 0xFF0 the second probe comes at i = 16. If that page cannot be read,
        // the characters gathered so far are the result.
        if ((i == 0 || ((address + i) & 0xFFF) == 0) && !orvel::platform::memory_readable(p + i, 1)) return i > 0;
        if (!p[i]) return true;
        out += p[i];
    }
    return true;
}

// What the object's header says of it: a freed block is deleted, a live one shows its count and
// the marks of its flags word; an address that is no block of the heap is invalid. live: whether
// the header is that of a live object.
std::string object_state_(uint32_t handle, bool& live)
{
    live = false;
    // A handle points 8 bytes past the payload address that the heap functions take. Handles below
    // 8 would wrap around, and both the payload and the header before it must be valid before
    // either is read.
    uint32_t payload = handle - 8;
    if (handle < 8 || !mem_valid(payload) || !mem_valid(payload - 8)) return " <invalid>";
    const BlockHeader* block = block_header(payload);
    const uint32_t* words = obj_words(payload);
    // An object can be deleted while its block is not yet free; its type word then holds
    // TYPE_DELETED.
    if (block->marker == BLOCK_FREE || words[1] == TYPE_DELETED) return " deleted";
    if (block->marker != BLOCK_LIVE) return " <invalid>";
    live = true;
    char text[64];
    std::snprintf(text, sizeof text, " refs: %u%s", words[0] & OBJ_COUNT_MASK, (words[0] & OBJ_STRONG) ? " strong" : " weak");
    std::string state = text;
    if (words[0] & OBJ_KEEP) state += " locked";
    if (words[0] & OBJ_NO_DESTRUCTOR) state += " dtor called";
    return state;
}

void object_(char* out, size_t size, uint32_t handle)
{
    if (!handle) {
        std::snprintf(out, size, "NULL");
        return;
    }
    const char* cls = nullptr;
    bool live = false;
    std::string state = object_state_(handle, live);
    if (live) {
        // The type word is read just for a live object. Its top bit and two lowest bits are masked
        // off to get the record's address; without a record the name stays empty.
        const TypeRecord* t = type_record(obj_words(handle - 8)[1] & 0x7FFFFFFCu);
        if (t) cls = t->name;
    }
    std::snprintf(out, size, "%s (0x%08x)%s", cls ? cls : "", handle, state.c_str());
}

}  // namespace

void format_value(char* out, size_t size, uint32_t type, const void* cell)
{
    if (!size) return;
    *out = 0;
    const TypeRecord* t = type_record(type);
    // Four bytes are read whatever the kind, so even a one-byte cell needs four readable bytes.
    // The narrow kinds keep the low part through their casts, and the 64-bit kinds and
    // floating-point kinds read the cell again.
    uint32_t raw = cell_as_<uint32_t>(cell);
    switch (type_kind(t)) {
    case KIND_UINT8: integer_(out, size, uint8_t(raw), false, 2); return;
    case KIND_INT8: integer_(out, size, int8_t(raw), true, 2); return;
    case KIND_UINT16: integer_(out, size, uint16_t(raw), false, 4); return;
    case KIND_INT16: integer_(out, size, int16_t(raw), true, 4); return;
    case KIND_UINT32: integer_(out, size, raw, false, 8); return;
    case KIND_INT32: integer_(out, size, int32_t(raw), true, 8); return;
    case KIND_UINT64: {
        uint64_t v = cell_as_<uint64_t>(cell);
        std::snprintf(out, size, "%" PRIu64 " (0x%016" PRIX64 ")", v, v);
        return;
    }
    case KIND_INT64: {
        uint64_t v = cell_as_<uint64_t>(cell);
        std::snprintf(out, size, "%" PRId64 " (0x%016" PRIX64 ")", int64_t(v), v);
        return;
    }
    case KIND_UCHAR:
    case KIND_CHAR: std::snprintf(out, size, "'%c' (0x%02x)", int(raw & 0xFF), raw & 0xFF); return;
    case KIND_BIT: {
        char bits[9];
        // The highest bit comes first: 0x05 gives " 0x05 (00000101)".
        for (int i = 0; i < 8; ++i) bits[i] = (raw >> (7 - i)) & 1 ? '1' : '0';
        bits[8] = 0;
        std::snprintf(out, size, " 0x%02x (%s)", raw & 0xFF, bits);
        return;
    }
    case KIND_BOOL8: std::snprintf(out, size, "%s", (raw & 0xFF) ? "true" : "false"); return;
    case KIND_BOOL: std::snprintf(out, size, "%s", raw ? "true" : "false"); return;
    case KIND_FLOAT: std::snprintf(out, size, "%f", double(cell_as_<float>(cell))); return;
    case KIND_DOUBLE: std::snprintf(out, size, "%f", cell_as_<double>(cell)); return;
    case KIND_CSTRING: {
        std::string text;
        // Null is tested first because read_text_ refuses low addresses too, and would make it
        // look like a bad pointer. Unreadable text falls back to the address.
        if (!raw) std::snprintf(out, size, "NULL");
        else if (!read_text_(raw, text)) std::snprintf(out, size, "0x%08x", raw);
        else if (text.empty()) std::snprintf(out, size, "\"\"");
        else vyn_snprintf(out, size, "%'s", text.c_str());
        return;
    }
    case KIND_STRING: {
        const char* chars = nullptr;
        // A null handle is not passed to string_chars; the -1 put in its place leads to "NULL",
        // while a failed lookup of another handle shows its number.
        int n = raw ? string_chars(raw, &chars) : -1;
        if (n < 0) std::snprintf(out, size, raw ? "0x%08x" : "NULL", raw);
        else vyn_snprintf(out, size, "%'s", std::string(chars, size_t(n)).c_str());
        return;
    }
    case kind_type_:
        // The compiler services must know the address as a type record, and the whole record must
        // be readable, before print_type follows it.
        if (!raw) std::snprintf(out, size, "NULL");
        else if (compiler_services().type_record_holds(raw) &&
                 orvel::platform::memory_readable(reinterpret_cast<const void*>(uintptr_t(raw)), sizeof(TypeRecord)))
            print_type(out, out + size, raw);
        else std::snprintf(out, size, "0x%08x <bad type>", raw);
        return;
    case KIND_CLASS:
    case KIND_LIST:
    case KIND_TABLE:
    case KIND_TEXT_FILE:
    case KIND_BIN_FILE:
    case KIND_TASK: object_(out, size, raw); return;
    default: break;
    }
    // Kinds not listed above can still be object handles, which the record's flag tells; t may be
    // null here. Everything else is shown as a plain 32-bit number.
    if (t && (t->flags & TYPE_OBJECT)) {
        object_(out, size, raw);
        return;
    }
    std::snprintf(out, size, "%u (0x%08x)", raw, raw);
}

void format_variable(char* out, size_t size, const char* name, uint32_t type, const void* cell)
{
    char type_name[128];
    print_type(type_name, type_name + sizeof type_name, type);
    char value[512];
    format_value(value, sizeof value, type, cell);
    // The widths pad but do not cut. With a short name and type the value starts 47 characters in
    // (30 + 1 + 13 + 3), and a longer name or type pushes it to the right.
    std::snprintf(out, size, "%-30s:%-13s = %s", name ? name : "", type_name, value);
}

}  // namespace vyn::debugger
