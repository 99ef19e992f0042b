/*
 * Makes the words that scripts call and keeps track of them. Each word is a WordRecord in the code
 * space followed by a small machine stub, which loads the address of a data cell and jumps to an
 * action primitive found by name. The public entries take a table of words or a single one, choose
 * a maker by its kind, and the makers meet in stub_word_, which also records the stub's address so
 * a word can be found from its code. Forgotten words go onto a free list, from which
 * reuse_word_slot builds new ones in place. Primitives have to be registered before words that use
 * them are made, since the jump is fixed at that moment.
 */
#include "vyn/runtime/word_maker.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "vyn/runtime/code_space.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/data_space.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_builder.h"
#include "vyn/runtime/name_hash.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/runtime_logs.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/univ_call_cache.h"
#include "vyn/support/mem_stream.h"

namespace vyn {

namespace {

constexpr int kMaxPrimitiveTables = 16;

// Points at the registrant's own arrays and copies nothing, so these must stay in place as long as
// searches go on. When hashes is given, it runs parallel to entries.
struct PrimitiveTable {
    const NamedPrimitive* entries;
    int                   count;
    const std::uint32_t*  hashes;   // primitive_name_hash of each entry's name, or none
    const PrimitiveNameIndex* index;   // made ahead, or none
};

PrimitiveTable   g_primitives[kMaxPrimitiveTables];
int              g_primitive_tables = 0;
// Forgotten records, linked through their next field, the latest in front.
WordRecord*      g_free_slots = nullptr;
RuntimeStartup   g_startup = {nullptr, nullptr};

// The code-to-word map. Its memory comes through the support library's hooks, which point at the
// script heap while it runs: a map made there is gone once the heap has stopped.
struct CodeWords {
    AddressTable* table = nullptr;
    // Whether a global area existed when the map was made; only such a map can become stale with
    // the heap.
    bool          on_heap = false;
    // The heap generation at the map's making. A different one now means that the heap holding the
    // map is gone.
    std::uint32_t generation = 0;
} g_code_words;

// With make unset, null means that there is no map yet, and the callers treat this as an empty
// one.
AddressTable* code_words_(bool make)
{
    CodeWords& m = g_code_words;
    // The pointer is dropped without destroying the table, because its memory went away together
    // with the old heap.
    if (m.table && m.on_heap && m.generation != heap_generation()) m.table = nullptr;
    if (!m.table && make) {
        m.table = addr_table_create();
        if (!m.table) vyn_no_memory();
        m.on_heap = global_area() != 0;
        m.generation = heap_generation();
    }
    return m.table;
}

void code_word_map_(std::uint32_t code, WordRecord* word)
{
    if (addr_table_add(code_words_(true), code, reinterpret_cast<std::uint32_t>(word)) < 0) vyn_no_memory();
}

// Called for each stub as it is finished; replaceable through set_code_word_register.
CodeWordRegister g_code_word = &code_word_map_;

// Where a stub jumps when its action primitive is not there: an error instead of a wild jump.
void missing_action_()
{
    vyn_error("word without its action primitive");
}

// The address a stub jumps to. With bit 0 of the flags set, the descriptor's code field is the
// address of another descriptor, and one such step is followed.
std::uint32_t action_code_(const PrimitiveDescriptor* d)
{
    if (!d) return reinterpret_cast<std::uint32_t>(&missing_action_);
    if (d->flags & 1) d = reinterpret_cast<const PrimitiveDescriptor*>(d->code);
    return d->code;
}

bool debug_() { return machine().flags & MACHINE_DEBUG; }

// The record at here, then `between` bytes the caller fills (vocabulary record, code-space
// block), then the ten-byte stub {mov edx, cell; jmp action}. The cell is `data` zeroed bytes of
// the data space, never on a page that holds code; *cell_at receives it.
WordRecord* stub_word_(const char* name, std::uint32_t flags, const char* action, std::uint32_t between,
                       std::uint32_t data, std::uint32_t* between_at, std::uint32_t* cell_at)
{
    // The cells first: should there be no memory for them, no word is left half made (its record
    // in code that a machine reset gives back, still in the vocabulary).
    std::uint32_t cell = data_cells_alloc(data);
    // Room for the record, the caller's bytes, the ten-byte stub and up to three bytes of
    // alignment is asked for at once, before here() is used for any of them.
    code_reserve(sizeof(WordRecord) + between + 10 + 3);
    WordRecord* w = compiler_services().word_make(name, flags, false);
    if (!w) {
        data_cells_free(cell);
        return nullptr;
    }
    *between_at = here();
    here_set(here() + between);
    std::uint32_t code = here();
    // The entry lies behind the `between` bytes, so whatever code address word_make has set is
    // replaced.
    w->code = code;
    *cell_at = cell;
    PrimitiveDescriptor* d = primitive_find(action);
    w->action = reinterpret_cast<std::uint32_t>(d);
    code_emit_byte(0xBA);
    code_emit_u32(cell);
    code_emit_byte(0xE9);
    // The jump counts from the end of its instruction, and here() stands at its four-byte operand.
    // With a stub at 0x402000 the operand is at 0x402006 and the next instruction at 0x40200A, so
    // an action at 0x403000 gives 0xFF6.
    code_emit_u32(action_code_(d) - (here() + 4));
    code_align(4);
    g_code_word(code, w);
    return w;
}

// The cell of a word made by stub_word_: its stub loads the cell and jumps to its action.
std::uint32_t made_word_cell_(const WordRecord* w)
{
    // Both opcodes and the jump's destination have to match before the operand is taken for a
    // cell; any other code gives 0. The destination is worked out backwards: 0x402000 + 10 + 0xFF6
    // = 0x403000. The address is tested first, so nothing is read through a small value.
    const std::uint8_t* code = reinterpret_cast<const std::uint8_t*>(w->code);
    if (w->code <= 0x100000 || code[0] != 0xBA || code[5] != 0xE9) return 0;
    std::int32_t jump;
    std::memcpy(&jump, code + 6, 4);
    if (w->code + 10 + std::uint32_t(jump) != action_code_(reinterpret_cast<const PrimitiveDescriptor*>(w->action)))
        return 0;
    return word_data_cell(w);
}

// Four kinds get the address action whatever their type. For the others the first byte of the type
// record decides between the 64-bit and the 32-bit action; a type up to 0x100000 is not read and
// gets the 32-bit one. The debug flag counts at the moment the word is made: switching it later
// leaves existing stubs as they are.
const char* variable_action_(std::uint32_t kind, std::uint32_t type)
{
    std::uint32_t k = kind & WORD_KIND_MASK;
    if (k == 3 || k == 5 || k == 34 || k == 35) return debug_() ? "_vynRtDebXtAddrP" : "_vynRtXtAddrP";
    std::uint8_t basic = type > 0x100000 ? *reinterpret_cast<const std::uint8_t*>(type) : 0;
    if (basic == 8 || basic == 9 || basic == 16 || basic == 19)
        return debug_() ? "_vynRtDebXtGlob64Val" : "_vynRtXtGlob64Val";
    return debug_() ? "_vynRtDebXtGlob32Val" : "_vynRtXtGlob32Val";
}

// The size in bytes of a block word's block and the initial value of its flags word. Kinds 11 and
// 16 start with no flags; kind 19 takes the default branch.
std::uint32_t block_size_(std::uint32_t kind, std::uint32_t* flags)
{
    *flags = 0;
    switch (kind & WORD_KIND_MASK) {
    case 11: return 24;
    case 12: case 15: case 18: *flags = 0x1010000; return 84;
    case 13: *flags = 0x3010000; return 88;
    case 14: *flags = 0x1010000; return 76;
    case 16: return 72;
    case 17: *flags = 0x1000000; return 72;
    default: *flags = 0x1000000; return 76;
    }
}

// "$" member "$$" class "$", of at most class_length characters of the class.
void method_name_(char* out, std::size_t size, const char* member, const char* cls, std::size_t class_length)
{
    // Member "run" of class "Foo" becomes "$run$$Foo$". A class_length of -1 takes the whole class
    // name.
    NameBuilder(out, size).add('$').add(member).add("$$").add(cls, class_length).add('$');
}

}  // namespace

/*
================
Primitives and the code-to-word map
================
*/
// Descriptors by name over the registered tables (the program's own, never changed): the latest
// table's first entry of a name wins. An open-addressed table of entries with their names'
// hashes (names are compared only where the hashes agree), at most half full, made again at the
// first search after a registration; a single table's index made ahead is taken as it is.
struct PrimitiveIndex {
    // Storage of an index built here; left empty while slots points at one made ahead.
    std::vector<PrimitiveSlot> own;
    const PrimitiveSlot*       slots = nullptr;
    // Number of slots less one. The size must be a power of two, as the mask replaces a division.
    std::size_t                mask = 0;
    bool                       current = false;
};

// Made at the first call and never deleted, so it can be used by registrations during static
// initialisation as well as late in the program's exit.
PrimitiveIndex& primitive_index_()
{
    static auto* index = new PrimitiveIndex;
    return *index;
}

// The slot holding the name, else the empty slot that ends its probe.
std::size_t primitive_slot_(const PrimitiveIndex& index, std::uint32_t hash, const char* name)
{
    // Linear probing: with mask 63 a hash of 0x7F starts at slot 63 and goes on at slot 0. The
    // loop ends only at a match or an empty slot, so an index must never be full.
    std::size_t mask = index.mask;
    std::size_t at = hash & mask;
    for (const PrimitiveSlot* s = &index.slots[at]; s->entry; s = &index.slots[at = (at + 1) & mask])
        if (s->hash == hash && std::strcmp(s->entry->name, name) == 0) break;
    return at;
}

void primitive_index_make_(PrimitiveIndex& index)
{
    index.current = true;
    if (g_primitive_tables == 1 && g_primitives[0].index) {
        index.own = {};
        index.slots = g_primitives[0].index->slots;
        index.mask = g_primitives[0].index->size - 1;
        return;
    }
    std::size_t total = 0;
    for (int t = 0; t < g_primitive_tables; ++t) total += std::size_t(g_primitives[t].count);
    // The smallest power of two, from 64 up, that is at least twice the entries: 100 entries need
    // 200 slots and get 256.
    std::size_t size = 64;
    while (size < 2 * total) size *= 2;
    index.own.assign(size, PrimitiveSlot{nullptr, 0});
    // slots and mask have to be set before the filling below, since primitive_slot_ probes through
    // them.
    index.slots = index.own.data();
    index.mask = size - 1;
    // From the latest table back to the first, filling only empty slots: this is what lets a later
    // table replace a primitive of an earlier one.
    for (int t = g_primitive_tables; t-- > 0;)
        for (int i = 0; i < g_primitives[t].count; ++i) {
            const NamedPrimitive* e = &g_primitives[t].entries[i];
            std::uint32_t hash = g_primitives[t].hashes ? g_primitives[t].hashes[i] : primitive_name_hash(e->name);
            std::size_t at = primitive_slot_(index, hash, e->name);
            if (!index.own[at].entry) index.own[at] = {e, hash};
        }
}

void primitives_register(const NamedPrimitive* table, int count, const std::uint32_t* hashes,
                         const PrimitiveNameIndex* index)
{
    if (g_primitive_tables < kMaxPrimitiveTables) g_primitives[g_primitive_tables++] = {table, count, hashes, index};
    // Only marks the index as outdated, so several registrations in a row cost one rebuild.
    primitive_index_().current = false;
}

// Null for an unknown name. Before any registration the index is 64 empty slots, so each search
// ends at once.
PrimitiveDescriptor* primitive_find(const char* name)
{
    PrimitiveIndex& index = primitive_index_();
    if (!index.current) primitive_index_make_(index);
    const PrimitiveSlot& slot = index.slots[primitive_slot_(index, primitive_name_hash(name), name)];
    return slot.entry ? slot.entry->descriptor : nullptr;
}

// Null brings back the built-in map. The previous hook is returned so that the caller can restore
// it. code_word_find looks only in the built-in map, whichever hook is set.
CodeWordRegister set_code_word_register(CodeWordRegister hook)
{
    CodeWordRegister old = g_code_word;
    g_code_word = hook ? hook : &code_word_map_;
    return old;
}

// extern stubs and bound words register their entry addresses too.
void code_word_register(std::uint32_t code, WordRecord* word) { g_code_word(code, word); }

WordRecord* code_word_find(std::uint32_t code)
{
    AddressTable* table = code_words_(false);
    AddrNode* node = table ? addr_table_find(table, code) : nullptr;
    return node ? reinterpret_cast<WordRecord*>(node->data) : nullptr;
}

void code_words_free()
{
    // code_words_ has already discarded a map that went with its heap, so only a table whose
    // memory still exists is destroyed.
    if (AddressTable* table = code_words_(false)) addr_table_destroy(table);
    g_code_words = CodeWords{};
    g_free_slots = nullptr;   // the freed slots lie in the code space
}

RuntimeStartup set_runtime_startup(RuntimeStartup startup)
{
    RuntimeStartup old = g_startup;
    g_startup = startup;
    return old;
}

// Returns 0 without starting when there is no start function, when a start is under way (which
// keeps it from entering itself), or when the runtime reports that it runs. Otherwise the result
// is that of the start function.
int runtime_start_if_needed()
{
    if (!g_startup.start || error_state().starting || (g_startup.started && g_startup.started())) return 0;
    return g_startup.start();
}

/*
================
word_make_at_here
================
*/
WordRecord* word_make_at_here(const char* name, std::uint32_t flags, bool resolve_forward)
{
    code_reserve(sizeof(WordRecord));
    DictName* entry = dict_name_get(name);
    // Looked up before the new record is linked, so that the search meets an earlier word and not
    // the one being made. A name with no words skips the search.
    WordRecord* old = resolve_forward && entry->count ? word_lookup(name) : nullptr;
    WordRecord* w = reinterpret_cast<WordRecord*>(here());
    std::memset(w, 0, sizeof *w);
    here_set(here() + sizeof(WordRecord));
    w->flags = flags;
    // Code begins right behind the record, until the caller moves it, as stub_word_ does.
    w->code = here();
    dict_word_link(w, entry, current_vocabulary());
    // An earlier word with raw code that is no function counts as a forward declaration: its code
    // is overwritten with a jump to the new entry, so calls already compiled to the old address
    // arrive at the new word.
    if (old && (old->flags & WORD_RAW_CODE) && !(old->flags & WORD_FUNCTION)) {
        old->flags = flags;
        emit_jump(old->code, w->code);
    }
    return w;
}

/*
================
Making words
================
*/
WordRecord* add_word(const char* name, std::uint32_t kind, std::uint32_t data, std::uint32_t type,
                     std::uint32_t value, std::uint32_t size)
{
    // The kind's masked part selects the maker. Block and vocabulary words take none of data,
    // type, value and size, and native words use only data, as the host function's address.
    std::uint32_t k = kind & WORD_KIND_MASK;
    if (k == KIND_VOCABULARY) return add_vocabulary_word(name);
    if (k >= 11 && k <= 19) return add_block_word(name, kind);
    if (k == KIND_NATIVE_FUNCTION || k == KIND_NATIVE_METHOD) return add_native_word(name, kind, data);
    return add_variable_word(name, kind, data, type, value, size);
}

WordRecord* add_variable_word(const char* name, std::uint32_t kind, std::uint32_t address, std::uint32_t type,
                              std::uint32_t value, std::uint32_t size)
{
    // A self cell is a pointer followed by its own storage, and the pointer holds the address just
    // behind it: size 8 takes 12 bytes. Otherwise the cell holds the given address, and a size
    // above 4 adds the excess rounded up to whole cells: size 10 gives 4 + 8 = 12 bytes.
    bool self = (kind & WORD_KIND_MASK) == 3 && (kind & WORD_SELF_CELL) && !address;
    std::uint32_t storage = self ? size : (size > 4 ? (size - 4 + 3) & ~3u : 0);
    enter_definition_area();
    std::uint32_t unused, cell;
    WordRecord* w = stub_word_(name, kind, variable_action_(kind, type), 0, 4 + storage, &unused, &cell);
    if (w) {
        w->data = type;
        w->value = value;
        *reinterpret_cast<std::uint32_t*>(cell) = self ? cell + 4 : address;
    }
    leave_definition_area();
    return w;
}

WordRecord* add_constant_word(const char* name, std::uint32_t kind, std::uint32_t type, std::uint32_t value,
                              std::uint32_t size, std::uint32_t flags, const std::uint32_t* cells)
{
    // A strong constant is one object handle whatever its size says. Others take size rounded up
    // to cells, at least one: 0 gives 1, 5 gives 2. The caller's cells must hold that many.
    bool strong = flags & 0x40;
    std::uint32_t n = strong ? 1 : (size ? (size - 1) / 4 + 1 : 1);
    enter_definition_area();
    std::uint32_t unused, cell;
    WordRecord* w = stub_word_(name, kind, variable_action_(kind, type), 0, n * 4, &unused, &cell);
    if (w) {
        w->data = type;
        w->value = value;
        std::memcpy(reinterpret_cast<void*>(cell), cells, n * 4);
    }
    leave_definition_area();
    bool verbose = compiler_services().verbose();
    if (w && strong) {
        if (verbose) syslog_printf("$STRONG ");
        // The cell holds an object handle, its header 8 bytes in front. The constant is stored
        // first: a damaged count is reported, the constant stays.
        std::uint32_t object = cells[0];
        // The reference is added only for a handle whose header lies in a heap pool and which is
        // not an interned name. The comparison with 8 comes first, so that the subtraction cannot
        // wrap round.
        if (object > 8 && obj_pool_id(object - 8) != HEAP_NO_POOL &&
            !name_is_interned(reinterpret_cast<const char*>(object)))
            obj_add_strong(object - 8);
    }
    if (w && verbose) syslog_printf("$CONST %s\n", name);
    return w;
}

WordRecord* add_native_word(const char* name, std::uint32_t kind, std::uint32_t host_function)
{
    enter_definition_area();
    std::uint32_t unused, cell;
    // The cell holds the host function's address, and the common call primitive receives the
    // cell's address in edx. WORD_FUNCTION also keeps word_make_at_here from taking the word for a
    // forward declaration later.
    WordRecord* w = stub_word_(name, kind | WORD_FUNCTION, "_vynRtCallCFnc0", 0, 4, &unused, &cell);
    if (w) *reinterpret_cast<std::uint32_t*>(cell) = host_function;
    leave_definition_area();
    return w;
}

WordRecord* add_block_word(const char* name, std::uint32_t kind)
{
    std::uint32_t flags;
    std::uint32_t size = block_size_(kind, &flags);
    // During startup the block becomes part of the code space, between the record and the stub;
    // afterwards it is allocated separately, and the word has no bytes in between.
    bool in_code = error_state().starting;
    enter_definition_area();
    std::uint32_t between_at = 0, cell;
    WordRecord* w = stub_word_(name, kind, "_vynRtXtTypeP", in_code ? 8 + size : 0, 4, &between_at, &cell);
    if (w) {
        std::uint32_t* prefix;
        if (in_code) {
            prefix = reinterpret_cast<std::uint32_t*>(between_at);
            // The code space is cleared by hand here, whereas the other branch gets memory that is
            // already zero.
            std::memset(prefix, 0, 8 + size);
        } else {
            prefix = static_cast<std::uint32_t*>(mem_alloc_zero(8 + size));
            prefix[0] = 2;
        }
        prefix[1] = compiler_services().current_type();
        // The block starts behind the eight-byte prefix, so the prefix is found at the block's
        // address less 8.
        std::uint32_t* block = prefix + 2;
        // The top bit marks an allocated block. It is set in the block's flags and again in the
        // cell's copy of the address, while the record's data field keeps the plain address.
        block[0] = flags | (in_code ? 0 : 0x80000000u);
        block[2] = reinterpret_cast<std::uint32_t>(name_intern(name));
        std::uint32_t address = reinterpret_cast<std::uint32_t>(block);
        w->data = address;
        *reinterpret_cast<std::uint32_t*>(cell) = in_code ? address : address | 0x80000000u;
    }
    leave_definition_area();
    return w;
}

WordRecord* add_vocabulary_word(const char* name)
{
    enter_definition_area();
    std::uint32_t at = 0, cell;
    WordRecord* w = stub_word_(name, KIND_VOCABULARY | WORD_IMMEDIATE, "_vynRtXtSetVocP", sizeof(Vocabulary), 4, &at, &cell);
    if (w) {
        // The vocabulary record sits in the code space in front of the word's stub. It starts
        // without words and becomes the head of the chain that forget_word walks through link.
        Vocabulary* v = reinterpret_cast<Vocabulary*>(at);
        *v = {w, nullptr, latest_vocabulary()};
        set_latest_vocabulary(v);
        w->data = at;
        *reinterpret_cast<std::uint32_t*>(cell) = at;
    }
    leave_definition_area();
    return w;
}

std::uint32_t made_word_cell(const WordRecord* word) { return made_word_cell_(word); }

std::uint32_t address_word_cell(const WordRecord* word)
{
    static const PrimitiveDescriptor* address = nullptr;
    // Kept once found; a failed search leaves null, so the next call tries again. Only words whose
    // action is exactly this descriptor pass the test below.
    if (!address) address = primitive_find("_vynRtXtAddrP");
    if (!word || !address || reinterpret_cast<const PrimitiveDescriptor*>(word->action) != address) return 0;
    return made_word_cell(word);
}

// Takes the operand behind the first opcode byte without any check, so the word must have a stub.
// For a word of unknown making, made_word_cell tests that first. The operand is not aligned, hence
// the memcpy.
std::uint32_t word_data_cell(const WordRecord* word)
{
    std::uint32_t cell;
    std::memcpy(&cell, reinterpret_cast<const void*>(word->code + 1), 4);
    return cell;
}

/*
================
Free word slots
================
*/
void forget_word(WordRecord* word)
{
    // Calls remembered for the word must not outlive it, so the cache is dropped before the word
    // is unlinked.
    univ_calls_invalidate();
    for (Vocabulary* v = latest_vocabulary(); v; v = v->link) {
        // Walks the links themselves rather than the records, so the first word of a vocabulary is
        // removed in the same way as one further on.
        for (WordRecord** at = &v->latest; *at; at = &(*at)->next) {
            if (*at != word) continue;
            *at = word->next;
            if (DictName* e = dict_name_of(word)) {
                if (e->count) --e->count;
                // The name's shortcut to its first word must not go on pointing at a record that
                // will be reused.
                if (e->first == word) e->first = nullptr;
            }
            word->name = 0;
            if (AddressTable* map = code_words_(false)) addr_table_remove(map, word->code);
            // Has to happen while the stub is intact, as the cell's address is read out of its
            // code.
            data_cells_free(made_word_cell_(word));
            // next is free for the list only now that the word has been unlinked. The record's
            // value and stub stay as they were until the slot is reused.
            word->next = g_free_slots;
            g_free_slots = word;
            return;
        }
    }
}

WordRecord* reuse_word_slot(const char* name, std::uint32_t kind, std::uint32_t data, std::uint32_t type,
                            std::uint32_t value, std::uint32_t size)
{
    // Takes the first slot whose old value field is no smaller than the value asked for: with
    // slots of 4 and 12, a request for 8 takes the second. Null when none fits, and then nothing
    // has been changed.
    WordRecord** at = &g_free_slots;
    while (*at && (*at)->value < value) at = &(*at)->next;
    if (!*at) return nullptr;
    WordRecord* slot = *at;
    *at = slot->next;
    CodeSpaceState& st = code_state();
    std::uint32_t saved_here = here(), saved_definition = st.definition;
    // Moving here() and the definition onto the slot makes add_word write record and stub over the
    // forgotten ones. Both are put back afterwards, so that ordinary definitions continue at the
    // end of the code.
    st.definition = reinterpret_cast<std::uint32_t>(slot);
    here_set(st.definition);
    code_flags() |= CODE_IN_PLACE;
    WordRecord* w = add_word(name, kind, data, type, value, size);
    here_set(saved_here);
    st.definition = saved_definition;
    code_flags() = 0;
    return w;
}

/*
================
vynAddWords
================
*/
int vynAddWords(const char* class_name, std::uint32_t kind, const char* name, std::uint32_t data)
{
    if (kind == 0) return 0;
    char mangled[512];
    if (kind == KIND_METHOD_REQUEST) {
        if (!class_name) {
            // Raised inside a guard, so that the error is handled there and this call still
            // returns its own code.
            run_guarded([&] { vyn_error("vynAddWords: cannot add method %'s to class NULL", name); });
            return WORDS_NO_CLASS;
        }
        method_name_(mangled, sizeof mangled, name, class_name, std::size_t(-1));
        return run_guarded([&] { add_word(mangled, KIND_NATIVE_METHOD, data, 0, 4, 4); });
    }
    // A name may carry its class in front: "Foo::run" splits at the first colon into class "Foo"
    // and member "run", giving "$run$$Foo$". A name without tab, space or colon is added as it
    // stands.
    std::size_t split = std::strcspn(name, "\t :");
    if (!name[split]) return run_guarded([&] { add_word(name, kind, data, 0, 4, 4); });
    const char* member = name + split + 1;
    while (*member == ':' || *member == '\t') ++member;
    method_name_(mangled, sizeof mangled, member, name, split);
    return run_guarded([&] { add_word(mangled, kind, data, compiler_services().current_type(), 4, 4); });
}

int add_word_table(const WordTableEntry* table, Vocabulary* vocabulary, int mode)
{
    Vocabulary* saved = current_vocabulary();
    set_current_vocabulary(vocabulary);
    const char* class_name = nullptr;
    int result = 0, added = 0, skipped = 0;
    // The table ends at an entry without a name. A class mark adds no word; its name becomes the
    // class for the entries after it, until the next mark.
    for (const WordTableEntry* e = table; e->name; ++e) {
        if (e->kind == KIND_CLASS_MARK) {
            class_name = e->name;
            continue;
        }
        // Mode 1 leaves out entries whose word the vocabulary already has, under the plain name or
        // under the method name built with the current class.
        if (mode == 1) {
            struct Match { const char* name; const char* cls; } m{e->name, class_name};
            WordRecord* found = vocabulary_find_if(vocabulary, [](WordRecord* w, void* c) {
                const Match* m = static_cast<const Match*>(c);
                const char* own = word_name(w);
                if (std::strcmp(own, m->name) == 0) return 0;
                // 0 reports a match, -4 a word that is not the one sought.
                if (!m->cls) return -4;
                char mangled[512];
                method_name_(mangled, sizeof mangled, m->name, m->cls, std::size_t(-1));
                return std::strcmp(own, mangled) == 0 ? 0 : -4;
            }, &m);
            if (found) {
                ++skipped;
                continue;
            }
        }
        result = vynAddWords(class_name, e->kind, e->name, e->value);
        // The first failure ends the table. Words added before it stay, and the current vocabulary
        // is restored in this case too.
        if (result) break;
        ++added;
    }
    set_current_vocabulary(saved);
    // Reported only if something was skipped and nothing added; an empty table gives 0.
    if (!result && skipped && !added) return WORDS_ALL_SKIPPED;
    return result;
}

/*
================
compile_text_nested

The compiler keeps its own source state around the nested text; the machine flags are kept here.
A request (results 1 to 4), or an error that is to be propagated, goes on to the enclosing guard.
================
*/
int compile_text_nested(const char* text)
{
    MachineState& m = machine();
    // The nested text may change the flags, and the code around it must go on with those it had.
    std::uint32_t flags = m.flags;
    ++m.builtin_text;
    int result = compiler_services().compile_text(text);
    --m.builtin_text;
    m.flags = flags;
    bool request = result >= 1 && result <= 4;
    bool propagated = result != 0 && error_state().propagate != 0;
    // Cleared before leaving, so that the same error is not propagated a second time.
    if (propagated) error_state().propagate = 0;
    // With no guard set there is nowhere to go, and the result is simply returned to the caller.
    if ((request || propagated) && (vyn_guard(GUARD_RUN) || vyn_guard(GUARD_API) || vyn_guard(GUARD_COMPILER))) {
        m.result = result;
        abort_to_guard();
    }
    return result;
}

int add_words_and_compile(const WordTableEntry* table, const char* text)
{
    // While a class is being compiled the words go to the current vocabulary, otherwise to the
    // system one. Mode 2 adds them without searching for existing ones.
    Vocabulary* target = compiler_services().current_class_name() ? current_vocabulary() : static_vocabulary(VOC_SYSTEM);
    int result = add_word_table(table, target, 2);
    // The text may use the table's words, so it is not compiled when adding them has failed.
    if (result && result != WORDS_ALL_SKIPPED) return result;
    return text && *text ? compile_text_nested(text) : result;
}

namespace {

int add_words_for_module_(const WordTableEntry* table, const char* text, int mode)
{
    // The runtime has to be up before a vocabulary is asked for; a failed start is returned
    // unchanged.
    if (int started = runtime_start_if_needed()) return started;
    Vocabulary* target = compiler_services().current_class_name() ? current_vocabulary() : static_vocabulary(VOC_USER);
    int result = add_word_table(table, target, mode);
    // Having all words already is no failure here, and the text is still compiled.
    if (result == WORDS_ALL_SKIPPED) result = 0;
    if (result || !text || !*text) return result;
    // Written inside the guarded call and read after it; volatile keeps the value in memory,
    // should the guard be left by a jump.
    volatile int compiled = 0;
    int code = run_guarded([&] { compiled = compile_text_nested(text); });
    // An error caught by the guard takes precedence over the compiler's own result; a final -1
    // counts as success.
    result = code ? code : compiled;
    return result == -1 ? 0 : result;
}

}  // namespace

// Skips words that the vocabulary already has, while add_words_run adds every entry again.
int add_words_run_new(const WordTableEntry* table, const char* text) { return add_words_for_module_(table, text, 1); }
int add_words_run(const WordTableEntry* table, const char* text) { return add_words_for_module_(table, text, 2); }

}  // namespace vyn
