#include "vyn/runtime/script_file_transfer.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/container_sets.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_aggregates.h"
#include "vyn/runtime/script_files.h"
#include "vyn/runtime/script_strings.h"
#include "vyn/runtime/type_records.h"
#include "vyn/support/console_host.h"
#include "vyn/support/number_scan.h"

namespace vyn {

namespace {

constexpr std::uint32_t kDynamic = 0x40000000;
constexpr std::uint32_t kStringHeader = kDynamic | KIND_STRING;
constexpr std::uint64_t kLargest = 0x7FFFFFF0;   // bytes one aggregate may hold

ScriptFile* checked_(std::uint32_t file, std::int32_t code)
{
    ScriptFile* f = file_object(file);
    if (!f) vyn_throw_code(code);
    return f;
}

// The file to read, with the destination checked; none when there is nothing to do.
ScriptFile* input_(std::uint32_t file, std::uint32_t destination)
{
    ScriptFile* f = checked_(file, FILE_ERR_INPUT_NULL);
    if (!f) return nullptr;
    if (destination <= 0x100000) {
        vyn_throw_code(FILE_ERR_DEST_NULL);
        return nullptr;
    }
    return f->err_no ? nullptr : f;
}

const TypeRecord* type_of_(std::uint32_t object)
{
    return object > 0x100000 ? type_record(compiler_services().object_type(object)) : nullptr;
}

std::uint32_t element_kind_(const TypeRecord* t)
{
    const TypeRecord* e = type_record(t->element_type & TYPE_ADDRESS_MASK);
    return e ? type_kind(e) : KIND_UINT32;
}

bool array_kind_(std::uint32_t kind) { return kind >= KIND_ARRAY && kind <= KIND_BITSET; }

// Elements that are values (numbers, characters, booleans, enumerations): others are written as
// the addresses of their objects, which mean nothing when read back.
bool value_element_(std::uint32_t kind) { return kind >= KIND_BIT && kind <= KIND_DOUBLE; }

// An array's shape and data as stored.
struct ArrayShape {
    std::uint32_t kind_word;
    std::uint32_t count;
    std::uint32_t element_size;
    std::uint32_t element_kind;
    std::uint64_t bytes;
    std::uint32_t data;
};

std::uint64_t data_bytes_(std::uint32_t count, std::uint32_t size, std::uint32_t element_kind)
{
    std::uint64_t bytes = std::uint64_t(count) * size;
    return element_kind == KIND_BIT ? (bytes + 7) / 8 : bytes;
}

bool shape_of_(std::uint32_t array, ArrayShape* s)
{
    const TypeRecord* t = type_of_(array);
    if (!t || !array_kind_(type_kind(t))) return false;
    const ArrayBody* body = reinterpret_cast<const ArrayBody*>(array);
    s->kind_word = type_kind(t) | (t->count ? 0 : kDynamic);
    s->count = t->count ? t->count : body->count;
    s->element_size = t->element_size ? t->element_size : 4;
    s->element_kind = element_kind_(t);
    s->bytes = data_bytes_(s->count, s->element_size, s->element_kind);
    s->data = t->count ? array : body->buffer;
    return true;
}

// Text output; the standard output and error are written in the console's output mode.
std::uint32_t put_text_(std::uint32_t file, const char* text, std::size_t length)
{
    ScriptFile* f = checked_(file, FILE_ERR_OUTPUT_NULL);
    if (!f || f->err_no) return file;
    if (!file_is_std_output(f)) {
        file_write(f, text, static_cast<std::uint32_t>(length));
        return file;
    }
    int old = console_switch(1);
    file_write(f, text, static_cast<std::uint32_t>(length));
    std::fflush(reinterpret_cast<std::FILE*>(f->h));
    console_switch(old);
    return file;
}

std::uint32_t put_(std::uint32_t file, const char* text) { return put_text_(file, text, std::strlen(text)); }

bool hex_(std::uint32_t file)
{
    ScriptFile* f = file_object(file);
    return f && (f->flags & FILE_HEX);
}

// A String's characters replaced by these.
void string_set_(std::uint32_t string, const std::string& text)
{
    reinterpret_cast<StringBody*>(string)->length = 0;
    string_append_text(string, text.data(), static_cast<std::uint32_t>(text.size()));
}

// The string body after its header: length checked against the bytes left, then read.
void read_string_body_(ScriptFile* f, std::uint32_t variable, std::uint32_t length)
{
    std::int64_t left = file_bytes_left(f);
    if (length > kLargest || (left >= 0 && length > left)) {
        f->err_no = FILE_ERR_READING;
        return;
    }
    std::string text;
    char chunk[4096];
    for (std::uint32_t rest = length; rest && !f->err_no;) {
        std::uint32_t n = rest < sizeof chunk ? rest : sizeof chunk;
        std::uint32_t got = file_read(f, chunk, n);
        text.append(chunk, got);
        rest -= got;
    }
    if (text.size() < length && f->err_no == FILE_ERR_EOF) f->err_no = FILE_ERR_READING;   // cut short
    string_set_(string_of_variable(variable), text);
}

// The scanner's characters come from the file.
int scan_read_(void* source) { return file_getc(static_cast<ScriptFile*>(source)); }
void scan_unread_(void* source, int ch) { file_ungetc(static_cast<ScriptFile*>(source), ch); }

// A failed scan keeps an error the reader met first (the end of the file).
bool scan_failed_(ScriptFile* f)
{
    if (!scan_error) return false;
    if (!f->err_no) f->err_no = scan_error;
    return true;
}

}  // namespace

std::uint32_t string_of_variable(std::uint32_t variable)
{
    std::uint32_t& held = *reinterpret_cast<std::uint32_t*>(variable);
    if (held && held <= 0x100000) {
        vyn_throw_code(VYN_ERR_NULL);
        return 0;
    }
    if (held && is_string_object(held)) return held;
    const char* chars = nullptr;
    int n = held && value_kind(held) == KIND_CSTRING ? string_chars(held, &chars) : -1;
    held = string_new(n > 0 ? n : 0, n > 0 ? chars : nullptr);
    return held;
}

// Binary writes.

std::uint32_t bwr_value(std::uint32_t file, std::uint32_t value, std::uint32_t width)
{
    if (ScriptFile* f = checked_(file, FILE_ERR_OUTPUT_NULL)) file_write(f, &value, width);
    return file;
}

std::uint32_t bwr_w64(std::uint32_t file, std::uint64_t value)
{
    if (ScriptFile* f = checked_(file, FILE_ERR_OUTPUT_NULL)) file_write(f, &value, 8);
    return file;
}

std::uint32_t bwr_str(std::uint32_t file, std::uint32_t text)
{
    ScriptFile* f = checked_(file, FILE_ERR_OUTPUT_NULL);
    if (!f) return file;
    const char* chars = nullptr;
    int n = string_chars(text, &chars);
    if (n < 0) {
        vyn_error("cannot write NULL string object to file");
        return file;
    }
    std::uint32_t head[2] = {kStringHeader, static_cast<std::uint32_t>(n)};
    if (file_write(f, head, 8) && n) file_write(f, chars, static_cast<std::uint32_t>(n));
    return file;
}

std::uint32_t bwr_arr(std::uint32_t file, std::uint32_t array)
{
    ScriptFile* f = checked_(file, FILE_ERR_OUTPUT_NULL);
    if (!f) return file;
    if (is_string_object(array) || value_kind(array) == KIND_CSTRING) return bwr_str(file, array);
    ArrayShape s{};
    if (!shape_of_(array, &s)) {
        vyn_error("cannot write NULL array object to file");
        return file;
    }
    std::uint32_t head[4] = {s.kind_word, s.count, s.element_size, s.element_kind};
    if (file_write(f, head, 16) && s.bytes) file_write(f, reinterpret_cast<const void*>(s.data), static_cast<std::uint32_t>(s.bytes));
    return file;
}

// Binary reads.

std::uint32_t brd_value(std::uint32_t file, std::uint32_t address, std::uint32_t width)
{
    ScriptFile* f = input_(file, address);
    if (!f) return file;
    std::uint8_t bytes[8];
    if (file_read(f, bytes, width) == width) std::memcpy(reinterpret_cast<void*>(address), bytes, width);
    return file;
}

std::uint32_t brd_str(std::uint32_t file, std::uint32_t variable)
{
    ScriptFile* f = input_(file, variable);
    if (!f) return file;
    std::uint32_t head[2];
    if (file_read(f, head, 8) != 8) return file;
    if ((head[0] & ~kDynamic) != KIND_STRING) {
        f->err_no = FILE_ERR_READING;
        return file;
    }
    read_string_body_(f, variable, head[1]);
    return file;
}

/*
================
brd_arr

The destination's shape decides: its kind and element size and kind must be those stored, a fixed
destination must hold the count, and the data must fit the bytes left in the file. Only arrays of
values are read: the elements of others were written as addresses.
================
*/
std::uint32_t brd_arr(std::uint32_t file, std::uint32_t variable)
{
    ScriptFile* f = input_(file, variable);
    if (!f) return file;
    std::uint32_t head[2];
    if (file_read(f, head, 8) != 8) return file;
    if ((head[0] & ~kDynamic) == KIND_STRING) {
        read_string_body_(f, variable, head[1]);
        return file;
    }
    std::uint32_t element[2];
    if (file_read(f, element, 8) != 8) return file;
    std::uint32_t dest = *reinterpret_cast<std::uint32_t*>(variable);
    // An unset variable receives a new dynamic array of the stored element kind.
    if (!dest && array_kind_(head[0] & 0xFF) && value_element_(element[1])) {
        dest = dynamic_array_new(element[1]);
        if (dest) *reinterpret_cast<std::uint32_t*>(variable) = dest;
    }
    const TypeRecord* t = type_of_(dest);
    std::uint64_t bytes = data_bytes_(head[1], element[0], element[1]);
    std::int64_t left = file_bytes_left(f);
    bool fits = t && array_kind_(type_kind(t)) && value_element_(element[1]) && (head[0] & 0xFF) == type_kind(t) &&
                element[0] == (t->element_size ? t->element_size : 4) && element[1] == element_kind_(t) &&
                (!t->count || head[1] <= t->count) && bytes <= kLargest && (left < 0 || bytes <= std::uint64_t(left));
    if (!fits) {
        f->err_no = FILE_ERR_READING;
        return file;
    }
    std::uint32_t data = dest;
    if (!t->count) {
        ArrayBody* body = reinterpret_cast<ArrayBody*>(dest);
        std::uint32_t size = bytes ? static_cast<std::uint32_t>(bytes) : 4;
        if (!body->buffer || size > body->capacity) {
            compiler_services().arr_resize(dest, size);
            body->capacity = size;
        }
        data = body->buffer;
    }
    std::uint32_t got = bytes ? file_read(f, reinterpret_cast<void*>(data), static_cast<std::uint32_t>(bytes)) : 0;
    if (!t->count) reinterpret_cast<ArrayBody*>(dest)->count = got == bytes ? head[1] : 0;
    return file;
}

// Text writes.

std::uint32_t twr_str(std::uint32_t file, std::uint32_t text)
{
    if (!checked_(file, FILE_ERR_OUTPUT_NULL)) return file;
    const char* chars = nullptr;
    int n = string_chars(text, &chars);
    if (n < 0) {
        vyn_error("cannot write NULL string object to file");
        return file;
    }
    return put_text_(file, chars, static_cast<std::size_t>(n));
}

std::uint32_t twr_bool(std::uint32_t file, std::uint32_t value) { return put_(file, value ? "true" : "false"); }

std::uint32_t twr_u64(std::uint32_t file, std::uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof text, hex_(file) ? "0x%" PRIx64 : "%" PRIu64, value);
    return put_(file, text);
}

