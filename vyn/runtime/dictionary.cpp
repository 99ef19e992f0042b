#include "vyn/runtime/dictionary.h"

#include <cstring>

#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_chars.h"
#include "vyn/runtime/name_hash.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_heap.h"

namespace vyn {

namespace {

constexpr std::uint32_t kDictBuckets = 8192;
constexpr int kImageWords = 16384;
constexpr int kMaxSets = 16;

struct WordSet {
    StaticVocabulary    vocabulary;
    const StaticWord*   words;
    int                 count;
    const StaticImage*  image;   // its words laid out ahead, or none
};

const StaticWord kRootWords[] = {
    {"$ROOT", KIND_PRIMITIVE | WORD_HASH_ONLY | WORD_IMMEDIATE, nullptr, name_hash_of("$ROOT")},
    {"$SYSTEM", KIND_PRIMITIVE | WORD_HASH_ONLY | WORD_IMMEDIATE, nullptr, name_hash_of("$SYSTEM")},
    {"$COMPILER", KIND_PRIMITIVE | WORD_HASH_ONLY | WORD_IMMEDIATE, nullptr, name_hash_of("$COMPILER")},
    {"$USER", KIND_PRIMITIVE | WORD_HASH_ONLY | WORD_IMMEDIATE, nullptr, name_hash_of("$USER")},
};

// The static image and the four static vocabularies are rebuilt from the registered word sets
// whenever the set-up runs without a name table, so that the set-up's one-time writes (names,
// codes, unlinked chains) always start from the image as the program defines it.
std::uint32_t g_image[kImageWords];
int           g_image_used = 0;
bool          g_image_built = false;
WordSet       g_sets[kMaxSets] = {{VOC_ROOT, kRootWords, 4, nullptr}};
int           g_set_count = 1;
Vocabulary    g_static[4];

DictName**  g_names = nullptr;
Vocabulary* g_order[SEARCH_ORDER_SLOTS] = {};
Vocabulary* g_current = nullptr;
Vocabulary* g_latest = nullptr;
DictNameObserver g_observer = nullptr;
// Room reserved for names in one block of the heap, [g_room_next, g_room_end): the set-up makes
// its many names at once. Names are never freed one by one; the heap's end takes the block.
std::uint32_t g_room_next = 0;
std::uint32_t g_room_end = 0;

DictName* entry_of_name_(std::uint32_t name) { return reinterpret_cast<DictName*>(name - 16); }

WordRecord* image_word_(const StaticWord& w)
{
    std::uint32_t n = static_cast<std::uint32_t>(std::strlen(w.name));
    int cells = 2 + static_cast<int>(n / 4 + 1) + 1 + 7;
    if (g_image_used + cells > kImageWords) return nullptr;
    std::uint32_t* at = &g_image[g_image_used];
    g_image_used += cells;
    *at++ = w.hash;
    at[0] = n;
    // The name's last cell holds its NUL and padding: cleared before the characters go in.
    at[1 + n / 4] = 0;
    std::memcpy(at + 1, w.name, n);
    std::uint32_t* back = at + 1 + n / 4 + 1;
    back[0] = reinterpret_cast<std::uint32_t>(at);
    WordRecord* word = reinterpret_cast<WordRecord*>(back + 1);
    std::uint32_t code = 0;
    if (w.action) {
        const PrimitiveDescriptor* d = w.action;
        if (d->flags & 1) d = reinterpret_cast<const PrimitiveDescriptor*>(d->code);
        code = d->code;
    }
    *word = {nullptr, reinterpret_cast<std::uint32_t>(w.action), code, w.flags, 0, 0, 0};
    return word;
}

// Enters the set's words into the image in their order, each handed to enter(word), until the
// image is full. A set laid out ahead is copied whole where it fits, its back pointers set.
template <class Enter>
void image_set_(const WordSet& set, Enter enter)
{
    if (set.image && g_image_used + set.image->cell_count <= kImageWords) {
        std::uint32_t* at = &g_image[g_image_used];
        std::memcpy(at, set.image->cells, std::size_t(set.image->cell_count) * 4);
        g_image_used += set.image->cell_count;
        for (int k = 0; k < set.count; ++k) {
            std::uint32_t* back = at + 2 + at[1] / 4 + 1;
            back[0] = reinterpret_cast<std::uint32_t>(at + 1);
            enter(reinterpret_cast<WordRecord*>(back + 1));
            at = back + 1 + sizeof(WordRecord) / 4;
        }
        return;
    }
    for (int k = 0; k < set.count; ++k) {
        WordRecord* w = image_word_(set.words[k]);
        if (!w) break;
        enter(w);
    }
}

void build_image_()
{
    if (g_image_built) return;
    g_image_used = 0;
    std::memset(g_static, 0, sizeof g_static);
    for (int i = 0; i < g_set_count; ++i) {
        Vocabulary& v = g_static[g_sets[i].vocabulary];
        image_set_(g_sets[i], [&v](WordRecord* w) {
            w->next = v.latest;
            v.latest = w;
        });
    }
    // ROOT's chain holds the vocabulary words, oldest first in the order of the vocabularies.
    const char* names[4] = {"$ROOT", "$SYSTEM", "$COMPILER", "$USER"};
    for (WordRecord* w = g_static[VOC_ROOT].latest; w; w = w->next) {
        const std::uint32_t* counted = *(reinterpret_cast<std::uint32_t**>(w) - 1);
        for (int v = 0; v < 4; ++v)
            if (counted[0] == std::strlen(names[v]) && std::memcmp(counted + 1, names[v], counted[0]) == 0) {
                g_static[v].word = w;
                w->data = reinterpret_cast<std::uint32_t>(&g_static[v]);
            }
    }
    for (int v = 1; v < 4; ++v) g_static[v].link = &g_static[v - 1];
    g_order[0] = &g_static[VOC_ROOT];
    g_order[1] = &g_static[VOC_SYSTEM];
    g_order[2] = &g_static[VOC_COMPILER];
    g_order[3] = &g_static[VOC_USER];
    for (int i = 4; i < SEARCH_ORDER_SLOTS; ++i) g_order[i] = nullptr;
    g_current = g_latest = &g_static[VOC_USER];
    g_image_built = true;
}

// A name entry's bytes: the fields, the characters and a zeroed tail of 4 (the NUL and the
// padding); entries in the reserved room start on 4-byte boundaries.
std::uint32_t entry_bytes_(std::uint32_t n) { return n + 24; }
std::uint32_t room_bytes_(std::uint32_t n) { return (entry_bytes_(n) + 3) & ~3u; }

DictName* entry_block_(std::uint32_t n)
{
    std::uint32_t size = room_bytes_(n);
    if (g_room_end - g_room_next >= size) {
        auto* e = reinterpret_cast<DictName*>(g_room_next);
        g_room_next += size;
        return e;
    }
    return static_cast<DictName*>(mem_alloc_chk(entry_bytes_(n)));
}

[[gnu::always_inline]] inline bool same_(const DictName* e, const char* name, std::uint32_t n)
{
    return e->length == n && name_chars_equal(e->chars, name, n);
}

[[gnu::always_inline]] inline DictName* find_(const char* name, std::uint32_t n, std::uint32_t hash, DictName*** head)
{
    *head = &g_names[hash & (kDictBuckets - 1)];
    for (DictName* e = **head; e; e = e->next)
        if (same_(e, name, n)) return e;
    return nullptr;
}

bool visible_(const WordRecord* w, const Vocabulary* v, bool see_hidden)
{
    if ((w->flags & WORD_HIDDEN) && !see_hidden) return false;
    return !(w->flags & WORD_PRIVATE) || v == g_current;
}

WordRecord* lookup_(const DictName* e, bool see)
{
    if (!e) return nullptr;
    if (e->count == 1 && e->first && visible_(e->first, e->vocabulary, see)) return e->first;
    std::uint32_t name = reinterpret_cast<std::uint32_t>(&e->length);
    for (int i = 0; i < SEARCH_ORDER_SLOTS && g_order[i]; ++i) {
        const Vocabulary* v = g_order[i];
        if (v->word && (v->word->flags & WORD_HIDDEN) && !see) continue;
        for (WordRecord* w = v->latest; w; w = w->next)
            if (w->name == name && visible_(w, v, see)) return w;
    }
    return nullptr;
}

WordRecord* lookup_clearing_(const DictName* e)
{
    MachineState& m = vyn_machine_state;   // machine(), without the call
    WordRecord* w = lookup_(e, m.flags & MACHINE_SEE_HIDDEN);
    m.flags &= ~MACHINE_SEE_HIDDEN;
    return w;
}

// Steps of the set-up for one static word: its name entry (counted, the first word remembered),
// its code at the end of its jump chain when threading, and its descriptor's back-pointer.
void set_up_word_(WordRecord* w, Vocabulary* voc, bool thread)
{
    const std::uint32_t* counted = *(reinterpret_cast<std::uint32_t**>(w) - 1);
    DictName* e = dict_name_get_hashed(reinterpret_cast<const char*>(counted + 1), counted[0], counted[-1]);
    if (!e->first) {
        e->first = w;
        e->vocabulary = voc;
    }
    ++e->count;
    w->name = reinterpret_cast<std::uint32_t>(&e->length);
    if (thread && w->code) w->code = follow_jumps(w->code);
    if (w->action) {
        PrimitiveDescriptor* d = reinterpret_cast<PrimitiveDescriptor*>(w->action);
        if (d->flags & 1) d = reinterpret_cast<PrimitiveDescriptor*>(d->code);
        d->word = reinterpret_cast<std::uint32_t>(w);
    }
}

}  // namespace

/*
================
Static image
================
*/
// A set added while the dictionary is set up joins the image, its chain and the name table at
// once, as the set-up would have entered it; the words made since stay where they are.
void static_words_add(StaticVocabulary vocabulary, const StaticWord* words, int count, const StaticImage* image)
{
    if (g_set_count == kMaxSets) return;
    g_sets[g_set_count++] = {vocabulary, words, count, image};
    if (!g_names) {
        g_image_built = false;
        return;
    }
    Vocabulary* voc = &g_static[vocabulary];
    bool thread = compiler_services().option_byte() & 0x80;
    image_set_(g_sets[g_set_count - 1], [voc, thread](WordRecord* w) {
        set_up_word_(w, voc, thread);
        if ((w->flags & WORD_HASH_ONLY) && voc->latest) return;   // found by hash only
        w->next = voc->latest;
        voc->latest = w;
    });
}

Vocabulary* static_vocabulary(StaticVocabulary vocabulary)
{
    build_image_();
    return &g_static[vocabulary];
}

const void* static_image_start() { return g_image; }

bool in_static_image(const void* word)
{
    return word >= static_cast<const void*>(g_image) && word < static_cast<const void*>(g_image + g_image_used);
}

/*
================
dict_init
================
*/
void dict_init()
{
    if (g_names) return;
    build_image_();
    g_names = static_cast<DictName**>(mem_alloc_zero(kDictBuckets * sizeof(DictName*)));
    bool thread = compiler_services().option_byte() & 0x80;
    std::uint32_t count = 0, chars = 0;
    for (int v = VOC_ROOT; v <= VOC_USER; ++v)
        for (WordRecord* w = g_static[v].latest; w; w = w->next)
            if (in_static_image(w)) ++count, chars += (*(reinterpret_cast<std::uint32_t**>(w) - 1))[0];
    dict_names_reserve(count, chars);
    for (int v = VOC_ROOT; v <= VOC_USER; ++v) {
        Vocabulary* voc = &g_static[v];
        WordRecord* prev = nullptr;
        for (WordRecord* w = voc->latest; w;) {
            WordRecord* next = w->next;
            if (!in_static_image(w)) {
                prev = w;
                w = next;
                continue;
            }
            set_up_word_(w, voc, thread);
            if ((w->flags & WORD_HASH_ONLY) && next) {
                (prev ? prev->next : voc->latest) = next;
                w->next = nullptr;
            } else {
                prev = w;
            }
            w = next;
        }
    }
}

bool dict_ready() { return g_names != nullptr; }

void dict_names_reserve(std::uint32_t count, std::uint32_t chars)
{
    if (!g_names) return;
    std::uint32_t size = chars + count * room_bytes_(0) + count * 3;
    if (g_room_end - g_room_next >= size) return;
    g_room_next = reinterpret_cast<std::uint32_t>(mem_alloc_chk(size));
    g_room_end = g_room_next + size;
}

void dict_forget_table()
{
    g_room_next = g_room_end = 0;
    g_names = nullptr;
    g_image_built = false;
    if (g_observer) g_observer(nullptr);
}

void dict_name_observe(DictNameObserver observer) { g_observer = observer; }

void dict_names_each(void (*visit)(DictName* entry, void* context), void* context)
{
    if (!g_names) return;
    for (std::uint32_t b = 0; b < kDictBuckets; ++b)
        for (DictName* e = g_names[b]; e; e = e->next) visit(e, context);
}

/*
================
Dictionary names
================
*/
DictName* dict_name_get(const char* name, int length)
{
    std::uint32_t n = static_cast<std::uint32_t>(length < 0 ? std::strlen(name) : length);
    return dict_name_get_hashed(name, n, name_hash(name, static_cast<int>(n)));
}

DictName* dict_name_get_hashed(const char* name, std::uint32_t n, std::uint32_t hash)
{
    if (!g_names) dict_init();
    DictName** head;
    if (DictName* e = find_(name, n, hash, &head)) return e;
    // The whole entry set without clearing it first.
    DictName* e = entry_block_(n);
    e->first = nullptr;
    e->vocabulary = nullptr;
    e->count = 0;
    e->length = n;
    name_chars_copy(e->chars, name, n);
    const std::uint32_t zero = 0;
    std::memcpy(e->chars + n, &zero, 4);
    e->next = *head;
    *head = e;
    if (g_observer) g_observer(e);
    return e;
}

DictName* dict_name_find(const char* name, int length)
{
    if (!g_names) return nullptr;
    std::uint32_t n = static_cast<std::uint32_t>(length < 0 ? std::strlen(name) : length);
    DictName** head;
    return find_(name, n, name_hash_of(name, n), &head);
}

DictName* dict_name_find_counted(const std::uint32_t* counted)
{
    return dict_name_find(reinterpret_cast<const char*>(counted + 1), static_cast<int>(counted[0]));
}

DictName* dict_name_next()
{
    char token[256];
    int n = compiler_services().name_read(token, sizeof token);
    return n > 0 ? dict_name_get(token, n) : nullptr;
}

const std::uint32_t* dict_name_next_key()
{
    DictName* e = dict_name_next();
    return e ? &e->length : nullptr;
}

DictName* dict_name_of(const WordRecord* word)
{
    return word && word->name ? entry_of_name_(word->name) : nullptr;
}

const char* word_name(const WordRecord* word)
{
    const DictName* e = dict_name_of(word);
    return e ? e->chars : "";
}

/*
================
Search order
================
*/
Vocabulary** search_order()
{
    build_image_();
    return g_order;
}

Vocabulary* current_vocabulary()
{
    build_image_();
    return g_current;
}

void set_current_vocabulary(Vocabulary* vocabulary) { g_current = vocabulary; }

Vocabulary* latest_vocabulary()
{
    build_image_();
    return g_latest;
}

void set_latest_vocabulary(Vocabulary* vocabulary) { g_latest = vocabulary; }

void search_order_front(Vocabulary* vocabulary)
{
    build_image_();
    int at = 0;
    while (at < SEARCH_ORDER_SLOTS && g_order[at] && g_order[at] != vocabulary) ++at;
    if (at == 0 && g_order[0] == vocabulary) return;
    if (at == SEARCH_ORDER_SLOTS || !g_order[at]) at = SEARCH_ORDER_SLOTS - 1;   // absent: slot 35 drops
    for (int i = at; i > 0; --i) g_order[i] = g_order[i - 1];
    g_order[0] = vocabulary;
}

void vocabulary_front(Vocabulary* vocabulary) { search_order_front(vocabulary); }

void vocabulary_select(Vocabulary* vocabulary)
{
    search_order_front(vocabulary);
    g_current = g_order[0];
}

void dict_word_link(WordRecord* word, DictName* name, Vocabulary* vocabulary)
{
    word->name = reinterpret_cast<std::uint32_t>(&name->length);
    word->next = vocabulary->latest;
    vocabulary->latest = word;
    ++name->count;
    if (!name->first) {
        name->first = word;
        name->vocabulary = vocabulary;
    }
}

/*
================
Lookup
================
*/
// Walks EB and E9 jumps from code. A chain that loops (none ends within 64 hops, or one comes
// back to code) leaves code itself; a jump to itself, and a forward stub's E9 00000000 still
// waiting for its definition, end the walk where they stand.
std::uint32_t follow_jumps(std::uint32_t code)
{
    std::uint32_t at = code;
    for (int hops = 0; at; ++hops) {
        if (hops == 64) return code;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(at);
        std::uint32_t next;
        if (p[0] == 0xEB) {
            next = at + 2 + static_cast<std::int8_t>(p[1]);
        } else if (p[0] == 0xE9) {
            std::int32_t d;
            std::memcpy(&d, p + 1, 4);
            if (d == 0) break;
            next = at + 5 + d;
        } else {
            break;
        }
        if (next == at) break;
        if (next == code) return code;
        at = next;
    }
    return at;
}

int word_find(const char* name, int length, std::uint32_t* code)
{
    WordRecord* w = lookup_clearing_(dict_name_find(name, length));
    if (!w) return 0;
    *code = w->flags & WORD_RAW_CODE ? w->code : follow_jumps(w->code);
    return w->flags & WORD_IMMEDIATE ? 1 : -1;
}

WordRecord* find_word(const std::uint32_t* counted)
{
    return lookup_clearing_(dict_name_find_counted(counted));
}

WordRecord* word_lookup(const char* name, int length)
{
    return lookup_clearing_(dict_name_find(name, length));
}

WordRecord* vocabulary_find_if(Vocabulary* vocabulary, WordPredicate predicate, void* context)
{
    for (WordRecord* w = vocabulary ? vocabulary->latest : nullptr; w; w = w->next)
        if (predicate(w, context) == 0) return w;
    return nullptr;
}

WordRecord* vocabularies_find_if(WordPredicate predicate, void* context)
{
    for (Vocabulary* v = latest_vocabulary(); v; v = v->link)
        if (WordRecord* w = vocabulary_find_if(v, predicate, context)) return w;
    return nullptr;
}

int word_name_matches(const char* name, const WordRecord* word)
{
    const char* own = word_name(word);
    if (std::strcmp(own, name) == 0) return 0;
    const char* cls = compiler_services().current_class_name();
    std::size_t n = std::strlen(name);
    if (cls && own[0] == '$' && std::strncmp(own + 1, name, n) == 0 && std::strncmp(own + 1 + n, "$$", 2) == 0) {
        const char* rest = own + 3 + n;
        std::size_t c = std::strlen(cls);
        if (std::strncmp(rest, cls, c) == 0 && rest[c] == '$' && rest[c + 1] == 0) return 0;
    }
    return -4;
}

}  // namespace vyn
