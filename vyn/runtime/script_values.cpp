/*
 * Creates script objects and boxed values, stores them in variables and keeps their reference
 * counts. An object's address lies 8 bytes past its payload's start: the word at -8 holds flags
 * and count, the word at -4 the type address with area bits. Elements are built by element_new_
 * and given up through release_, which deletes at a zero count. Instances take their size from
 * largest_size_, their block from new_fixed and their field values from members_init_, which may
 * create arrays through new_of_type. Widths from the type records decide how many bytes each load
 * or store touches.
 */
#include "vyn/runtime/script_values.h"

#include <cstring>

#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/object_deletion.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

std::uint32_t* header_(std::uint32_t object) { return reinterpret_cast<std::uint32_t*>(object - 8); }
std::uint32_t* cells_(std::uint32_t address) { return reinterpret_cast<std::uint32_t*>(address); }

// The 12 bytes checked are the header's two words and the object's first cell, so header_ may be
// read once this holds.
bool object_(std::uint32_t object) { return object > 0x100000 && valid_pointer(object - 8, 12); }

std::uint32_t* variable_(std::uint32_t variable)
{
    if (variable <= 0x100000) {
        vyn_throw_code(VYN_ERR_NULL);
        return nullptr;
    }
    return cells_(variable);
}

// The area bits share the type word with the record's address and must be masked off before the
// lookup.
const TypeRecord* type_of_word_(std::uint32_t type_word) { return type_record(type_word & TYPE_ADDRESS_MASK); }

// The width of an element's value: kind 10 fills a whole cell there.
std::uint32_t element_width_(const TypeRecord* t)
{
    std::uint32_t kind = type_kind(t);
    return kind == KIND_UCHAR ? 4 : type_size(kind, reinterpret_cast<std::uint32_t>(t));
}

bool counted_(const TypeRecord* t) { return t && (t->flags & TYPE_EXTERN); }

// Drops one reference; deleted at zero without keep. A deleted object is not touched.
void release_(std::uint32_t object)
{
    // Values that are no object, interned names and objects already deleted carry no count to
    // drop, so they are left alone.
    if (!object_(object) || name_is_interned(reinterpret_cast<const char*>(object)) || header_(object)[1] == TYPE_DELETED) return;
    std::uint32_t& flags = header_(object)[0];
    // A count with all its bits set is stuck: it is not lowered, and the object is not deleted
    // here.
    if ((flags & OBJ_COUNT_MASK) == OBJ_COUNT_MASK) return;
    if (flags & OBJ_COUNT_MASK) --flags;
    // A count of 1 falls to 0 and the object is deleted, unless OBJ_KEEP is set. An object that
    // already stood at 0 without keep is deleted too.
    if (!(flags & (OBJ_KEEP | OBJ_COUNT_MASK))) vynDeleteObject(object);
}

void release_old_(std::uint32_t old, std::uint32_t incoming)
{
    // A deleted old object is not released again. The warning needs both a new value and the 0x400
    // option, so clearing a variable stays silent.
    if (object_(old) && header_(old)[1] == TYPE_DELETED) {
        if (incoming && (compiler_services().warning_option() & 0x400))
            vyn_warning("attempt to delete deleted object element (0x%08x)", old);
        return;
    }
    release_(old);
}

std::uint32_t element_new_(std::uint32_t type_word, std::uint32_t flags, std::uint32_t value, std::uint32_t high)
{
    const TypeRecord* t = type_of_word_(type_word);
    bool wide = element_width_(t) == 8;
    std::uint32_t area = type_word & (TYPE_AREA_FUNCTION | TYPE_AREA_TASK);
    // The 8-byte header plus one cell, or two cells for a value 8 bytes wide; the area bits of the
    // type word choose where the block lives.
    std::uint32_t payload = obj_alloc(wide ? 16 : 12, area);
    // The low 1 is the first reference, which belongs to whoever receives the element.
    obj_words(payload)[0] = flags | 1;
    obj_words(payload)[1] = type_word;
    cells_(payload)[2] = value;
    if (wide) cells_(payload)[3] = high;
    return payload + 8;
}

}  // namespace

