/*
 * Creates type records and keeps the registry that finds them again. The makers for lists,
 * pointers, tables, arrays and forward classes start from make_type_record, which names the record
 * and binds it to its identifier, and then fill in element, size and bases. Array instances and
 * flag variants are shared by looking up a composed, interned name; anonymous lists and pointers
 * are shared by element kind. Built-in types should be registered first, because the makers use
 * them as default elements and as bases. Type references are 32-bit addresses, with 0 for none.
 */
#include "vyn/compiler/types/type_makers.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <algorithm>
#include <vector>

#include "vyn/compiler/source/front_services.h"
#include "vyn/compiler/declarations/api_type_lookups.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_letters.h"
#include "vyn/runtime/identifier_tables.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/script_values.h"

namespace vyn {

namespace {

// Element qualifiers that affect layout: inline stores the value at its record's own size, virtual
// forces an element of 4 bytes, and strong is added by set_element for object elements.
constexpr std::uint32_t kQualifierInline = 0x20, kQualifierStrong = 0x40, kQualifierVirtual = 0x200;

// The registry shared by the functions below, subscripted by basic kind where it holds arrays.
struct Builtins {
    TypeRecord*  types[BASIC_KIND_COUNT];
    IdentRecord* idents[BASIC_KIND_COUNT];
    TypeRecord*  pointers[BASIC_KIND_COUNT];
    // Holds anonymous list types only, keyed by the kind of the element. A list made for an
    // identifier is not entered here.
    TypeRecord*  lists_by_kind[BASIC_KIND_COUNT];
    TypeRecord*  ptrs_by_kind[BASIC_KIND_COUNT];
    // Counters for the ".n" and "$Tn" names; they are raised before use, so the first number is 1.
    std::uint32_t local_names;
    std::uint32_t anonymous_names;
    BaseEntry*    forward;   // the forward classes, newest first (entries of pool 0)
    // Every record made, in address order (none is freed before the heap stops): scripts reach
    // records as Type values, and what writes through a script's address must know them.
    std::vector<std::uint32_t> records;
};
Builtins g{};

// A null pointer becomes 0, which the callers read as "no type".
std::uint32_t addr_(const void* p) { return reinterpret_cast<std::uint32_t>(p); }

bool in_range_(int kind) { return kind >= 0 && kind < BASIC_KIND_COUNT; }

// Records mostly come in rising addresses: those are appended.
void record_note_(std::uint32_t address)
{
    // The vector must stay sorted, because type_record_holds searches it by bisection. An address
    // below the last one is inserted at its place.
    std::vector<std::uint32_t>& r = g.records;
    if (r.empty() || r.back() < address) r.push_back(address);
    else r.insert(std::upper_bound(r.begin(), r.end(), address), address);
}

// A type identifier of the name, made when missing.
IdentRecord* type_ident_(const char* name)
{
    // The lookup's result is checked for its kind as well, since an identifier of another kind
    // does not serve as a type name.
    IdentRecord* r = ident_lookup(name, TK_TY_ID);
    if (r && r->kind == TK_TY_ID) return r;
    return ident_make(name, TK_TY_ID, IDENT_TYPE_FLAGS);
}

}  // namespace

TypeRecord* builtin_type(int kind) { return in_range_(kind) ? g.types[kind] : nullptr; }
IdentRecord* builtin_ident(int kind) { return in_range_(kind) ? g.idents[kind] : nullptr; }
TypeRecord* builtin_pointer(int kind) { return in_range_(kind) ? g.pointers[kind] : nullptr; }
// Gives 0 for a kind that is out of range or not registered yet.
std::uint32_t builtin_type_address(int kind) { return addr_(builtin_type(kind)); }

// The first registration of a kind wins; a later one is ignored and does not signal a state
// change.
void builtin_register(int kind, TypeRecord* type, IdentRecord* ident)
{
    if (!in_range_(kind) || g.types[kind]) return;
    g.types[kind] = type;
    g.idents[kind] = ident;
    compiler_state_changed();
}

// Unlike builtin_register, this replaces an earlier pointer type and signals nothing.
void builtin_register_pointer(int kind, TypeRecord* pointer)
{
    if (in_range_(kind)) g.pointers[kind] = pointer;
}

// Gives a zeroed record its kind, flags, default size and name. Callers overwrite size and add
// flags afterwards, so their own settings must follow this call.
TypeRecord* make_type_record(IdentRecord* ident, int kind, int record_kind)
{
    auto* t = static_cast<TypeRecord*>(mem_alloc_zero(sizeof(TypeRecord)));
    record_note_(addr_(t));
    // Assigns the whole word, so the kind has to go in before the flag bits are added.
    t->flags = static_cast<std::uint32_t>(kind) & TYPE_KIND_MASK;
    // Arrays do not get TYPE_CLASS here; set_element adds it to them later.
    if (record_kind != RECORD_PLAIN && record_kind != RECORD_ARRAY) t->flags |= TYPE_CLASS;
    if (record_kind == RECORD_ARRAY || record_kind == RECORD_POINTER || record_kind == RECORD_LIST || record_kind == RECORD_TABLE)
        t->flags |= TYPE_ARRAY;
    t->size = static_cast<std::uint32_t>(vyn_type_size(static_cast<std::uint32_t>(kind)));
    char name[300];
    // Three ways to name a record: anonymous ones get "$T1", "$T2" and so on; inside a block a
    // number is appended, as in "Name.3", so that equal names in different blocks give distinct
    // records; at level 0 the identifier's own name is used.
    if (!ident) {
        std::snprintf(name, sizeof name, "$T%u", ++g.anonymous_names);
        t->name = name_intern(name);
    } else if (ident_context().level >= 1) {
        std::snprintf(name, sizeof name, "%.250s.%u", ident->name, ++g.local_names);
        t->name = name_intern(name);
    } else {
        t->name = ident->name;
    }
    // The identifier now means this record, replacing what it meant before, even when the record's
    // name carries a block number.
    if (ident) ident_meaning(ident) = addr_(t);
    return t;
}

// Appends at the end, so bases keep the order in which they were added; bases_last saves walking
// the chain.
void base_append(TypeRecord* record, std::uint32_t base)
{
    auto* b = static_cast<BaseEntry*>(mem_alloc_zero(sizeof(BaseEntry)));
    b->base = base;
    if (record->bases_last) record->bases_last->next = b;
    else record->bases = b;
    record->bases_last = b;
}

// Bytes a value of the type takes where it is stored. An unknown type counts as 4.
std::uint32_t value_size(std::uint32_t type, std::uint32_t qualifiers)
{
    const TypeRecord* t = type_record(type);
    if (!t) return 4;
    std::uint32_t k = type_kind(t);
    // Tested before the kinds, so that an inline value takes its record's full size even where the
    // range below would give 4.
    if (qualifiers & kQualifierInline) return t->size;
    if (k == KIND_VOID) return 0;
    if ((k >= KIND_PTR && k <= KIND_LOG_VAR) && k != KIND_REST64) return 4;
    return type_size(k, type);
}

// Makes r a container of count elements. r must already have its kind, since the size and the
// flags depend on it. An element of 0 becomes Int32.
void set_element(TypeRecord* r, std::uint32_t element, std::uint32_t qualifiers, std::uint32_t count)
{
    r->flags |= TYPE_CLASS | TYPE_ARRAY | TYPE_OBJECT;
    if (!element) element = builtin_type_address(KIND_INT32);
    r->element_type = element;
    const TypeRecord* e = type_record(element);
    std::uint32_t ek = type_kind(e);
    std::uint32_t size;
    // The order decides: virtual wins over inline, and inline matters only for array, class and
    // list elements. Other kinds from KIND_STRING to KIND_LIST take 4, except KIND_REST64 with 8.
    if (qualifiers & kQualifierVirtual) size = 4;
    else if (ek == KIND_REST64) size = 8;
    else if (ek == KIND_ARRAY || ek == KIND_CLASS || ek == KIND_LIST) size = (qualifiers & kQualifierInline) && e ? e->size : 4;
    else if (ek >= KIND_STRING && ek <= KIND_LIST) size = 4;
    else size = e ? type_size(ek, element) : 4;
    // Qualifiers accumulate over repeated calls, and bits above the low 16 are lost in the cast.
    r->element_flags = static_cast<std::uint16_t>(r->element_flags | qualifiers);
    r->element_size = size;
    r->count = count;
    std::uint32_t k = type_kind(r);
    bool object_element = e && ((e->flags & TYPE_OBJECT) || ek == KIND_UNIV);
    // Containers of these four kinds mark object and Univ elements as strong without the caller
    // asking.
    if (object_element && (k == KIND_STRING || k == KIND_ARRAY || k == KIND_TYPE_ARRAY || k == KIND_SET))
        r->element_flags = static_cast<std::uint16_t>(r->element_flags | kQualifierStrong);
    // Bits are packed eight to a unit: 10 of them need (10 + 7) / 8 = 2 units. Elements of 4 bytes
    // with a count of 5 give 20.
    if (k >= KIND_STRING && k <= KIND_BITSET) r->size = size * (ek == KIND_BIT ? (count + 7) / 8 : count);
    // Must come after the flags set at the top, as it takes TYPE_OBJECT away again; the size
    // becomes 0xFFFFFFFF instead of a byte count.
    if (k == KIND_CSTRING) {
        r->flags &= ~TYPE_OBJECT;
        r->size = static_cast<std::uint32_t>(-1);
    }
}

// Without an identifier, one record per element kind is reused. With one, a new record is made and
// bound to it.
TypeRecord* list_type_of(IdentRecord* ident, std::uint32_t element)
{
    if (!element) element = builtin_type_address(KIND_INT32);
    int ek = static_cast<int>(type_kind(type_record(element)));
    if (!ident && in_range_(ek) && g.lists_by_kind[ek]) return g.lists_by_kind[ek];
    TypeRecord* t = make_type_record(ident, KIND_LIST, RECORD_LIST);
    t->flags |= TYPE_OBJECT | TYPE_CLASS;
    t->element_type = element;
    t->element_size = value_size(element, 0);
    // The element size plus 16 bytes, so 20 for an element of 4.
    t->size = t->element_size + 16;
    // While List itself is not registered there is no base to add; the test avoids an entry with
    // base 0.
    if (builtin_type(KIND_LIST)) base_append(t, builtin_type_address(KIND_LIST));
    if (!ident && in_range_(ek)) g.lists_by_kind[ek] = t;
    return t;
}

// Shares anonymous records by element kind as list_type_of does, but the size is 4 whatever the
// element.
TypeRecord* ptr_type_of(IdentRecord* ident, std::uint32_t element)
{
    if (!element) element = builtin_type_address(KIND_INT32);
    int ek = static_cast<int>(type_kind(type_record(element)));
    if (!ident && in_range_(ek) && g.ptrs_by_kind[ek]) return g.ptrs_by_kind[ek];
    TypeRecord* t = make_type_record(ident, KIND_PTR, RECORD_POINTER);
    t->flags |= TYPE_OBJECT;
    t->element_type = element;
    t->element_size = value_size(element, 0);
    t->size = 4;
    if (builtin_type(KIND_PTR)) base_append(t, builtin_type_address(KIND_PTR));
    if (!ident && in_range_(ek)) g.ptrs_by_kind[ek] = t;
    return t;
}

// Makes a new record at each call; sharing is left to array_instance, which finds tables by name.
// A missing element becomes Univ here, not Int32.
TypeRecord* table_type_of(IdentRecord* ident, std::uint32_t key, std::uint32_t element)
{
    TypeRecord* t = make_type_record(ident, KIND_TABLE, RECORD_TABLE);
    t->flags |= TYPE_OBJECT | TYPE_CLASS | TYPE_ARRAY;
    t->element_type = element ? element : builtin_type_address(KIND_UNIV);
    t->key_type = key;
    t->size = 4;
    if (builtin_type(KIND_TABLE)) base_append(t, builtin_type_address(KIND_TABLE));
    return t;
}

/*
================
array_instance

"$A$" namespace "$" element "$", the letters of the qualifiers 0x1, 0x20000, 0x40000 and "$"
when any, then the count; a table instance names its key type instead of the count.
================
*/
TypeRecord* array_instance(std::uint32_t key, std::uint32_t element, std::uint32_t count, std::uint32_t qualifiers)
{
    const TypeRecord* e = type_record(element);
    if (!e) return nullptr;
    // An owner value of 0x100000 or less is not followed as an address and leaves the namespace
    // part empty. Otherwise the third word of the owner is read as its name.
    const char* owner = e->owner > 0x100000 ? reinterpret_cast<const char* const*>(e->owner)[2] : nullptr;
    char letters[8] = "";
    int n = 0;
    // At most three letters, a '$' and the terminator, which fits the 8 bytes.
    if (qualifiers & 0x1) letters[n++] = 'X';
    if (qualifiers & 0x20000) letters[n++] = 'Y';
    if (qualifiers & 0x40000) letters[n++] = 'E';
    if (n) letters[n++] = '$';
    letters[n] = 0;
    const TypeRecord* k = type_record(key);
    char name[700];
    // An element named Int32 without owner or qualifiers gives "$A$$Int32$8" for a count of 8, and
    // "$A$$Int32$$T$String" for a key named String. The name is the identity of the instance, so
    // whatever distinguishes two instances must appear in it.
    if (k) std::snprintf(name, sizeof name, "$A$%.200s$%.200s$%s$T$%.200s", owner ? owner : "", e->name ? e->name : "", letters, k->name ? k->name : "");
    else std::snprintf(name, sizeof name, "$A$%.200s$%.200s$%s%u", owner ? owner : "", e->name ? e->name : "", letters, count);
    const char* interned = name_intern(name);
    IdentRecord* r = ident_lookup(interned, TK_TY_ID);
    // An identifier without a meaning falls through and gets its record below.
    if (r && r->kind == TK_TY_ID && ident_meaning(r)) return type_record(ident_meaning(r));
    // At level 0 make_type_record keeps the composed name without a ".n" suffix. The caller's
    // level is put back once the record exists.
    int level = static_cast<int>(ident_context().level);
    ident_context().level = 0;   // instances are shared by every block
    r = type_ident_(interned);
    TypeRecord* t;
    if (k) {
        t = table_type_of(r, key, element);
    } else {
        t = make_type_record(r, KIND_ARRAY, RECORD_ARRAY);
        // The bits 0x1, 0x20000 and 0x40000 are masked out, so for an array they show in the name
        // but not in the element flags.
        set_element(t, element, qualifiers & 0xFFFF & ~0x1u, count);
        // Has to follow set_element, which would leave a size of 0 for a count of 0.
        if (!count) t->size = DYNAMIC_ARRAY_SIZE;
        if (builtin_type(KIND_ARRAY)) base_append(t, builtin_type_address(KIND_ARRAY));
    }
    ident_context().level = static_cast<std::uint32_t>(level);
    return t;
}

// Gives the variant of a type with the extern or raw flag set. Other bits in flags are ignored,
// and a type that already has the wanted bits, or a request without either, returns the type
// itself.
TypeRecord* derive_type_for(std::uint32_t type, std::uint32_t flags)
{
    TypeRecord* base = type_record(type);
    if (!base) return nullptr;
    flags &= TYPE_EXTERN | TYPE_RAW;
    if ((base->flags & flags) == flags) return base;
    char name[300];
    // Both flags on a type named Foo give "Foo$XR", extern alone gives "Foo$X".
    std::snprintf(name, sizeof name, "%.250s$%s%s", base->name ? base->name : "", (flags & TYPE_EXTERN) ? "X" : "",
                  (flags & TYPE_RAW) ? "R" : "");
    const char* interned = name_intern(name);
    IdentRecord* r = ident_lookup(interned, TK_TY_ID);
    if (r && r->kind == TK_TY_ID && type_record(ident_meaning(r))) return type_record(ident_meaning(r));
    r = type_ident_(interned);
    TypeRecord* copy = type_copy(type, interned);
    copy->flags |= flags;
    // type_copy binds no identifier, so this is what lets the next request find the copy by name.
    ident_meaning(r) = addr_(copy);
    return copy;
}

// Copies the record shallowly: bases and bases_last point into the same chain as the original's.
// The name is stored as given and must outlive the record. For an unknown type the rest of the
// record stays zero.
TypeRecord* type_copy(std::uint32_t type, const char* name)
{
    const TypeRecord* base = type_record(type);
    auto* copy = static_cast<TypeRecord*>(mem_alloc_zero(sizeof(TypeRecord)));
    if (base) *copy = *base;
    copy->name = name;
    copy->flags |= TYPE_DERIVED;
    copy->origin = type;
    return copy;
}

TypeRecord* forward_class(IdentRecord* ident)
{
    TypeRecord* t = make_type_record(ident, KIND_CLASS, RECORD_CLASS);
    // Replaces the flags that make_type_record set, rather than adding to them.
    t->flags = KIND_CLASS | 0x1010000;
    // A BaseEntry serves as the list node here, with base holding the forward class's own address.
    auto* node = static_cast<BaseEntry*>(mem_alloc_zero(sizeof(BaseEntry)));
    node->base = addr_(t);
    node->next = g.forward;
    g.forward = node;
    return t;
}

// Removes a class from the forward list and tells whether it was there, so a second call for the
// same record gives false. The list node is freed, the type record is not.
bool forward_class_take(std::uint32_t record)
{
    // Walking the links rather than the nodes lets the head and a middle node be unlinked alike.
    for (BaseEntry** link = &g.forward; *link; link = &(*link)->next) {
        if ((*link)->base != record) continue;
        BaseEntry* node = *link;
        *link = node->next;
        mem_free(node);
        return true;
    }
    return false;
}

int forward_class_count()
{
    int n = 0;
    for (const BaseEntry* e = g.forward; e; e = e->next) ++n;
    return n;
}

// Makes a fresh "$Tn" record at each call. Array must be registered beforehand, since its base is
// appended without a test; an unregistered element kind falls back to Int32 in set_element.
TypeRecord* make_anon_array_type(int kind, std::uint32_t count)
{
    TypeRecord* t = make_type_record(nullptr, KIND_ARRAY, RECORD_ARRAY);
    set_element(t, builtin_type_address(kind), 0, count);
    if (!count) t->size = DYNAMIC_ARRAY_SIZE;
    base_append(t, builtin_type_address(KIND_ARRAY));
    return t;
}

// Forgets the registry and restarts both name counters. The records and forward nodes themselves
// are not freed here.
void builtins_reset()
{
    g = Builtins{};
    compiler_state_changed();
}

// True for an address anywhere inside a noted record, not just at its start. The last record
// starting at or below the address is the one candidate, and the test against begin() guards the
// step back to it.
bool type_record_holds(std::uint32_t address)
{
    auto after = std::upper_bound(g.records.begin(), g.records.end(), address);
    return after != g.records.begin() && address - after[-1] < sizeof(TypeRecord);
}

std::uint32_t FrontMessageServices::default_type() { return builtin_type_address(KIND_INT32); }

namespace {

// The identifier's meaning must also lead to a type record; otherwise the name counts as unknown.
std::uint32_t type_word_named_(const char* name)
{
    IdentRecord* r = ident_lookup(name_intern(name), TK_TY_ID);
    return r && (r->kind == TK_TY_ID || r->kind == 247) && type_record(ident_meaning(r)) ? ident_meaning(r) : 0;
}

// A type as written: a leading "const " is skipped, each trailing '*' or '&' takes the pointer type
// and "void" is Void. 0 when the name is no type.
std::uint32_t type_written_(const char* text)
{
    // "const Char*" is cut to "Char" with one level, and then gives the pointer type of Char.
    std::string name = text;
    if (name.compare(0, 6, "const ") == 0) name.erase(0, 6);
    int levels = 0;
    for (; !name.empty() && (name.back() == '*' || name.back() == '&'); name.pop_back()) ++levels;
    // When nothing was cut off, type_named has already tried this very name, so the lookup is not
    // repeated.
    bool written = name.size() != std::strlen(text);
    if (name == "void") name = "Void", written = true;
    if (name.empty() || !written) return 0;
    std::uint32_t type = type_word_named_(name.c_str());
    // Wraps once per level and stops as soon as a step gives 0.
    for (; levels > 0 && type; --levels) type = pointer_type_of(type);
    return type;
}

}  // namespace

// The name is tried exactly as given before any "const ", '*' or '&' is interpreted.
std::uint32_t FrontCompilerServices::type_named(const char* name)
{
    if (!name || !*name) return 0;
    if (std::uint32_t type = type_word_named_(name)) return type;
    return type_written_(name);
}

bool FrontCompilerServices::type_record_holds(std::uint32_t address) { return vyn::type_record_holds(address); }

// A body's new Type[n]: the array type of n elements, made once per count, so that no shared
// instance changes under the arrays made of it. A count whose bytes do not fit is refused (an
// error handler that goes on gets an empty array).
std::uint32_t FrontCompilerServices::array_define(std::uint32_t array_type, std::uint32_t element_type, std::uint32_t length)
{
    // Only an array type without a count, with a known element type, is handled here; the rest
    // goes to the base class.
    const TypeRecord* t = type_record(array_type);
    if (!t || type_kind(t) != KIND_ARRAY || t->count || !type_record(element_type))
        return BootCompilerServices::array_define(array_type, element_type, length);
    // An element size of 0 counts as 1 to keep the division valid. Dividing the limit instead of
    // multiplying avoids 32-bit overflow: with elements of 4 bytes the largest length is
    // 536870911.
    std::uint32_t size = t->element_size ? t->element_size : 1;
    if (length > 0x7FFFFFFFu / size) {
        vyn_error("incorrect array size %d in operator 'new'", static_cast<std::int32_t>(length));
        return array_type;
    }
    // Without qualifiers the instance depends on element and count alone, so equal requests give
    // the same record.
    const TypeRecord* sized = array_instance(0, element_type, length, 0);
    return sized ? reinterpret_cast<std::uint32_t>(sized) : array_type;
}

}  // namespace vyn
