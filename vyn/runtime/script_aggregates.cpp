/*
 * Measures, clears, extends, compares, copies and spreads script aggregates that arrive as plain
 * 32-bit values. A value is first classified by value_kind or type_of_; elements_, data_ and
 * data_bytes_ then find its contents, hiding whether they lie inside the object or in a separate
 * buffer. The results depend on the type record and on the object's own fields, as no state is
 * kept here between calls. Where a dynamic array must grow, the buffer is resized first, then the
 * capacity and the count are recorded, and only then are elements written.
 */
#include "vyn/runtime/script_aggregates.h"

#include <cstring>

#include "platform/memory_probe.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/object_deletion.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/script_strings.h"
#include "vyn/runtime/script_values.h"
#include "vyn/runtime/table_objects.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

std::uint32_t* cells_(std::uint32_t address) { return reinterpret_cast<std::uint32_t*>(address); }

// Null for a value up to 0x100000 (small numbers, null) and for an interned name; both are sorted
// out before object_type is asked. Callers take null to mean that the value is no typed object.
const TypeRecord* type_of_(std::uint32_t value)
{
    return value > 0x100000 && !name_is_interned(reinterpret_cast<const char*>(value)) ? type_record(compiler_services().object_type(value)) : nullptr;
}

// Relies on the array kinds being numbered without a gap: a kind added between KIND_ARRAY and
// KIND_BITSET is treated as an array everywhere here.
bool array_kind_(std::uint32_t kind) { return kind >= KIND_ARRAY && kind <= KIND_BITSET; }
bool string_kind_(std::uint32_t kind) { return kind == KIND_CSTRING || kind == KIND_STRING; }
bool bits_(const TypeRecord* t) { return type_kind(type_record(t->element_type & TYPE_ADDRESS_MASK)) == KIND_BIT; }
std::uint32_t element_size_(const TypeRecord* t) { return t->element_size ? t->element_size : 4; }

// The elements of an array or String: fixed ones in the object, dynamic ones in the buffer.
std::uint32_t elements_(const TypeRecord* t, std::uint32_t object)
{
    if (type_kind(t) == KIND_STRING) return reinterpret_cast<const StringBody*>(object)->length;
    // A type with a count is a fixed array. A count of 0 marks a dynamic one, whose second cell is
    // ArrayBody::count.
    return t->count ? t->count : cells_(object)[1];
}

std::uint32_t data_(const TypeRecord* t, std::uint32_t object)
{
    if (type_kind(t) == KIND_STRING) return reinterpret_cast<std::uint32_t>(reinterpret_cast<const StringBody*>(object)->buffer);
    if (array_kind_(type_kind(t))) return t->count ? object : cells_(object)[0];
    // All bits of TYPE_INDIRECT must be set; the instance's first cell then holds the address of
    // its data.
    if (type_kind(t) == KIND_CLASS && (t->flags & TYPE_INDIRECT) == TYPE_INDIRECT) return cells_(object)[0];
    return object;
}

std::uint32_t data_bytes_(const TypeRecord* t, std::uint32_t object)
{
    std::uint32_t n = elements_(t, object);
    if (type_kind(t) == KIND_STRING) return n;
    // For bit elements the size counts bits and the sum is rounded up to whole bytes: 10 elements
    // of size 1 give (10 + 7) / 8 = 2.
    return bits_(t) ? (n * element_size_(t) + 7) / 8 : n * element_size_(t);
}

int bytes_compare_(const void* a, std::uint32_t na, const void* b, std::uint32_t nb)
{
    int r = std::memcmp(a, b, na < nb ? na : nb);
    if (r) return r;
    // With an equal common part the shorter one comes first: "ab" against "abc" gives -1.
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

}  // namespace

bool type_bit_elements(const TypeRecord* t) { return t && (type_kind(t) == KIND_BITSET || bits_(t)); }

std::uint32_t value_kind(std::uint32_t value)
{
    if (value <= 0x100000) return 0;
    if (name_is_interned(reinterpret_cast<const char*>(value))) return KIND_CSTRING;
    if (const TypeRecord* t = type_of_(value)) return type_kind(t);
    // Without a type record, one readable byte at the address is enough to count as a C string, so
    // this is a guess about the value, not proof of a text.
    return orvel::platform::memory_readable(reinterpret_cast<const void*>(value), 1) ? std::uint32_t(KIND_CSTRING) : 0u;
}

