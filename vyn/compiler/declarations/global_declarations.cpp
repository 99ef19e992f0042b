// Global variables and constants, their qualifiers, and the declaration steps of types and data.
#include <cstring>

#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/classes/class_members.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/declarations/declarations.h"
#include "vyn/compiler/expressions/expression_entries.h"
#include "vyn/compiler/expressions/expression_statement.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/expressions/local_forms.h"
#include "vyn/compiler/declarations/namespaces.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_conversions.h"
#include "vyn/compiler/types/type_declarations.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

enum : int {
    TK_GLOB_ID = 226, TK_CONST_ID = 227, KW_VAR = 134, KW_GLOB = 135, KW_CONST = 133, TK_COLON_ASSIGN = 54,
    TK_EQ_SIGN = 25, KW_NEW = 49,
};
enum : unsigned { PRIM_NEW = 37, PRIM_W32_AS = 50, PRIM_W64_AS = 51 };

// The size bytes of a global's storage zeroed; most are one cell.
void cell_zeroed_(std::uint32_t cell, std::uint32_t size)
{
    static constexpr std::uint32_t zero = 0;
    if (size == 4) std::memcpy(reinterpret_cast<void*>(cell), &zero, 4);
    else std::memset(reinterpret_cast<void*>(cell), 0, size);
}
enum : std::uint32_t {
    WORD_VARIABLE = 3, WORD_EXTERN = 1, WORD_EXTERN_OBJECT = 36, WORD_CONSTANT = 2,
    Q_EXTERN = 0x8, Q_CONST = 0x4, Q_PRIVATE = 0x10, Q_INLINE = 0x20, Q_STRONG = 0x40, Q_WEAK = 0x80,
    Q_RAW = 0x100, Q_VIRTUAL_A = 0x200, Q_VIRTUAL_B = 0x400, Q_BINDING = 0x1E0,
    STORE_VIRTUAL_B = 0x40000,
    // The dictionary word's marks of the two virtual forms (above the runtime's own word flags).
    WORD_VIRTUAL_A = 0x8000000, WORD_VIRTUAL_B = 0x10000000,
};

std::uint32_t addr_(const void* p) { return reinterpret_cast<std::uint32_t>(p); }

bool assign_token_()
{
    std::uint32_t k = cctx().token.kind;
    return k == TK_EQ_SIGN || k == TK_COLON_ASSIGN;
}

// The storage size a word keeps in its value field.
std::uint32_t word_size_(const WordRecord* w) { return w ? w->value : 0; }

// The initial value compiled and run at once: 0, 3 or 4 (exit, reinit), or -1 when it failed.
int initial_value_(std::uint32_t value[2])
{
    CompilerContext& c = cctx();
    ExpressionOperand operand{};
    char* mark = word_text().write;
    int cls = expression_evaluate(&operand, value);
    c.text.write = mark;
    std::uint32_t requests = machine().requests;
    if (requests & REQUEST_EXIT) return 3;
    if (requests & REQUEST_REINIT) return 4;
    return cls ? 0 : -1;
}

// The storage a renaming clause binds to: its number, or the storage of the word of the old name
// (in the owner class's vocabulary when qualified). False after the report.
bool renamed_storage_(DeclHead& head, IdentRecord* name, const char* missing, std::uint32_t* storage,
                      bool* numeric = nullptr)
{
    RenameClause clause = read_rename_clause(head);
    if (numeric) *numeric = head.decl_flags & DECL_BOUND_ADDRESS;
    if (head.decl_flags & DECL_BOUND_ADDRESS) {
        head.decl_flags &= ~DECL_BOUND_ADDRESS;
        *storage = clause.address;
        return true;
    }
    WordRecord* old = nullptr;
    if (clause.target) {
        std::uint32_t owner = clause.owner ? clause.owner->data : 0;
        old = owner ? class_member_find(owner, clause.target->name) : word_lookup(clause.target->name);
    }
    if (!old) {
        vyn_error(missing, clause.target, name);
        return false;
    }
    // rt: a bound word's cell holds the storage's address; a plain variable's cell is its storage.
    // A word that is no data word (a function, or a forward reference an earlier use made) has no
    // storage.
    std::uint32_t kind = old->flags & WORD_KIND_MASK;
    bool bound = kind == std::uint32_t(WORD_EXTERN) || kind == std::uint32_t(WORD_EXTERN_OBJECT);
    std::uint32_t cell = made_word_cell(old);
    if (cell && bound) cell = *reinterpret_cast<const std::uint32_t*>(cell);
    if (!cell) {
        vyn_error(missing, clause.target, name);
        return false;
    }
    *storage = cell;
    return true;
}