void value_store(std::uint32_t at, std::uint32_t width, std::uint32_t value, std::uint32_t high)
{
    switch (width) {
    case 1: *reinterpret_cast<std::uint8_t*>(at) = static_cast<std::uint8_t>(value); break;
    case 2: *reinterpret_cast<std::uint16_t*>(at) = static_cast<std::uint16_t>(value); break;
    case 8: cells_(at)[0] = value; cells_(at)[1] = high; break;
    // Every other width writes one cell, including sizes above 8, so high is used only for width
    // 8.
    default: cells_(at)[0] = value; break;
    }
}

// Returns how many cells were filled; cells[1] is untouched unless that is 2. Narrow values are
// extended with zeros, so a byte 0xFF loads as 255.
int value_load(std::uint32_t at, std::uint32_t width, std::uint32_t cells[2])
{
    switch (width) {
    case 1: cells[0] = *reinterpret_cast<const std::uint8_t*>(at); return 1;
    case 2: cells[0] = *reinterpret_cast<const std::uint16_t*>(at); return 1;
    case 8: cells[0] = cells_(at)[0]; cells[1] = cells_(at)[1]; return 2;
    default: cells[0] = cells_(at)[0]; return 1;
    }
}

namespace {

// Takes the maximum over the class and its bases, not the sum: sizes 24 and 40 give 40. The shared
// seen set keeps a base reached by two paths from being walked twice, and the depth limit bounds
// the recursion.
std::uint32_t largest_size_(const TypeRecord* t, int depth, ClassesSeen& seen)
{
    if (!t || depth > 64) return 0;
    std::uint32_t size = t->size;
    for (const BaseEntry* b = t->bases; b; b = b->next) {
        if (!seen.first(b->base)) continue;
        std::uint32_t s = largest_size_(type_record(b->base), depth + 1, seen);
        if (s > size) size = s;
    }
    return size;
}

// The fields of an object of the class within size bytes at object: their default values, the
// fixed-count arrays that reference fields start with, and the same for each object that an
// inline field holds in place.
void members_init_(const TypeRecord* t, std::uint32_t object, std::uint32_t size, std::uint32_t area_bits, int depth)
{
    std::uint32_t at = 0;
    int n = 0;
    for (const MemberRecord* m = t->members; m && n < 4096; m = m->next, ++n) {
        // Offsets are the running sum of the member sizes, so the walk stops at the first field
        // that would pass the end of the object.
        if (at + m->size > size) break;
        // Only defaults other than zero are stored; the remaining fields keep what the allocation
        // left in them.
        if (m->initial[0] || m->initial[1]) value_store(object + at, m->size, m->initial[0], m->initial[1]);
        const TypeRecord* f = type_record(m->type);
        if ((m->flags & MEMBER_REFERENCE) && m->size == 4) {
            // A field that already holds a value, such as one from its default, keeps it and gets
            // no new array.
            if (fixed_count_array(f) && !*reinterpret_cast<std::uint32_t*>(object + at))
                *reinterpret_cast<std::uint32_t*>(object + at) = new_of_type(m->type, area_bits);
        } else if ((m->flags & MEMBER_INLINE) && depth < 64 && type_kind(f) == KIND_CLASS && (f->flags & TYPE_INDIRECT) != TYPE_INDIRECT) {
            // The inline object has no header of its own; its fields are filled in place and may
            // not pass the size of the field that holds it.
            members_init_(f, object + at, m->size, area_bits, depth + 1);
        }
        at += m->size;
    }
}

}  // namespace

std::uint32_t type_size(std::uint32_t kind, std::uint32_t type)
{
    const TypeRecord* t = type_record(type);
    if (kind == KIND_ANY) kind = type_kind(t);
    switch (kind) {
    case 1: case 2: case 3: case 10: case 11: case 12: return 1;
    case 4: case 5: return 2;
    case 6: case 7: case 15: case 17: case 21: return 4;
    case 8: case 9: case 16: case 19: return 8;
    // The size is compared as signed, so a missing record, a size of 0 and one with the top bit
    // set all give 4.
    default: return t && static_cast<std::int32_t>(t->size) > 0 ? t->size : 4;
    }
}

std::uint32_t type_cell_size(std::uint32_t kind, std::uint32_t type, std::uint32_t flags)
{
    if (kind == KIND_ANY) kind = type_kind(type_record(type));
    // Kinds outside this span take their plain size. Those inside fill one 4-byte cell, except
    // KIND_REST64 and the three kinds that flag 0x20 gives their full size.
    if (kind < KIND_STRING || kind > KIND_LIST) return type_size(kind, type);
    if (kind == KIND_REST64) return 8;
    if ((flags & 0x20) && (kind == KIND_ARRAY || kind == KIND_CLASS || kind == KIND_LIST)) return type_size(kind, type);
    return 4;
}

