// Native entries: name forms, lookup in classes and vocabularies, and the call thunks.
#include "vyn/compiler/externs/extern_natives.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vyn/runtime/machine/native_call_tables.h"
#include "vyn/runtime/name_builder.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

constexpr int kBaseDepthMax = 32;   // a loop in the bases ends the walk there

// The parts of a name: the function part, and the class part ("*": any class; none: no class).
struct NameParts {
    const char* function;
    int         function_length;
    const char* cls;
    int         class_length;   // -1 without a class part
};

// The second '$' of a name starting with '$', or none.
const char* second_dollar_(const char* name, int length)
{
    if (length < 2 || name[0] != '$') return nullptr;
    return static_cast<const char*>(std::memchr(name + 1, '$', std::size_t(length - 1)));
}

// "$f$..." names compare f only; anything else is compared whole.
NameParts split_(const char* name, int length)
{
    NameParts p{name, length, nullptr, -1};
    const char* second = second_dollar_(name, length);
    if (!second) return p;
    p.function = name + 1;
    p.function_length = int(second - name - 1);
    const char* rest = second + 1;
    const char* end = name + length;
    if (rest < end && *rest == '*') {
        p.cls = rest;
        p.class_length = 1;
    } else if (rest < end && *rest == '$') {
        const char* cls = rest + 1;
        const char* close = static_cast<const char*>(std::memchr(cls, '$', std::size_t(end - cls)));
        p.cls = cls;
        p.class_length = int((close ? close : end) - cls);
    }
    return p;
}

bool same_(const char* a, int a_length, const char* b, int b_length)
{
    return a_length == b_length && std::memcmp(a, b, std::size_t(a_length)) == 0;
}

// The match of an entry's name with a searched name split once for the whole search.
int parts_match_(const DictName* own, const NameParts& n, const char* class_name, bool member)
{
    if (!own) return -4;
    NameParts e = split_(own->chars, int(own->length));
    if (!same_(e.function, e.function_length, n.function, n.function_length)) return -4;
    if (!class_name && e.class_length < 0) return 0;
    if (!class_name || e.class_length < 0) return -4;
    if (member && same_(e.cls, e.class_length, "*", 1)) return 0;
    return same_(e.cls, e.class_length, class_name, int(std::strlen(class_name))) ? 0 : -4;
}

int match_(const WordRecord* entry, const char* name, int length, const char* class_name, bool member)
{
    return parts_match_(dict_name_of(entry), split_(name, length), class_name, member);
}

// Entries that can match a name with the function part F: the entry named F itself, and entries
// "$F$..." (F without '$'). The latter are few: they are indexed by their function part, kept
// current by the dictionary's observer (installed before any table exists) and emptied with the
// table. Other entries never match a function part but their own whole name.
using NameList = std::vector<const DictName*>;
struct NameIndex {
    std::unordered_map<std::string_view, NameList> by_function;
    bool built = false;
    bool stale = false;   // the table went: emptied on the index's next use, not at shutdown
};

NameIndex& name_index_()
{
    static NameIndex* index = new NameIndex;   // never destroyed: shutdown at exit may still drop it
    if (index->stale) {
        index->by_function = {};
        index->stale = false;
    }
    return *index;
}

void name_index_add_(DictName* entry, void*)
{
    // Without a second '$' an entry is matched by its whole name only.
    const char* second = second_dollar_(entry->chars, int(entry->length));
    if (!second) return;
    std::size_t function_length = std::size_t(second - entry->chars - 1);
    name_index_().by_function[std::string_view(entry->chars + 1, function_length)].push_back(entry);
}

void name_index_observe_(DictName* entry)
{
    if (entry) {
        if (second_dollar_(entry->chars, int(entry->length)) && name_index_().built) name_index_add_(entry, nullptr);
        return;
    }
    // The table is dropped; the next one is observed from its first entry.
    NameIndex& index = name_index_();
    index.stale = true;
    index.built = true;
}

// Installed at program start: no table exists yet, so the empty index is complete.
const bool g_index_observed = [] {
    dict_name_observe(name_index_observe_);
    name_index_().built = !dict_name_find("$ROOT");
    return true;
}();

void name_add_if_match_(const DictName* e, const NameParts& n, const char* class_name, NameList& out)
{
    if (e && e->count && parts_match_(e, n, class_name, false) == 0) out.push_back(e);
}

