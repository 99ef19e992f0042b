// Class members: fields with their default values, static members, the inherited layout, the
// member function lists and `using` of base constructors.
#include "vyn/compiler/classes/class_members.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "vyn/compiler/classes/classes.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/declarations/declarations.h"
#include "vyn/compiler/expressions/expression_entries.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/expressions/expression_statement.h"
#include "vyn/compiler/functions/function_state.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_conversions.h"
#include "vyn/compiler/types/type_declarations.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/machine/object_creation.h"
#include "vyn/runtime/machine/task_engine.h"
#include "vyn/runtime/name_builder.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

enum : int { KW_CTOR = 131, TK_COLON_ASSIGN = 54 };
enum : std::uint32_t {
    WORD_VARIABLE = 3, Q_CONST = 0x4, Q_EXTERN = 0x8, Q_INLINE = 0x20, Q_WEAK = 0x80, Q_VIRTUAL_A = 0x200,
    IDENT_FIELD_FLAGS = IDENT_CLASS_MEMBER | 0x1,
};
// Bounds the walks over member lists, so that a looped list still ends.
constexpr int kMaxMembers = 4096;

std::uint32_t addr_(const void* p) { return reinterpret_cast<std::uint32_t>(p); }
int token_() { return static_cast<int>(cctx().token.kind); }

// "$" member "$$" class "$": the name of a private member and of a static member's word.
const char* mangled_(const char* member, const char* cls)
{
    // Member count of class Box gives "$count$$Box$". The text is interned, so equal names share
    // one pointer and callers may compare addresses.
    char name[300];
    return name_intern(NameBuilder(name, sizeof name).add('$').add(member, 140).add("$$").add(cls ? cls : "", 140).add('$').text());
}

// The constant default value of a field, converted to its type.
void field_default_(MemberRecord* m)
{
    CompilerContext& c = cctx();
    ExpressionOperand operand{};
    // The write position is put back after the evaluation, which drops whatever the expression
    // wrote to the word text.
    char* mark = word_text().write;
    expression_expect(m->type);
    std::uint32_t value[2] = {0, 0};
    int cls = expression_evaluate(&operand, value);
    c.text.write = mark;
    // Without a value the field keeps the zeroes its record was allocated with.
    if (!cls) return;
    m->initial[0] = value[0];
    // Only a type wider than 4 bytes, such as one of 8, uses the second half.
    m->initial[1] = m->size > 4 ? value[1] : 0;
}

// A second member of the name in the same class body is reported; false then.
bool member_new_(IdentRecord* name, TypeRecord* cls, const ClassBuild& build)
{
    // Both spellings are compared, so a private x and a public x in one body clash. Inherited
    // fields are not looked at, and a derived class may therefore reuse their names.
    const char* hidden = mangled_(name->name, cls->name);
    auto same = [&](const MemberRecord* m) { return m->name == name->name || m->name == hidden; };
    int n = 0;
    for (const MemberRecord* m = build.own_first; m && n < kMaxMembers; m = m->next, ++n)
        if (same(m)) return vyn_error("redefinition of identifier %'s in class %'T", name->name, addr_(cls)), false;
    // Statics hang on the class record rather than on the build, so those entered by an earlier
    // body of the class are compared too.
    for (const MemberRecord* m = cls->statics; m && n < kMaxMembers; m = m->next, ++n)
        if (same(m)) return vyn_error("redefinition of identifier %'s in class %'T", name->name, addr_(cls)), false;
    return true;
}

