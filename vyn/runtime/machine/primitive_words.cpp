#include "vyn/runtime/machine/primitive_words.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "vyn/runtime/code_space.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/runtime_errors.h"

namespace vyn {

namespace {

constexpr std::uint32_t kIndexBuckets = 512;
constexpr int           kMaxIndexed = 2048;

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
    if (!d || primitive_at(d->code) || g_node_count == kMaxIndexed) return;
    if (g_classifier) g_classifier(d);
    IndexNode* node = &g_nodes[g_node_count++];
    // Appended, so that the bucket keeps the order of entry.
    IndexNode** at = &g_buckets[bucket_(d->code)];
    while (*at) at = &(*at)->next;
    *node = {nullptr, d};
    *at = node;
}

// The word list's first name of each descriptor, found through a map made once (the list is
// part of the program).
const char* name_of_(const PrimitiveDescriptor* d)
{
    static const std::unordered_map<const PrimitiveDescriptor*, const char*> names = [] {
        std::unordered_map<const PrimitiveDescriptor*, const char*> m;
        const PrimitiveWordList& list = primitive_word_list();
        for (int i = 0; i < list.named_count; ++i) m.emplace(list.named[i].descriptor, list.named[i].name);
        return m;
    }();
    auto found = names.find(d);
    return found == names.end() ? nullptr : found->second;
}

std::string alias_name_(const PrimitiveDescriptor* d)
{
    const char* name = name_of_(d);
    return name ? std::string("$") + name : std::string();
}

// The alias "$" + name: a hidden word of kind 7 in COMPILER whose code is the primitive's, with
// the primitive in its data and its code address in its value. Made once per dictionary.
void alias_make_(PrimitiveDescriptor* d)
{
    if (!d || primitive_alias(d)) return;
    std::string name = alias_name_(d);
    if (name.empty()) return;
    Vocabulary* saved = current_vocabulary();
    set_current_vocabulary(static_vocabulary(VOC_COMPILER));
    enter_definition_area();
    WordRecord* w = compiler_services().word_make(name.c_str(), PRIMITIVE_ALIAS_KIND, false);
    leave_definition_area();
    set_current_vocabulary(saved);
    if (!w) return;
    w->action = reinterpret_cast<std::uint32_t>(d);
    w->code = d->code;
    w->data = reinterpret_cast<std::uint32_t>(d);
    w->value = d->code;
}

}  // namespace

void primitive_words_register()
{
    if (g_registered) return;
    g_registered = true;
    const PrimitiveWordList& list = primitive_word_list();
    primitives_register(list.named, list.named_count);
    if (list.system_count) static_words_add(VOC_SYSTEM, list.system, list.system_count);
    if (list.compiler_count) static_words_add(VOC_COMPILER, list.compiler, list.compiler_count);
}

int primitive_words_start()
{
    primitive_words_register();
    const PrimitiveWordList& list = primitive_word_list();
    return run_guarded([&] {
        dict_init();
        for (int i = 0; i < list.entry_count; ++i) {
            const PrimitiveEntry& e = list.entries[i];
            if (e.group) {
                for (PrimitiveDescriptor* member : e.group->member) {
                    if (!member) continue;
                    member->reserved = reinterpret_cast<std::uint32_t>(e.group);
                    if (!g_indexed) index_add_(member);
                    alias_make_(member);
                }
            } else {
                if (!g_indexed) index_add_(e.single);
                alias_make_(e.single);
            }
        }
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
    std::string name = alias_name_(descriptor);
    DictName* entry = name.empty() ? nullptr : dict_name_find(name.c_str());
    if (!entry || !entry->count || !entry->first) return nullptr;
    WordRecord* w = entry->first;
    return w->data == reinterpret_cast<std::uint32_t>(descriptor) ? w : nullptr;
}

}  // namespace vyn
