#include "vyn/runtime/machine/primitive_words.h"

#include "vyn/runtime/code_space.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/runtime_errors.h"

namespace vyn {

namespace {

constexpr std::uint32_t kIndexBuckets = 512;
constexpr int           kMaxIndexed = 2048;
constexpr std::size_t   kAliasNameMax = 256;

// The address index: single primitives by code address, bucket (code >> 4) & 0x1FF. Descriptors
// and their code are part of the program, so the index is built once per process.
struct IndexNode {
    IndexNode*           next;
    PrimitiveDescriptor* descriptor;
};
IndexNode* g_buckets[kIndexBuckets];
IndexNode  g_nodes[kMaxIndexed];
int        g_node_count = 0;
bool       g_indexed = false;
bool       g_registered = false;
PrimitiveClassifier g_classifier = nullptr;

std::uint32_t bucket_(std::uint32_t code) { return (code >> 4) & (kIndexBuckets - 1); }

void index_add_(PrimitiveDescriptor* d)
{
    if (!d || g_node_count == kMaxIndexed) return;
    // One walk finds both an entry under the same code and the bucket's end: appended, the bucket
    // keeps the order of entry.
    IndexNode** at = &g_buckets[bucket_(d->code)];
    for (; *at; at = &(*at)->next)
        if ((*at)->descriptor->code == d->code) return;
    if (g_classifier) g_classifier(d);
    while (*at) at = &(*at)->next;   // the classifier may have entered others
    IndexNode* node = &g_nodes[g_node_count++];
    *node = {nullptr, d};
    *at = node;
}

// The descriptor's place in the word list: the list names its descriptors in the order of their
// one array. -1 for a descriptor not of the list.
int list_index_(const PrimitiveDescriptor* d)
{
    const PrimitiveWordList& list = primitive_word_list();
    if (!d || !list.named_count) return -1;
    const PrimitiveDescriptor* first = list.named[0].descriptor;
    std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(d) - reinterpret_cast<std::uintptr_t>(first);
    std::uintptr_t index = offset / sizeof(PrimitiveDescriptor);
    if (offset % sizeof(PrimitiveDescriptor) || index >= std::uintptr_t(list.named_count)) return -1;
    return list.named[index].descriptor == d ? int(index) : -1;
}

const char* name_of_(const PrimitiveDescriptor* d)
{
    int i = list_index_(d);
    return i < 0 ? nullptr : primitive_word_list().named[i].name;
}

// The "$" alias name of the list's i-th descriptor; none for a descriptor not of the list, without
// a name or with a long one.
const PrimitiveAliasName* alias_name_at_(int i)
{
    if (i < 0) return nullptr;
    const PrimitiveAliasName* a = &primitive_word_list().aliases[i];
    return a->length > 1 && a->length + 1 <= kAliasNameMax ? a : nullptr;
}

const PrimitiveAliasName* alias_name_(const PrimitiveDescriptor* d) { return alias_name_at_(list_index_(d)); }

WordRecord* alias_of_(const PrimitiveDescriptor* d, const char* name, std::uint32_t length)
{
    DictName* entry = dict_name_find(name, static_cast<int>(length));
    if (!entry || !entry->count || !entry->first) return nullptr;
    WordRecord* w = entry->first;
    return w->data == reinterpret_cast<std::uint32_t>(d) ? w : nullptr;
}

// The alias "$" + name: a hidden word of kind 7 in COMPILER whose code is the primitive's, with
// the primitive in its data and its code address in its value. Made once per dictionary: a
// dictionary set up before has its aliases looked for first. The word maker's steps for a word
// without forward resolution, taken directly: the caller holds the definition area open with
// room reserved at here, which is at.
void alias_make_(PrimitiveDescriptor* d, Vocabulary* compiler, bool look, WordRecord*& at)
{
    // The table's descriptors are the list's one array: the place is the distance from its start.
    const PrimitiveAliasName* a = alias_name_at_(int(d - primitive_word_list().named[0].descriptor));
    if (!a || (look && alias_of_(d, a->text, a->length))) return;
    DictName* entry = dict_name_get_hashed(a->text, a->length, a->hash);
    WordRecord* w = at++;
    here_set(reinterpret_cast<std::uint32_t>(at));
    std::uint32_t descriptor = reinterpret_cast<std::uint32_t>(d);
    *w = {nullptr, descriptor, d->code, PRIMITIVE_ALIAS_KIND, 0, descriptor, d->code};
    dict_word_link(w, entry, compiler);
}

}  // namespace

void primitive_words_register()
{
    if (g_registered) return;
    g_registered = true;
    const PrimitiveWordList& list = primitive_word_list();
    primitives_register(list.named, list.named_count, list.named_hashes, list.name_index);
    if (list.system_count) static_words_add(VOC_SYSTEM, list.system, list.system_count, list.system_image);
    if (list.compiler_count) static_words_add(VOC_COMPILER, list.compiler, list.compiler_count, list.compiler_image);
}

int primitive_words_start()
{
    primitive_words_register();
    const PrimitiveWordList& list = primitive_word_list();
    bool look = dict_ready();
    return run_guarded([&] {
        dict_init();
        if (!look) {
            std::uint32_t chars = 0;
            for (int i = 0; i < list.named_count; ++i) chars += list.aliases[i].length;
            dict_names_reserve(std::uint32_t(list.named_count), chars);
        }
        Vocabulary* compiler = static_vocabulary(VOC_COMPILER);
        enter_definition_area();
        // Room for an alias of every named primitive: they are made one after the other.
        code_reserve(std::uint32_t(list.named_count) * sizeof(WordRecord));
        WordRecord* at = reinterpret_cast<WordRecord*>(here());
        for (int i = 0; i < list.entry_count; ++i) {
            const PrimitiveEntry& e = list.entries[i];
            if (e.group) {
                for (PrimitiveDescriptor* member : e.group->member) {
                    if (!member) continue;
                    member->reserved = reinterpret_cast<std::uint32_t>(e.group);
                    if (!g_indexed) index_add_(member);
                    alias_make_(member, compiler, look, at);
                }
            } else {
                if (!g_indexed) index_add_(e.single);
                alias_make_(e.single, compiler, look, at);
            }
        }
        leave_definition_area();
        g_indexed = true;
        compiler_services().emitter_start(primitive_find("_vy_NOP"));
    });
}

PrimitiveDescriptor* primitive_at(std::uint32_t code)
{
    for (IndexNode* n = g_buckets[bucket_(code)]; n; n = n->next)
        if (n->descriptor->code == code) return n->descriptor;
    return nullptr;
}

void primitive_index_add(PrimitiveDescriptor* descriptor) { index_add_(descriptor); }

void primitive_index_remove(const PrimitiveDescriptor* descriptor)
{
    for (IndexNode** at = &g_buckets[bucket_(descriptor->code)]; *at; at = &(*at)->next)
        if ((*at)->descriptor == descriptor) {
            *at = (*at)->next;
            return;
        }
}

const char* primitive_name(const PrimitiveDescriptor* descriptor) { return name_of_(descriptor); }

void set_primitive_classifier(PrimitiveClassifier classifier) { g_classifier = classifier; }

PrimitiveGroup* primitive_group_of(const PrimitiveDescriptor* descriptor)
{
    return descriptor ? reinterpret_cast<PrimitiveGroup*>(descriptor->reserved) : nullptr;
}

WordRecord* primitive_alias(const PrimitiveDescriptor* descriptor)
{
    const PrimitiveAliasName* a = alias_name_(descriptor);
    return a ? alias_of_(descriptor, a->text, a->length) : nullptr;
}

}  // namespace vyn