// Appends the field to the build's own list and makes its identifier. No offset is stored:
// class_field adds up the sizes of the preceding members, so the order of the list is the layout.
void field_(IdentRecord* name, std::uint32_t type, std::uint32_t qualifiers, TypeRecord* cls, ClassBuild& build)
{
    auto* m = static_cast<MemberRecord*>(mem_alloc_zero(sizeof(MemberRecord)));
    const TypeRecord* t = type_record(type);
    // A field with Q_VIRTUAL_A takes 4 bytes whatever its type is.
    m->size = (qualifiers & Q_VIRTUAL_A) ? 4 : value_size(type, qualifiers & Q_INLINE);
    m->name = (qualifiers & ELEM_PRIVATE) ? mangled_(name->name, cls->name) : name->name;
    m->type = type;
    // A weak field's object is not counted by its stores, so deleting the holder leaves it alone.
    bool weak_instance = (qualifiers & Q_WEAK) && type_kind(t) == KIND_CLASS;
    // The flag marks a field that holds a counted reference. An inline object lies in the holder
    // itself, and a C string is not treated as an object here. Q_WEAK takes the flag away only
    // from fields of kind KIND_CLASS.
    if (t && (t->flags & TYPE_OBJECT) && type_kind(t) != KIND_CSTRING && !(qualifiers & Q_INLINE) && !weak_instance)
        m->flags |= MEMBER_REFERENCE;
    if (qualifiers & Q_INLINE) m->flags |= MEMBER_INLINE;
    if (build.own_last) build.own_last->next = m;
    else build.own_first = m;
    build.own_last = m;
    // No padding is added here: the total is the plain sum of the field sizes.
    build.own_size += m->size;
    IdentRecord* r = ident_make(name->name, TK_CLS_LOC_ID, IDENT_FIELD_FLAGS);
    r->owner = addr_(cls);
    r->decl_bits = static_cast<std::uint16_t>(qualifiers);
    ident_meaning(r) = type;
    ident_data(r) = addr_(m);
    // Both assignment signs have the same effect for a field, since the default is evaluated once
    // and kept in the record. A const field must have one unless it is extern.
    if (token_() == TK_ASSIGN || token_() == TK_COLON_ASSIGN) {
        next_token();
        field_default_(m);
    } else if ((qualifiers & Q_CONST) && !(qualifiers & Q_EXTERN)) {
        vyn_raise(-113);
    }
}

// A static member takes no room in the object. Its value lives in a dictionary variable word with
// the mangled name, and the identifier and the member record both point to that word.
void static_member_(DeclHead& head, IdentRecord* name, std::uint32_t type, std::uint32_t qualifiers, TypeRecord* cls)
{
    const char* word_name = mangled_(name->name, cls->name);
    std::uint32_t size = (qualifiers & Q_VIRTUAL_A) ? 4 : value_size(type, qualifiers);
    // A cell has at least 4 bytes, so a 1-byte type is entered with size 4, in the member record
    // as well.
    if (size < 4) size = 4;
    // An extern member takes over an existing word, first by the mangled name and then by the
    // plain one. Its storage is not cleared then; a new word is made only if neither is found.
    WordRecord* word = (qualifiers & Q_EXTERN) ? word_lookup(word_name) : nullptr;
    if (!word && (qualifiers & Q_EXTERN)) word = word_lookup(name->name);
    if (!word) {
        word = add_variable_word(word_name, std::uint32_t(WORD_VARIABLE) | WORD_SELF_CELL, 0, type, size, size);
        // A new static member starts at 0 (a null reference), not with its cell's storage pointer.
        if (word) std::memset(reinterpret_cast<void*>(word_data_cell(word)), 0, size);
    }
    IdentRecord* r = ident_make(word_name == name->name ? name->name : name->name, TK_CLS_GLOB_ID, IDENT_FIELD_FLAGS);
    r->owner = addr_(cls);
    r->decl_bits = static_cast<std::uint16_t>(qualifiers);
    ident_meaning(r) = type;
    ident_data(r) = addr_(word);
    auto* m = static_cast<MemberRecord*>(mem_alloc_zero(sizeof(MemberRecord)));
    m->name = name->name;
    m->size = size;
    m->type = type;
    m->word = word;
    if (qualifiers & Q_CONST) m->flags |= MEMBER_CONSTANT;
    // Statics are put in front, so the list runs from the newest declaration to the oldest.
    m->next = cls->statics;
    cls->statics = m;
    if (token_() == TK_ASSIGN || token_() == TK_COLON_ASSIGN) {
        // Unlike for fields, the sign matters here: ':=' asks for a copy of the value.
        bool copy = token_() == TK_COLON_ASSIGN;
        next_token();
        initial_value_store_to(word_name, type, copy);
    } else if ((head.storage_flags & STORE_CONST) && !(qualifiers & Q_EXTERN)) {
        vyn_raise(-113);
    }
}

// The first n nodes of a base list that stand for the direct bases: each direct base is followed
// by its own bases.
template <class F>
void direct_bases_(const TypeRecord* cls, F each)
{
    // Relies on the order add_base leaves. For A with bases B and C, where B has base D, the list
    // is B, D, C: after B one node is skipped and the walk lands on C. A base's own list must not
    // have grown since it was copied, or the skip count is wrong.
    const BaseEntry* b = cls->bases;
    int guard = 0;
    while (b && guard++ < 256) {
        each(b);
        const TypeRecord* base = type_record(b->base);
        int skip = 0;
        for (const BaseEntry* e = base ? base->bases : nullptr; e && skip < 256; e = e->next) ++skip;
        b = b->next;
        while (b && skip-- > 0) b = b->next;
    }
}

}  // namespace

