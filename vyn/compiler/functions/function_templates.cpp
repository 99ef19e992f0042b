// Function templates: a template keeps the text of its definition after the name; an instance
// is that text with the formals replaced by the argument texts, compiled once as a function named
// by the template's instance name.
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/declarations/compile_entry.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/declarations/declarations.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/expressions/expression_statement.h"
#include "vyn/compiler/functions/function_internal.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/declarations/namespaces.h"
#include "vyn/compiler/source/macros.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/statements/body_state.h"
#include "vyn/compiler/statements/statements.h"
#include "vyn/compiler/types/type_conversions.h"
#include "vyn/compiler/words/pending_jumps.h"
#include "vyn/runtime/code_space.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/identifier_tables.h"
#include "vyn/runtime/machine_state.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

// Instances made, by the template's namespace and the instance name: the function and its name.
struct Instance {
    FunctionRecord* function;
    IdentRecord*    word;
};

std::map<std::string, Instance>& instances_()
{
    static std::map<std::string, Instance> made;
    return made;
}

// Instances whose text is being compiled: a reference to one from its own body names it (it would
// be compiled again inside itself, over the word its outer compile is making).
std::set<std::string>& compiling_()
{
    static std::set<std::string> open;
    return open;
}

bool name_char_(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; }

// Whole names equal to a formal become its argument; quoted texts are kept as they are. The
// template's own name, unless template arguments follow it, names the instance (self, when given).
std::string substitute_(const char* text, const FunctionRecord* t, int count, char** arguments, const char* self = nullptr)
{
    std::string out;
    for (const char* p = text; *p;) {
        if (*p == '"' || *p == '\'') {
            char quote = *p;
            out += *p++;
            while (*p && *p != quote) {
                if (*p == '\\' && p[1]) out += *p++;
                out += *p++;
            }
            if (*p) out += *p++;
            continue;
        }
        if (!name_char_(*p)) {
            out += *p++;
            continue;
        }
        const char* start = p;
        while (name_char_(*p)) ++p;
        std::string word(start, std::size_t(p - start));
        bool replaced = false;
        for (int i = 0; i < t->template_formal_count && i < count; ++i) {
            if (t->template_formals[i] && word == t->template_formals[i] && arguments[i]) {
                out += arguments[i];
                replaced = true;
                break;
            }
        }
        if (!replaced && self && t->name && word == t->name) {
            const char* next = p;
            while (*next == ' ' || *next == '\t' || *next == '\n' || *next == '\r') ++next;
            if (*next != '<') {
                out += self;
                replaced = true;
            }
        }
        if (!replaced) out += word;
    }
    return out;
}

// The definition of an instance word made in the template's namespace: instances of templates of
// one name in several namespaces share the word.
FunctionRecord* instance_of_(IdentRecord* r, const FunctionRecord* t)
{
    FunctionRecord* first = function_definitions(r);
    for (FunctionRecord* d = first; d; d = d->overload)
        if (!d->template_text && d->owner == t->owner) return d;
    return first;
}

}  // namespace

FunctionRecord* function_template_of(IdentRecord* word, std::uint32_t qualifier)
{
    // Namespaces may each have a template of the name: the qualifier's, else the current
    // namespace's, else the first one visible here, else the first.
    const auto* ns = reinterpret_cast<const IdentRecord*>(qualifier);
    bool qualified = ns && ns->kind == TK_MODULE_ID;
    std::uint32_t here = qualified ? ns->data : namespace_current_record();
    FunctionRecord* visible = nullptr;
    FunctionRecord* first = nullptr;
    for (FunctionRecord* d = function_definitions(word); d; d = d->overload) {
        if (!d->template_text) continue;
        if (d->owner == here) return d;
        if (!visible && !qualified && namespace_open(d->owner)) visible = d;
        if (!first) first = d;
    }
    return visible ? visible : first;
}