std::uint32_t list_first_cell(std::uint32_t value) { return value_kind(value) == KIND_LIST ? value : 0; }
std::uint32_t table_walk_first(std::uint32_t value) { return value_kind(value) == KIND_TABLE ? table_iter_first(value) : 0; }

std::uint32_t aggregate_count(std::uint32_t object)
{
    std::uint32_t kind = value_kind(object);
    if (kind == KIND_CSTRING) return static_cast<std::uint32_t>(std::strlen(reinterpret_cast<const char*>(object)));
    const TypeRecord* t = type_of_(object);
    if (kind == KIND_STRING || array_kind_(kind)) return elements_(t, object);
    if (kind == KIND_CLASS) {
        std::uint32_t n = 0;
        // The limit ends the walk even if the member chain loops.
        for (const MemberRecord* m = t->members; m && n < 4096; m = m->next) ++n;
        return n;
    }
    if (kind == KIND_LIST) {
        std::uint32_t n = 0;
        // A cell's third word links to the next cell. The walk ends at a link that is no address,
        // or after 16777216 cells, so a circular list cannot hang it.
        for (std::uint32_t cell = object; cell > 0x100000 && n < (1u << 24); cell = cells_(cell)[2]) ++n;
        return n;
    }
    return 0;
}

std::uint32_t aggregate_data(std::uint32_t object)
{
    const TypeRecord* t = type_of_(object);
    return t ? data_(t, object) : object;
}

void aggregate_clear(std::uint32_t object)
{
    std::uint32_t kind = value_kind(object);
    if (kind == KIND_CSTRING) {
        // An interned name is left alone, since its characters are shared by whoever uses that
        // name.
        if (!name_is_interned(reinterpret_cast<const char*>(object))) *reinterpret_cast<char*>(object) = 0;
        return;
    }
    const TypeRecord* t = type_of_(object);
    if (!t) return;
    // Must run before the memory is zeroed below, while the members still hold the values that
    // lead to their contents.
    if ((t->flags & TYPE_CLASS) && kind != KIND_STRING) obj_delete_contents(object, reinterpret_cast<std::uint32_t>(t), DELETE_MEMBERS_ONLY, 0);
    if (kind == KIND_STRING) {
        StringBody* b = reinterpret_cast<StringBody*>(object);
        if (b->buffer) b->buffer[0] = 0;
        b->length = 0;
    } else if (array_kind_(kind)) {
        // The byte size comes from the count, so the elements are zeroed before the count is
        // reset. Buffer and capacity stay, ready for later appends.
        if (std::uint32_t data = data_(t, object); data > 0x100000) std::memset(reinterpret_cast<void*>(data), 0, data_bytes_(t, object));
        if (!t->count) cells_(object)[1] = 0;
    } else if (kind == KIND_CLASS) {
        std::uint32_t data = data_(t, object);
        if (data > 0x100000) std::memset(reinterpret_cast<void*>(data), 0, t->size);
    } else if (kind == KIND_TABLE) {
        table_clear(object);
    } else if (kind == KIND_TASK) {
        if (std::uint32_t ext = task_ext_block(object); ext > 0x100000) std::memset(reinterpret_cast<void*>(ext), 0, t->size);
    }
}

/*
================
aggregate_append
================
*/
std::int32_t aggregate_append(std::uint32_t object, std::uint32_t value, std::uint32_t high)
{
    if (object <= 0x100000) {
        vyn_throw_code(VYN_ERR_NULL);
        return 0;
    }
    const TypeRecord* t = type_of_(object);
    if (!t || !array_kind_(type_kind(t))) {
        std::uint32_t type = reinterpret_cast<std::uint32_t>(t);
        // A C string has no type record, so its type is looked up by name for the message.
        if (!t && value_kind(object) == KIND_CSTRING) type = compiler_services().type_named("CString");
        vyn_error("incorrect type %'T in function 'push_back'", type);
        return 0;
    }
    if (t->count) {
        vyn_error("'push_back' is defined only for dynamic arrays");
        return 0;
    }
    ArrayBody* body = reinterpret_cast<ArrayBody*>(object);
    std::uint32_t n = body->count;
    std::uint32_t size = element_size_(t);
    // Bits take whole 32-bit words: the 33rd element needs (32 + 1 + 31) / 32 = 2 words, 8 bytes.
    std::uint32_t needed = bits_(t) ? ((n + 1 + 31) / 32) * 4 : (n + 1) * size;
    if (!body->buffer || needed >= body->capacity) {
        // Spare room keeps each append from resizing. With 5 elements of 4 bytes and an increment
        // of 15, needed is 24 and the capacity becomes 24 + 16 * 4 = 88. For bits the spare units
        // are words.
        std::uint32_t capacity = needed + (compiler_services().darr_incr() + 1) * (bits_(t) ? 4 : size);
        compiler_services().arr_resize(object, capacity);
        body->capacity = capacity;
    }
    body->count = n + 1;
    if (bits_(t)) {
        std::uint32_t& word = cells_(body->buffer)[n / 32];
        // XOR 7 reverses the bit order within each byte: element 0 is bit 7 and element 9 is bit
        // 14. aggregate_spread reads with the same formula, so the two must change together.
        std::uint32_t bit = 1u << ((n & 31) ^ 7);
        std::int32_t old = (word & bit) ? -1 : 0;
        word = value ? (word | bit) : (word & ~bit);
        return old;
    }
    // n is still the old count, which is the index of the new last element.
    value_store(body->buffer + n * size, size, value, high);
    return 0;
}