// Guards instance fields only; callers pass static members by, since these do not change the
// layout. The first member function closes the layout, so a later field could no longer be placed.
bool check_fields_before_methods(TypeRecord* cls, ClassBuild& build)
{
    CompilerContext& c = cctx();
    if (build.methods_seen) {
        vyn_error("all variables in class declaration %'T must be defined before methods", addr_(cls));
        return false;
    }
    if (build.had_fields && c.pragmas.can_redef != 2) {
        vyn_error("previous declaration of class %'T already has local variables", addr_(cls));
        return false;
    }
    return true;
}

// The head brings the first name, already read; further names after commas are read here. Each is
// declared with its own type and default before the next one is read.
void compile_members(DeclHead& head, TypeRecord* cls, ClassBuild& build, bool is_static)
{
    CompilerContext& c = cctx();
    IdentRecord* name = head.name_word;
    while (name && !c.error) {
        // A name takes the head's type, or KIND_UNIV if the head has none or an ellipsis. A type
        // after ':' replaces it.
        std::uint32_t type = head.type_word && head.type_word != DECL_ELLIPSIS ? ident_meaning(head.type_word) : builtin_type_address(KIND_UNIV);
        if (token_() == TK_COLON) {
            IdentRecord* typed = nullptr;
            read_typed_name(head, &typed);
            if (typed) type = ident_meaning(typed);
        }
        std::uint32_t qualifiers = object_qualifiers(head.storage_flags, type, name->flags, nullptr);
        if (!member_new_(name, cls, build)) return;
        if (is_static) static_member_(head, name, type, qualifiers, cls);
        else field_(name, type, qualifiers, cls, build);
        const TypeRecord* t = type_record(type);
        // A class with a member of a finalised class must be finalised itself. Static members
        // count here too.
        if (t && (t->flags & TYPE_FINALISE) && (t->flags & TYPE_CLASS)) cls->flags |= TYPE_FINALISE;
        name = nullptr;
        if (token_() == TK_COMMA) {
            next_token();
            // A comma with no name after it leaves name null, which ends the list.
            if (token_is_name()) {
                name = decl_word_ident(c.token);
                next_token();
            }
        }
    }
    if (!c.error && token_() == TK_SEMICOLON) next_token();
}

// Runs before the first member function, so that its code sees the full layout, and again at the
// end of the body for classes without functions. Only the first call has an effect.
void finish_inherited_layout(TypeRecord* cls, ClassBuild& build)
{
    if (build.inherited_done) return;
    build.inherited_done = true;
    if (!build.own_first && cls->members) return;   // a declaration without fields keeps the layout
    MemberRecord* first = nullptr;
    MemberRecord* last = nullptr;
    std::uint32_t size = 0;
    direct_bases_(cls, [&](const BaseEntry* b) {
        const TypeRecord* base = type_record(b->base);
        // Task bases bring no fields. add_base counts them with size 0 likewise, which keeps the
        // base offsets in step with this list.
        if (!base || !(base->flags & TYPE_CLASS) || type_kind(base) == KIND_TASK) return;
        int n = 0;
        // The members of a base already include what it inherited, so only direct bases are
        // walked; indirect ones would enter twice. If D has 4 bytes and B adds 8, B lists 12, and
        // a class derived from B with 4 of its own gets 16.
        for (const MemberRecord* m = base->members; m && n < kMaxMembers; m = m->next, ++n) {
            auto* copy = static_cast<MemberRecord*>(mem_alloc_zero(sizeof(MemberRecord)));
            *copy = *m;
            // The node is a copy because it is linked into this class's list; the base's list must
            // keep its own links.
            copy->next = nullptr;
            // The class's own word for the inherited field: "$" field "$$" base "$".
            IdentRecord* r = ident_make(mangled_(m->name, base->name), TK_CLS_LOC_ID, IDENT_FIELD_FLAGS);
            r->owner = addr_(cls);
            ident_meaning(r) = m->type;
            // The identifier points to the copy, the record that belongs to this class's layout.
            // The copy keeps the field's name, so class_field still finds it.
            ident_data(r) = addr_(copy);
            if (last) last->next = copy;
            else first = copy;
            last = copy;
            size += m->size;
        }
    });
    // Fields after the first member function are refused, so the class's own fields are all known.
    if (last) last->next = build.own_first;
    else first = build.own_first;
    cls->members = first;
    // own_members points into the tail of the members list, so both share the same nodes.
    if (build.own_first) cls->own_members = build.own_first;
    build.inherited_size = size;
    std::uint32_t total = size + build.own_size;
    // Once TYPE_BODY_SIZE is set the size can only grow: a class of 16 bytes stays at 16 when the
    // total is 12. Without the flag any total above 0 is taken, even a smaller one.
    if (total > cls->size || (total && !(cls->flags & TYPE_BODY_SIZE))) {
        cls->size = total;
        cls->flags |= TYPE_BODY_SIZE;
    }
}