std::uint32_t twr_i64(std::uint32_t file, std::int64_t value)
{
    if (hex_(file)) return twr_u64(file, static_cast<std::uint64_t>(value));
    char text[32];
    std::snprintf(text, sizeof text, "%" PRId64, value);
    return put_(file, text);
}

std::uint32_t twr_u32(std::uint32_t file, std::uint32_t value) { return twr_u64(file, value); }

std::uint32_t twr_i32(std::uint32_t file, std::int32_t value)
{
    return hex_(file) ? twr_u64(file, static_cast<std::uint32_t>(value)) : twr_i64(file, value);
}

std::uint32_t twr_double(std::uint32_t file, double value)
{
    char text[512];
    return put_(file, real_text(text, sizeof text, value));
}

std::uint32_t twr_endl(std::uint32_t file) { return put_(file, "\n"); }

std::uint32_t twr_hex(std::uint32_t file, bool hex)
{
    if (ScriptFile* f = checked_(file, FILE_ERR_OUTPUT_NULL)) f->flags = hex ? f->flags | FILE_HEX : f->flags & ~FILE_HEX;
    return file;
}

// Text reads.

namespace {

// The file to read as text: a text file opened for writing is an error.
ScriptFile* text_input_(std::uint32_t file, std::uint32_t destination)
{
    ScriptFile* f = input_(file, destination);
    if (f && !(f->mode & FILE_BIN) && (f->mode & FILE_NOT_READ)) {
        vyn_error("TextFile: can't read from output file");
        return nullptr;
    }
    return f;
}

}  // namespace