// The name word text gives a global's word by (its own within a namespace).
const char* word_ref_(const IdentRecord* name)
{
    const auto* word = reinterpret_cast<const WordRecord*>(name->value);
    return word ? word_name(word) : name->name;
}

// A LogVar global, or one of the first virtual form, starts holding a new object of its type,
// stored into its cell (two cells, the high one 0, for 8 bytes of storage).
void initial_object_(const IdentRecord* name, std::uint32_t type, std::uint32_t size)
{
    char* mark = word_text().write;
    if (size == 8) text_run(word_text_append("0 0 %u %u %C %s %C", type, 0u, PRIM_NEW, word_ref_(name), PRIM_W64_AS));
    else text_run(word_text_append("0 %u %u %C %s %C", type, 0u, PRIM_NEW, word_ref_(name), PRIM_W32_AS));
    word_text().write = mark;
}

// nsx: the word of a namespace's variable or constant has a name of its own there.
const char* data_word_name_(const DeclHead& head, const IdentRecord* name)
{
    return namespace_word_name(declaration_namespace(head), name->name);
}

// What a name meant before a declaration gave it a new meaning.
struct IdentMeaning_ {
    std::uint32_t kind, flags, data;
    std::uint16_t decl_bits;
    std::uint32_t value;
};

// A name that had no word of its own before goes back to being undefined.
void restore_meaning_(IdentRecord* name, const IdentMeaning_& before)
{
    name->kind = static_cast<std::uint8_t>(before.value ? before.kind : std::uint32_t(TK_UNDEF_ID));
    name->flags = before.flags;
    name->data = before.data;
    name->decl_bits = before.decl_bits;
    name->value = before.value;
}

// The word of a global, made under a guard: an error that unwinds the making (no memory) first
// gives the name back the meaning it had, so that no name is left a global without a word.
WordRecord* global_word_(IdentRecord* name, const IdentMeaning_& before, const char* word_name, std::uint32_t kind,
                         std::uint32_t storage, std::uint32_t type, std::uint32_t size)
{
    WordRecord* word = nullptr;
    if (int code = run_guarded([&] { word = add_variable_word(word_name, kind, storage, type, size, size); })) {
        restore_meaning_(name, before);
        vyn_guard_rethrow(code);
        return nullptr;
    }
    return word;
}

// The declarator's type: after ':' the typed name's, else the head's, else the fallback kind.
std::uint32_t declarator_type_(DeclHead& head, int fallback)
{
    CompilerContext& c = cctx();
    if (c.token.kind == TK_COLON) {
        IdentRecord* typed = nullptr;
        read_typed_name(head, &typed);
        if (typed) return typed->data;
    }
    if (head.type_word && head.type_word != DECL_ELLIPSIS) return declared_pointer_type(head.type_word->data, decl_head_pointer_levels());
    return builtin_type_address(fallback);
}

// The class a name followed by '::', '.' or '->' stands for; none for any other name.
TypeRecord* class_of_qualifier_(IdentRecord* name)
{
    if (name->kind != TK_TY_ID) return nullptr;
    std::uint32_t after = token_peek_kind();
    if (after != TK_SCOPE && after != TK_DOT && after != TK_ARROW) return nullptr;
    TypeRecord* owner = type_record(ident_meaning(name));
    return owner && (owner->flags & TYPE_CLASS) && type_kind(owner) != TYPE_KIND_NAMESPACE ? owner : nullptr;
}

}  // namespace

