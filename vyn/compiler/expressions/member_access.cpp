// The member operator: fields and methods of objects whose class is known while compiling
// (through the class record in the text), and of objects whose class is decided at run time
// (through the member name alone); the code of the member words in function bodies.
#include "vyn/compiler/expressions/member_access.h"

#include <cstring>
#include <string>

#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/classes/classes.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/words/emitter.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/source/front_services.h"
#include "vyn/compiler/functions/function_state.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/lexer.h"
#include "vyn/compiler/declarations/member_sets.h"
#include "vyn/compiler/declarations/namespaces.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/expressions/operators/operator_table.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_conversions.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/machine/code_emitters.h"
#include "vyn/runtime/machine/member_words.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_conversions.h"
#include "vyn/runtime/word_maker.h"
#include "vyn/support/vyn_print.h"
#include "vyn/runtime/univ_call_cache.h"

namespace vyn {

namespace {

constexpr std::uint32_t kConstantWordKind = 0x20;   // con: a vocabulary constant


enum : unsigned { PRIM_OBJ_SFLD = 22, PRIM_OBJ_DFLD = 23, PRIM_THIS = 45, PRIM_DROP = 209 };
enum : int { TK_LESS = 6 };
enum : std::uint32_t { TYPE_UNIVERSAL = 0x10000000, kArgumentFlags = EX_PARENS | EX_ASSIGNED | 0x8000000 };
constexpr int kMaxArguments = kUnivCallMaxArguments;

std::uint32_t addr_(const void* p) { return reinterpret_cast<std::uint32_t>(p); }
int token_() { return static_cast<int>(cctx().token.kind); }

bool assignment_follows_() { return (cctx().token.flags & TOKEN_ASSIGN_OP) == TOKEN_ASSIGN_OP; }

// The identifier of a field of the class (its own or a base's), as a member access finds it.
IdentRecord* field_ident_(std::uint32_t cls, const char* name)
{
    IdentRecord* r = ident_lookup_member(cls, name_intern(name), TK_CLS_LOC_ID);
    return r && r->kind == TK_CLS_LOC_ID ? r : nullptr;
}

// The operand takes the member's type: its value (fetched) unless an assignment follows, which
// stores through the address. The member's identifier stands for it as an assignment's target.
// An `inline` field holds its object in place: the field's address is the object.
void field_result_(Operand* o, std::uint32_t type, const char* text, IdentRecord* ident)
{
    o->text = text;
    o->text2 = "";
    o->type = type;
    o->value_kind = static_cast<std::uint8_t>(type_kind(type_record(type)));
    o->kind = TK_DOT;
    o->flags &= ~(OPF_TYPE_ALONE | OPF_CALL_VALUE);
    o->token_flags = 0x40;   // a variable: its address can be taken
    o->attributes &= ATTR_CONST;
    o->state = 0;
    if (ident) o->word = ident;
    bool inline_field = ident && (ident->decl_bits & ATTR_INLINE);
    if (assignment_follows_()) {
        o->state |= OPS_ADDRESS;
        ExpressionState& e = expr_state();
        e.expected_type = type;
        e.expected_attributes = o->attributes;
        e.flags |= EX_KEEP_ADDRESS;
        if (inline_field) o->attributes |= ATTR_INLINE;   // the store copies the object in
    } else if (inline_field) {
        o->attributes |= ATTR_INLINE;   // nothing to fetch: the address stands for the object
    } else if (!(expr_state().flags & EX_NODEREF)) {
        operand_fetch(o);
    } else {
        o->state |= OPS_ADDRESS;
    }
}

// The parameters of a method after its `this`.
const ParameterRecord* explicit_parameters_(const FunctionRecord* f)
{
    const ParameterRecord* p = f ? f->parameters : nullptr;
    if (parameter_is_this(p)) p = p->next;
    return p;
}

int explicit_count_(const FunctionRecord* f)
{
    int n = 0;
    for (const ParameterRecord* p = explicit_parameters_(f); p && n < 256; p = p->next) ++n;
    return n;
}

// "args... object method": the definition the arguments fit best, nearest class first (calls.h).
Operand* method_call_(Operand* o, std::uint32_t cls, const char* name)
{
    // A static method takes no object.
    const MethodEntry* e = method_find(cls, name, -1);
    const auto* f = e ? reinterpret_cast<const FunctionRecord*>(e->descriptor) : nullptr;
    if (f && (f->flags & FUNC_NO_THIS)) o->text = "";
    // Clearing a String variable that holds a shared text empties a String of its own.
    else if (operand_kind(o) == KIND_STRING && o->word && std::strcmp(name, "clear") == 0) string_variable_object(o);
    else if (operand_kind(o) == KIND_CSTRING && o->word && std::strcmp(name, "clear") == 0) cstring_variable_emptied(o);
    return method_call_compile(o, cls, name);
}

// `&obj.method` with no call after it: the method's address.
bool method_address_wanted_() { return (expr_state().flags & EX_ADDRESS_OF) && token_() != TK_LPAREN; }

// ... among the arguments of a task call: the task's routine is the method, and the object goes
// ahead as the pending this-object that the task takes as its first argument.
bool task_method_address_() { return method_address_wanted_() && (expr_state().flags & EX_TASK_ROUTINE); }

// The definition whose address `&obj.method` takes: the one of the expected function type, else
// the only one of the class that has the name (several are reported).
FunctionRecord* method_address_definition_(std::uint32_t cls, const char* name)
{
    Operand wanted;
    operand_clear(&wanted);
    wanted.word = ident_lookup_member(cls, name_intern(name), TK_FNC_ID);
    wanted.cls = cls;
    if (FunctionRecord* typed = wanted.word ? function_for_type(&wanted, expr_state().expected_type) : nullptr) return typed;
    const MethodEntry* e = method_find(cls, name, -1);
    auto* f = e ? reinterpret_cast<FunctionRecord*>(e->descriptor) : nullptr;
    if (!f) {
        vyn_error("member %'s not found in class %'T", name, cls);
        return nullptr;
    }
    // One definition of the name in the class that has it, or the choice is the script's to make.
    std::string report;
    int definitions = 0;
    for (const FunctionRecord* g = function_definitions(wanted.word); g; g = g->overload) {
        if (g->cls != f->cls || definition_is_template(g) || method_hidden(g)) continue;
        ++definitions;
        char line[512];
        conversions_install();
        vyn_snprintf(line, sizeof line, "\n  %-40M", reinterpret_cast<std::uint32_t>(g));
        for (const char* p = line; *p; ++p) report += *p == '%' ? std::string("%%") : std::string(1, *p);
    }
    if (definitions > 1) {
        vyn_error(("cannot take address of method '%T::%s', because of multiple definition of it:" + report).c_str(), f->cls, name);
        return nullptr;
    }
    return f;
}

// The address of the method (a method pointer); the object is evaluated and dropped, or, for a
// task's routine, kept as the task's object.
Operand* method_address_take_(Operand* o, std::uint32_t cls, const char* name)
{
    FunctionRecord* f = method_address_definition_(cls, name);
    if (!f) return o;
    bool task = task_method_address_();
    const char* object = (f->flags & FUNC_NO_THIS) ? "" : o->text;
    function_address_take(o, f);
    o->cls = cls;
    // "$THIS" keeps the object on the stack as well: the address takes its place.
    if (*object && task) o->text = word_text_append("%s %C $DROP %s", object, PRIM_THIS, o->text);
    else if (*object) o->text = word_text_append("%s %C %s", object, PRIM_DROP, o->text);
    return o;
}

// Methods defined outside their class's body without a declaration in it join the lists of
// their class (and of the bases that declare them) when first called; true when one did.
bool methods_adopt_(std::uint32_t cls, const char* name)
{
    IdentRecord* word = ident_lookup(name_intern(name), TK_FNC_ID);
    bool adopted = false;
    for (FunctionRecord* f = function_definitions(word); f; f = f->overload) {
        if (!f->cls || !types_related(f->cls, cls)) continue;
        // The dictionary word whose record is the definition.
        WordRecord* w = f->word ? f->word : vocabularies_find_if([](WordRecord* candidate, void* d) {
            return (candidate->flags & WORD_FUNCTION) && candidate->data == reinterpret_cast<std::uint32_t>(d) ? 0 : -4;
        }, f);
        if (!w) continue;
        class_method_add(f->cls, reinterpret_cast<std::uint32_t>(f), w->code, word_name(w), METHOD_PLAIN);
        adopted = true;
    }
    return adopted && method_find(cls, name, -1);
}

// The template method of the class (its own or a base's) under the name, with the name's word.
const FunctionRecord* method_template_(std::uint32_t cls, const char* name, IdentRecord** word)
{
    IdentRecord* r = cls ? ident_lookup_member(cls, name_intern(name), TK_FNC_ID) : nullptr;
    if (!r || r->kind != TK_FNC_ID) return nullptr;
    for (const FunctionRecord* f = function_definitions(r); f; f = f->overload) {
        if (f->template_text && f->cls && (types_related(f->cls, cls) || derives_from(f->cls, cls))) {
            *word = r;
            return f;
        }
    }
    return nullptr;
}

// At '<' after a member name: the instance of the class's template method for the arguments
// that follow, made as a method of the template's class; its name, or none (no template method
// of the name, or an error).
const char* method_template_instance_(std::uint32_t cls, const char* name)
{
    IdentRecord* word = nullptr;
    const FunctionRecord* t = method_template_(cls, name, &word);
    if (!t) return nullptr;
    IdentRecord* instance = template_arguments_instance(word, 0, t);
    return cctx().error || !instance || instance == word ? nullptr : instance->name;
}

// A template method named without template arguments has no definition that could run: true
// after the report.
bool template_uninstantiated_(std::uint32_t cls, const char* name)
{
    IdentRecord* word = nullptr;
    if (!method_template_(cls, name, &word)) return false;
    vyn_error("call of uninstantiated template function %'s", name);
    return true;
}

// `E::k`: the enumeration constant k of E, as its value.
Operand* enum_member_(Operand* o)
{
    CompilerContext& c = cctx();
    next_token();
    const char* name = c.token.text ? c.token.text : "";
    const TypeRecord* t = type_record(o->type);
    for (const MemberRecord* m = t->own_members; m; m = m->next) {
        if (!m->name || std::strcmp(m->name, name) != 0) continue;
        next_token();
        enum_constant_operand(o, o->type, m->initial[0]);
        return o;
    }
    vyn_error("member %'s not found in class %'T", name, o->type);
    return o;
}

// A member of a module: the lexer resolves the name after `::` in the module; the member's own
// text follows the word that lets the next lookup see the module's hidden words.
Operand* module_member_(int token, Operand* module)
{
    if (token == TK_ARROW) return nullptr;
    next_token();
    Token& t = cctx().token;
    bool unknown = (t.kind == TK_UNDEF || t.kind == TK_UNDEF_ID) && !t.word;
    // nsx: the name is the namespace's own member, whatever the lexer found first (a global of
    // the name, or nothing when the member is hidden outside its namespace).
    if (module->word && module->word->kind == TK_MODULE_ID && t.text &&
        !(t.word && member_set_contains(module->word, reinterpret_cast<std::uint32_t>(t.word)))) {
        IdentRecord* member = member_set_find(module->word, t.text);
        if (member) token_from_ident(t, member);
        unknown = !member;
    }
    if (unknown) {
        vyn_error("namespace %'s has no object %'s", module->name ? module->name : "", t.text ? t.text : "");
        return module;
    }
    Operand member;
    operand_clear(&member);
    namespace_qualifier_set(module->word);
    Operand* r = parse_primary(&member);
    namespace_qualifier_take();
    if (cctx().error) return module;
    if (r->kind == TK_MODULE_ID) {
        r->text = word_text_append("%s%B%C %s", module->text ? module->text : "", 33u, r->name);
        *module = *r;
        return module;
    }
    if (!operand_has_text(r)) {
        vyn_error("illegal word %'s after module %'s", r->name ? r->name : "", module->name ? module->name : "");
        return module;
    }
    const char* prefix = module->text ? module->text : "";
    r->text = *prefix ? word_text_append("%s %s", prefix, r->text) : r->text;
    r->auxiliary = reinterpret_cast<std::uint32_t>(module->word);
    *module = *r;
    return module;
}

// A member of an object whose class is decided at run time: the member word finds it by name.
Operand* dynamic_member_(Operand* o, const char* name)
{
    field_result_(o, kind_type(KIND_UNIV), word_text_append("%s %C %s", o->text, PRIM_OBJ_DFLD, name), nullptr);
    return o;
}

// A method of an object whose class is decided at run time: the member word ".ODC" chooses the
// method of the object's class that the arguments fit, fills its defaults and runs it; the result
// is untyped. The values (last to first) and the object are pushed; the name is followed by the
// count, then each argument's type and attributes, last to first (the choice finds them under the
// object).
Operand* dynamic_call_(Operand* o, const char* name)
{
    Operand args[kMaxArguments];
    int n = call_arguments(args, kMaxArguments, name);
    if (n < 0 || cctx().error) return o;
    const char* text = "";
    for (int i = n - 1; i >= 0; --i) text = *text ? word_text_append("%s %s", text, args[i].text) : args[i].text;
    const char* types = word_text_append("%d", n);
    for (int i = n - 1; i >= 0; --i)
        types = word_text_append("%s %d %d", types, int(operand_type(&args[i])), int(args[i].attributes & ~ATTR_REFERENCE));
    o->text = word_text_append("%s%B%s .ODC %s %s", text, o->text, name, types);
    o->text2 = "";
    o->kind = TK_FNC_ID;
    o->word = nullptr;
    o->state = 0x100;
    o->token_flags = 0;
    o->attributes = 0;
    o->type = kind_type(KIND_UNIV);
    o->value_kind = KIND_UNIV;
    o->flags = (o->flags & ~(OPF_TYPE_ALONE | OPF_TO_CALL)) | OPF_CALL_VALUE;
    return o;
}

}  // namespace

int call_arguments(Operand* args, int max, const char* name)
{
    CompilerContext& c = cctx();
    ExpressionState& e = expr_state();
    next_token();
    int n = 0;
    for (;;) {
        if (token_() == TK_RPAREN) break;
        if (n >= max) {
            vyn_error("too many arguments in call of function %'s (at most %d)", name, max);
            return -1;
        }
        Operand& a = args[n];
        operand_clear(&a);
        std::uint32_t saved = e.flags;
        e.flags = (e.flags | kArgumentFlags) & ~EX_COMMA;
        Operand* r = parse_expression(0, &a);
        e.flags = saved;
        if (r != &a) a = *r;
        if (c.error) return -1;
        operand_value(&a);
        if (!operand_has_text(&a)) {
            vyn_fail(-144, name);
            return -1;
        }
        if (!a.value_kind && !a.type) {
            a.type = kind_type(KIND_UNIV);
            a.value_kind = KIND_UNIV;
        }
        ++n;
        if (token_() == TK_COMMA) next_token();
        else if (token_() != TK_RPAREN) {
            vyn_raise(-133);
            return -1;
        }
    }
    next_token();
    return n;
}

std::uint32_t class_of(const Operand* object)
{
    if (object->kind == TK_THIS) return current_class_record() ? current_class_record() : ident_context().function_class;
    const TypeRecord* t = type_record(object->type);
    // texts: arrays and strings take the methods of the built-in Array class, lists List's.
    if (!t) return 0;
    // conf5: String has methods of its own (to_up, hash, ...); Array's serve it through method_find.
    if (type_kind(t) == KIND_STRING && t->methods) return addr_(t);
    if (std::uint32_t kind = type_kind(t); kind == KIND_LIST || (kind >= KIND_CSTRING && kind <= KIND_BITSET)) {
        IdentRecord* r = ident_lookup(name_intern(kind == KIND_LIST ? "List" : "Array"), TK_TY_ID);
        if (r && type_record(ident_meaning(r)) != t) return ident_meaning(r);
        if (r && kind == KIND_LIST) return ident_meaning(r);   // a List value's type is the List class itself
    }
    if (!(t->flags & TYPE_CLASS)) return 0;
    std::uint32_t k = type_kind(t);
    if (k == KIND_TABLE) return addr_(t);   // tables: the methods of the Table class
    if (t->flags & TYPE_UNIVERSAL) return 0;
    return k == KIND_CLASS || k == KIND_TASK || k == KIND_BIN_FILE || k == KIND_TEXT_FILE ? addr_(t) : 0;
}

bool method_hidden(const FunctionRecord* f)
{
    std::uint32_t code_class = code_class_record();
    return f && (f->flags & FN_PRIVATE) && code_class && f->cls != code_class;
}

const MethodEntry* method_find(std::uint32_t cls, const char* name, int arguments, bool hidden_too)
{
    const TypeRecord* t = type_record(cls);
    if (!t || !name) return nullptr;
    std::size_t n = std::strlen(name);
    // The descriptor's name, else the entry's: the name itself or an internal "$" name "$" form.
    auto matches = [&](const MethodEntry* e) {
        const auto* f = reinterpret_cast<const FunctionRecord*>(e->descriptor);
        if (!hidden_too && method_hidden(f)) return false;
        const char* own = f && f->name ? f->name : e->name ? reinterpret_cast<const char*>(e->name + 1) : "";
        bool named = std::strcmp(own, name) == 0 || (own[0] == '$' && std::strncmp(own + 1, name, n) == 0 && own[1 + n] == '$');
        return named && (arguments < 0 || explicit_count_(f) == arguments);
    };
    for (const MethodEntry* e = t->methods; e; e = e->next)
        if (matches(e)) return e;
    int guard = 0;
    for (const BaseEntry* b = t->bases; b && guard++ < 256; b = b->next) {
        const TypeRecord* base = type_record(b->base);
        for (const MethodEntry* e = base ? base->methods : nullptr; e; e = e->next)
            if (matches(e)) return e;
    }
    // conf5: a String's own methods first, then the built-in Array class's.
    if (type_kind(t) == KIND_STRING)
        if (IdentRecord* r = ident_lookup(name_intern("Array"), TK_TY_ID); r && ident_meaning(r) != cls)
            return method_find(ident_meaning(r), name, arguments, hidden_too);
    return nullptr;
}

namespace {

// Whether the body being compiled is a method (with `this`) of cls or of a class related to it.
bool this_reaches_(std::uint32_t cls)
{
    FunctionState* f = current_function();
    if (!f || (f->flags & FUNC_NO_THIS)) return false;
    std::uint32_t code_class = f->owner_class ? f->owner_class : current_class_record();
    return code_class && types_related(code_class, cls);
}

// A class-level member of cls named name: the operand becomes its word; false when there is none.
bool static_member_(Operand* object, std::uint32_t cls, const char* name)
{
    const TypeRecord* t = type_record(cls);
    auto named = [name](const TypeRecord* r) {
        for (const MemberRecord* m = r ? r->statics : nullptr; m; m = m->next)
            if (m->name == name || std::strcmp(m->name, name) == 0) return m;
        return static_cast<const MemberRecord*>(nullptr);
    };
    // The class's own, then its bases' (the base list holds the bases of bases too).
    const MemberRecord* m = named(t);
    std::uint32_t owner = cls;
    for (const BaseEntry* b = t ? t->bases : nullptr; !m && b; b = b->next) {
        m = named(type_record(b->base));
        owner = b->base;
    }
    if (m && (m->flags & MEMBER_CONSTANT) && assignment_follows_()) {
        vyn_error("assignment to constant %'s", name);
    } else if (m && !m->word) {
        // An enumeration member declared in the class.
        enum_constant_operand(object, m->type, m->initial[0]);
    } else if (m) {
        // The member's identifier stands for it as an assignment's target (a strong member counts).
        IdentRecord* ident = ident_lookup_member(owner, name_intern(name), TK_CLS_GLOB_ID);
        field_result_(object, m->type, m->word ? word_name(m->word) : name, ident && ident->kind == TK_CLS_GLOB_ID ? ident : nullptr);
        // con: a constant word (a built-in vocabulary's, "Task::NONE") leaves its value itself.
        if (m->word && (m->word->flags & WORD_KIND_MASK) == kConstantWordKind) {
            if (assignment_follows_()) vyn_error("assignment to constant %'s", name);
            object->text = word_name(m->word);
            object->state &= ~OPS_ADDRESS;
            object->token_flags = 0;
            object->attributes |= ATTR_CONST;
        }
    }
    return m != nullptr;
}

}  // namespace

void enum_constant_operand(Operand* o, std::uint32_t type, std::uint32_t value)
{
    operand_clear(o);
    o->kind = TK_LIT_INT32;
    o->value[0] = value;
    o->token_flags = TOKEN_CONSTANT;
    o->attributes = ATTR_CONST;
    literal_text(o);
    o->type = type;
    o->value_kind = KIND_ENUM;
}

Operand* member_operator(int token, Operand* object)
{
    CompilerContext& c = cctx();
    if (object->kind == TK_MODULE_ID) return module_member_(token, object);
    std::uint32_t cls = class_of(object);
    bool type_name = object->kind == TK_TY_ID && (object->flags & OPF_TYPE_ALONE);
    if (type_name && type_kind(type_record(object->type)) == KIND_ENUM && token != TK_ARROW) return enum_member_(object);
    // `::` after a type or an object of a known class: the static form (the member of the class).
    if (token == TK_SCOPE && !cls) return nullptr;
    next_token();
    const char* name = c.token.text;
    // A word operator names a member as any word does ("t.nameof()").
    bool word_operator = (c.token.flags & TOKEN_WORD_OP) == TOKEN_WORD_OP;
    if (!name || ((c.token.flags & TOKEN_OPERATOR) && !word_operator)) {
        vyn_error("incorrect member name after %'s", token_kind_name(token));
        return object;
    }
    // conf6: Outer::Inner names a class declared in Outer's body; a type related to the class of
    // a type or object names itself ("B::A", "b.A" for a base A).
    bool typed = type_name || object->value_kind == 30 || object->value_kind == KIND_CLASS;   // Type or an object
    if (typed && cls && c.token.word && c.token.word->kind == TK_TY_ID) {
        const TypeRecord* inner = type_record(ident_meaning(c.token.word));
        bool related = inner && (inner->flags & TYPE_CLASS) && types_related(addr_(inner), cls);
        if (inner && ((type_name && token == TK_SCOPE && inner->outer == cls) || related)) {
            Operand nested;
            operand_clear(&nested);
            Operand* r = parse_primary(&nested);
            *object = *r;
            return object;
        }
    }
    next_token();
    operand_value(object);
    // Under `&` the object variable was read without its fetch: the member needs the object.
    bool variable = object->kind == TK_GLOB_ID || object->kind == TK_LOC_ID || object->kind == TK_ARG_ID ||
                    object->kind == TK_CLS_LOC_ID || object->kind == TK_CLS_GLOB_ID;
    if (variable && (expr_state().flags & EX_NODEREF) && !(object->state & OPS_ADDRESS)) operand_fetch(object);
    // `obj.m<...>(...)`: the member is the template method's instance for those arguments.
    if (cls && token_() == TK_LESS) {
        if (const char* instance = method_template_instance_(cls, name)) name = instance;
        else if (c.error) return object;
    }
    if (type_name || token == TK_SCOPE) {
        if (static_member_(object, cls, name)) return object;
        if (cls && (method_find(cls, name, -1) || methods_adopt_(cls, name))) {
            // A method through its class: inside a method of that class or a derived one the
            // method runs on the current object; elsewhere only a static method has nothing to
            // run on.
            if (method_address_wanted_()) {
                object->text = "";
                return method_address_take_(object, cls, name);
            }
            if (this_reaches_(cls)) {
                object->text = current_object_text();
            } else {
                const MethodEntry* e = method_find(cls, name, -1);
                const auto* f = e ? reinterpret_cast<const FunctionRecord*>(e->descriptor) : nullptr;
                if (f && !(f->flags & FUNC_NO_THIS)) {
                    vyn_error("method %'s of class %'T is called without an object", name, cls);
                    return object;
                }
                object->text = "";
            }
            return method_call_(object, cls, name);
        }
        if (!template_uninstantiated_(cls, name)) vyn_error("member %'s not found in class %'T", name, cls);
        return object;
    }
    if (!cls) {
        if (token_() == TK_LPAREN) return dynamic_call_(object, name);
        return dynamic_member_(object, name);
    }
    std::uint32_t offset = 0;
    if (const MemberRecord* m = class_field(cls, name, &offset)) {
        const char* text = word_text_append("%s %C %d %d %s", object->text, PRIM_OBJ_SFLD, int(object->attributes), int(cls), m->name);
        field_result_(object, m->type, text, field_ident_(cls, name));
        return object;
    }
    // A class-level member read through an object: the object is not needed.
    if (static_member_(object, cls, name)) return object;
    if (method_find(cls, name, -1) || methods_adopt_(cls, name)) {
        if (method_address_wanted_()) return method_address_take_(object, cls, name);
        return method_call_(object, cls, name);
    }
    // rt: `o.ctor(...)`, `o.dtor()` and constructors or destructors by their own names.
    bool any = std::strcmp(name, "ctor") == 0 || std::strcmp(name, "dtor") == 0;
    if ((any || constructor_named(cls, name)) && token_() == TK_LPAREN)
        return method_call_compile(object, cls, name, false, true);
    if (template_uninstantiated_(cls, name)) return object;
    // Inside its own class a method declared further on is reached by name when the call runs.
    std::uint32_t code_class = code_class_record();
    if (code_class && types_related(code_class, cls) && token_() == TK_LPAREN && !method_find(cls, name, -1, true))
        return dynamic_call_(object, name);
    vyn_error("member %'s not found in class %'T", name, cls);
    return object;
}

Operand* address_of(Operand* o)
{
    if (o->state & OPS_STORED) {
        operand_address(o);
    } else if (o->state & OPS_ADDRESS) {
        o->state &= ~OPS_ADDRESS;
    } else {
        std::size_t n = std::strlen(o->text);
        bool undefined = o->kind == TK_UNDEF || o->kind == TK_UNDEF_ID;
        bool named = o->kind == TK_GLOB_ID || o->kind == TK_CLS_GLOB_ID || o->kind == TK_CONST_ID || undefined;
        bool local = o->kind == TK_LOC_ID || o->kind == TK_ARG_ID;   // "&L name" is its address
        if (local && o->name) {
            o->text = word_text_append("&L %s", o->name);   // a local's value may be fetched by its name alone
        } else if (n && o->text[n - 1] == '@') {
            strip_fetch(o);
        } else if (named) {
            o->text = word_text_append("%C %s", undefined ? 30u : 31u, o->text);
        } else {
            vyn_error("incorrect operand of operator '&'");
            return o;
        }
    }
    if (!(o->attributes & ATTR_REFERENCE)) o->attributes |= ATTR_RAW;
    // The address of a name not yet defined is looked up when it runs ("warn forward").
    constexpr std::int32_t kWarnForward = 0x80;
    bool undefined = o->kind == TK_UNDEF || o->kind == TK_UNDEF_ID;
    if (undefined && !o->value_kind && (cctx().pragmas.warn & kWarnForward))
        vyn_warning("address of undefined or forward object %'s", o->name ? o->name : "");
    if (o->word) o->word->flags |= 0x600;
    int k = operand_kind(o);
    const TypeRecord* pointer = builtin_pointer(k);
    if (!pointer && type_record(o->type)) pointer = ptr_type_of(nullptr, o->type);
    o->type = pointer ? reinterpret_cast<std::uint32_t>(pointer) : kind_type(KIND_PTR);
    o->value_kind = KIND_PTR;
    o->kind = 16;
    return o;
}

Operand* presence_routine(OperatorSlot* slot, Operand* left, Operand* right)
{
    bool has = slot->token == TK_HAS;
    bool name = right->name && ((right->token_flags & 0x3) || right->kind >= TK_UNDEF);
    if (!name) {
        vyn_error("incorrect right operand of binary operator %'s", has ? "has" : "own");
        return left;
    }
    std::uint32_t cls = class_of(left);
    bool type_name = left->kind == TK_TY_ID;
    // A type name asks about the type itself, named in the text (its record in the value's place).
    if (type_name && left->type) {
        left->text = word_text_append("%u %C %u %s", left->type, has ? 21u : 20u, left->type, right->name);
        left->kind = slot->token;
        return left;
    }
    if (!cls || type_name) left->text = word_text_append("%s %C %s", left->text, has ? 19u : 18u, right->name);
    else left->text = word_text_append("%s %C %d %s", left->text, has ? 21u : 20u, int(cls), right->name);
    left->kind = slot->token;
    return left;
}

const char* current_object_text() { return compiler_services().current_function() ? "&L this @" : "this"; }

const char* current_object_field_text(const IdentRecord* field)
{
    return word_text_append("%s %C %d %d %s", current_object_text(), PRIM_OBJ_SFLD, 0, int(field->owner), field->name);
}

Operand* current_object_member(Operand* operand)
{
    IdentRecord* self = ident_lookup(name_intern("this"));
    Operand probe;
    operand_clear(&probe);
    probe.kind = TK_THIS;
    if (!self || (self->kind != TK_THIS && self->kind != TK_ARG_ID) || !class_of(&probe)) return nullptr;
    operand->kind = TK_THIS;
    operand->name = self->name;
    operand->text = current_object_text();
    operand->word = self;
    operand->type = ident_meaning(self);
    operand->value_kind = static_cast<std::uint8_t>(type_kind(type_record(operand->type)));
    Operand* o = operand;
    int token = TK_DOT;
    for (;;) {
        if (Operand* member = member_operator(token, o)) o = member;
        token = static_cast<int>(cctx().token.kind);
        if (cctx().error || (token != TK_DOT && token != TK_ARROW)) return o;
    }
}

/*
================
member_word_compile

In a body the member words compile what they would do: a field's address is the object plus
its offset (nothing for offset 0), a method is called.
================
*/
// Whether the class (with own: the class itself) has a method of the name.
bool class_method_named_(std::uint32_t cls, const char* name, bool own)
{
    if (!own) return method_find(cls, name, -1) != nullptr;
    const TypeRecord* t = type_record(cls);
    TypeRecord alone = t ? *t : TypeRecord{};
    alone.bases = nullptr;
    return t && method_find(reinterpret_cast<std::uint32_t>(&alone), name, -1) != nullptr;
}

// "$SHAS"/"$SOWN" decide while compiling: the object is dropped and the answer pushed;
// "$DHAS"/"$DOWN" ask at run time with the member's name record.
void presence_compile_(const char* token)
{
    CompilerServicesI& s = compiler_services();
    bool own = token[2] == 'O';
    if (token[1] == 'S') {
        std::uint32_t cls = static_cast<std::uint32_t>(s.read_number());
        char name[256];
        if (s.name_read(name, sizeof name) <= 0) return;
        std::uint32_t offset = 0;
        bool has = s.member_word(cls, name, own) || s.data_member(cls, name, own, &offset) || class_method_named_(cls, name, own);
        has = has || class_named(cls, name, !own);   // conf5: the class's name (has: a base's too)
        if (const PrimitiveDescriptor* d = primitive_find("_vy_I_DROP")) compile_primitive(d, 0);
        literal_compile(has ? 0xFFFFFFFFu : 0);
        return;
    }
    char name[256];
    if (s.name_read(name, sizeof name) <= 0) return;
    DictName* key = dict_name_get(name);
    code_reserve(5);
    vyn_emit_operand(REG_EAX, reinterpret_cast<std::uint32_t>(&key->length));
    if (const PrimitiveDescriptor* d = primitive_find(own ? "_vynRtInstOwn" : "_vynRtInstHas")) compile_primitive(d, 0);
}

// A Univ call's count, types and attributes (as ".ODC" reads them after the name): a compiled call
// passes its own inline cache, which keeps them and names the method; the debug form pushes them
// under the object and passes the name. The operand for EAX.
std::uint32_t univ_call_compile_(std::uint32_t key, bool debug)
{
    std::uint32_t types[2 * kUnivCallMaxArguments];
    int n = univ_call_types_read(types);
    if (!debug) return reinterpret_cast<std::uint32_t>(univ_call_site_make(key, n, types));
    for (int i = 0; i < 2 * n; ++i) literal_compile(types[i]);
    literal_compile(static_cast<std::uint32_t>(n));
    literal_compile(static_cast<std::uint32_t>(2 * n + 1));
    if (const PrimitiveDescriptor* d = primitive_find("_vy_Roll")) compile_primitive(d, 0);   // the object on top again
    return key;
}

void member_word_compile(const char* token)
{
    CompilerServicesI& s = compiler_services();
    if (token[0] == '$') {
        presence_compile_(token);
        return;
    }
    bool call = std::strcmp(token, ".ODC") == 0;   // univ: the method chosen by the arguments
    if (std::strcmp(token, ".OD") == 0 || std::strcmp(token, "&OD") == 0 || call) {
        // Found by name when it runs: EAX holds the member's name record.
        char name[256];
        if (s.name_read(name, sizeof name) <= 0) return;
        DictName* key = dict_name_get(name);
        bool debug = cctx().flags & CFLAG_DEBUG;
        const char* word = call              ? (debug ? "_vynRtDebInstCallP" : "_vynRtInstCallP")
                           : token[0] == '.' ? (debug ? "_vynRtDebInstDynP" : "_vynRtInstDynP")
                                             : "_vynRtInstAddrP";
        std::uint32_t operand = reinterpret_cast<std::uint32_t>(&key->length);
        if (call) operand = univ_call_compile_(operand, debug);
        code_reserve(5);
        vyn_emit_operand(REG_EAX, operand);
        if (const PrimitiveDescriptor* d = primitive_find(word)) compile_primitive(d, 0);
        return;
    }
    if (std::strcmp(token, ".OS") != 0 && std::strcmp(token, "&OS") != 0) {
        vyn_error("member word %'s is not available in function bodies", token);
        return;
    }
    if (token[0] == '.') s.read_number();
    std::uint32_t cls = static_cast<std::uint32_t>(s.read_number());
    char name[256];
    if (s.name_read(name, sizeof name) <= 0) return;
    std::uint32_t offset = 0;
    const TypeRecord* t = type_record(cls);
    // With debug code on, the debug forms check the object and report the access (ECX: the class).
    bool debug = cctx().flags & CFLAG_DEBUG;
    auto debug_class = [&]() {
        code_reserve(5);
        vyn_emit_operand(REG_ECX, cls);
    };
    if (class_field(cls, name, &offset)) {
        bool task_local = t && (t->flags & TYPE_TASK_DATA) && type_kind(t) == KIND_TASK;
        if (!offset && !debug && !task_local) return;
        const char* word = task_local ? (debug ? "_vynRtDebInstTskLocP" : "_vynRtInstTskLocP")
                                      : (debug ? "_vynRtDebInstStatLocP" : "_vynRtInstStatLocP");
        if (debug) debug_class();
        code_reserve(5);
        vyn_emit_operand(REG_EAX, offset);
        if (const PrimitiveDescriptor* d = primitive_find(word)) compile_primitive(d, 0);
        return;
    }
    if (const MethodEntry* e = method_find(cls, name, -1)) {
        std::uint32_t code = e->word ? e->word->code : e->code;
        if (debug) {
            debug_class();
            if (const PrimitiveDescriptor* d = primitive_find("_vynRtDebInstStatMeth")) compile_primitive(d, 0);
        }
        if (code) emit_call(code);
        return;
    }
    vyn_error("member %'s not found in class %'T", name, cls);
}

void FrontCompilerServices::member_compile(const char* token) { member_word_compile(token); }

}  // namespace vyn
