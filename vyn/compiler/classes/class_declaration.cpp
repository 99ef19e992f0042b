// Class declarations: the head (name, storage words, bases), forward declarations, and the body
// loop that hands fields to the member compiler and member functions to the function step.
#include "vyn/compiler/classes/classes.h"

#include "vyn/compiler/classes/class_members.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/declarations/declarations.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/declarations/member_sets.h"
#include "vyn/compiler/declarations/namespaces.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/statements/statements.h"
#include "vyn/compiler/types/type_conversions.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/runtime/dictionary.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/univ_call_cache.h"

namespace vyn {

namespace {

enum : int {
    KW_FNC = 128, KW_OP = 129, KW_CTOR = 131, KW_DTOR = 132, KW_VAR = 134, KW_GLOB = 135, KW_LOC = 136,
    KW_CLASS = 137, KW_STRUCT = 138, KW_USING = 154, KW_PRIVATE = 188, KW_PUBLIC = 189, KW_PROTECTED = 191,
    TK_TILDE = 18, kLastNameKind = 247,
};
enum : std::uint32_t {
    CLASS_CLEARED_FOR_TASK = TYPE_OBJECT | 0x8000000 | 0x10000000,
    IDENT_CLASS_FLAGS = IDENT_TYPE_FLAGS,
};

std::uint32_t g_current = 0;          // the class whose body is being compiled
IdentRecord*  g_current_ident = nullptr;

std::uint32_t addr_(const void* p) { return reinterpret_cast<std::uint32_t>(p); }
int token_() { return static_cast<int>(cctx().token.kind); }

// A keyword, a literal or punctuation names no class (nor a class template): false after the report.
bool class_name_token_()
{
    const Token& t = cctx().token;
    if (t.text && !(t.flags & TOKEN_OPERATOR) && t.kind >= TK_UNDEF && t.kind <= kLastNameKind) return true;
    vyn_fail(-130, t.text);
    return false;
}

// The class record of the name at the current token (and the identifier naming it): an existing
// class is reused, a forward class taken out of the forward list, any other name made a type
// identifier with a new record.
TypeRecord* class_record_for_name_(IdentRecord** ident, std::uint32_t ns)
{
    CompilerContext& c = cctx();
    const Token& t = c.token;
    if (!class_name_token_()) return nullptr;
    IdentRecord* r = t.word;
    // nsx: a class of another namespace (or of the top) is not this one.
    if (r && r->kind == TK_TY_ID && ident_namespace_record(r) != ns) r = nullptr;
    if (r && r->kind == TK_TY_ID) {
        // An existing class-like record is completed (the built-in classes' declarations too).
        TypeRecord* existing = type_record(ident_meaning(r));
        // A value type's name (Int32, int, Double, String, ...) names no class: completing its
        // record as one (a base, fields) changed the type for every use after it.
        if (existing && type_kind(existing) < KIND_ARRAY) {
            vyn_fail(-130, t.text);
            return nullptr;
        }
        if (existing && (existing->flags & TYPE_CLASS)) {
            forward_class_take(addr_(existing));
            *ident = r;
            return existing;
        }
    }
    if (r && r->kind == TK_UNDEF_ID) {
        r->kind = TK_TY_ID;
        r->flags = (r->flags & ~IDENT_UNKNOWN_WORD) | IDENT_CLASS_FLAGS;
    } else if (!r || r->kind != TK_TY_ID) {
        r = ident_make(t.text, TK_TY_ID, IDENT_CLASS_FLAGS);
    }
    TypeRecord* cls = make_type_record(r, KIND_CLASS, RECORD_CLASS);
    cls->flags |= TYPE_OBJECT;
    cls->size = 0;
    *ident = r;
    return cls;
}

// The member functions the function step defined since the mark (newest first in the current
// vocabulary) join the class's lists, unless the step entered them already.
void methods_take_(TypeRecord* cls, WordRecord* mark, int kind)
{
    Vocabulary* v = current_vocabulary();
    int n = 0;
    for (WordRecord* w = v ? v->latest : nullptr; w && w != mark && n < 64; w = w->next, ++n) {
        if (!(w->flags & WORD_FUNCTION)) continue;
        const FunctionRecord* f = type_record(w->data) ? reinterpret_cast<const FunctionRecord*>(w->data) : nullptr;
        if (!f || f->cls != addr_(cls)) continue;
        class_method_add(addr_(cls), w->data, w->code, word_name(w), kind);
    }
}

// A class-like base of cls named at the current token (after its optional `class`); none after an
// error. cls itself, or a class derived from it, is no base: the base lists would form a loop.
std::uint32_t base_name_(const TypeRecord* cls)
{
    CompilerContext& c = cctx();
    if (token_() == TK_SCOPE) next_token();   // "::Name": the name outside every namespace
    const Token& t = c.token;
    // "ns::io::Name" (or "ns.io.Name"): the path puts the namespace's own member in the token.
    if (t.kind == TK_MODULE_ID) {
        bool stopped = false, found = false;
        resolve_namespace_path(true, &stopped, &found);
        if (stopped || c.error) return 0;
    }
    // A class template's instance is made first (Name<...>); its name is read past then.
    IdentRecord* instance = nullptr;
    if (t.kind == TK_TY_ID && class_template_named(t.word)) {
        IdentRecord* name = t.word;
        next_token();
        instance = class_template_instance(name, true);
        if (c.error) return 0;
    }
    IdentRecord* word = instance ? instance : t.kind == TK_TY_ID ? t.word : nullptr;
    const TypeRecord* b = word ? type_record(ident_meaning(word)) : nullptr;
    if (!b || !(b->flags & TYPE_CLASS) || b == cls || derives_from(addr_(cls), addr_(b))) {
        vyn_fail(-130, instance ? instance->name : t.text);
        return 0;
    }
    std::uint32_t base = addr_(b);
    if (!instance) next_token();
    return base;
}

// After ':': the bases; false after an error.
bool bases_(TypeRecord* cls)
{
    CompilerContext& c = cctx();
    next_token();
    if (token_() == TK_SEMICOLON) {
        vyn_error("forward definition of class %'T must be without base classes", addr_(cls));
        return false;
    }
    std::uint32_t offset = 0;
    int count = 0;
    for (;;) {
        // A base is read as a head: its prefix words (`public`, `virtual`, ...) change nothing.
        DeclHead prefixes{};
        do {
            if (token_() == KW_PROTECTED) next_token();
            if (parse_decl_words(prefixes) < 0) return false;
        } while (token_() == KW_PROTECTED);
        if (token_() == KW_CLASS || token_() == KW_STRUCT) {
            next_token();
            if (token_() == KW_CLASS || token_() == KW_STRUCT) {
                vyn_raise(-153);
                return false;
            }
        }
        while (token_() == KW_PUBLIC) next_token();
        std::uint32_t base = base_name_(cls);
        if (!base || c.error) return false;
        bool known = false;   // a base declared again (the built-in classes' texts) is entered once
        for (const BaseEntry* b = cls->bases; b && !known; b = b->next) known = b->base == base;
        if (!known) offset = add_base(cls, base, offset);
        ++count;
        if (type_kind(type_record(base)) == KIND_TASK) {
            cls->flags = (cls->flags & ~(std::uint32_t(TYPE_KIND_MASK) | CLASS_CLEARED_FOR_TASK)) | std::uint32_t(KIND_TASK) | std::uint32_t(TYPE_TASK_DATA);
        }
        // A file class's kind selects the file operators' words: derived file classes keep it.
        if (std::uint32_t k = type_kind(type_record(base)); k == KIND_BIN_FILE || k == KIND_TEXT_FILE)
            cls->flags = (cls->flags & ~std::uint32_t(TYPE_KIND_MASK)) | k;
        if (token_() != TK_COMMA) break;
        next_token();
    }
    if (token_() == TK_LBRACE && count >= 2) cls->flags |= TYPE_MULTI_BASE;
    return true;
}

bool colon_follows_()
{
    TokenNode* mark = token_mark(nullptr);
    next_token();
    bool colon = token_() == TK_COLON;
    token_rewind(mark);
    token_unmark(mark);
    return colon;
}

// Reads over a group opened at the current token up to its closing token.
void skip_group_(int open, int close)
{
    CompilerContext& c = cctx();
    int depth = 0;
    do {
        if (token_() == open) ++depth;
        else if (token_() == close) --depth;
        next_token();
    } while (depth > 0 && token_() != TK_END_OF_FILE && !c.error);
}

// A destructor written "~Name(...) [: ...] { ... }" is read over whole.
void skip_tilde_destructor_()
{
    next_token();
    next_token();
    if (token_() == TK_LPAREN) skip_group_(TK_LPAREN, TK_RPAREN);
    while (token_() != TK_LBRACE && token_() != TK_SEMICOLON && token_() != TK_RBRACE && token_() != TK_END_OF_FILE) next_token();
    if (token_() == TK_LBRACE) skip_group_(TK_LBRACE, TK_RBRACE);
}

// A member function header: the function step compiles it; without one the header and its body
// are read over.
void member_function_(DeclHead& head, TypeRecord* cls, ClassBuild& build)
{
    finish_inherited_layout(cls, build);
    build.methods_seen = true;
    head.decl_flags |= DECL_IN_CLASS;
    if (!head.owner_word) head.owner_word = g_current_ident;
    int k = token_();
    int kind = k == KW_CTOR ? METHOD_CTOR : k == KW_DTOR ? METHOD_DTOR : k == KW_OP ? METHOD_OPERATOR : METHOD_PLAIN;
    Vocabulary* v = current_vocabulary();
    WordRecord* mark = v ? v->latest : nullptr;
    if (run_declaration_step(DECL_STEP_FUNCTION, head)) {
        if (!cctx().error) methods_take_(cls, mark, kind);
        return;
    }
    while (token_() != TK_LPAREN && token_() != TK_SEMICOLON && token_() != TK_END_OF_FILE) next_token();
    if (token_() == TK_LPAREN) skip_group_(TK_LPAREN, TK_RPAREN);
    while (token_() != TK_LBRACE && token_() != TK_SEMICOLON && token_() != TK_RBRACE && token_() != TK_END_OF_FILE) next_token();
    if (token_() == TK_LBRACE) skip_group_(TK_LBRACE, TK_RBRACE);
}

// One member of the body; false when the body ends or failed.
bool body_member_(TypeRecord* cls, ClassBuild& build)
{
    CompilerContext& c = cctx();
    int k = token_();
    if (k == TK_RBRACE || k == TK_END_OF_FILE) return false;
    if (k == TK_SEMICOLON) {
        next_token();
        return true;
    }
    // An access label "private:" is read over; `private` before a member is its storage word.
    if (k == KW_PROTECTED || ((k == KW_PRIVATE || k == KW_PUBLIC) && colon_follows_())) {
        next_token();
        if (token_() == TK_COLON) next_token();
        return true;
    }
    if (k == TK_TILDE) {
        skip_tilde_destructor_();
        return true;
    }
    DeclHead head{};
    head.decl_flags = DECL_IN_CLASS;
    if (compile_declaration(&head, true)) return !c.error;
    if (c.error) return false;
    k = token_();
    // A type followed by ',' opens a list of results: a method header follows.
    bool more_results = head.type_word && !head.name_word && k == TK_COMMA;
    if ((head.decl_flags & DECL_DATA) && !more_results) {
        bool is_static = (head.decl_flags & DECL_STATIC) || (head.storage_flags & STORE_CONST);
        if (!is_static && !check_fields_before_methods(cls, build)) return false;
        compile_members(head, cls, build, is_static);
    } else if ((head.decl_flags & DECL_FUNCTION) || more_results) {
        member_function_(head, cls, build);
    } else if (k == KW_FNC || k == KW_OP || k == KW_CTOR || k == KW_DTOR) {
        member_function_(head, cls, build);
    } else if (k == KW_VAR || k == KW_LOC || k == KW_GLOB) {
        next_token();
        bool is_static = k == KW_GLOB;
        if (!is_static && !check_fields_before_methods(cls, build)) return false;
        DeclHead data{};
        data.decl_flags = DECL_IN_CLASS;
        if (parse_decl_head(data) < 0) return false;
        compile_members(data, cls, build, is_static);
    } else if (k == KW_USING) {
        next_token();
        import_base_constructors(cls);
    } else if (!stray_token()) {
        // Any other word, reserved or not, is misused here.
        vyn_fail(-122, c.token.text ? c.token.text : "<unknown>");
        return false;
    }
    return !c.error;
}

// At '{': the members up to '}', then the end of body rules.
void body_(TypeRecord* cls)
{
    CompilerContext& c = cctx();
    next_token();
    ClassBuild build{};
    build.had_fields = cls->own_members != nullptr;
    cls->own_members = nullptr;
    while (body_member_(cls, build)) {
    }
    if (c.error) return;
    if (token_() != TK_RBRACE) {
        vyn_raise(-115);
        return;
    }
    finish_inherited_layout(cls, build);
    if ((cls->flags & TYPE_MULTI_BASE) && !(cls->flags & TYPE_EXTERN)) cls->flags |= TYPE_SAVEABLE;
    if (!cls->size && type_kind(cls) == KIND_TASK) cls->flags &= ~TYPE_TASK_DATA;
    if (!cls->bases && builtin_type(KIND_CLASS) && cls != builtin_type(KIND_CLASS)) add_base(cls, builtin_type_address(KIND_CLASS), 0);
}

void class_step_(DeclHead& head) { compile_class(head); }

}  // namespace

std::uint32_t current_class_record() { return g_current; }

std::uint32_t add_base(TypeRecord* cls, std::uint32_t base, std::uint32_t offset)
{
    auto append = [cls](std::uint32_t record, std::uint32_t at) {
        base_append(cls, record);
        BaseEntry* node = cls->bases_last;
        node->offset = at;
        for (BaseEntry* b = cls->bases; b; b = b->next)
            if (b->next == node) node->previous = b;
    };
    append(base, offset);
    const TypeRecord* b = type_record(base);
    int n = 0;
    for (const BaseEntry* e = b ? b->bases : nullptr; e && n < 256; e = e->next, ++n) append(e->base, offset + e->offset);
    std::uint32_t size = b && (b->flags & TYPE_CLASS) && type_kind(b) != KIND_TASK ? b->size : 0;
    return offset + size;
}

/*
================
compile_class

The class scope is the current class (identifier visibility and the function step read it);
it is restored on every way out, errors included.
================
*/
TypeRecord* compile_class(DeclHead& head)
{
    CompilerContext& c = cctx();
    univ_calls_invalidate();   // bases and methods may change
    next_token();
    bool global = token_() == TK_SCOPE;
    if (global) next_token();   // "::Name": the name outside every namespace
    if (head.decl_flags & DECL_TEMPLATE) {
        if (!class_name_token_()) return nullptr;
        class_template_capture(decl_word_ident(c.token), global ? 0 : namespace_current_record());
        return nullptr;
    }
    if (class_template_named(c.token.word)) {
        // "class Name<arguments>": the instance of the template.
        IdentRecord* name = c.token.word;
        next_token();
        IdentRecord* instance = class_template_instance(name, true);
        return instance ? type_record(ident_meaning(instance)) : nullptr;
    }
    IdentRecord* ident = nullptr;
    std::uint32_t ns = global ? 0 : namespace_current_record();
    TypeRecord* cls = class_record_for_name_(&ident, ns);
    if (!cls) return nullptr;
    // conf6: a class declared in a class body stands in it: printed and reached as Outer::Inner.
    if (g_current && g_current != addr_(cls) && !cls->outer) cls->outer = g_current;
    // A class declared in a namespace belongs to it: N::T names it.
    if (ns && ident && !ident_namespace_record(ident)) namespace_add_ident(nullptr, ident);
    if (head.storage_flags & STORE_VIRTUAL) cls->flags |= TYPE_SAVEABLE;
    if (head.storage_flags & STORE_EXTERN) cls->flags |= TYPE_EXTERN;
    std::uint32_t outer_class = g_current;
    IdentRecord* outer_ident = g_current_ident;
    std::uint32_t outer_ident_class = ident_context().current_class;
    g_current = addr_(cls);
    g_current_ident = ident;
    ident_context().current_class = addr_(cls);
    ErrorGuard guard;
    if (int code = VYN_GUARD(GUARD_RUN, guard)) {
        g_current = outer_class;
        g_current_ident = outer_ident;
        ident_context().current_class = outer_ident_class;
        vyn_guard_jump(GUARD_RUN, code);
    }
    next_token();
    bool ok = true;
    if (token_() == TK_ASSIGN) {
        // "class A = B;": A names the class B.
        next_token();
        std::uint32_t same = base_name_(cls);
        if (same && g_current_ident) ident_meaning(g_current_ident) = same;
        ok = false;
        cls = type_record(same);
    }
    if (ok && token_() == TK_COLON) ok = bases_(cls);
    if (ok && !c.error) {
        int k = token_();
        if (k == TK_LBRACE) {
            body_(cls);
            if (!c.error) next_token();
        } else if (k == TK_SEMICOLON || k == TK_END_OF_FILE) {
            if (cls->bases && !(cls->flags & TYPE_BODY_SIZE))
                vyn_error("forward definition of class %'T must be without base classes", addr_(cls));
        } else {
            vyn_raise(-114);
        }
    }
    vyn_guard_pop(GUARD_RUN, &guard);
    g_current = outer_class;
    g_current_ident = outer_ident;
    ident_context().current_class = outer_ident_class;
    // The token after the body was read while the class's names stood.
    token_member_name_refresh();
    // "class A = B;" with B refused and its report taken by a catch function leaves no class.
    if (!c.error && cls && cls->destructors) cls->flags |= TYPE_FINALISE;
    return c.error ? nullptr : cls;
}

void classes_install()
{
    set_declaration_step(DECL_STEP_CLASS, class_step_);
    class_members_install();
}

}  // namespace vyn