std::uint32_t object_qualifiers(std::uint32_t storage_flags, std::uint32_t type, std::uint32_t ident_flags, std::uint32_t* storage)
{
    CompilerContext& c = cctx();
    std::uint32_t q = 0;
    if (storage_flags & STORE_EXTERN) q |= Q_EXTERN;
    if (storage_flags & (STORE_CONST | STORE_CONST2)) q |= Q_CONST;
    if (storage_flags & STORE_PRIVATE) q |= Q_PRIVATE;
    if (storage_flags & STORE_VIRTUAL) q |= Q_VIRTUAL_A;
    if (storage_flags & STORE_VIRTUAL_B) q |= Q_VIRTUAL_B;
    const TypeRecord* t = type_record(type);
    std::uint32_t kind = type_kind(t);
    bool object = t && (t->flags & TYPE_OBJECT);
    if (kind == KIND_CSTRING || kind == KIND_STRING) {
        q &= ~Q_VIRTUAL_B;
        if (kind == KIND_CSTRING) object = false;
    }
    std::uint32_t written = storage_flags & STORE_BINDING;
    if (written) {
        if (!object) {
            vyn_error("Object of type %'T can't be 'inline', 'strong', 'weak'", type);
            return q;
        }
        if (written & STORE_INLINE) q |= Q_INLINE;
        else if (written & STORE_STRONG) q |= Q_STRONG;
        else if (written & STORE_WEAK) q |= Q_WEAK;
        else q |= Q_RAW;
    } else if (object && kind != KIND_UNIV && !(q & Q_BINDING)) {
        if ((t->flags & TYPE_EXTERN) || (q & Q_EXTERN)) {
            // The context's defaults for extern data start at none.
        } else if ((ident_flags & 0xC0) || c.pragmas.glob_weak) {
            q |= Q_WEAK;
        } else {
            q |= Q_STRONG;
        }
    }
    if (storage) {
        std::uint32_t s = storage_flags & ~STORE_BINDING;
        if (q & Q_RAW) s |= STORE_RAW;
        if (q & Q_STRONG) s |= STORE_STRONG;
        if (q & Q_WEAK) s |= STORE_WEAK;
        if (q & Q_INLINE) s |= STORE_INLINE;
        *storage = s;
    }
    return q;
}

