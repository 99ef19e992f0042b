// Function templates: a template keeps the text of its definition after the name; an instance
// is that text with the formals replaced by the argument texts, compiled once as an overload of
// the template's name.
#include <cctype>
#include <cstring>
#include <map>
#include <string>

#include "vyn/compiler/calls/calls.h"
#include "vyn/compiler/declarations/compile_entry.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/declarations/declarations.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/expressions/expression_statement.h"
#include "vyn/compiler/functions/function_internal.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/macros.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_conversions.h"
#include "vyn/compiler/words/word_text.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/word_maker.h"

namespace vyn {

namespace {

std::map<std::string, FunctionRecord*>& instances_()
{
    static std::map<std::string, FunctionRecord*> made;
    return made;
}

bool name_char_(char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; }

// Whole names equal to a formal become its argument; quoted texts are kept as they are.
std::string substitute_(const char* text, const FunctionRecord* t, int count, char** arguments)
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
        if (!replaced) out += word;
    }
    return out;
}

}  // namespace

FunctionRecord* function_template_of(IdentRecord* word)
{
    for (FunctionRecord* d = function_definitions(word); d; d = d->overload)
        if (d->template_text) return d;
    return nullptr;
}

FunctionRecord* template_instantiate(IdentRecord* word, int count, char** arguments, const char* as_name)
{
    FunctionRecord* t = function_template_of(word);
    if (!t) {
        vyn_error("template for %'s not found", word ? word->name : "");
        return nullptr;
    }
    const char* key = as_name ? nullptr : template_instance_name(word->name, count, arguments);
    if (key)
        if (auto found = instances_().find(key); found != instances_().end()) return found->second;
    // A header read only in part (after an error) may have kept no result text.
    std::string text = substitute_(t->identifiers && t->identifiers[0] ? t->identifiers[0] : "void", t, count, arguments);
    text += " fnc ";
    text += as_name ? as_name : word->name;
    text += substitute_(t->template_text, t, count, arguments);
    if (as_name) return text_compile_apart(text.c_str()) ? nullptr : function_definitions(ident_lookup(as_name, TK_FNC_ID));
    FunctionRecord* before = nullptr;
    for (FunctionRecord* d = function_definitions(word); d; d = d->overload) before = d;
    if (text_compile_apart(text.c_str())) return nullptr;
    FunctionRecord* instance = before ? before->overload : nullptr;
    while (instance && instance->template_text) instance = instance->overload;
    if (instance) instances_()[key] = instance;
    return instance;
}

int text_compile_apart(const char* text)
{
    CompilerContext& c = cctx();
    Token token = c.token;
    std::int32_t parens = c.parens, squares = c.squares, braces = c.braces;
    std::uint8_t mode = c.mode, previous = c.previous_kind;
    ExpressionState expression = expr_state();
    Operand& last = const_cast<Operand&>(last_expression());   // the operand the outer parse fills
    Operand outer = last;
    // Texts compiled apart may nest (a default value of a template instance's call).
    static char buffers[4][16384];
    static int depth = 0;
    if (depth >= 4) {
        vyn_error("expression is too complex, use local variables");
        return -140;
    }
    word_text_push(buffers[depth], sizeof buffers[depth]);
    ++depth;
    int result = vynExecStr(text);
    --depth;
    word_text_pop();
    c.token = token;
    c.parens = parens, c.squares = squares, c.braces = braces;
    c.mode = mode, c.previous_kind = previous;
    expr_state() = expression;
    last = outer;
    return result;
}

bool template_arguments_instance(IdentRecord* word)
{
    const FunctionRecord* t = function_template_of(word);
    if (!t) return false;
    char* arguments[TEMPLATE_ARGUMENTS_MAX] = {};
    int count = macro_args_read(MACRO_TEMPLATE, arguments, TEMPLATE_ARGUMENTS_MAX);
    if (count > int(TEMPLATE_ARGUMENTS_MAX)) count = int(TEMPLATE_ARGUMENTS_MAX);
    // The captured arguments must match the formals, as for macros.
    if (count != t->template_formal_count) {
        for (char*& a : arguments)
            if (a) mem_free(a);
        vyn_error("incorrect number of macro or template arguments, is %d, must be %d", count, t->template_formal_count);
        return true;
    }
    template_instantiate(word, count, arguments);
    for (char*& a : arguments)
        if (a) mem_free(a);
    next_token();
    return true;
}

void function_templates_reset() { instances_().clear(); }

}  // namespace vyn