// Texts compare by their characters, arrays and instances by their bytes, other values by
// identity. For two objects of different, non-text kinds -1 only means unequal: it comes out
// whichever is passed first.
int aggregate_compare(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t ka = value_kind(a), kb = value_kind(b);
    // Only null counts as the empty text: a small number is no text.
    if ((string_kind_(ka) || !a) && (string_kind_(kb) || !b) && (ka || kb)) {
        const char* ta = "";
        const char* tb = "";
        if (ka) string_chars(a, &ta);
        if (kb) string_chars(b, &tb);
        int r = std::strcmp(ta, tb);   // compares as unsigned bytes
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    // Reached when a side has no kind, such as a small number or two nulls; the difference is 0
    // exactly when the values are the same.
    if (!ka || !kb) return static_cast<int>(a - b);
    const TypeRecord* ta = type_of_(a);
    const TypeRecord* tb = type_of_(b);
    // Raw bytes are compared, not element values or types. On a little-endian machine the integer
    // 256 (00 01 00 00) therefore sorts before 1 (01 00 00 00).
    if (array_kind_(ka) && array_kind_(kb))
        return bytes_compare_(reinterpret_cast<const void*>(data_(ta, a)), data_bytes_(ta, a),
                              reinterpret_cast<const void*>(data_(tb, b)), data_bytes_(tb, b));
    if (ka == KIND_CLASS && kb == KIND_CLASS) {
        bool ia = (ta->flags & TYPE_INDIRECT) == TYPE_INDIRECT, ib = (tb->flags & TYPE_INDIRECT) == TYPE_INDIRECT;
        if (ia != ib) return -1;
        return bytes_compare_(reinterpret_cast<const void*>(data_(ta, a)), ta->size, reinterpret_cast<const void*>(data_(tb, b)), tb->size);
    }
    if (ka != kb) return -1;
    return static_cast<int>(a - b);
}

/*
================
aggregate_copy
================
*/
void aggregate_copy(std::uint32_t* variable, std::uint32_t source)
{
    // The destination comes from script code: a value that is no variable's address (a Bool
    // result, say) is refused as a null one, before anything is written through it.
    if (reinterpret_cast<std::uint32_t>(variable) <= 0x100000 || !orvel::platform::memory_writable(variable, sizeof *variable)) {
        vyn_throw_code(VYN_ERR_NULL);
        return;
    }
    const TypeRecord* ts = type_of_(source);
    std::uint32_t kind = type_kind(ts);
    const bool array = array_kind_(kind);
    std::uint32_t dest = *variable;
    // Only arrays and instances are copied into the destination's storage, so only they need its
    // type; other sources replace the variable's value at the end.
    const TypeRecord* td = array || kind == KIND_CLASS ? type_of_(dest) : nullptr;
    // A C string held (an interned name, say) is of the String kind: it takes no array or instance.
    if (!td && (array || kind == KIND_CLASS) && value_kind(dest) == KIND_CSTRING) td = type_record(compiler_services().string_type());
    // An array or instance is copied only into one of its own kind: the copy writes the
    // destination's fields, which an object of another kind does not have.
    if (td && (array ? !array_kind_(type_kind(td)) : type_kind(td) != KIND_CLASS)) {
        vyn_error("cannot assign value of type %'T to variable of type %'T", reinterpret_cast<std::uint32_t>(ts),
                  reinterpret_cast<std::uint32_t>(td));
        return;
    }
    if (array) {
        if (!td) {
            // The variable holds no typed object, so it receives a new one of the source's type,
            // which the code below then fills.
            dest = new_of_type(reinterpret_cast<std::uint32_t>(ts), area_for_new());
            td = ts;
            *variable = dest;
        }
        std::uint32_t bytes = data_bytes_(ts, source);
        if (!td->count) {
            ArrayBody* body = reinterpret_cast<ArrayBody*>(dest);
            // Room for the bytes copied and for as many elements of the destination's own size.
            std::uint32_t count = elements_(ts, source);
            // Computed in 64 bits so that a large product cannot wrap. Copying 10 one-byte
            // elements into an array of 4-byte ones moves 10 bytes but makes room for 40, because
            // the count becomes 10.
            std::uint64_t own = std::uint64_t(count) * element_size_(td);
            if (bits_(td)) own = (own + 7) / 8;
            std::uint64_t room = own > bytes ? own : bytes;
            if (room > 0x7FFFFFFF) vyn_no_memory();
            // An empty source still leaves the destination with a buffer.
            if (room < 4) room = 4;
            if (room > body->capacity || !body->buffer) {
                compiler_services().arr_resize(dest, std::uint32_t(room));
                body->capacity = std::uint32_t(room);
            }
            body->count = count;
        } else if (bytes > data_bytes_(td, dest)) {
            // A fixed destination cannot grow, so the surplus is dropped: of 24 source bytes, a
            // 16-byte array takes the first 16. A shorter source leaves the tail unchanged.
            bytes = data_bytes_(td, dest);
        }
        // memmove allows source and destination to overlap, as when an array is assigned to
        // itself. The data address is taken only now, after a possible resize.
        if (bytes) std::memmove(reinterpret_cast<void*>(data_(td, dest)), reinterpret_cast<const void*>(data_(ts, source)), bytes);
        return;
    }
    if (kind == KIND_CLASS) {
        if (!td) {
            dest = new_fixed(reinterpret_cast<std::uint32_t>(ts), ts->size + 8, area_for_new());
            td = ts;
            *variable = dest;
        }
        // Only the sizes must agree; two different classes of equal size are copied byte for byte.
        if (td->size != ts->size) {
            vyn_error("destination class size (%d) is not equal to source class size (%d)", td->size, ts->size);
            return;
        }
        // The copy is shallow: members that hold addresses refer to the same objects in both
        // instances afterwards.
        std::memmove(reinterpret_cast<void*>(data_(td, dest)), reinterpret_cast<const void*>(data_(ts, source)), ts->size);
        return;
    }
    *variable = kind == KIND_STRING ? string_copy(source) : source;
}

// Takes the variable's address, not the object; a variable holding neither an array nor a String
// counts as 0.
std::uint32_t array_count_of(std::uint32_t variable)
{
    if (variable <= 0x100000) return 0;
    std::uint32_t object = cells_(variable)[0];
    const TypeRecord* t = type_of_(object);
    return t && (array_kind_(type_kind(t)) || type_kind(t) == KIND_STRING) ? elements_(t, object) : 0;
}

bool aggregate_spread(std::uint32_t aggregate, void (*push)(std::uint32_t cell, void* context), void* context, std::uint32_t room)
{
    const TypeRecord* t = type_of_(aggregate);
    if (!t || !array_kind_(type_kind(t))) {
        if (!room) return false;
        push(aggregate, context);
        return true;
    }
    std::uint32_t data = data_(t, aggregate);
    std::uint32_t size = element_size_(t);
    std::uint32_t n = elements_(t, aggregate);
    // Checked before the first push, so a refusal leaves nothing half pushed. Three 8-byte
    // elements need 6 cells and are refused when room is 5.
    if (std::uint64_t(n) * (size == 8 && !bits_(t) ? 2 : 1) > room) return false;
    // Runs from n - 1 down to 0 without the unsigned index wrapping; an empty array pushes nothing
    // and still answers true.
    for (std::uint32_t i = n; i-- > 0;) {
        if (bits_(t)) {
            push((cells_(data)[i / 32] >> ((i & 31) ^ 7)) & 1 ? 255 : 0, context);
            continue;
        }
        std::uint32_t cells[2];
        if (value_load(data + i * size, size, cells) == 2) push(cells[1], context);
        push(cells[0], context);
    }
    return true;
}

}  // namespace vyn