/*
================
compile_global_variables

Each declarator gets a <glob id> identifier whose value is its dictionary word; the word keeps
its storage size in its value field, so that a redeclaration reuses only storage at least as
large as the new one.
================
*/
int compile_global_variables(DeclHead& head)
{
    CompilerContext& c = cctx();
    std::uint32_t ident_flags = (head.storage_flags & STORE_PRIVATE) ? 0x2001 : 0x1;
    IdentRecord* name = head.name_word;
    if (!name) {
        if (c.token.kind == KW_VAR || c.token.kind == KW_GLOB) next_token();
        if (!token_is_name()) return 0;
        name = decl_word_ident(c.token);
        // A name qualified by its class: a static member of the class.
        if (TypeRecord* owner = class_of_qualifier_(name)) {
            int qualifier = static_cast<int>(next_token());
            read_qualified_name(head, name, qualifier);
            ClassBuild build{};
            if (head.name_word) compile_members(head, owner, build, true);
            return 0;
        }
        next_token();
    }
    // Each declarator has its own brackets: the later ones start from the type without the first's.
    IdentRecord* plain = (head.decl_flags & DECL_ARRAY_DECLARATOR) ? decl_head_array_element() : head.type_word;
    while (name) {
        name = declaration_ident(head, name);
        std::uint32_t type = declarator_type_(head, KIND_UNDEF);
        std::uint32_t qualifiers = object_qualifiers(head.storage_flags, type, name->flags, nullptr);
        bool is_extern = qualifiers & Q_EXTERN;
        bool exists = false;
        if (name->kind == TK_TY_ID) {
            vyn_error("redefinition of type identifier '%V' as global variable", name);
            return 0;
        }
        if (name->kind == TK_FNC_ID && function_word_in_namespace(name, declaration_namespace(head))) {
            vyn_error("redefinition of function identifier '%V' as global variable", name);
            return 0;
        }
        if (name->kind == TK_GLOB_ID) {
            exists = true;
            std::uint32_t old = name->data;
            if (!same_type(old, type) && !derives_from(type, old) && c.pragmas.can_redef != 2) {
                vyn_error("redefinition of global variable '%T %V' with different type '%T'", old, name, type);
                return 0;
            }
        } else if (name->kind != TK_UNDEF_ID) {
            name = ident_make(name->name, TK_GLOB_ID, ident_flags);
        }
        const IdentMeaning_ before{name->kind, name->flags, name->data, name->decl_bits, name->value};
        name->kind = TK_GLOB_ID;
        name->flags |= ident_flags;
        name->data = type;
        name->decl_bits = static_cast<std::uint16_t>(qualifiers);
        std::uint32_t size = (qualifiers & Q_VIRTUAL_A) ? 4 : value_size(type, qualifiers);
        if (size < 4) size = 4;
        auto* word = reinterpret_cast<WordRecord*>(name->value);
        if (c.token.kind == KW_NEW) {
            // Bound to a native address or to the storage of an existing word.
            std::uint32_t storage = 0;
            if (!renamed_storage_(head, name, "old name %'V of renamed variable %'V not found", &storage)) {
                restore_meaning_(name, before);
                return 0;
            }
            word = global_word_(name, before, data_word_name_(head, name), WORD_EXTERN, storage, type, size);
            name->value = addr_(word);
            exists = true;
        }
        if (!word && is_extern) word = word_lookup(name->name);
        bool object = type_record(type) && (type_record(type)->flags & TYPE_OBJECT);
        std::uint32_t kind = is_extern ? (object ? std::uint32_t(WORD_EXTERN_OBJECT) : std::uint32_t(WORD_EXTERN)) : std::uint32_t(WORD_VARIABLE);
        if ((exists || is_extern) && word && word_size_(word) >= size) {
            word->data = type;
        } else {
            word = global_word_(name, before, data_word_name_(head, name), std::uint32_t(WORD_VARIABLE) | WORD_SELF_CELL, 0, type, size);
            if (word) word->flags = (word->flags & ~WORD_KIND_MASK) | kind;
            // A new object global starts as a null reference, not with its cell's storage pointer,
            // which its first index or member access would take for an object.
            if (word && object) std::memset(reinterpret_cast<void*>(word_data_cell(word)), 0, 4);
            // rt: a new number global starts at 0, not with the storage pointer of its cell.
            // conf: so does every other new global (C strings, pointers, Univ ...), over its size,
            // an extern one that names no existing word as well.
            else if (word)
                cell_zeroed_(word_data_cell(word), size);
        }
        if (!word) {
            // No word (its report is made): the name keeps the meaning it had.
            restore_meaning_(name, before);
            return 0;
        }
        name->value = addr_(word);
        word->flags &= ~std::uint32_t(WORD_VIRTUAL_A | WORD_VIRTUAL_B);
        if (qualifiers & Q_VIRTUAL_A) word->flags |= WORD_VIRTUAL_A;
        if (qualifiers & Q_VIRTUAL_B) word->flags |= WORD_VIRTUAL_B;
        if ((qualifiers & Q_VIRTUAL_A) || type_kind(type_record(type)) == KIND_LOG_VAR) initial_object_(name, type, size);
        if (assign_token_()) {
            if (is_extern) {
                vyn_error("external variable %'V cannot have initial value", name);
                return 0;
            }
            bool copy = c.token.kind == TK_COLON_ASSIGN;
            next_token();
            // The first virtual form holds a pointer to the value: the store goes through it.
            int r = (qualifiers & Q_VIRTUAL_A) ? initial_value_store_to(word_text_append("%s @", word_ref_(name)), type, copy)
                                               : initial_value_store_to(word_ref_(name), type, copy, name->decl_bits);
            if (r == 3 || r == 4) return r;
        } else if (!exists && !is_extern && object && !(qualifiers & (Q_VIRTUAL_A | Q_INLINE)) &&
                   ((head.decl_flags & DECL_ARRAY_DECLARATOR) || fixed_array_type(type))) {
            // An array declarator, or a fixed-count array type, gives the global its array (an
            // inline one is its own storage).
            initial_value_new(word_ref_(name), type, 0);
        }
        declared_in_namespace(head, name);
        name = nullptr;
        // Declarators go on while a word follows; a ',' between them is skipped.
        if (c.token.kind == TK_COMMA) {
            next_token();
            declarator_stars_read();   // conf3
        }
        if (token_is_name()) {
            name = decl_word_ident(c.token);
            next_token();
            if (plain) {
                head.type_word = plain;
                head.decl_flags &= ~DECL_ARRAY_DECLARATOR;
                if (c.token.kind == TK_LSQUARE && plain != DECL_ELLIPSIS && type_record(plain->data)) {
                    head.type_word = type_brackets_read(plain, head.storage_flags);
                    head.decl_flags |= DECL_ARRAY_DECLARATOR;
                }
            }
        }
    }
    return 0;
}