FunctionRecord* template_instantiate(IdentRecord* word, const FunctionRecord* t, int count, char** arguments, const char* as_name,
                                     IdentRecord** made)
{
    if (!t) t = function_template_of(word);
    if (!t) {
        vyn_error("template for %'s not found", word ? word->name : "");
        return nullptr;
    }
    // The instance is compiled and found in the template's namespace, whichever namespace asks.
    NamespaceVisit visit(t->owner);
    // Each list of arguments names its own instance: instances that differ only in a constant have
    // the same parameters and could not be overloads of one name. The explicit instance of the
    // template's own name (`<...> fnc name;`) is an overload of that name, made once per list.
    const char* own = template_instance_name(word->name, count, arguments);
    bool overload = as_name && word->name && std::strcmp(as_name, word->name) == 0;
    const char* name = as_name ? as_name : own;
    // A template method's instance is a method of its class, compiled as one defined outside it.
    const TypeRecord* cls = type_record(t->cls);
    std::string key = std::to_string(t->owner) + " " + (cls ? std::to_string(t->cls) + " " : std::string()) + own;
    if (overload) key += std::string(" ") + as_name;
    if (!as_name || overload)
        if (auto found = instances_().find(key); found != instances_().end()) {
            if (made) *made = found->second.word;
            return found->second.function;
        }
    auto instance_word = [&]() { return cls ? ident_lookup_member(t->cls, name, TK_FNC_ID) : ident_lookup(name, TK_FNC_ID); };
    if (compiling_().count(key)) {
        IdentRecord* r = instance_word();
        FunctionRecord* open = r ? instance_of_(r, t) : nullptr;
        if (!open || overload) vyn_error("template instance %'s used in its own header", name);
        if (made && !overload) *made = r;
        return overload ? nullptr : open;
    }
    // A header read only in part (after an error) may have kept no result text.
    std::string text = substitute_(t->identifiers && t->identifiers[0] ? t->identifiers[0] : "void", t, count, arguments);
    if (cls) {
        text = ((t->flags & FUNC_NO_THIS) ? "static " : "") + text + " " + cls->name + "::";
    } else {
        text += " fnc ";
    }
    text += name;
    text += substitute_(t->template_text, t, count, arguments, overload ? nullptr : name);
    FunctionRecord* before = nullptr;
    if (overload)
        for (FunctionRecord* d = function_definitions(word); d; d = d->overload) before = d;
    compiling_().insert(key);
    int failed = text_compile_apart(text.c_str());
    compiling_().erase(key);
    if (failed) return nullptr;
    IdentRecord* r = instance_word();
    FunctionRecord* instance = r ? instance_of_(r, t) : nullptr;
    if (overload) {
        instance = before ? before->overload : nullptr;
        while (instance && instance->template_text) instance = instance->overload;
    }
    if (instance && (!as_name || overload)) instances_()[key] = {instance, r};
    if (made) *made = r;
    return instance;
}

IdentRecord* template_instance_word(IdentRecord* word, const FunctionRecord* t, int count, char** arguments)
{
    IdentRecord* instance = nullptr;
    return template_instantiate(word, t, count, arguments, nullptr, &instance) ? instance : nullptr;
}

BodySetAside::BodySetAside(bool nested) : active_(body_open())
{
    if (!active_) return;
    over_ = side_code_begin();
    compiling_ = vyn_compile_state;
    vyn_compile_state = 0;
    body_ = std::make_unique<BodyState>(std::move(body()));
    body() = BodyState{};
    jumps_ = pending_jumps();
    pending_jumps() = nullptr;
    idents_ = std::make_unique<IdentContext>(ident_context());
    if (nested) {
        ident_context().level -= 1;   // the level the body's first locals were read at
        function_ = current_function();
        local_ = ident_table_local();
        return;
    }
    function_ = function_set_current(nullptr);
    ident_context().level = 0;
    ident_context().current_class = ident_context().function_class = 0;
    local_ = ident_table_local();
    set_ident_table_local(nullptr);
}

