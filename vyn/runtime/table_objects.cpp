#include "vyn/runtime/table_objects.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "platform/memory_probe.h"
#include "vyn/runtime/machine/machine_layout.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/name_records.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/object_deletion.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/script_strings.h"
#include "vyn/runtime/script_values.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/value_parsing.h"

namespace vyn {

// The table word's find in the machine code reads these cells.
static_assert(offsetof(TypeRecord, key_type) == TYPE_KEY_TYPE && offsetof(TableElement, value) == TBL_EL_VALUE &&
              offsetof(TableElement, next) == TBL_EL_NEXT && offsetof(TableElement, key) == TBL_EL_KEY);
static_assert(KIND_TEXT_CSTRING == KIND_CSTRING && KIND_TEXT_STRING == KIND_STRING && TBL_SPREAD == 0x9E3779B1u);
static_assert(offsetof(TableElement, kind) == TBL_EL_KIND && offsetof(TableElement, type) == TBL_EL_TYPE &&
              offsetof(TableElement, high) == TBL_EL_HIGH && sizeof(TableElement) == TBL_EL_SIZE &&
              TABLE_ELEMENT_KIND == TBL_ELEMENT_KIND);

// The table word's text find in the machine code reads these.
static_assert(offsetof(TableTextMiss, key) == TTM_KEY && offsetof(TableTextMiss, name) == TTM_NAME &&
              offsetof(TableTextMiss, chars) == TTM_CHARS && offsetof(TableTextMiss, length) == TTM_LENGTH &&
              offsetof(TableTextMiss, hash) == TTM_HASH);
static_assert(offsetof(NameBuckets, heads) == NAMES_HEADS && offsetof(NameBuckets, count) == NAMES_COUNT &&
              offsetof(InternedName, length) == NAME_LENGTH && offsetof(InternedName, chars) == NAME_CHARS &&
              offsetof(StringBody, buffer) == STR_BUFFER && offsetof(StringBody, length) == STR_LENGTH &&
              offsetof(MadeString, stamp) == MADE_STAMP && sizeof(NameHashTable) == 1024);
static_assert(offsetof(NameRecords, pool) == NR_POOL && offsetof(NameRecords, count) == NR_COUNT &&
              offsetof(InternedName, next) == 0);

}  // namespace vyn

extern "C" {
std::uint32_t vyn_table_string_type = 1;   // equal to no type word masked by TYPE_ADDRESS_MASK
TableTextMiss vyn_table_text_miss{};
// The String made last, for the table word and the short str_printf word.
extern const vyn::MadeString* const vyn_table_made_string;
const vyn::MadeString* const vyn_table_made_string = &vyn::g_string_made;
}