// The names an entry matching the search can have (by match_native_name) that some word still has.
void matching_names_(const char* name, int length, const char* class_name, NameList& out)
{
    NameIndex& index = name_index_();
    if (!index.built) {
        dict_name_observe(name_index_observe_);
        dict_names_each(name_index_add_, nullptr);
        index.built = true;
    }
    out.clear();
    NameParts n = split_(name, length);
    name_add_if_match_(dict_name_find(n.function, n.function_length), n, class_name, out);
    auto found = index.by_function.find(std::string_view(n.function, std::size_t(n.function_length)));
    if (found == index.by_function.end()) return;
    for (const DictName* e : found->second) name_add_if_match_(e, n, class_name, out);
}

bool named_one_of_(const WordRecord* w, const NameList& names)
{
    for (const DictName* e : names)
        if (w->name == reinterpret_cast<std::uint32_t>(&e->length)) return true;
    return false;
}

WordRecord* vocabulary_search_(Vocabulary* v, const NameList& names)
{
    for (WordRecord* w = v ? v->latest : nullptr; w; w = w->next)
        if (named_one_of_(w, names) && native_entry_kind(w)) return w;
    return nullptr;
}

// The walk's answer without the walk, when every name has one word, which is linked in the chain
// of the vocabulary its entry records (words leave a chain only through forget_word and
// function_undo, which uncount them; hash-only words are left out of their chain): the words
// sort by the walk's vocabulary order, and only a vocabulary holding two of them is walked.
// False when the names do not allow it.
bool search_by_names_(Vocabulary* space, const NameList& names, WordRecord** found)
{
    struct Candidate {
        WordRecord* word;
        Vocabulary* vocabulary;
    };
    Candidate words[8];
    int n = 0;
    for (const DictName* e : names) {
        if (e->count != 1 || !e->first || (e->first->flags & WORD_HASH_ONLY) || n == 8) return false;
        if (native_entry_kind(e->first)) words[n++] = {e->first, e->vocabulary};
    }
    auto in_ = [&](Vocabulary* v) -> int {
        int count = 0, at = -1;
        for (int i = 0; i < n; ++i)
            if (words[i].vocabulary == v) ++count, at = i;
        if (count == 1) *found = words[at].word;
        if (count > 1) *found = vocabulary_search_(v, names);
        return count;
    };
    *found = nullptr;
    if (!n || (space && in_(space))) return true;
    for (Vocabulary* v = latest_vocabulary(); v; v = v->link)
        if (v != space && in_(v)) return true;
    return true;
}

// The given vocabulary, then every other one.
WordRecord* vocabularies_search_(Vocabulary* space, const char* name, int length, const char* class_name)
{
    NameList names;
    matching_names_(name, length, class_name, names);
    if (names.empty()) return nullptr;
    WordRecord* found;
    if (search_by_names_(space, names, &found)) return found;
    if (WordRecord* w = vocabulary_search_(space, names)) return w;
    for (Vocabulary* v = latest_vocabulary(); v; v = v->link)
        if (v != space)
            if (WordRecord* w = vocabulary_search_(v, names)) return w;
    return nullptr;
}

const TypeRecord* class_of_(std::uint32_t cls)
{
    const TypeRecord* t = type_record(cls);
    return t && (t->flags & TYPE_CLASS) ? t : nullptr;
}

// A class's method words, then entries named for the class (the namespace's first), then its bases.
WordRecord* member_walk_(const TypeRecord* t, const char* name, int length, Vocabulary* space, int depth, ClassesSeen& seen)
{
    if (!t || depth > kBaseDepthMax) return nullptr;
    const char* class_name = t->name ? t->name : "";
    NameParts n = split_(name, length);
    for (const MethodEntry* m = t->methods; m; m = m->next)
        if (m->word && (m->word->flags & WORD_FUNCTION) && parts_match_(dict_name_of(m->word), n, class_name, true) == 0)
            return m->word;
    if (WordRecord* w = vocabularies_search_(space, name, length, class_name)) return w;
    for (const BaseEntry* b = t->bases; b; b = b->next)
        if (seen.first(b->base))
            if (WordRecord* w = member_walk_(class_of_(b->base), name, length, space, depth + 1, seen)) return w;
    return nullptr;
}

}  // namespace

bool native_entry_raw(const WordRecord* word) { return word && (word->flags & WORD_KIND_MASK) == NATIVE_RAW; }

std::uint32_t native_entry_address(const WordRecord* raw) { return *reinterpret_cast<const std::uint32_t*>(word_data_cell(raw)); }