std::uint32_t code_class_record()
{
    // The class whose body is being compiled goes before the owner of the current function. The
    // result is 0 outside both.
    if (std::uint32_t cls = current_class_record()) return cls;
    return current_function() ? current_function()->owner_class : 0;
}

// Finds a field by its plain name, inherited ones included, and writes offset only when it
// succeeds.
const MemberRecord* class_field(std::uint32_t cls, const char* name, std::uint32_t* offset)
{
    const TypeRecord* t = type_record(cls);
    if (!t || !(t->flags & TYPE_CLASS) || !name) return nullptr;
    // A private member is found only from the code of its own class, or from code outside every
    // class (top level, plain functions).
    std::uint32_t code_class = code_class_record();
    const TypeRecord* from = code_class ? type_record(code_class) : t;
    // The private name is built with the class of the running code, not with the class searched,
    // so code of another class builds a name that does not match. Being interned, it can be
    // compared by address below.
    const char* own_private = from ? mangled_(name, from->name) : nullptr;
    std::uint32_t at = 0;
    int n = 0;
    for (const MemberRecord* m = t->members; m && n < kMaxMembers; m = m->next, ++n) {
        if (m->name && (std::strcmp(m->name, name) == 0 || m->name == own_private)) {
            if (offset) *offset = at;
            return m;
        }
        // With sizes 4, 8 and 4 the third field is found at 12.
        at += m->size;
    }
    return nullptr;
}

// The running number keeps overloads apart: the constructors of Box become "$ctor$$Box$0",
// "$ctor$$Box$1" and so on, and destructors count separately. Every call uses up a number, so a
// function should ask for its name once.
const char* class_member_function_name(std::uint32_t cls, bool constructor)
{
    TypeRecord* t = type_record(cls);
    char name[300];
    std::uint16_t& counter = constructor ? t->ctor_count : t->dtor_count;
    NameBuilder built(name, sizeof name);
    built.add('$').add(constructor ? "ctor" : "dtor").add("$$").add(t && t->name ? t->name : "", 200).add('$');
    return name_intern(built.add_unsigned(t ? counter++ : 0u).text());
}

MethodEntry* class_method_add(std::uint32_t cls, std::uint32_t descriptor, std::uint32_t code, const char* name, int kind)
{
    TypeRecord* t = type_record(cls);
    if (!t) return nullptr;
    // The function step may have entered the function before methods_take_ offers it again, so a
    // known descriptor returns its present entry. Descriptor 0 matches nothing and is added each
    // time.
    for (MethodEntry* lists : {t->methods, t->operators, t->constructors})
        for (MethodEntry* e = lists; e; e = e->next)
            if (descriptor && e->descriptor == descriptor) return e;
    // Destructors are kept as another record type, so for a known one there is no MethodEntry to
    // return.
    for (const DestructorEntry* d = t->destructors; d; d = d->next)
        if (descriptor && d->descriptor == descriptor) return nullptr;
    auto* e = static_cast<MethodEntry*>(mem_alloc_zero(sizeof(MethodEntry)));
    e->descriptor = descriptor;
    e->word = name ? word_lookup(name) : nullptr;
    // Without a code address the code of the word found by name is used, or 0 if there is none.
    e->code = code ? code : e->word ? e->word->code : 0;
    if (name) {
        std::size_t n = std::strlen(name);
        // The name is stored as its length, then the text and a closing zero that comes from the
        // cleared allocation. import_base_constructors reads the text behind the length.
        auto* counted = static_cast<std::uint32_t*>(mem_alloc_zero(4 + n + 1));
        counted[0] = static_cast<std::uint32_t>(n);
        std::memcpy(counted + 1, name, n);
        e->name = counted;
    }
    // Any kind not singled out below counts as a plain method. Entries go to the end of their
    // list, so each list keeps the order of declaration.
    MethodEntry** list = &t->methods;
    if (kind == METHOD_OPERATOR) list = &t->operators;
    if (kind == METHOD_CTOR || kind == METHOD_INITIALISER) {
        list = &t->constructors;
        e->flags |= METHOD_CONSTRUCTOR;
    }
    // A destructor goes into its own list as a DestructorEntry. The MethodEntry is still returned
    // to the caller but is on no list of the class.
    if (kind == METHOD_DTOR) {
        auto* d = static_cast<DestructorEntry*>(mem_alloc_zero(sizeof(DestructorEntry)));
        d->code = e->code;
        d->flags = DTOR_DESTRUCTOR;
        d->descriptor = descriptor;
        DestructorEntry** at = &t->destructors;
        while (*at) at = &(*at)->next;
        *at = d;
        t->flags |= TYPE_FINALISE;
        return e;
    }
    while (*list) list = &(*list)->next;
    *list = e;
    return e;
}