namespace vyn {

namespace {

constexpr std::uint32_t kLow = 0x100000;
constexpr std::uint32_t kTextKeyKind = KIND_TEXT_KEY;

TableBody* body_(std::uint32_t table) { return reinterpret_cast<TableBody*>(table); }
TableElement** buckets_(std::uint32_t table) { return reinterpret_cast<TableElement**>(body_(table)->buckets); }

const TypeRecord* table_type_(std::uint32_t table)
{
    return table > kLow ? type_record(reinterpret_cast<const std::uint32_t*>(table)[-1] & TYPE_ADDRESS_MASK) : nullptr;
}

// The element type of the table's values, 0 when none is named.
std::uint32_t element_type_(std::uint32_t table)
{
    const TypeRecord* t = table_type_(table);
    return t ? t->element_type : 0;
}

bool two_cells_(std::uint32_t type)
{
    const TypeRecord* t = type_record(type);
    return t && (t->flags & TYPE_TWO_CELLS);
}

// Object values of the type are owned by the table: made with the element, deleted with it.
bool owns_values_(std::uint32_t type)
{
    const TypeRecord* t = type_record(type);
    return t && (t->flags & TYPE_OBJECT) && !(t->flags & TYPE_VALUE_NOT_OWNED) && type_kind(t) != KIND_CSTRING;
}

// Cells follow the last bucket (table_init and grow_ allocate them): the element count the growth
// follows (only a trigger: Table::size() still counts the elements), a key's bucket as
// ((key >> 3) * multiplier) >> shift (a power of two masks the count's bits, TBL_SPREAD once grown
// past the count the table was made with), and the table's element slabs: blocks of pool 0 chained
// by their first word, the last one handing out its room from `free` up to `end`. Elements are only
// ever freed all together (clear, release), so a table frees its slabs instead of each element.
// The index word finds keys in machine code when `machine` has TBL_MACHINE_FIND (keys are not
// texts) and adds them, as elements of `element_type`, while `budget` is above 0, taking one each:
// the adds the slab has room for that do not make the table grow, 0 without TBL_MACHINE_ADD
// (values need an object made). Every add and clear of the C code sets it again, `granted` keeping
// what it was set to: `elements` leaves out the machine code's adds since (granted - budget).
// TBL_MACHINE_TEXT marks a table with buckets whose keys are texts: the index word finds the key's
// name in machine code when it can, else hands the key to the C word. TBL_MACHINE_PLAIN: values of
// `element_type` need no object made (a new element's value is zero).
struct TableTail {
    std::uint32_t elements;
    std::uint32_t multiplier;
    std::uint32_t slabs;
    std::uint32_t free;
    std::uint32_t end;
    std::uint32_t shift;
    std::uint32_t machine;
    std::uint32_t element_type;
    std::uint32_t budget;
    std::uint32_t granted;
};
static_assert(offsetof(TableTail, elements) == TBL_TAIL_ELEMENTS && offsetof(TableTail, multiplier) == TBL_TAIL_MULTIPLIER &&
              offsetof(TableTail, free) == TBL_TAIL_FREE && offsetof(TableTail, end) == TBL_TAIL_END &&
              offsetof(TableTail, shift) == TBL_TAIL_SHIFT && offsetof(TableTail, machine) == TBL_TAIL_MACHINE &&
              offsetof(TableTail, element_type) == TBL_TAIL_TYPE && offsetof(TableTail, budget) == TBL_TAIL_BUDGET);
constexpr std::uint32_t kTailCells = sizeof(TableTail) / 4;
constexpr std::uint32_t kFirstSlab = 120;    // payload of a 128-byte block: 4 elements
constexpr std::uint32_t kLargestSlab = 8184;  // payload of the first page-sized class: 340 elements

TableTail& tail_(std::uint32_t table) { return *reinterpret_cast<TableTail*>(reinterpret_cast<std::uint32_t*>(body_(table)->buckets) + body_(table)->count); }
std::uint32_t& element_count_(std::uint32_t table) { return tail_(table).elements; }
bool grown_(std::uint32_t table) { return tail_(table).multiplier == TBL_SPREAD; }

// The adds left to the machine code (the count including its adds): within the slab's room, none
// making the table grow. A table without TBL_MACHINE_ADD keeps 0 and 0.
void budget_set_(std::uint32_t table)
{
    TableTail& t = tail_(table);
    std::uint32_t limit = 2 * body_(table)->count;
    t.budget = (t.machine & TBL_MACHINE_ADD) && t.elements < limit
                   ? std::min(limit - t.elements, (t.end - t.free) / std::uint32_t(sizeof(TableElement)))
                   : 0;
    t.granted = t.budget;
}

// The index cells for count buckets (a power of two; 1 takes bucket 0).
void index_set_(TableTail& t, std::uint32_t count, bool grown)
{
    std::uint32_t bits = std::countr_zero(count);
    t.shift = bits ? 32 - bits : 0;
    t.multiplier = !bits ? 0 : grown ? TBL_SPREAD : 1u << t.shift;
}

// Room for one more element: a new slab (twice the last one, up to the largest) when the last is
// full.
[[gnu::noinline]] void slab_new_(TableTail& t)
{
    std::uint32_t size = t.slabs ? std::min(2 * (block_payload_size(t.slabs) + 8) - 8, kLargestSlab) : kFirstSlab;
    std::uint32_t slab = pool_alloc(0, size, false);
    if (!slab) vyn_no_memory();
    *reinterpret_cast<std::uint32_t*>(slab) = t.slabs;
    t.slabs = slab;
    t.free = slab + 4;
    t.end = slab + block_payload_size(slab);
}

inline TableElement* element_room_(std::uint32_t table)
{
    TableTail& t = tail_(table);
    if (t.end - t.free < sizeof(TableElement)) slab_new_(t);
    auto* e = reinterpret_cast<TableElement*>(t.free);
    t.free += sizeof(TableElement);
    return e;
}

void slabs_free_(std::uint32_t slab)
{
    while (slab) {
        std::uint32_t next = *reinterpret_cast<std::uint32_t*>(slab);
        pool_free(0, slab, false);
        slab = next;
    }
}

// Within the count a table was made with, a key's bucket is (key >> 3) masked by the count, which
// fixes the iteration order. Once grown, the bits of key >> 3 are mixed and the count's top bits of
// the product taken: keys that share their low bits (interned texts lie 32 bytes apart) fill every
// bucket, and doubling splits bucket b into 2b and 2b + 1.
std::uint32_t spread_index_(std::uint32_t key, std::uint32_t count)
{
    std::uint32_t mixed = (key >> 3) * TBL_SPREAD;
    return count > 1 ? mixed >> (32 - std::countr_zero(count)) : 0;
}

std::uint32_t bucket_of_(std::uint32_t table, std::uint32_t key)
{
    const TableTail& t = tail_(table);
    return ((key >> 3) * t.multiplier) >> t.shift;
}

// The table's keys are texts, kept as their interned names.
bool text_keys_(std::uint32_t table)
{
    const TypeRecord* t = table_type_(table);
    std::uint32_t key_kind = t ? type_kind(type_record(t->key_type)) : 0;
    return key_kind == KIND_CSTRING || key_kind == KIND_STRING || key_kind == kTextKeyKind;
}

bool has_buckets_(std::uint32_t table) { return table > kLow && body_(table)->buckets > kLow && body_(table)->count; }

TableElement** bucket_array_new_(std::uint32_t count)
{
    return static_cast<TableElement**>(mem_alloc_zero((count + kTailCells) * sizeof(std::uint32_t)));
}

// The elements of a table not grown before, relinked by the spread index into array (count
// buckets), n counting them. Pushed in front as met, then each new list reversed: every list keeps
// the order met.
void relink_spread_(TableElement** old, std::uint32_t old_count, TableElement** array, std::uint32_t count, std::uint32_t& n)
{
    for (std::uint32_t b = 0; b < old_count; ++b) {
        for (TableElement* e = old[b]; e;) {
            TableElement* next = e->next;
            TableElement** head = &array[spread_index_(e->key, count)];
            e->next = *head;
            *head = e;
            e = next;
            ++n;
        }
    }
    for (std::uint32_t b = 0; b < count; ++b) {
        TableElement* reversed = nullptr;
        for (TableElement* e = array[b]; e;) {
            TableElement* next = e->next;
            e->next = reversed;
            reversed = e;
            e = next;
        }
        array[b] = reversed;
    }
}

// The lists of a grown table's buckets old (old_count of them) split into array: bucket b into 2b
// and 2b + 1 by the spread index's next bit (bit, within the product), each list in the order met.
// A list is built by its last element, the first standing in for the bucket cell (next of an
// element placed so that its next field is the cell).
void split_(TableElement* const* old, std::uint32_t old_count, TableElement** array, std::uint32_t bit)
{
    constexpr std::ptrdiff_t kNext = offsetof(TableElement, next);
    auto* cell = reinterpret_cast<char*>(array);
    for (std::uint32_t b = 0; b < old_count; ++b, cell += 2 * sizeof(TableElement*)) {
        auto* low = reinterpret_cast<TableElement*>(cell - kNext);
        auto* high = reinterpret_cast<TableElement*>(cell + sizeof(TableElement*) - kNext);
        for (TableElement* e = old[b]; e; e = e->next) {
            if ((e->key >> 3) * TBL_SPREAD & bit) {
                high->next = e;
                high = e;
            } else {
                low->next = e;
                low = e;
            }
        }
        low->next = nullptr;
        high->next = nullptr;
    }
}

// Twice the buckets, the elements relinked in the order they were met (bucket by bucket); the
// elements themselves stay where they are, so value addresses and iteration positions stay valid.
// An external table's bucket array is not the table's to free: it keeps its size. Without memory
// the table stays as it is (longer lists, still correct).
[[gnu::noinline]] void grow_(std::uint32_t table)
{
    const TypeRecord* t = table_type_(table);
    if (t && (t->flags & TYPE_EXTERN)) return;
    TableBody* body = body_(table);
    std::uint32_t old_count = body->count;
    std::uint32_t count = old_count * 2;
    if (count <= old_count) return;
    TableElement** array = bucket_array_new_(count);
    if (!array) return;
    std::uint32_t n = 0;
    TableElement** old = buckets_(table);
    if (grown_(table)) {
        split_(old, old_count, array, 1u << (32 - std::countr_zero(count)));
        n = tail_(table).elements;
    } else {
        relink_spread_(old, old_count, array, count, n);
    }
    TableTail kept = tail_(table);
    mem_free(old);
    body->buckets = reinterpret_cast<std::uint32_t>(array);
    body->count = count;
    kept.elements = n;
    index_set_(kept, count, true);
    tail_(table) = kept;
}

// The element's owned value deleted; its slab stays until the table frees them all. A position
// kept past the clear is no element any more.
void element_free_(TableElement* e)
{
    if (owns_values_(e->type) && e->value > kLow) vynDeleteObject(e->value);
    e->kind = HEAP_DEAD;
}

std::uint32_t owned_value_new_(std::uint32_t type)
{
    const TypeRecord* t = type_record(type);
    std::uint32_t object;
    switch (type_kind(t)) {
    case KIND_STRING: object = string_new(0, nullptr); break;
    case KIND_TABLE: object = table_new(type, TABLE_STD_BUCKETS); break;
    case KIND_CLASS: object = new_instance(type, 0); break;
    default: object = new_of_type(type, 0); break;
    }
    if (object > kLow) obj_words(object - 8)[0] &= ~OBJ_INITIAL_REF;
    return object;
}

}  // namespace

bool table_object(std::uint32_t table)
{
    namespace pf = orvel::platform;
    if (table <= kLow || !pf::memory_readable(reinterpret_cast<const void*>(table - 8), 8 + sizeof(TableBody))) return false;
    const TypeRecord* t = table_type_(table);
    if (!t || !pf::memory_readable(t, sizeof(TypeRecord))) return false;
    // A class derived from Table keeps its table's fields.
    return type_kind(t) == KIND_TABLE ||
           types_related(reinterpret_cast<std::uint32_t>(t), compiler_services().type_named("Table"));
}

bool table_position_valid(std::uint32_t position)
{
    if (position <= kLow) return false;
    std::uint32_t element = position - offsetof(TableElement, value);
    return orvel::platform::memory_readable(reinterpret_cast<const void*>(element), sizeof(TableElement)) &&
           reinterpret_cast<const TableElement*>(element)->kind == TABLE_ELEMENT_KIND;
}

std::uint32_t table_bucket_count(std::int32_t n)
{
    std::uint32_t count = TABLE_MIN_BUCKETS;
    while (count < TABLE_MAX_BUCKETS && std::int64_t(count) < n) count <<= 1;
    return count;
}

std::uint32_t table_new(std::uint32_t type, std::uint32_t buckets)
{
    if (!type) type = compiler_services().type_named("Table");
    if (!type_record(type)) return 0;
    std::uint32_t table = new_fixed(type, 8 + sizeof(TableBody) + 4, 0);   // payload sizes are 12 or more
    table_init(table, buckets);
    return table;
}

void table_init(std::uint32_t table, std::uint32_t buckets)
{
    if (table <= kLow) return;
    table_release(table);
    TableElement** array = bucket_array_new_(buckets);
    if (!array) vyn_no_memory();
    body_(table)->buckets = reinterpret_cast<std::uint32_t>(array);
    body_(table)->count = buckets;
    TableTail& t = tail_(table);
    index_set_(t, buckets, false);
    t.element_type = element_type_(table);
    std::uint32_t plain = owns_values_(t.element_type) ? 0 : TBL_MACHINE_PLAIN;
    if (text_keys_(table)) t.machine = buckets ? TBL_MACHINE_TEXT | plain : 0;
    else if (std::has_single_bit(buckets) && buckets > 1)
        t.machine = TBL_MACHINE_FIND | (plain ? TBL_MACHINE_ADD | plain : 0);
}

namespace {

// Whether the type is the built-in String type.
[[gnu::noinline]] bool string_type_asked_(std::uint32_t type)
{
    if (type != compiler_services().string_type()) return false;
    if (type_record(type)) vyn_table_string_type = type;
    return true;
}

[[gnu::always_inline]] inline bool string_type_(std::uint32_t type)
{
    return (type == vyn_table_string_type && type_kind(type_record(type)) == KIND_STRING) || string_type_asked_(type);
}

enum class KeyText { NAME, STRING, OTHER };

// One look at the block for the two usual text keys: an interned name (the key itself), or a String
// of exactly the built-in type, whose text is left in chars and n. Anything else goes the long way.
[[gnu::always_inline]] inline KeyText key_text_(std::uint32_t key, const char*& chars, std::uint32_t& n)
{
    if (key <= kLow + 8) return KeyText::OTHER;
    if (!string_made_live(key)) {
        std::uint32_t pool = obj_pool_id(key - 8);
        if (pool == HEAP_NO_POOL) return KeyText::OTHER;
        if (names_pool_is(pool)) return KeyText::NAME;
    }
    std::uint32_t word = reinterpret_cast<const std::uint32_t*>(key)[-1];
    if (word == TYPE_DELETED || !string_type_(word & TYPE_ADDRESS_MASK)) return KeyText::OTHER;
    const auto* b = reinterpret_cast<const StringBody*>(key);
    chars = b->buffer ? b->buffer : "";
    n = b->buffer ? b->length : 0;
    return KeyText::STRING;
}

// value_to_name, interning a String's text.
[[gnu::always_inline]] inline const char* text_name_(std::uint32_t key)
{
    const char* chars = nullptr;
    std::uint32_t n = 0;
    switch (key_text_(key, chars, n)) {
    case KeyText::NAME: return reinterpret_cast<const char*>(key);
    case KeyText::STRING: return name_intern_text(chars, n);
    case KeyText::OTHER: break;
    }
    return value_to_name(key);
}

// The key as table_key makes it, for a find: false for a String whose text is no interned name,
// which no table holds (its text is not interned for it).
bool text_key_found_(std::uint32_t& key)
{
    const char* chars = nullptr;
    std::uint32_t n = 0;
    switch (key_text_(key, chars, n)) {
    case KeyText::NAME: return true;
    case KeyText::STRING: key = reinterpret_cast<std::uint32_t>(name_find_copy(chars, n)); return key != 0;
    case KeyText::OTHER: break;
    }
    key = reinterpret_cast<std::uint32_t>(value_to_name(key));
    return true;
}

}  // namespace

std::uint32_t table_key(std::uint32_t table, std::uint32_t key)
{
    if (key <= kLow || !text_keys_(table)) return key;
    return reinterpret_cast<std::uint32_t>(text_name_(key));
}

namespace {

// The element of a key already made by table_key in its bucket's list, or none.
TableElement* find_in_(TableElement* e, std::uint32_t key)
{
    for (int guard = 0; e && guard < 1 << 24; e = e->next, ++guard)
        if (e->key == key) return e;
    return nullptr;
}

TableElement* find_made_(std::uint32_t table, std::uint32_t key) { return find_in_(buckets_(table)[bucket_of_(table, key)], key); }

}  // namespace

TableElement* table_find(std::uint32_t table, std::uint32_t key)
{
    if (!has_buckets_(table)) return nullptr;
    if (key > kLow && text_keys_(table) && !text_key_found_(key)) return nullptr;
    return find_made_(table, key);
}

namespace {

// A zeroed element linked first in its bucket. A table with text keys (machine_adds false) never
// has TBL_MACHINE_ADD: its budget and granted cells stay 0.
template <bool machine_adds = true>
[[gnu::always_inline]] inline TableElement* element_link_(std::uint32_t table, std::uint32_t type, std::uint32_t key, std::uint32_t bucket)
{
    TableTail& t = tail_(table);
    std::uint32_t n = t.elements + (machine_adds ? t.granted - t.budget : 0) + 1;   // with the machine code's adds
    TableElement* e = element_room_(table);
    std::memset(e, 0, sizeof *e);
    e->kind = TABLE_ELEMENT_KIND;
    e->type = type;
    e->key = key;
    TableElement** head = &buckets_(table)[bucket];
    e->next = *head;
    *head = e;
    t.elements = n;
    if (n > 2 * body_(table)->count) grow_(table);
    if (machine_adds && (tail_(table).machine & TBL_MACHINE_ADD)) budget_set_(table);
    return e;
}

}  // namespace

namespace {

[[gnu::always_inline]] inline TableElement* element_new_(std::uint32_t table, std::uint32_t type, std::uint32_t key, std::uint32_t bucket)
{
    TableElement* e = element_link_(table, type, key, bucket);
    if (owns_values_(type)) e->value = owned_value_new_(type);
    return e;
}

}  // namespace

TableElement* table_element_new(std::uint32_t table, std::uint32_t type, std::uint32_t key, std::uint32_t bucket)
{
    return element_new_(table, type, key, bucket);
}

namespace {

// The slot of a new element of the table's element type whose value is an object made for it.
[[gnu::noinline]] std::uint32_t slot_owned_new_(std::uint32_t table, std::uint32_t key, std::uint32_t bucket)
{
    return reinterpret_cast<std::uint32_t>(&element_new_(table, element_type_(table), key, bucket)->value);
}

// The slot of a new element of the table's element type.
template <bool machine_adds = true>
[[gnu::always_inline]] inline std::uint32_t slot_new_inline_(std::uint32_t table, std::uint32_t key, std::uint32_t bucket)
{
    const TableTail& t = tail_(table);
    if (t.machine & TBL_MACHINE_PLAIN)
        return reinterpret_cast<std::uint32_t>(&element_link_<machine_adds>(table, t.element_type, key, bucket)->value);
    return slot_owned_new_(table, key, bucket);
}

[[gnu::noinline]] std::uint32_t slot_new_(std::uint32_t table, std::uint32_t key, std::uint32_t bucket)
{
    return slot_new_inline_(table, key, bucket);
}

// table_slot for a table with buckets and a key already made by table_key.
[[gnu::always_inline]] inline std::uint32_t slot_made_(std::uint32_t table, std::uint32_t key)
{
    std::uint32_t bucket = bucket_of_(table, key);
    if (TableElement* e = find_in_(buckets_(table)[bucket], key)) return reinterpret_cast<std::uint32_t>(&e->value);
    return slot_new_(table, key, bucket);
}

}  // namespace

std::uint32_t table_slot(std::uint32_t table, std::uint32_t key)
{
    if (table <= kLow) {
        vyn_error("table object is NULL");
        static std::uint32_t refused[2];   // where the access goes, should a catch function return
        refused[0] = refused[1] = 0;
        return reinterpret_cast<std::uint32_t>(refused);
    }
    if (!has_buckets_(table)) table_init(table, TABLE_STD_BUCKETS);
    return slot_made_(table, table_key(table, key));   // a text key is interned once for the find and the insert
}

std::uint32_t table_text_slot(std::uint32_t table, std::uint32_t key)
{
    if (!has_buckets_(table)) return table_slot(table, key);
    return slot_made_(table, key > kLow ? reinterpret_cast<std::uint32_t>(text_name_(key)) : key);
}

std::uint32_t table_text_slot_missed(std::uint32_t table, std::uint32_t key)
{
    TableTextMiss& m = vyn_table_text_miss;
    bool learnt = key && m.key == key;
    m.key = 0;
    if (!learnt) return table_text_slot(table, key);
    // A name interned now is in no table: the names pool frees no record while tables stand. The
    // word found it missing from the names' buckets, which stand.
    std::uint32_t name = m.name                 ? m.name
                         : vyn_name_buckets.heads ? reinterpret_cast<std::uint32_t>(name_missing_new(m.chars, m.length, m.hash))
                                                  : reinterpret_cast<std::uint32_t>(name_intern_missing_(m.chars, m.length, m.hash));
    return slot_new_inline_<false>(table, name, bucket_of_(table, name));
}

std::uint32_t table_slot_missing(std::uint32_t table, std::uint32_t key)
{
    return slot_new_(table, key, bucket_of_(table, key));
}

std::uint32_t table_contains(std::uint32_t table, std::uint32_t key) { return table_find(table, key) ? 0xFFFFFFFFu : 0; }

bool table_add_typed(std::uint32_t table, std::uint32_t key, std::uint32_t type, std::uint32_t value, std::uint32_t high)
{
    if (table <= kLow) {
        vyn_error("table object is NULL");
        return false;
    }
    if (!has_buckets_(table)) table_init(table, TABLE_STD_BUCKETS);
    key = table_key(table, key);
    if (find_made_(table, key)) return false;
    if (!type) type = element_type_(table);
    // The value moves into the table: the element takes the reference it comes with.
    TableElement* e = element_link_(table, type, key, bucket_of_(table, key));
    e->value = value;
    e->high = two_cells_(type) ? high : 0;
    return true;
}

std::uint32_t table_size(std::uint32_t table)
{
    if (!has_buckets_(table)) return 0;
    std::uint32_t n = 0;
    for (std::uint32_t b = 0; b < body_(table)->count; ++b)
        for (TableElement* e = buckets_(table)[b]; e; e = e->next) ++n;
    return n;
}

bool table_wide_values(std::uint32_t table) { return two_cells_(element_type_(table)); }

std::uint32_t table_iter_first(std::uint32_t table)
{
    if (!has_buckets_(table)) return 0;
    for (std::uint32_t b = 0; b < body_(table)->count; ++b)
        if (TableElement* e = buckets_(table)[b]) return reinterpret_cast<std::uint32_t>(&e->value);
    return 0;
}

std::uint32_t table_iter_next(std::uint32_t table, std::uint32_t position)
{
    if (!has_buckets_(table) || position <= kLow) return 0;
    const auto* e = reinterpret_cast<const TableElement*>(position - offsetof(TableElement, value));
    if (e->next) return reinterpret_cast<std::uint32_t>(&e->next->value);
    for (std::uint32_t b = bucket_of_(table, e->key) + 1; b < body_(table)->count; ++b)
        if (TableElement* n = buckets_(table)[b]) return reinterpret_cast<std::uint32_t>(&n->value);
    return 0;
}

std::uint32_t table_position_key(std::uint32_t position)
{
    if (position <= kLow) return 0;
    return reinterpret_cast<const TableElement*>(position - offsetof(TableElement, value))->key;
}

std::uint32_t table_position_value(std::uint32_t position)
{
    return position > kLow ? *reinterpret_cast<const std::uint32_t*>(position) : 0;
}

void table_clear(std::uint32_t table)
{
    if (!has_buckets_(table)) return;
    // The slabs are taken first: an element a value's destructor adds meanwhile gets a new one.
    std::uint32_t slabs = tail_(table).slabs;
    tail_(table).slabs = tail_(table).free = tail_(table).end = 0;
    tail_(table).budget = tail_(table).granted = 0;
    for (std::uint32_t b = 0; b < body_(table)->count; ++b) {
        TableElement** head = &buckets_(table)[b];
        while (TableElement* e = *head) {
            *head = e->next;
            element_free_(e);
        }
    }
    element_count_(table) = 0;
    slabs_free_(slabs);
}

void table_release(std::uint32_t table)
{
    if (table <= kLow) return;
    if (body_(table)->buckets > kLow) {
        if (body_(table)->count) table_clear(table);
        const TypeRecord* t = table_type_(table);
        if (!t || !(t->flags & TYPE_EXTERN)) mem_free(reinterpret_cast<void*>(body_(table)->buckets));
    }
    body_(table)->buckets = 0;
    body_(table)->count = 0;
}

const char* table_declarations()
{
    return "extern ::Table::ctor(void) new $TblStdCtor;\n"
           "extern ::Table::ctor(int n) new $TblLenCtor;\n"
           "extern Univ ::Table::find(private Univ key) new $TblFind;\n"
           "extern Bool ::Table::find(private Univ key,private Univ el) new $TblFindEl;\n"
           "extern Bool ::Table::add(private Univ key,private strong Univ el) new $TblAdd;\n"
           "extern void ::Table::clear(void)new $CLR;\n"
           "extern UInt32 ::Table::n_els(void)new $TblNEls;\n"
           "extern UInt32 ::Table::length(void)new $TblNEls;\n"
           "extern UInt32 ::Table::size(void)new $TblNEls;\n"
           "extern Ptr ::Table::first(void)new $TblElKey;\n"
           "extern Ptr ::Table::second(void)new $TblElVal;\n";
}

}  // namespace vyn