bool native_entry_kind(const WordRecord* word)
{
    std::uint32_t k = word ? word->flags & WORD_KIND_MASK : 0;
    return k == NATIVE_COMPLETE || k == NATIVE_DATA_STACK || k == NATIVE_RAW;
}

int match_native_name(const WordRecord* entry, const char* name, int length, const char* class_name)
{
    return match_(entry, name, length, class_name, false);
}

int match_native_member(const WordRecord* entry, const char* name, int length, const char* class_name)
{
    return match_(entry, name, length, class_name, true);
}

WordRecord* find_native_member(std::uint32_t cls, const char* name, int length)
{
    ClassesSeen seen;
    return member_walk_(class_of_(cls), name, length, current_vocabulary(), 0, seen);
}

/*
================
find_native

A method: its class and bases (their method words and entries named for them), then entries of
the name without a class. A function: the vocabularies, a static word of the name, an exported
symbol.
================
*/
WordRecord* find_native(const char* name, std::uint32_t cls, Vocabulary* space)
{
    if (!name || !*name) return nullptr;
    if (!space) space = current_vocabulary();
    int length = int(std::strlen(name));
    const TypeRecord* t = class_of_(cls);
    if (t)
        if (ClassesSeen seen; WordRecord* w = member_walk_(t, name, length, space, 0, seen)) return w;
    if (WordRecord* w = vocabularies_search_(space, name, length, nullptr)) return w;
    if (t) return nullptr;
    NameParts n = split_(name, length);
    if (WordRecord* w = word_lookup(n.function, n.function_length))
        if (native_entry_kind(w) && match_native_name(w, name, length, nullptr) == 0) return w;
    std::string plain(n.function, std::size_t(n.function_length));
    std::uint32_t address = native_symbol_find(plain.c_str());
    if (!address) return nullptr;
    Vocabulary* saved = current_vocabulary();
    set_current_vocabulary(space);
    WordRecord* w = add_native_word(plain.c_str(), NATIVE_RAW, address);
    set_current_vocabulary(saved);
    return w;
}

/*
================
Call thunks
================
*/
const char* call_thunk_name(int row, int index, bool method)
{
    static const char* const kRows[NATIVE_ROWS] = {"C", "CC", "HC", "UC", "LC", "FC", "DC", "BC"};
    static char name[32];
    const char* form = index == 0 || !method ? "Fnc" : "Meth";
    char count = index == NATIVE_COLUMN_COUNTED ? 'N' : char('0' + index);
    return NameBuilder(name, sizeof name).add("_vynRtCall").add(kRows[row]).add(form).add(count).text();
}

CallThunk call_thunk_for(std::uint32_t result_type, int parameters, int parameter_words, bool method)
{
    int row = NATIVE_ROW_32;
    switch (result_type ? type_kind(type_record(result_type)) : KIND_VOID) {
    case KIND_VOID: row = NATIVE_ROW_NONE; break;
    case KIND_UINT8: case KIND_INT8: case KIND_UCHAR: case KIND_CHAR: row = NATIVE_ROW_8; break;
    case KIND_BOOL: case KIND_BOOL8: row = NATIVE_ROW_BOOL; break;
    case KIND_UINT16: case KIND_INT16: row = NATIVE_ROW_16; break;
    case KIND_UINT64: case KIND_INT64: case KIND_UNIV64: row = NATIVE_ROW_64; break;
    case KIND_FLOAT: row = NATIVE_ROW_FLOAT; break;
    case KIND_DOUBLE: row = NATIVE_ROW_DOUBLE; break;
    default: break;
    }
    int index = parameters < NATIVE_COLUMN_COUNTED ? parameters : NATIVE_COLUMN_COUNTED;
    if (parameter_words != parameters * native_row_factor(row)) index = NATIVE_COLUMN_COUNTED;
    const NativeCallTable& table = method ? native_call_method_table() : native_call_function_table();
    CallThunk thunk{nullptr, table[row][index], row, index};
    thunk.descriptor = primitive_find(call_thunk_name(row, index, method));
    return thunk;
}

void native_entry_set_thunk(WordRecord* entry, const CallThunk& thunk)
{
    // The stub: BA cell (5 bytes), then E9 rel32 to the thunk.
    std::uint8_t* code = reinterpret_cast<std::uint8_t*>(entry->code);
    std::int32_t jump = std::int32_t(thunk.code - (entry->code + 10));
    std::memcpy(code + 6, &jump, 4);
    entry->action = reinterpret_cast<std::uint32_t>(thunk.descriptor);
}

}  // namespace vyn