// Counts in whole cells: kind 1 is 4 bytes here but 1 in type_size.
std::uint32_t vyn_type_size(std::uint32_t kind) { return kind == 8 || kind == 9 || kind == 16 || kind == 19 ? 8 : 4; }

void strong_incr(std::uint32_t object)
{
    if (object_(object)) obj_add_strong(object - 8);
}

void strong_decr(std::uint32_t object) { release_(object); }

void strong_assign(std::uint32_t* variable, std::uint32_t object)
{
    if (!variable_(reinterpret_cast<std::uint32_t>(variable))) return;
    // The new reference is taken before the old one is dropped. Assigning a variable its own
    // object at count 1 would otherwise delete it before it is stored.
    strong_incr(object);
    release_old_(*variable, object);
    *variable = object;
}

// The old value is overwritten without being released, unlike in raw_s_assign, so the variable may
// hold anything before the call.
void raw_w_assign(std::uint32_t type_word, std::uint32_t variable, std::uint32_t value)
{
    std::uint32_t* v = variable_(variable);
    if (!v) return;
    *v = element_new_(type_word, counted_(type_of_word_(type_word)) ? 0x48000000u : ELEMENT_RAW, value, 0);
}

void raw_s_assign(std::uint32_t type_word, std::uint32_t variable, std::uint32_t value)
{
    std::uint32_t* v = variable_(variable);
    if (!v) return;
    std::uint32_t element = element_new_(type_word, counted_(type_of_word_(type_word)) ? 0x68000000u : 0x28000000u, value, 0);
    // The incoming element is never 0 here, so a deleted old element gives the warning whenever
    // the option asks for it.
    release_old_(*v, element);
    *v = element;
}

/*
================
log_var_assign

The record is the variable's: its last reference is never dropped here, so the write below
always lands in a live record.
================
*/
void log_var_assign(std::uint32_t flags, std::uint32_t type, std::uint32_t variable, std::uint32_t value, std::uint32_t high)
{
    std::uint32_t* v = variable_(variable);
    if (!v) return;
    // Flag 0x40 marks a value that is itself a counted object; the record takes its own reference
    // to it.
    if (flags & 0x40) strong_incr(value);
    std::uint32_t record = *v;
    if (!object_(record) || header_(record)[1] == TYPE_DELETED) {
        // Eight bytes of header and the four cells written below: value, high, type and flags.
        record = obj_alloc(8 + 16, 0) + 8;
        header_(record)[0] = OBJ_STRONG | 1;
        *v = record;
    } else if (std::uint32_t& f = header_(record)[0]; (f & OBJ_COUNT_MASK) > 1 && (f & OBJ_COUNT_MASK) != OBJ_COUNT_MASK) {
        // A count of 3 becomes 2, while 1 stays 1 and a stuck count is left alone.
        --f;
    }
    std::uint32_t* r = cells_(record);
    r[0] = value;
    r[1] = high;
    r[2] = type;
    r[3] = flags;
}

void dyn_el_assign(std::uint32_t element, std::uint32_t value, std::uint32_t high)
{
    if (!object_(element)) {
        vyn_throw_code(VYN_ERR_NULL);
        return;
    }
    // The width comes from the element's own type word, so the caller's value is cut to what the
    // element holds.
    value_store(element, element_width_(type_of_word_(header_(element)[1])), value, high);
}

std::uint32_t typ_el_assign(std::uint32_t type_word, std::uint32_t variable, std::uint32_t value, std::uint32_t high)
{
    std::uint32_t* v = variable_(variable);
    if (!v) return 0;
    const TypeRecord* t = type_of_word_(type_word);
    std::uint32_t element = *v;
    // An element is reused only if it is live and wide enough. A 4-byte one cannot take an 8-byte
    // value, so it is released and replaced.
    if (!object_(element) || header_(element)[1] == TYPE_DELETED ||
        element_width_(type_of_word_(header_(element)[1])) < element_width_(t)) {
        if (object_(element)) release_(element);
        element = element_new_(type_word, ELEMENT_OWN, 0, 0);
        *v = element;
    }
    if (counted_(t)) header_(element)[0] |= ELEMENT_COUNTED;
    // Reuse also changes the type. An 8-byte element retyped to 4 bytes counts as 4 wide from then
    // on, and a later 8-byte value gets a new one.
    header_(element)[1] = type_word;
    cells_(element)[0] = value;
    if (element_width_(t) == 8) cells_(element)[1] = high;
    return element;
}