/*
================
import_base_constructors

A listed name matches a constructor's name itself, or the generated form "$" name "$$" base "$".
================
*/
void import_base_constructors(TypeRecord* cls)
{
    CompilerContext& c = cctx();
    if (token_() == KW_CTOR) next_token();
    const TypeRecord* base = c.token.kind == TK_TY_ID && c.token.word ? type_record(ident_meaning(c.token.word)) : nullptr;
    if (!base || !(base->flags & TYPE_CLASS)) {
        vyn_error("expected name of base class of class %'T, found %'s", addr_(cls), c.token.text ? c.token.text : "");
        return;
    }
    std::uint32_t base_address = addr_(base);
    next_token();
    if (token_() != TK_SCOPE && token_() != TK_DOT) {
        vyn_raise(-127);
        return;
    }
    next_token();
    // The name is kept before the next token is read, because that replaces the token's text.
    const char* name = c.token.text ? c.token.text : "";
    next_token();
    int found = 0;
    auto take = [&](const TypeRecord* owner) {
        for (const MethodEntry* e = owner->constructors; e; e = e->next) {
            if (!e->name) continue;
            const char* own = reinterpret_cast<const char*>(e->name + 1);
            const char* generated = mangled_(name, owner->name);
            // Only the prefix is compared, because generated names end in a number: "ctor" for Box
            // gives "$ctor$$Box$", which matches "$ctor$$Box$0" and "$ctor$$Box$1", so all
            // overloads are taken.
            if (std::strcmp(own, name) != 0 && std::strncmp(own, generated, std::strlen(generated)) != 0) continue;
            auto* copy = static_cast<MethodEntry*>(mem_alloc_zero(sizeof(MethodEntry)));
            *copy = *e;
            // The copy goes to the front of the imported list. The constructors list of the class
            // stays as it is, and the copy shares name and code with the base's entry.
            copy->next = cls->imported;
            cls->imported = copy;
            ++found;
        }
    };
    take(base);
    // add_base has already copied the indirect bases into this list, so one pass reaches every
    // ancestor. Matches are collected from all of them, not just from the nearest.
    for (const BaseEntry* b = base->bases; b; b = b->next)
        if (const TypeRecord* t = type_record(b->base)) take(t);
    if (!found) vyn_error("ctor \"%T::%s\" not found", base_address, name);
    if (!c.error && token_() == TK_SEMICOLON) next_token();
}

// Gives 0 for a type without TYPE_TASK_DATA, which includes a task class without fields, since the
// end of its body clears that flag.
std::uint32_t task_class_fields(std::uint32_t type)
{
    const TypeRecord* t = type_record(type);
    return t && (t->flags & TYPE_TASK_DATA) ? t->size : 0;
}

namespace {

// Constructor arguments are matched by the rules of calls.
std::uint32_t argument_cost_(std::uint32_t parameter, std::uint32_t parameter_flags, std::uint32_t argument,
                             std::uint32_t argument_flags, std::uint32_t counters[6])
{
    // The match starts from zero for each argument and is added to the caller's six counters,
    // which thus build up over a whole call. Their order here is fixed, as the caller sees only
    // positions.
    MatchCounters m{};
    std::uint32_t code = argument_compatibility(&m, parameter, argument, argument_flags, parameter_flags);
    counters[0] += m.const_mismatches;
    counters[1] += m.same_size;
    counters[2] += m.compatible;
    counters[3] += m.conversions;
    counters[4] += m.untyped;
    counters[5] += m.raw;
    return code;
}

}  // namespace

// Hands both functions over as callbacks; classes_install calls this along with setting the class
// step.
void class_members_install()
{
    set_task_class_fields(task_class_fields);
    set_argument_cost(argument_cost_);
}

}  // namespace vyn
