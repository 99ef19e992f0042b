#include "vyn/compiler/declarations/namespaces.h"

#include <cstring>
#include <map>
#include <string>

#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/lexer.h"
#include "vyn/compiler/declarations/member_sets.h"
#include "vyn/compiler/expressions/expression_entries.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/namespace_scopes.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/value_routines.h"

namespace vyn {

namespace {

IdentRecord* g_current = nullptr;
IdentRecord* g_qualifier = nullptr;   // of the next name operand
constexpr int kForeignRank = 1 << 20;

// The identifier of each namespace record made here.
std::map<std::uint32_t, IdentRecord*>& idents_()
{
    static std::map<std::uint32_t, IdentRecord*> made;
    return made;
}

ScopeBlock* scope_(IdentRecord* ns) { return ns ? namespace_scope_get(ident_meaning(ns)) : nullptr; }

// The declaration loop inside a namespace's braces, to its '}'.
void namespace_body_(IdentRecord* ns)
{
    CompilerContext& c = cctx();
    next_token();
    while (c.token.kind != TK_RBRACE) {
        if (c.token.kind == TK_END_OF_FILE) {
            vyn_error("unterminated namespace %'V, expected '}'", ns);
            return;
        }
        c.token_progress = 0;
        std::uint32_t taken = error_state().taken;
        compile_declaration(nullptr, false);
        // Reported unless the declaration did so already, and read over once a catch function
        // took the report.
        if (!c.token_progress && c.token.kind != TK_RBRACE && c.token.kind != TK_END_OF_FILE) unread_token_read_over(taken);
    }
}

// The namespace a namespace record was declared in (0: the top).
std::uint32_t enclosing_(std::uint32_t record)
{
    const TypeRecord* t = type_record(record);
    return t && (t->flags & TYPE_KIND_MASK) == TYPE_KIND_NAMESPACE ? t->outer : 0;
}

bool imported_(std::uint32_t record)
{
    const TypeRecord* t = type_record(record);
    if (!t || (t->flags & TYPE_KIND_MASK) != TYPE_KIND_NAMESPACE) return false;
    ScopeBlock* s = namespace_scope_get(record);
    return s && (s->flags & SCOPE_IMPORTED);
}

// Unqualified lookups: the current namespace first, then the namespaces around it from the
// nearest, the top, then imported namespaces; members of other namespaces stay hidden.
// How many namespaces out from the current one ns is; -1 when it encloses none of them (*length
// then the number of enclosing namespaces).
int chain_depth_(std::uint32_t ns, int* length = nullptr)
{
    int depth = 0;
    for (std::uint32_t at = namespace_current_record(); at && depth < 64; at = enclosing_(at), ++depth)
        if (at == ns) return depth;
    if (length) *length = depth;
    return -1;
}

// rank_ of a record made at the top that its first checks left.
[[gnu::noinline]] int rank_general_(const IdentRecord* r)
{
    // The members of the class being compiled rank first: a namespace's name does not hide them.
    if ((r->flags & IDENT_CLASS_MEMBER) && r->owner && r->owner == ident_context().current_class) return 0;
    // A function name whose definitions all lie in one closed namespace yields to every other
    // identifier of the name (a global of the name outside it); a call still finds it.
    // Inside that namespace it ranks as the namespace's member.
    std::uint32_t ns = ident_namespace_record(r);
    if (r->kind == TK_FNC_ID && !r->owner) {
        const FunctionRecord* d = function_definitions(r);
        std::uint32_t owner = d ? d->owner : 0;
        for (; d && owner; d = d->overload)
            if (d->owner != owner) owner = 0;
        if (owner && !namespace_open(owner)) return kForeignRank;
        if (int depth = owner ? chain_depth_(owner) : -1; depth >= 0) return depth;
    }
    // Outside every namespace the chain of enclosing namespaces is empty (no depth, length 0).
    int length = 0;
    if (namespace_current_record()) {
        if (int depth = chain_depth_(ns, &length); depth >= 0) return depth;
    }
    if (!ns) return length;
    return imported_(ns) ? length + 1 : -1;
}

int rank_(const IdentRecord* r)
{
    // A function's locals and parameters (made inside a body: a block level above 0) are the
    // nearest scope: no namespace member of the name hides them.
    if (r->level > 0) return 0;
    // Outside every namespace, so is a record of none: no owner, no namespace (a type's is its
    // type record's), and not a function (its definitions may lie in one).
    if (!r->owner && r->kind != TK_FNC_ID && !namespace_current_record() && !ident_namespace_record(r)) return 0;
    return rank_general_(r);
}

// The name a constant expression gives: the interned text of its value (a text or a name), or
// none when the value holds no text.
const char* constant_name_()
{
    ExpressionOperand operand{};
    std::uint32_t value[2] = {0, 0};
    char* mark = word_text().write;
    int kind = expression_evaluate(&operand, value);
    word_text().write = mark;
    const char* chars = nullptr;
    std::uint32_t length = kind ? text_of(value[0], &chars) : 0;
    return length && chars ? name_intern(chars, static_cast<int>(length)) : nullptr;
}

}  // namespace

std::uint32_t ident_namespace_record(const IdentRecord* r)
{
    if (!r) return 0;
    std::uint32_t owner = r->owner;
    if (r->kind == TK_TY_ID) {
        // A class template has no type record: its identifier holds its namespace.
        const TypeRecord* type = type_record(r->data);
        owner = type ? type->owner : r->owner;
    }
    const TypeRecord* t = type_record(owner);
    return t && (t->flags & TYPE_KIND_MASK) == TYPE_KIND_NAMESPACE ? owner : 0;
}

const char* namespace_word_name(std::uint32_t record, const char* name)
{
    if (!record) return name;
    // "$name$$N$", the enclosing namespaces before N joined by "::".
    std::string path;
    for (std::uint32_t at = record; at && path.size() < 512; at = enclosing_(at)) {
        const TypeRecord* t = type_record(at);
        std::string own = t && t->name ? t->name : "";
        path = path.empty() ? own : own + "::" + path;
    }
    return name_intern(("$" + std::string(name) + "$$" + path + "$").c_str());
}

IdentRecord*  namespace_current() { return g_current; }
std::uint32_t namespace_current_record() { return g_current ? ident_meaning(g_current) : 0; }
void          namespace_set_current(IdentRecord* ns) { g_current = ns; }
void namespaces_reset()
{
    g_current = g_qualifier = nullptr;
    idents_().clear();
    ident_context().namespace_rank = rank_;
}

void namespace_snapshot_take(NamespaceSnapshot& s)
{
    s.current = g_current;
    s.vocabulary = current_vocabulary();
    std::memcpy(s.order, search_order(), sizeof s.order);
}

void namespace_snapshot_restore(const NamespaceSnapshot& s)
{
    g_current = s.current;
    g_qualifier = nullptr;   // a failed `N::` leaves nothing for the next name
    std::memcpy(search_order(), s.order, sizeof s.order);
    set_current_vocabulary(s.vocabulary);
}

void namespace_snapshot_close(const NamespaceSnapshot& s)
{
    g_qualifier = nullptr;
    // Only a text begun at the top goes back to it: a namespace current at a text's start may
    // have been deleted by it (#undef).
    if (g_current == s.current || s.current) return;
    g_current = nullptr;
    vocabulary_select(s.vocabulary);
}

/*
================
namespace_ident_make
================
*/
IdentRecord* namespace_ident_make(const char* name)
{
    name = name_intern(name);
    IdentRecord* ns = ident_lookup(name, TK_MODULE_ID);
    if (!ns || ns->kind != TK_MODULE_ID) ns = ident_make(name, TK_MODULE_ID, 0);
    if (!type_record(ident_meaning(ns))) {
        auto* r = static_cast<ScopedTypeRecord*>(mem_alloc_zero(sizeof(ScopedTypeRecord)));
        r->type.flags = TYPE_KIND_NAMESPACE | TYPE_CLASS;
        r->type.name = name;
        ident_meaning(ns) = reinterpret_cast<std::uint32_t>(r);
    }
    idents_()[ident_meaning(ns)] = ns;
    scope_(ns);
    return ns;
}

IdentRecord* namespace_ident_of(std::uint32_t record)
{
    auto found = record ? idents_().find(record) : idents_().end();
    return found != idents_().end() ? found->second : nullptr;
}

NamespaceVisit::NamespaceVisit(std::uint32_t record)
{
    IdentRecord* ns = namespace_ident_of(record);
    if (ns == g_current || (record && !ns)) return;
    moved_ = true;
    namespace_snapshot_take(saved_);
    g_current = ns;
    ScopeBlock* s = scope_(ns);
    vocabulary_select(s ? s->vocabulary : static_vocabulary(VOC_USER));
}

NamespaceVisit::~NamespaceVisit()
{
    if (!moved_) return;
    g_current = saved_.current;
    std::memcpy(search_order(), saved_.order, sizeof saved_.order);
    set_current_vocabulary(saved_.vocabulary);
}

void namespace_record_free(IdentRecord* ns)
{
    std::uint32_t record = ident_meaning(ns);
    TypeRecord* t = type_record(record);
    if (!t || ns->kind != TK_MODULE_ID) return;
    if (g_current == ns) g_current = nullptr;
    idents_().erase(record);
    member_set_free(record);
    // The identifier's own release unloads the scope.
    ident_meaning(ns) = t->scope;
    mem_free(t);
}

bool namespace_open(std::uint32_t record)
{
    if (!record) return true;
    TypeRecord* t = type_record(record);
    if (!t || (t->flags & TYPE_KIND_MASK) != TYPE_KIND_NAMESPACE) return true;   // a class: not a namespace
    for (std::uint32_t at = namespace_current_record(), n = 0; at && n < 64; at = enclosing_(at), ++n)
        if (at == record) return true;
    return imported_(record);
}

bool namespace_encloses_current(std::uint32_t record)
{
    std::uint32_t n = 0;
    for (std::uint32_t at = enclosing_(namespace_current_record()); at && n < 64; at = enclosing_(at), ++n)
        if (at == record) return true;
    return false;
}

bool namespace_import(const char* name) { return namespace_import_ident(name ? ident_lookup(name_intern(name), TK_MODULE_ID) : nullptr); }

bool namespace_import_ident(IdentRecord* ns)
{
    if (!ns || ns->kind != TK_MODULE_ID || !type_record(ident_meaning(ns))) return false;
    if (ScopeBlock* s = scope_(ns)) s->flags |= SCOPE_IMPORTED;
    return true;
}

void namespace_qualifier_set(IdentRecord* ns) { g_qualifier = ns; }

std::uint32_t namespace_qualifier_take()
{
    IdentRecord* ns = g_qualifier;
    g_qualifier = nullptr;
    return reinterpret_cast<std::uint32_t>(ns);
}

std::uint32_t namespace_record_of(IdentRecord* path)
{
    if (path && path->kind == TK_MODULE_ID && type_record(ident_meaning(path))) return ident_meaning(path);
    return namespace_current_record();
}

/*
================
compile_namespace
================
*/
void compile_namespace(DeclHead& head)
{
    CompilerContext& c = cctx();
    next_token();
    const Token& t = c.token;
    const char* name = nullptr;
    bool word = true, text = false;
    if (t.kind == TK_UNDEF_ID || t.kind == TK_MODULE_ID) {
        name = t.text;
    } else if (t.kind == TK_LIT_STRING) {   // a constant string: its text is the name
        name = t.text;
        text = true;
    } else if (t.kind == TK_CONST_ID) {     // a constant holding a text or a name
        name = constant_name_();
        word = false;
        text = true;
    } else if (t.flags & 0x400000) {
        error_incorrect_usage();
    }
    // A text names a namespace only where a word could: punctuation, keywords, types and other
    // names keep their meaning (a namespace "," took every later comma).
    if (name && text) {
        const IdentRecord* r = ident_lookup(name_intern(name));
        if (r && r->kind != TK_UNDEF_ID && r->kind != TK_MODULE_ID) name = nullptr;
    }
    if (!name) {
        vyn_error("expected identifier (name of namespace)");
        return;
    }
    IdentRecord* enclosing = g_current;
    IdentRecord* ns = namespace_ident_make(name);
    // A namespace opened inside another searches it after its own members.
    if (TypeRecord* r = type_record(ident_meaning(ns)); r && enclosing != ns && !r->outer && !(head.decl_flags & DECL_GLOBAL_PATH))
        r->outer = namespace_current_record();
    if (head.decl_flags & DECL_STATIC) ns->flags |= IDENT_STATIC_NS;
    if (!(head.decl_flags & DECL_GLOBAL_PATH) && enclosing != ns) namespace_add_ident(nullptr, ns);
    Vocabulary* vocabulary = current_vocabulary();
    g_current = ns;
    if (ScopeBlock* s = scope_(ns)) vocabulary_select(s->vocabulary);
    if (word) next_token();
    if (c.token.kind != TK_LBRACE) return;
    namespace_body_(ns);
    g_current = enclosing;
    vocabulary_select(vocabulary);
    next_token();
}

/*
================
resolve_namespace_path
================
*/
IdentRecord* resolve_namespace_path(bool report, bool* stopped, bool* found)
{
    CompilerContext& c = cctx();
    report = report && !c.quiet;
    if (stopped) *stopped = false;
    if (found) *found = false;
    IdentRecord* last = nullptr;
    while (c.token.kind == TK_MODULE_ID && c.token.word) {
        IdentRecord* ns = c.token.word;
        last = ns;
        next_token();
        if (c.token.kind != TK_SCOPE && c.token.kind != TK_DOT) {
            if (stopped) *stopped = true;
            if (report) vyn_error("expected '::' or '.' after namespace %'s", ns->name);
            return last;
        }
        next_token();
        // The lookup found the first record of the name; the namespace's own may be another.
        IdentRecord* member = c.token.word;
        if (!member || !member_set_contains(ns, reinterpret_cast<std::uint32_t>(member))) {
            member = member_set_find(ns, c.token.text);
            if (member) token_from_ident(c.token, member);
        }
        if (!member) {
            if (stopped) *stopped = true;
            if (report) vyn_error("namespace %'s has no object %'s", ns->name, c.token.text ? c.token.text : "");
            return last;
        }
        if (member->kind != TK_MODULE_ID) {
            if (found) *found = true;
            return last;
        }
    }
    return last;
}

IdentRecord* resolve_namespace_path_quiet(std::uint32_t flags)
{
    bool stopped = false, found = false;
    IdentRecord* ns = resolve_namespace_path(false, &stopped, &found);
    if (stopped && (flags & DECL_GLOBAL_PATH) && cctx().token.text) {
        // An unknown member is looked up among the global records.
        ident_context().outer_only = true;
        if (IdentRecord* r = ident_lookup(cctx().token.text)) cctx().token.word = r;
    }
    return ns;
}

std::uint32_t read_global_path()
{
    if (cctx().token.kind != TK_SCOPE) return 0;
    ident_context().outer_only = true;
    next_token();
    ident_context().outer_only = false;
    return DECL_GLOBAL_PATH;
}

}  // namespace vyn
