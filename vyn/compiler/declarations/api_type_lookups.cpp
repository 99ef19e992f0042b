#include "vyn/compiler/declarations/api_type_lookups.h"

#include <utility>
#include <vector>

#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/declarations/member_sets.h"
#include "vyn/compiler/expressions/member_access.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/startup/api_lookups.h"

namespace vyn {

namespace {

// Pointer types made for lookups: {element, pointer}, both in the script heap.
std::vector<std::pair<std::uint32_t, std::uint32_t>> g_pointers;

constexpr int kFncTypeId = 247;   // <fnc ty id>

std::uint32_t addr_(const void* p) { return reinterpret_cast<std::uint32_t>(p); }

bool type_word_(const IdentRecord* r) { return r && (r->kind == TK_TY_ID || r->kind == kFncTypeId); }

// The member identifier of the namespace record with the name and a kind the test accepts.
template <class Accept>
IdentRecord* member_(std::uint32_t ns, const char* name, Accept accept)
{
    MemberNode*** set = member_set_of(ns);
    IdentRecord* found = nullptr;
    if (set)
        member_set_each(*set, [&](MemberNode* n) {
            auto* ident = reinterpret_cast<IdentRecord*>(n->key);
            if (!found && n->value == MEMBER_IDENT && ident->name == name && accept(ident)) found = ident;
        });
    return found;
}

std::uint32_t namespace_find_(std::uint32_t outer, const char* name)
{
    const char* key = name_intern(name);
    auto is_namespace = [](const IdentRecord* r) { return r->kind == TK_MODULE_ID; };
    IdentRecord* r = outer ? member_(outer, key, is_namespace) : ident_lookup(key, TK_MODULE_ID);
    return r && is_namespace(r) ? ident_meaning(r) : 0;
}

// mask: 255 any kind, else the kind itself; task classes answer the class kind too.
bool kind_fits_(std::uint32_t type, std::uint32_t mask)
{
    std::uint32_t kind = type_kind(type_record(type));
    return mask == KIND_ANY || kind == mask || (mask == KIND_CLASS && kind == KIND_TASK);
}

std::uint32_t type_find_(std::uint32_t ns, const char* name, std::uint32_t mask, std::uint32_t* found_in)
{
    const char* key = name_intern(name);
    IdentRecord* r = ns ? member_(ns, key, type_word_) : ident_lookup(key, TK_TY_ID);
    if (!type_word_(r)) return 0;
    std::uint32_t type = ident_meaning(r);
    if (!type_record(type) || !kind_fits_(type, mask)) return 0;
    // Without a namespace named, a type a namespace owns is not found.
    std::uint32_t owner = type_record(type)->owner;
    if (!ns && owner) return 0;
    if (found_in) *found_in = ns ? ns : owner;
    return type;
}

// One function word holds the overloads of every scope; each names its namespace and class. For
// a class, the chain starts at the class's first method of the name: its overloads follow it.
std::uint32_t function_find_(std::uint32_t, std::uint32_t cls, const char* name)
{
    if (cls) {
        const MethodEntry* e = method_find(cls, name, -1, true);
        return e ? e->descriptor : 0;
    }
    IdentRecord* r = ident_lookup(name_intern(name), TK_FNC_ID);
    return r && r->kind == TK_FNC_ID ? addr_(function_definitions(r)) : 0;
}

std::uint32_t overload_next_(std::uint32_t overload)
{
    return addr_(reinterpret_cast<const FunctionRecord*>(overload)->overload);
}

// The implicit object argument of a method is no argument of the signature.
void overload_read_(std::uint32_t overload, std::uint32_t* ns, std::uint32_t* cls, int* args, int* results,
                    std::uint32_t* types, std::uint32_t* code)
{
    const auto* f = reinterpret_cast<const FunctionRecord*>(overload);
    *ns = f->owner;
    *cls = f->cls;
    *code = f->code;
    int n = 0;
    for (const ParameterRecord* p = f->parameters; p && n < 11; p = p->next)
        if (!parameter_is_this(p)) types[n++] = p->type;
    *args = n;
    int r = 0;
    for (const ParameterRecord* p = f->results; p && n < 11 && r < int(f->result_count); p = p->next, ++r) types[n++] = p->type;
    *results = r;
}

bool is_pointer_(std::uint32_t type)
{
    std::uint32_t k = type_kind(type_record(type));
    return k == KIND_PTR || k == KIND_CSTRING;
}

}  // namespace

std::uint32_t pointer_type_of(std::uint32_t type)
{
    TypeRecord* t = type_record(type);
    if (!t) return 0;
    int kind = static_cast<int>(type_kind(t));
    if (builtin_type_address(kind) == type)
        if (TypeRecord* p = builtin_pointer(kind)) return addr_(p);
    for (const auto& [element, pointer] : g_pointers)
        if (element == type) return pointer;
    // Anonymous, kept here: the compiler's own cache holds one pointer type per built-in kind.
    TypeRecord* p = make_type_record(nullptr, KIND_PTR, RECORD_POINTER);
    p->flags |= TYPE_OBJECT;
    p->element_type = type;
    p->element_size = value_size(type, 0);
    p->size = 4;
    base_append(p, builtin_type_address(KIND_PTR));
    std::uint32_t pointer = addr_(p);
    g_pointers.emplace_back(type, pointer);
    return pointer;
}

void api_type_lookups_install()
{
    TypeLookups lookups{};
    lookups.namespace_find = namespace_find_;
    lookups.type_find = type_find_;
    lookups.pointer_type = pointer_type_of;
    lookups.function_find = function_find_;
    lookups.overload_next = overload_next_;
    lookups.overload_read = overload_read_;
    lookups.is_pointer = is_pointer_;
    // Lookups someone installed before (tests) stay.
    TypeLookups old = set_type_lookups(lookups);
    if (old.type_find) set_type_lookups(old);
}

// Lookups installed by someone else (tests) are left as they are.
void api_type_lookups_start()
{
    TypeLookups lookups = set_type_lookups(TypeLookups{});
    if (lookups.type_find == type_find_) {
        lookups.void_type = builtin_type_address(KIND_VOID);
        lookups.universal_ptr = builtin_type_address(KIND_PTR);
    }
    set_type_lookups(lookups);
}

void api_type_lookups_reset()
{
    g_pointers.clear();
    TypeLookups lookups = set_type_lookups(TypeLookups{});
    if (lookups.type_find == type_find_) lookups.void_type = lookups.universal_ptr = 0;
    set_type_lookups(lookups);
}

}  // namespace vyn
