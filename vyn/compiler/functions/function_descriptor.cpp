// Function descriptors: building them from the function being compiled, matching a new header
// against the overloads of its name, the overload order and internal names of code words.
#include <cstring>
#include <string>

#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/functions/function_internal.h"
#include "vyn/compiler/declarations/namespaces.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/types/type_conversions.h"
#include "vyn/compiler/types/type_letters.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/runtime/call_release.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/univ_call_cache.h"

namespace vyn {

namespace {

// The frame's parameters and locals as slot records: the cell offset from EBP, the name, the type
// and LOCAL_STRONG for a strong one (the exit's release reads only those).
const LocalSlot* named_slots_(const FunctionState& f)
{
    LocalSlot* first = nullptr;
    LocalSlot** tail = &first;
    for (int i = 0; i < f.parameter_count + f.local_count && i < kFrameWordsMax; ++i) {
        const FunctionSlot& s = f.slots[i];
        auto* slot = static_cast<LocalSlot*>(mem_alloc_zero(sizeof(LocalSlot)));
        slot->flags = (s.qualifiers & ELEM_STRONG) ? std::uint32_t(LOCAL_STRONG) : 0u;
        slot->offset = 4 * s.slot;
        slot->name = s.name;
        slot->type = s.type;
        *tail = slot;
        tail = const_cast<LocalSlot**>(&slot->next);
    }
    return first;
}

int g_internal = 0;   // the running number of internal names

// Untyped, `Univ` and the root class `Any` take any value: a prototype written with one of them
// matches a definition written with another.
bool untyped_(std::uint32_t type)
{
    int k = static_cast<int>(type_kind(type_record(type)));
    return !type || k == KIND_UNDEF || k == KIND_UNIV || type == builtin_type_address(KIND_CLASS);
}

bool same_parameter_(const ParameterRecord* old, const FunctionSlot& now)
{
    const std::uint32_t bits = ELEM_RAW | ELEM_CONST;
    if ((old->flags & bits) != (now.qualifiers & bits)) return false;
    if (same_type(old->type, now.type) || types_related(old->type, now.type)) return true;
    return untyped_(old->type) && untyped_(now.type);
}

// The visible parameters of the frame (hidden "$L" words left out).
int visible_parameters_(const FunctionState& f, const FunctionSlot** out)
{
    int n = 0;
    for (int i = 0; i < f.parameter_count; ++i)
        if (f.slots[i].ident) out[n++] = &f.slots[i];
    return n;
}

bool parameters_match_(const FunctionRecord* d, const FunctionState& f)
{
    const FunctionSlot* params[kFrameWordsMax];
    int n = visible_parameters_(f, params);
    if (parameter_count(d) != n || (d->parameter_words && d->parameter_words != f.parameter_words)) return false;
    if ((d->flags & FN_ELLIPSIS) != (f.flags & FN_ELLIPSIS)) return false;
    const ParameterRecord* p = d->parameters;
    for (int i = 0; i < n && p; ++i, p = p->next)
        if (!same_parameter_(p, *params[i])) return false;
    return true;
}

ParameterRecord* parameter_list_(const FunctionSlot* const* slots, int n, const std::uint32_t* types, const std::uint32_t* flags,
                                 bool names)
{
    if (n <= 0) return nullptr;
    ParameterRecord* list = static_cast<ParameterRecord*>(mem_alloc_zero(sizeof(ParameterRecord) * std::size_t(n)));
    for (int i = 0; i < n; ++i) {
        list[i].next = i + 1 < n ? &list[i + 1] : nullptr;
        if (slots) {
            list[i].type = slots[i]->type;
            list[i].flags = slots[i]->qualifiers & (ELEM_CONST | ELEM_RAW | ELEM_STRONG | ELEM_WEAK | ELEM_PRIVATE | PARAM_REST);
            list[i].name = names ? slots[i]->name : nullptr;
        } else {
            list[i].type = types[i];
            list[i].flags = flags[i];
        }
    }
    return list;
}

}  // namespace

/*
================
find_prototype
================
*/
const char* declared_unnamed_name(const FunctionState& f)
{
    const TypeRecord* t = type_record(f.owner_class);
    if (!t) return nullptr;
    auto fits = [&f](std::uint32_t descriptor) {
        const auto* d = reinterpret_cast<const FunctionRecord*>(descriptor);
        return d && !d->template_text && parameters_match_(d, f) ? d->name : nullptr;
    };
    if (f.header == HEADER_CTOR)
        for (const MethodEntry* e = t->constructors; e; e = e->next)
            if (const char* name = fits(e->descriptor)) return name;
    if (f.header == HEADER_DTOR)
        for (const DestructorEntry* e = t->destructors; e; e = e->next)
            if (const char* name = fits(e->descriptor)) return name;
    return nullptr;
}

int find_prototype(FunctionState& f)
{
    CompilerContext& c = cctx();
    for (FunctionRecord* d = function_definitions(f.ident); d; d = d->overload) {
        if (d->template_text || d->depth != f.depth || d->cls != f.owner_class) continue;
        if (d->owner != f.namespace_record) continue;   // another namespace's function of the name
        if (!d->word && !(d->flags & FUNC_HAS_BODY)) continue;   // not one of ours: a built-in definition
        if (!parameters_match_(d, f)) continue;
        // The const form of a method its class has in the plain form conflicts: its body is read
        // over, so the conflict is reported.
        if ((f.flags & FN_CONST_METHOD) && !(d->flags & FN_CONST_METHOD) && d->cls == f.owner_class) {
            vyn_error("method %'M is redefined as 'const'", reinterpret_cast<std::uint32_t>(d));
            return -67;
        }
        int code = 0;
        if ((d->flags & 0x80) && (f.flags & 0x80) && !(f.flags & FUNC_ANY_RESULTS) && !(d->flags & FUNC_ANY_RESULTS)) {
            int old_count = static_cast<int>(d->result_count);
            if (old_count != f.result_count) {
                if (!c.pragmas.can_redef)
                    vyn_error("%s is redefined with different number of return values,\nold = %d, new = %d", f.name, old_count,
                              f.result_count);
                code = -67;
            } else {
                const ParameterRecord* r = d->results;
                for (int i = 0; i < old_count && r && !code; ++i, r = r->next) {
                    std::uint32_t now = f.result_types[i];
                    if (same_type(r->type, now) || types_related(r->type, now)) continue;
                    if (!c.pragmas.can_redef)
                        vyn_error("%s is redefined with different type of return value %d,\nold = %T, new = %T", f.name, i + 1,
                                  r->type, now);
                    code = -67;
                }
            }
        }
        if (code) return code;
        f.word = d->word;
        f.descriptor = d;
        return 0;
    }
    return 0;
}

void insert_overload(IdentRecord* word, FunctionRecord* d)
{
    if (!word) return;
    word->flags |= IDENT_HAS_DESCRIPTOR;
    FunctionRecord** link = reinterpret_cast<FunctionRecord**>(&word->data);
    // After the last overload of a compatible owner class, else at the end (the earliest stays first).
    FunctionRecord** after = nullptr;
    for (FunctionRecord** l = link; *l; l = &(*l)->overload) {
        if (*l == d) return;
        if (d->cls && (types_related((*l)->cls, d->cls) || derives_from((*l)->cls, d->cls))) after = &(*l)->overload;
    }
    if (!after) {
        after = link;
        while (*after) after = &(*after)->overload;
    }
    d->overload = *after;
    *after = d;
}

/*
================
build_descriptor

A redefinition keeps the old record (other code points at it) and gets new tables.
================
*/
FunctionRecord* build_descriptor(FunctionState& f)
{
    univ_calls_invalidate();   // a new overload, or new parameters for the old record
    FunctionRecord* d = f.descriptor;
    if (!d) {
        d = static_cast<FunctionRecord*>(mem_alloc_zero(sizeof(FunctionRecord)));
        d->kind = KIND_FNC_PTR;
        d->size = 4;
    }
    d->name = f.word ? word_name(f.word) : f.name;
    d->owner = f.namespace_record;
    d->cls = f.owner_class;
    d->flags = (d->flags & (FUNC_HAS_BODY)) | f.flags;
    d->depth = f.depth;
    d->word = f.word;
    const FunctionSlot* params[kFrameWordsMax];
    int n = visible_parameters_(f, params);
    d->parameters = parameter_list_(params, n, nullptr, nullptr, true);
    d->parameter_words = f.parameter_words;
    d->local_words = f.local_words;
    int results = f.result_count > 0 ? f.result_count : 0;
    d->results = parameter_list_(nullptr, results, f.result_types, f.result_flags, false);
    d->result_count = static_cast<std::uint32_t>(results);
    d->first_default = f.first_default;
    if (f.flags & FN_DEFAULTS) {
        d->defaults = static_cast<const char**>(mem_alloc_zero(sizeof(char*) * kParameterWordsMax));
        for (int i = 0; i < kParameterWordsMax; ++i) d->defaults[i] = f.defaults[i];
    }
    int names = f.parameter_count + f.local_count;
    if (names > 0) {
        d->identifiers = static_cast<const char**>(mem_alloc_zero(sizeof(char*) * std::size_t(names)));
        for (int i = 0; i < names; ++i) d->identifiers[i] = f.slots[i].name;
        d->identifier_count = names;
    }
    // Every parameter and local with its name and type (the debugger and saves read them); the
    // exit releases what the strong ones hold.
    d->locals = named_slots_(f);
    for (const LocalSlot* l = d->locals; l; l = l->next)
        if (l->flags & LOCAL_STRONG) d->flags |= FUNC_STRONG_LOCALS;
    f.descriptor = d;
    if (f.word) f.word->data = reinterpret_cast<std::uint32_t>(d);
    return d;
}

/*
================
make_internal_name

"$" name, then for a function "$" and the running number; for a method its parameter codes and
first result between "$"s.
================
*/
const char* make_internal_name(FunctionState& f)
{
    std::string s = "$";
    s += f.name;
    if (!f.owner_class) {
        s += '$';
        s += std::to_string(g_internal++);
        return name_intern(s.c_str());
    }
    // A method's name tells its class (methods of two classes may share the rest).
    const TypeRecord* owner = type_record(f.owner_class);
    if (owner) s = s + "$$" + (owner->name ? owner->name : "");
    s += "$";
    for (int i = 0; i < f.parameter_count; ++i) {
        const FunctionSlot& p = f.slots[i];
        if (!p.ident) continue;
        const TypeRecord* t = type_record(p.type);
        if (i == 0 && types_related(p.type, f.owner_class)) s += "*";
        else if (t && t->name) s += t->name;
    }
    // '...' is no frame slot: without its code a method taking it would share the word name of
    // the one without it.
    if (f.flags & FN_ELLIPSIS) s += "VArgs";
    if (f.result_count > 0) {
        const TypeRecord* t = type_record(f.result_types[0]);
        if (t && t->name) s += t->name;
    }
    s += "$";
    // conf3: the class's namespace path after it, so that classes of one name in two namespaces
    // keep their methods apart (printed names read the part before).
    if (owner && owner->owner) s += namespace_word_name(owner->owner, "");
    return name_intern(s.c_str());
}

}  // namespace vyn
