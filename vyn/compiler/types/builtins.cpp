// The built-in vocabulary made at start-up: basic types, their list and pointer types, the bases
// of the built-in classes, aliases, predefined constants and macros, operator attributes.
#include <cstring>
#include <string>

#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_letters.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/runtime/error_context.h"
#include "vyn/runtime/identifier_tables.h"
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_heap.h"

namespace vyn {

namespace {

// Fills the compiler's name and type tables with the built-in vocabulary. builtins_create clears
// the registry of basic types and then runs the steps in an order that matters: type records are
// made and registered by kind, then linked to their bases, then given aliases. Later steps fetch
// earlier records through builtin_type and builtin_type_address, so a step moved forward would
// look up kinds that are not registered yet. Names go through name_intern and ident_make, which
// tie a spelling to a type record's address.
constexpr int kConstId = 227, kFncTyId = 247;

// Type references are kept as 32-bit cells, and the cast is well formed only where a pointer fits
// into 32 bits.
std::uint32_t addr_(const void* p) { return reinterpret_cast<std::uint32_t>(p); }

// The element is looked up by kind right here, so a table entry with an element has to come after
// the entry of that element's kind. A negative element, as in the entry for "Type", gives address
// 0.
TypeRecord* basic_type_create_(const BasicTypeEntry& e, IdentRecord* ident)
{
    int k = e.kind;
    TypeRecord* t = nullptr;
    std::uint32_t element = e.element >= 0 ? builtin_type_address(e.element) : 0;
    switch (k) {
    case KIND_PTR: t = ptr_type_of(ident, element); t->element_size = 4; break;
    case KIND_LIST: t = list_type_of(ident, element); break;
    case KIND_TABLE: t = table_type_of(ident, 0, element); break;
    case KIND_CLASS: t = make_type_record(ident, k, RECORD_CLASS); break;
    case KIND_TEXT_FILE: case KIND_BIN_FILE: case KIND_TASK:
        t = make_type_record(ident, k, RECORD_PLAIN);
        t->size = 0;
        break;
    case KIND_FNC_PTR: case KIND_METH_PTR:
        t = make_type_record(ident, k, RECORD_PLAIN);
        t->size = 4;
        // Replaces the TK_TY_ID that the caller made the identifier with.
        ident->kind = kFncTyId;
        break;
    default:
        if (k >= int(KIND_CSTRING) && k <= int(KIND_BITSET)) {
            t = make_type_record(ident, k, RECORD_ARRAY);
            set_element(t, element, 0, 0);
        } else {
            t = make_type_record(ident, k, RECORD_PLAIN);
            if (k == KIND_VOID) t->size = 0;
        }
        break;
    }
    // The kind bits set by make_type_record stay as they are; the entry adds flags outside that
    // mask only. The KIND_CSTRING line has to follow, since the entry may bring TYPE_OBJECT in.
    t->flags |= e.flags & ~TYPE_KIND_MASK;
    if (k == KIND_CSTRING) t->flags &= ~TYPE_OBJECT;
    return t;
}

void basic_types_create_()
{
    // "Type" first: the class of every basic type.
    IdentRecord* type_ident = ident_make(name_intern("Type"), TK_TY_ID, IDENT_TYPE_FLAGS);
    const BasicTypeEntry type_entry{30, "Type", 0x19000000, -1, "Ty"};
    TypeRecord* type = basic_type_create_(type_entry, type_ident);
    builtin_register(30, type, type_ident);   // TypeArray's elements are of it
    int n = 0;
    const BasicTypeEntry* table = basic_type_table(&n);
    for (int i = 0; i < n; ++i) {
        const BasicTypeEntry& e = table[i];
        IdentRecord* ident = ident_make(name_intern(e.name), TK_TY_ID, IDENT_TYPE_FLAGS);
        TypeRecord* t = basic_type_create_(e, ident);
        builtin_register(e.kind, t, ident);
    }
    // Repeated after the loop so that the record made first is the last one given for kind 30,
    // even if the table has an entry of that kind.
    builtin_register(30, type, type_ident);
    // Kinds without a record are skipped. The list types are not registered under a kind, so they
    // are reached here by name: the type's name plus "List".
    for (int k = 0; k < BASIC_KIND_COUNT; ++k) {
        TypeRecord* t = builtin_type(k);
        if (!t) continue;
        std::string name = std::string(t->name) + "List";
        list_type_of(ident_make(name_intern(name.c_str()), TK_TY_ID, IDENT_TYPE_FLAGS), addr_(t));
    }
    for (int k = 0; k < BASIC_KIND_COUNT; ++k) {
        TypeRecord* t = builtin_type(k);
        if (!t || k == KIND_VOID) continue;
        // These two kinds are already pointers: each is registered as its own pointer type and
        // gets no "Ptr" name.
        if (k == KIND_FNC_PTR || k == KIND_METH_PTR) {
            builtin_register_pointer(k, t);
            continue;
        }
        std::string name = std::string(t->name) + "Ptr";
        IdentRecord* ident = ident_make(name_intern(name.c_str()), TK_TY_ID, IDENT_TYPE_FLAGS);
        if (k == KIND_CHAR) {
            // No new record is made for a pointer to KIND_CHAR: the name and the registry entry
            // both lead to the KIND_CSTRING type.
            ident_meaning(ident) = builtin_type_address(KIND_CSTRING);
            builtin_register_pointer(k, builtin_type(KIND_CSTRING));
        } else {
            builtin_register_pointer(k, ptr_type_of(ident, addr_(t)));
        }
    }
    base_append(builtin_type(KIND_METH_PTR), builtin_type_address(KIND_CLASS));
}

// The bases the built-in class declarations give.
void builtin_classes_declare_()
{
    const int on_any[] = {KIND_ARRAY, KIND_TABLE, KIND_LIST, KIND_TEXT_FILE, KIND_BIN_FILE, KIND_TASK};
    const int on_array[] = {KIND_TYPE_ARRAY, KIND_REST32, KIND_REST64, KIND_STRING, KIND_CSTRING, KIND_SET};
    for (int k : on_any) base_append(builtin_type(k), builtin_type_address(KIND_CLASS));
    for (int k : on_array) base_append(builtin_type(k), builtin_type_address(KIND_ARRAY));
    // Completes a chain: KIND_BITSET has base KIND_SET, which has KIND_ARRAY, which has
    // KIND_CLASS.
    base_append(builtin_type(KIND_BITSET), builtin_type_address(KIND_SET));
}

void type_aliases_create_()
{
    int n = 0;
    const AliasEntry* aliases = type_alias_table(&n);
    for (int i = 0; i < n; ++i) {
        IdentRecord* base = ident_lookup(name_intern(aliases[i].type), TK_TY_ID);
        if (!base) continue;
        IdentRecord* alias = ident_make(name_intern(aliases[i].alias), base->kind, base->flags);
        // Alias and base share one type record, so a change to the record shows under both names.
        // An alias whose type is not found is left out without a report.
        ident_meaning(alias) = ident_meaning(base);
    }
    struct Constant {
        const char* name;
        int         kind;
    };
    // NULL is given KIND_UNIV, a source kind that the conversion table accepts as untyped for
    // nearly all targets.
    const Constant constants[] = {{"NULL", KIND_UNIV}, {"cin", KIND_TEXT_FILE}, {"cout", KIND_TEXT_FILE},
                                  {"cerr", KIND_TEXT_FILE}, {"clog", KIND_TEXT_FILE}};
    for (const Constant& c : constants) {
        const char* name = name_intern(c.name);
        IdentRecord* existing = ident_lookup(name);
        if (existing) continue;   // a keyword of the same spelling stays
        IdentRecord* r = ident_make(name, kConstId, 0x601);
        ident_meaning(r) = builtin_type_address(c.kind);
    }
}

void predefined_macros_create_()
{
    int n = 0;
    const MacroEntry* macros = predefined_macro_table(&n);
    for (int i = 0; i < n; ++i) {
        IdentRecord* r = ident_make(name_intern(macros[i].name), TK_DEFINE_ID, IDENT_UNKNOWN_WORD);
        // The identifier gets its own copy of the body and does not point into the macro table.
        ident_data(r) = addr_(mem_strdup(macros[i].body));
        ident_meaning(r) = 0;
    }
}

}  // namespace

// The first entry with the name wins. A null or unknown name gives 0, which a caller cannot tell
// from an attribute whose value is 0.
std::uint32_t operator_attribute(const char* name)
{
    int n = 0;
    const AttributeEntry* a = operator_attribute_table(&n);
    for (int i = 0; name && i < n; ++i)
        if (!std::strcmp(a[i].name, name)) return a[i].value;
    return 0;
}

void builtins_create()
{
    builtins_reset();
    basic_types_create_();
    builtin_classes_declare_();
    type_aliases_create_();
    predefined_macros_create_();
    print_functions_declare();
    task_type_set(builtin_type_address(KIND_TASK));   // task headers and name words carry it
    // The error types are addresses of registered records, so they can be set only after the basic
    // types exist.
    vyn_error_type = builtin_type_address(KIND_INT32);
    error_context().string_error_type = builtin_type_address(KIND_CSTRING);
}

}  // namespace vyn
