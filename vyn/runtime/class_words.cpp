/*
 * Answers questions about script classes by walking the method and base lists of their type
 * records. The word lookups share one depth-first walk that takes an accept test and returns the
 * first word accepted, so a class's own words win over inherited ones. The relation and name tests
 * go through the base lists by themselves, with memory_readable checks that the word walk does not
 * make. Nothing is kept between calls: a search through deeper bases starts with a fresh set of
 * visited classes.
 */
#include "vyn/runtime/type_records.h"

#include <cstring>

#include "platform/memory_probe.h"

namespace vyn {

namespace {

// Deep enough for any declared hierarchy; a damaged base list that loops ends here.
constexpr int kMaxBaseDepth = 64;

template <class Accept>
WordRecord* walk_(std::uint32_t cls, bool bases, int depth, Accept accept, ClassesSeen& seen)
{
    TypeRecord* t = type_record(cls);
    if (!t || depth > kMaxBaseDepth) return nullptr;
    for (MethodEntry* m = t->methods; m; m = m->next)
        if (m->word && accept(t, m->word)) return m->word;
    if (!bases) return nullptr;
    // The set is shared by the whole walk, so a base reached along two paths is searched once, at
    // its first place in depth-first order.
    for (BaseEntry* b = t->bases; b; b = b->next)
        if (seen.first(b->base))
            if (WordRecord* w = walk_(b->base, true, depth + 1, accept, seen)) return w;
    return nullptr;
}

template <class Accept>
WordRecord* walk_(std::uint32_t cls, bool bases, Accept accept)
{
    ClassesSeen seen;
    seen.first(cls);
    return walk_(cls, bases, 0, accept, seen);
}

// "name" alone, or "$name$$..." with the member part equal to name.
bool member_named_(const char* own, const char* name)
{
    if (std::strcmp(own, name) == 0) return true;
    std::size_t n = std::strlen(name);
    // The tests run left to right, so the bytes after the name are read only once it has matched:
    // "$size$$x" fits "size" through the '$' at 5 and 6.
    return own[0] == '$' && std::strncmp(own + 1, name, n) == 0 && own[1 + n] == '$' && own[2 + n] == '$';
}

// Whether target is among the bases of cls; a class entered once is not entered again, so a base
// list that leads back into the walk ends there.
bool reaches_(std::uint32_t cls, std::uint32_t target, ClassesSeen& seen, int depth)
{
    TypeRecord* t = type_record(cls);
    if (!t || depth >= kMaxBaseDepth || !orvel::platform::memory_readable(t, sizeof *t)) return false;
    int n = 0;
    for (BaseEntry* b = t->bases; b && n < kMaxBaseDepth; b = b->next, ++n) {
        if (!orvel::platform::memory_readable(b, sizeof *b)) return false;
        if (b->base == target) return true;
        if (seen.first(b->base) && reaches_(b->base, target, seen, depth + 1)) return true;
    }
    return false;
}

}  // namespace

bool types_related(std::uint32_t a, std::uint32_t b)
{
    if (a == b) return a != 0;
    // Each direction needs its own set, since classes visited from a must stay open to the walk
    // from b.
    ClassesSeen from_a, from_b;
    from_a.first(a);
    from_b.first(b);
    return reaches_(a, b, from_a, 0) || reaches_(b, a, from_b, 0);
}

bool class_named(std::uint32_t cls, const char* name, bool bases)
{
    const TypeRecord* t = type_record(cls);
    if (!t || !name || !orvel::platform::memory_readable(t, sizeof *t)) return false;
    if (t->name && std::strcmp(t->name, name) == 0) return true;
    int n = 0;
    // Only direct bases are compared; a base of a base is not found by name here.
    for (const BaseEntry* b = bases ? t->bases : nullptr; b && n < kMaxBaseDepth; b = b->next, ++n) {
        const TypeRecord* r = orvel::platform::memory_readable(b, sizeof *b) ? type_record(b->base) : nullptr;
        if (r && r->name && std::strcmp(r->name, name) == 0) return true;
    }
    return false;
}

WordRecord* class_find_if(std::uint32_t cls, WordPredicate predicate, void* context, bool stay_in_class)
{
    // A predicate accepts a word by returning 0, as in a comparison.
    return walk_(cls, !stay_in_class, [&](TypeRecord*, WordRecord* w) { return predicate(w, context) == 0; });
}

WordRecord* class_find_function_if(std::uint32_t cls, WordPredicate predicate, void* context)
{
    return walk_(cls, true, [&](TypeRecord*, WordRecord* w) {
        return (w->flags & WORD_FUNCTION) && predicate(w, context) == 0;
    });
}

WordRecord* class_member_find(std::uint32_t cls, const char* name)
{
    return walk_(cls, true, [&](TypeRecord* t, WordRecord* w) {
        // The flag is tested on the record that lists the word, which may be a base of cls.
        return (t->flags & TYPE_CLASS) && member_named_(word_name(w), name);
    });
}

}  // namespace vyn