BodySetAside::~BodySetAside()
{
    if (!active_) return;
    set_ident_table_local(local_);
    ident_context() = *idents_;
    function_set_current(function_);
    pending_jumps() = jumps_;
    body() = std::move(*body_);
    vyn_compile_state = compiling_;
    side_code_end(over_);
}

namespace {

// The text compiled under a guard of its own: a failure its compile hands on to the enclosing
// compile stops here first (*handed_on), so that what was set aside comes back before it goes on.
int compile_guarded_(const char* text, bool* handed_on)
{
    ErrorGuard guard;
    if (int code = VYN_GUARD(GUARD_RUN, guard)) {
        *handed_on = true;
        return code;
    }
    int result = vynExecStr(text);
    vyn_guard_pop(GUARD_RUN, &guard);
    return result;
}

}  // namespace

int text_compile_apart(const char* text)
{
    CompilerContext& c = cctx();
    Token token = c.token;
    std::int32_t parens = c.parens, squares = c.squares, braces = c.braces;
    std::uint8_t mode = c.mode, previous = c.previous_kind;
    ExpressionState expression = expr_state();
    Operand& last = const_cast<Operand&>(last_expression());   // the operand the outer parse fills
    Operand outer = last;
    // Texts compiled apart nest (a template instance that uses another template, a default value
    // of an instance's call), each level with a word-text buffer of its own; the limit stops an
    // instance that asks for ever new instances before the native stack runs out.
    constexpr std::size_t kBufferSize = 16384;
    constexpr std::size_t kDepthMax = 32;
    static std::vector<std::unique_ptr<char[]>> buffers;
    static std::size_t depth = 0;
    if (depth >= kDepthMax) {
        vyn_raise(-140);
        return -140;
    }
    if (buffers.size() <= depth) buffers.push_back(std::make_unique<char[]>(kBufferSize));
    word_text_push(buffers[depth].get(), kBufferSize);
    ++depth;
    int result;
    bool handed_on = false;
    bool in_body = body_open();
    {
        BodySetAside apart;
        result = compile_guarded_(text, &handed_on);
    }
    // The words the text made beside a body are complete and stay in the chain: a reset after a
    // failure later in the body goes back no further than their end.
    if (in_body && !handed_on) code_state().definition = here();
    --depth;
    word_text_pop();
    c.token = token;
    c.parens = parens, c.squares = squares, c.braces = braces;
    c.mode = mode, c.previous_kind = previous;
    expr_state() = expression;
    last = outer;
    if (handed_on) {
        // The enclosing compile fails too, out through every text compiled apart around this one.
        compiling_().clear();
        machine().result = result;
        abort_to_guard();
    }
    return result;
}

IdentRecord* template_arguments_instance(IdentRecord* word, std::uint32_t qualifier, const FunctionRecord* t)
{
    if (!t) t = function_template_of(word, qualifier);
    if (!t) return nullptr;
    char* arguments[TEMPLATE_ARGUMENTS_MAX] = {};
    int count = macro_args_read(MACRO_TEMPLATE, arguments, TEMPLATE_ARGUMENTS_MAX);
    if (count > int(TEMPLATE_ARGUMENTS_MAX)) count = int(TEMPLATE_ARGUMENTS_MAX);
    // The captured arguments must match the formals, as for macros.
    if (count != t->template_formal_count) {
        for (char*& a : arguments)
            if (a) mem_free(a);
        vyn_error("incorrect number of macro or template arguments, is %d, must be %d", count, t->template_formal_count);
        return word;
    }
    IdentRecord* instance = template_instance_word(word, t, count, arguments);
    for (char*& a : arguments)
        if (a) mem_free(a);
    next_token();
    return instance ? instance : word;
}

void function_templates_reset()
{
    instances_().clear();
    compiling_().clear();
}

}  // namespace vyn
