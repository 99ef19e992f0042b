#include "vyn/compiler/expressions/operators/operator_definitions.h"

#include <cstring>

#include "vyn/compiler/functions/function_state.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/lexer.h"
#include "vyn/compiler/expressions/operators/operator_table.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

// The token kind of an operator named by its sign (its printed form in the token table), or 0.
int sign_token_(const char* name)
{
    for (int k = 1; k < 256; ++k) {
        const char* n = token_kind_name(k);
        if (n && std::strcmp(n, name) == 0) return k;
    }
    return 0;
}

// Kinds of operator words that scripts define lie above the token table's 255.
constexpr int kFirstWordKind = 256;
constexpr std::uint32_t kWordOperatorFlags = 0x1003;

// The kind of an operator named by a word of its own: an operator word (token kind 243 whose
// value is the kind) is made on its first definition and found on the next ones.
int word_token_(const char* name)
{
    static int next_kind = kFirstWordKind;
    if (IdentRecord* r = ident_lookup(name); r && r->kind == TK_OP_ID) return static_cast<int>(ident_data(r));
    IdentRecord* r = ident_make(name, TK_OP_ID, kWordOperatorFlags);
    if (!r) return 0;
    r->level = 0;
    r->owner = 0;
    ident_data(r) = static_cast<std::uint32_t>(next_kind);
    return next_kind++;
}

}  // namespace

bool operator_name_allowed(int token_kind, const char* text)
{
    if (!text || !text[0] || (token_kind >= TK_LIT_CHAR && token_kind <= TK_NULL)) return false;
    if (int token = sign_token_(text)) return operator_token_known(token);
    return lex_word_char(static_cast<unsigned char>(text[0]));
}

void operator_definition_register(const FunctionState& f)
{
    if (!f.word || !f.name) return;
    int token = sign_token_(f.name);
    if (!token && lex_word_char(static_cast<unsigned char>(f.name[0]))) token = word_token_(f.name);
    if (!token) return;
    OperatorFunction function{};
    function.word = reinterpret_cast<std::uint32_t>(f.word);
    function.cls = f.owner_class;
    bool method = f.owner_class && !(f.flags & FUNC_NO_THIS);
    int at = 0;
    std::uint32_t types[2] = {0, 0};
    int n = 0;
    if (method) types[n++] = f.owner_class;
    for (; at < f.parameter_count && n < 2; ++at) {
        const FunctionSlot& s = f.slots[at];
        if (s.name && (std::strcmp(s.name, "$L") == 0 || (method && std::strcmp(s.name, "this") == 0))) continue;
        types[n++] = s.type;
    }
    function.parameters = n;
    function.left = types[0];
    function.right = types[1];
    function.result = f.result_count >= 1 ? f.result_types[0] : 0;
    add_operator(token, function, f.operator_priority, f.operator_kind);
}

}  // namespace vyn