/*
================
trd_number

A value with bits outside its width is -70; a negative value that the signed width holds is kept.
================
*/
std::uint32_t trd_number(std::uint32_t file, std::uint32_t address, TextNumber form)
{
    ScriptFile* f = text_input_(file, address);
    if (!f) return file;
    void* to = reinterpret_cast<void*>(address);
    std::uint32_t flags = 0;
    if (form == TRD_FLT || form == TRD_DBL) {
        flags = SCAN_SIGN_ALLOWED;
        double v = scan_real(f, scan_read_, scan_unread_, &flags);
        if (scan_failed_(f)) return file;
        if (form == TRD_FLT) *static_cast<float*>(to) = static_cast<float>(v);
        else *static_cast<double*>(to) = v;
        return file;
    }
    bool is_signed = form >= TRD_I08 && form <= TRD_I64;
    if (is_signed) flags |= SCAN_SIGN_ALLOWED;
    if (form == TRD_BO8 || form == TRD_BOO) flags |= SCAN_BOOLEAN;
    if (form == TRD_W64 || form == TRD_I64) {
        std::int64_t v = 0;
        scan_int64(f, scan_read_, scan_unread_, 0, &flags, &v);
        if (!scan_failed_(f)) std::memcpy(to, &v, 8);
        return file;
    }
    std::int32_t v = scan_int(f, scan_read_, scan_unread_, 0, &flags);
    if (scan_failed_(f)) return file;
    std::uint32_t width = form == TRD_W08 || form == TRD_I08 || form == TRD_BO8 ? 1 : form == TRD_W16 || form == TRD_I16 ? 2 : 4;
    std::uint32_t mask = width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
    std::int32_t low = width == 4 ? v : width == 2 ? std::int32_t(std::int16_t(v)) : std::int32_t(std::int8_t(v));
    if ((std::uint32_t(v) & ~mask) && !(is_signed && low == v)) {
        f->err_no = FILE_ERR_RANGE;
        return file;
    }
    std::memcpy(to, &v, width);
    return file;
}

/*
================
trd_str

The first character decides the terminator: a double quote (not stored) makes it a double quote,
any other character makes it the line end and is itself taken. Reading stops at the terminator, at
CR before a line end (a LF right after it is taken too), at 26 or at an error of the file.
================
*/
std::uint32_t trd_str(std::uint32_t file, std::uint32_t variable)
{
    ScriptFile* f = text_input_(file, variable);
    if (!f) return file;
    std::uint32_t string = string_of_variable(variable);
    if (!string) return file;
    std::string text;
    int c = file_getc(f);
    int terminator = '\n';
    if (c == '"') {
        terminator = '"';
        c = file_getc(f);
    }
    for (;;) {
        if (c == terminator || c == 26 || f->err_no) break;
        if (terminator == '\n' && c == '\r') {
            int next = file_getc(f);
            if (next != '\n') {
                if (f->err_no == FILE_ERR_EOF) f->err_no = 0;   // the line's end ends the file
                file_ungetc(f, next);
            }
            break;
        }
        if (c >= 0) text += static_cast<char>(c);
        c = file_getc(f);
    }
    string_set_(string, text);
    return file;
}

}  // namespace vyn