int compile_constants(DeclHead& head)
{
    CompilerContext& c = cctx();
    std::uint32_t ident_flags = (head.storage_flags & STORE_PRIVATE) ? 0x2601 : 0x601;
    IdentRecord* name = head.name_word;
    // con: a class-qualified constant ("extern const UInt32 ::Task::NONE;") is a static member.
    if (TypeRecord* owner = name && head.owner_word ? type_record(ident_meaning(head.owner_word)) : nullptr;
        owner && (owner->flags & TYPE_CLASS) && type_kind(owner) != TYPE_KIND_NAMESPACE) {
        ClassBuild build{};
        compile_members(head, owner, build, true);
        return 0;
    }
    if (!name) {
        if (c.token.kind == KW_CONST) next_token();
        if (c.token.kind == TK_SCOPE) next_token();
        if (c.token.kind == TK_TY_ID && c.token.word) {
            head.type_word = c.token.word;
            next_token();
        }
        if (!token_is_name()) return 0;
        name = decl_word_ident(c.token);
        next_token();
    }
    while (name) {
        name = declaration_ident(head, name);
        if (name->kind == TK_TY_ID) {
            vyn_error("redefinition of type identifier '%V' as constant", name);
            return 0;
        }
        if (name->kind == TK_FNC_ID && function_word_in_namespace(name, declaration_namespace(head))) {
            vyn_error("redefinition of function identifier '%V' as constant", name);
            return 0;
        }
        bool exists = name->kind == TK_CONST_ID;
        if (!exists && name->kind != TK_UNDEF_ID) name = ident_make(name->name, TK_CONST_ID, ident_flags);
        std::uint32_t type = declarator_type_(head, KIND_INT32);
        std::uint32_t qualifiers = object_qualifiers(head.storage_flags, type, name->flags, nullptr);
        bool is_extern = qualifiers & Q_EXTERN;
        name->kind = TK_CONST_ID;
        name->flags |= ident_flags;
        name->data = type;
        std::uint32_t size = (qualifiers & Q_VIRTUAL_A) ? 4 : value_size(type, qualifiers);
        if (size < 4) size = 4;
        if (c.token.kind == KW_NEW) {
            std::uint32_t storage = 0;
            bool numeric = false;
            if (renamed_storage_(head, name, "old name '%V of renamed constant %'V not found", &storage, &numeric)) {
                // A constant's value is read from its own word's cells: one renamed to an existing
                // word holds that word's value, not the address of its storage.
                WordRecord* word = numeric ? add_variable_word(data_word_name_(head, name), WORD_EXTERN, storage, type, size, size)
                                           : add_constant_word(data_word_name_(head, name), WORD_CONSTANT, type, size, size, 0,
                                                               reinterpret_cast<const std::uint32_t*>(storage));
                name->value = addr_(word);
                name->decl_bits = static_cast<std::uint16_t>(qualifiers | Q_CONST);
            }
        } else if (assign_token_()) {
            if (is_extern) {
                vyn_error("external constant %'V cannot have initial value", name);
                return 0;
            }
            next_token();
            std::uint32_t value[2] = {0, 0};
            expression_expect(type);
            int r = initial_value_(value);
            if (r == 3 || r == 4) return r;
            auto* word = reinterpret_cast<WordRecord*>(name->value);
            if (exists && word && word_size_(word) >= size) {
                auto* cell = reinterpret_cast<std::uint32_t*>(word_data_cell(word));
                cell[0] = value[0];
                if (size >= 8) cell[1] = value[1];
            } else {
                word = add_constant_word(data_word_name_(head, name), WORD_CONSTANT, type, size, size, 0, value);
            }
            name->value = addr_(word);
        } else if (!is_extern) {
            vyn_raise(-113);
            return 0;
        } else {
            auto* word = word_lookup(name->name);
            if (word) word->data = type;
            name->value = addr_(word);
        }
        name->decl_bits = static_cast<std::uint16_t>(qualifiers | Q_CONST);
        declared_in_namespace(head, name);
        name = nullptr;
        if (c.token.kind == TK_COMMA) {
            next_token();
            if (token_is_name()) {
                name = decl_word_ident(c.token);
                next_token();
            }
        }
    }
    return 0;
}

namespace {

void global_step_(DeclHead& head) { cctx().error = compile_global_variables(head) ?: cctx().error; }
void constant_step_(DeclHead& head) { cctx().error = compile_constants(head) ?: cctx().error; }

}  // namespace

void type_steps_install()
{
    set_declaration_step(DECL_STEP_GLOBAL, global_step_);
    set_declaration_step(DECL_STEP_CONSTANT, constant_step_);
    set_declaration_step(DECL_STEP_ARRAY, compile_array_type);
    set_declaration_step(DECL_STEP_POINTER, compile_pointer_type);
    set_declaration_step(DECL_STEP_ENUM, compile_enum);
    set_declaration_step(DECL_STEP_TYPEDEF, compile_typedef);
}

}  // namespace vyn