std::uint32_t typed_element(std::uint32_t type_word, std::uint32_t value, std::uint32_t high)
{
    const TypeRecord* t = type_of_word_(type_word);
    std::uint32_t element = element_new_(type_word, ELEMENT_OWN | (counted_(t) ? ELEMENT_COUNTED : 0u), value, high);
    return element;
}

void element_free(std::uint32_t element)
{
    if (element <= 0x100000) return;
    release_(element);
}

int dyn_ty_deref(std::uint32_t object, std::uint32_t cells[2])
{
    if (!object_(object)) {
        vyn_throw_code(VYN_ERR_NULL);
        return 0;
    }
    const TypeRecord* t = type_record(compiler_services().object_type(object));
    // For a list the type of the value is in the object's fourth cell, not in the list's own
    // record.
    if (type_kind(t) == KIND_LIST) t = type_of_word_(cells_(object)[3]);
    return value_load(object, type_size(KIND_ANY, reinterpret_cast<std::uint32_t>(t)), cells);
}

// The caller's type decides the width, not the element's header, and a KIND_UCHAR value is read as
// a whole cell, as element_new_ stored it.
int dyn_el_deref(std::uint32_t element_type, std::uint32_t element, std::uint32_t cells[2])
{
    if (!object_(element)) {
        vyn_throw_code(VYN_ERR_NULL);
        return 0;
    }
    return value_load(element, element_width_(type_of_word_(element_type)), cells);
}

// The size includes the 8-byte header. Only the type word is set here; field defaults are left to
// the caller.
std::uint32_t new_fixed(std::uint32_t type, std::uint32_t size, std::uint32_t area_bits)
{
    std::uint32_t payload = obj_alloc(size, area_bits);
    obj_words(payload)[1] = (type & TYPE_ADDRESS_MASK) | (area_bits & (TYPE_AREA_FUNCTION | TYPE_AREA_TASK));
    return payload + 8;
}

std::uint32_t new_of_type(std::uint32_t type, std::uint32_t area_bits)
{
    const TypeRecord* t = type_record(type);
    std::int32_t size = t ? static_cast<std::int32_t>(t->size) : 0;
    // A record of size 40 asks for 48 bytes; a missing or non-positive size falls back to 24,
    // header included.
    return new_fixed(type, size > 0 ? static_cast<std::uint32_t>(size) + 8 : 24, area_bits);
}

bool fixed_count_array(const TypeRecord* t)
{
    return t && type_kind(t) == KIND_ARRAY && (t->flags & TYPE_ARRAY) && !(t->flags & TYPE_EXTERN) && t->count > 0;
}

std::uint32_t new_instance(std::uint32_t cls, std::uint32_t area_bits)
{
    const TypeRecord* t = type_record(cls);
    if (!t) {
        vyn_throw_code(VYN_ERR_NULL);
        return 0;
    }
    // The mask is compared as a whole, so every bit of TYPE_INDIRECT must be set for this
    // fixed-size form.
    if ((t->flags & TYPE_INDIRECT) == TYPE_INDIRECT) return new_fixed(cls, 24, area_bits);
    // A result of 0 from the class's own maker is not an error; the ordinary path below then makes
    // the instance.
    if (t->flags & TYPE_OWN_MAKER)
        if (std::uint32_t made = compiler_services().instance_make(cls, area_bits)) return made;
    ClassesSeen seen;
    std::uint32_t size = largest_size_(t, 0, seen);
    std::uint32_t object = new_fixed(cls, size + 8, area_bits);
    members_init_(t, object, size, area_bits, 0);
    return object;
}

std::uint32_t new_counted_holder(std::uint32_t size)
{
    // Taken straight from the global area as an untracked block, so it is not on the pool's lists
    // of script objects. At least 12 bytes are used: the header and one cell.
    std::uint32_t payload = pool_alloc(global_area(), size < 12 ? 12 : size, false);
    if (!payload) vyn_no_memory();
    std::memset(reinterpret_cast<void*>(payload), 0, size < 12 ? 12 : size);
    // Starts with one reference, and the type word stays 0 from the clearing above.
    obj_words(payload)[0] = 0x40000001u;
    return payload + 8;
}

}  // namespace vyn
