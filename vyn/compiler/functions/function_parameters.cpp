// Parameter lists and the locals at a body's start: identifiers, frame slots, limits, defaults.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "vyn/compiler/declarations/api_type_lookups.h"
#include "vyn/compiler/source/compiler_context.h"
#include "vyn/compiler/declarations/declarations.h"
#include "vyn/compiler/expressions/expression_state.h"
#include "vyn/compiler/functions/function_internal.h"
#include "vyn/compiler/declarations/ident_records.h"
#include "vyn/compiler/source/lexer.h"
#include "vyn/compiler/expressions/local_forms.h"
#include "vyn/compiler/statements/top_locals.h"
#include "vyn/compiler/statements/body_state.h"
#include "vyn/compiler/source/macros.h"
#include "vyn/compiler/statements/kept_tests.h"
#include "vyn/compiler/source/next_token.h"
#include "vyn/compiler/source/source_input.h"
#include "vyn/compiler/source/token_kinds.h"
#include "vyn/compiler/types/type_declarations.h"
#include "vyn/compiler/types/type_makers.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/name_builder.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/type_records.h"

namespace vyn {

namespace {

enum : std::uint32_t { KW_VOID = 153, KW_ELLIPSIS = 152, KW_VAR = 134, KW_LOC = 136, TK_END_OF_EXPR_ = 252, TK_FNC_TY_ID_ = 247 };
enum : std::uint32_t { KW_FNC_ = 128, KW_OP_ = 129, KW_CTOR_ = 131, KW_DTOR_ = 132 };
constexpr std::uint32_t kArgumentFlags = 0x6E1, kLocalFlags = 0x61;
constexpr std::uint32_t kOpenLength = 0x2000;



// One frame entry with its identifier (kind and flags given), plus the hidden "$L" word of an
// open-length type.
FunctionSlot* slot_add_(FunctionState& f, IdentRecord* name, int kind, std::uint32_t flags, std::uint32_t type,
                        std::uint32_t qualifiers, bool* hidden)
{
    int index = f.parameter_count + f.local_count;
    int slot = f.parameter_words + f.local_words;
    FunctionSlot& s = f.slots[index];
    IdentRecord* r = ident_make(name->name, kind, flags);
    r->data = type;
    r->decl_bits = static_cast<std::uint16_t>(qualifiers);
    r->level = static_cast<std::uint8_t>(ident_context().level + 1);
    s = {r, name->name, type, qualifiers, slot, slot_words(type)};
    f.name_bits |= local_name_bit(s.name);
    const TypeRecord* t = type_record(type);
    bool open = t && (t->flags & kOpenLength) && type_kind(t) >= KIND_CSTRING;
    *hidden = open && index + 1 < kFrameWordsMax;
    if (*hidden) {
        f.slots[index + 1] = {nullptr, name_intern("$L"), builtin_type_address(KIND_INT32), 0, slot + s.words, 1};
        f.name_bits |= local_name_bit(f.slots[index + 1].name);
    }
    return &s;
}

// A token mark released when the scope ends.
struct MarkGuard_ {
    TokenNode* mark;
    ~MarkGuard_() { release(); }
    void release()
    {
        if (mark) token_unmark(mark);
        mark = nullptr;
    }
};

// An unknown word of the name is taken over by the new identifier. A defined name keeps its
// identifier (a global variable made from an unknown word still carries IDENT_UNKNOWN_WORD): the
// frame's identifier only shadows it until the body ends.
void unknown_word_drop_(IdentRecord* name)
{
    if (name->kind == TK_UNDEF_ID || name->kind == TK_UNDEF) ident_unlink(name);
}

// Whether the text ends in the word `var` or `loc`.
bool ends_in_local_word_(const std::string& text)
{
    std::size_t n = text.size();
    if (n < 3 || (n > 3 && lex_word_char(static_cast<unsigned char>(text[n - 4])))) return false;
    return text.compare(n - 3, 3, "var") == 0 || text.compare(n - 3, 3, "loc") == 0;
}

// The initial value of a local, read as characters up to the ',' or ';' that ends it (or the
// closer of an outer bracket): quotes kept as written, comments dropped, line ends kept (a
// directive line inside the value ends there). The character that ended it is returned, CH_END
// at the end of the input. *local_word: a `var` or `loc` outside brackets (ending the value and
// its declaration) was met.
int value_text_read_(std::string& text, bool* local_word)
{
    int depth = 0;
    for (;;) {
        int ch = get_char_expanding();
        if (depth == 0 && !lex_word_char(ch) && ends_in_local_word_(text)) *local_word = true;
        if (lex_at_end(ch)) return CH_END;
        if (ch == '"' || ch == '\'' || ch == '`') {
            text += static_cast<char>(ch);
            for (int quote = ch;;) {
                ch = get_char_expanding();
                if (lex_at_end(ch)) return CH_END;
                text += static_cast<char>(ch);
                if (ch == '\\') {
                    ch = get_char_expanding();
                    if (lex_at_end(ch)) return CH_END;
                    text += static_cast<char>(ch);
                } else if (ch == quote) {
                    break;
                }
            }
            continue;
        }
        if (int comment = skip_comment_after_slash(ch)) {
            if (comment == 1) continue;
            ch = ' ';
        }
        if (ch == '\r') ch = ' ';
        if (depth == 0 && (ch == ',' || ch == ';')) return ch;
        if (ch == '(' || ch == '[' || ch == '{') ++depth;
        if ((ch == ')' || ch == ']' || ch == '}') && --depth < 0) return ch;
        text += static_cast<char>(ch);
    }
}

// At the '=' of a local: whether its initial value is followed by ',' (more declarators) or by
// `var` or `loc` (another declaration). The value is read ahead as text and put back in front of
// the input, so that it is compiled from the source: replayed tokens would come before the text
// that `new`, task expressions and default arguments insert into the input. Under a replay that
// goes on past the '=' only a one-token value (a literal or a name) is looked at.
bool more_after_value_()
{
    CompilerContext& c = cctx();
    if ((c.mode & LEX_REPLAY) && c.ahead_cursor) {
        TokenNode* at_assign = token_mark(nullptr);
        next_token();
        int k = static_cast<int>(c.token.kind);
        bool simple = (k >= 80 && k <= 89) || (k >= 223 && k <= 247);
        int after = simple ? next_token() : 0;
        token_rewind(at_assign);
        token_unmark(at_assign);
        return simple && (after == int(TK_COMMA) || after == int(KW_VAR) || after == int(KW_LOC));
    }
    std::string text;
    bool local_word = false;
    int end = value_text_read_(text, &local_word);
    if (end != CH_END) text += static_cast<char>(end);
    char* copy = static_cast<char*>(mem_alloc_chk(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    source_push_text(copy, nullptr, SOURCE_FREE_TEXT, nullptr);
    return end == ',' || local_word;
}

// A declaration that goes to the body's first block after some of its declarators became frame
// locals: those are taken back.
void locals_take_back_(FunctionState& f, int count, int words, std::uint32_t table_bits)
{
    for (int i = f.parameter_count + f.local_count - 1; i >= f.parameter_count + count; --i) {
        if (f.slots[i].ident) ident_unlink(f.slots[i].ident);
        f.slots[i].ident = nullptr;
    }
    f.local_count = count;
    f.local_words = words;
    f.table_bits = table_bits;
}

// At a type name: whether "Type::name(" or "Type.name(" follows, a call of a static method (an
// expression), not a declaration.
bool static_call_follows_()
{
    TokenNode* mark = token_mark(nullptr);
    int k = next_token();
    bool call = (k == TK_SCOPE || k == TK_DOT) && next_token() && next_token() == int(TK_LPAREN);
    token_rewind(mark);
    token_unmark(mark);
    return call;
}

// The token as a message shows it: its text, or the characters of a number or character literal.
const char* found_text_(const Token& t)
{
    static char digits[32];
    if (t.text) return t.text;
    switch (t.kind) {
    case TK_LIT_CHAR: std::snprintf(digits, sizeof digits, "%c", char(t.value.i32)); return digits;
    case TK_LIT_INT16:
    case TK_LIT_INT32: std::snprintf(digits, sizeof digits, "%d", t.value.i32); return digits;
    case TK_LIT_UINT16:
    case TK_LIT_UINT32: std::snprintf(digits, sizeof digits, "%u", t.value.u32); return digits;
    case TK_LIT_INT64: std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(t.value.i64)); return digits;
    case TK_LIT_UINT64: std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(t.value.u64)); return digits;
    case TK_LIT_FLOAT: std::snprintf(digits, sizeof digits, "%g", double(t.value.f)); return digits;
    case TK_LIT_DOUBLE: std::snprintf(digits, sizeof digits, "%g", t.value.d); return digits;
    default: return "";
    }
}

// A nested function or a type declaration at the current head (the declaration step in head-only
// mode): true when compiled, else false with its tokens to be read again. `fnc` without a result
// type before it is a function header as it is at top level.
bool nested_declaration_()
{
    DeclHead h{};
    h.decl_flags = DECL_IN_BLOCK;
    if (cctx().token.kind == KW_FNC_) {
        function_declaration(h);
        return true;
    }
    TokenNode* mark = token_mark(nullptr);
    int r = compile_declaration(&h, true);
    if (r == 1 || (h.decl_flags & DECL_FUNCTION)) {
        token_unmark(mark);
        if (r != 1) function_declaration(h);
        return true;
    }
    token_rewind(mark);
    token_unmark(mark);
    return false;
}

}  // namespace

void this_parameter_add(FunctionState& f)
{
    if (f.owner_class) ident_context().function_class = f.owner_class;   // its class's members are visible
    if (f.owner_class && !(f.flags & FUNC_NO_THIS) && f.parameter_count == 0) {
        bool hidden = false;
        IdentRecord* self = ident_make(name_intern("this"), TK_ARG_ID, kArgumentFlags);
        FunctionSlot* s = slot_add_(f, self, TK_ARG_ID, kArgumentFlags, f.owner_class, 0, &hidden);
        ident_unlink(self);
        f.parameter_count += 1;
        f.parameter_words += s->words;
    }
}

/*
================
read_parameters
================
*/
int read_parameters(FunctionState& f)
{
    CompilerContext& c = cctx();
    next_token();
    int position = 0;
    bool defaults = false;
    // A method's object is its hidden first parameter `this` (classes: member_access.cpp).
    this_parameter_add(f);
    while (c.token.kind != TK_RPAREN && !c.error) {
        if (c.token.kind == KW_VOID && position == 0) {
            next_token();
            if (c.token.kind == TK_RPAREN) break;
        }
        if (c.token.kind == KW_VOID) {
            vyn_error("in %s 'void' cannot be an argument type, except for '(void)'", f.name);
            return -1;
        }
        if (c.token.kind == KW_ELLIPSIS) {
            f.flags |= 0x2000;
            next_token();
            break;
        }
        ++position;
        if (f.flags & (0x800 | 0x1000)) {
            vyn_error("in %s parameter type 'Rest' must be last in parameters list", f.name);
            return -1;
        }
        DeclHead h{};
        if (parse_decl_head(h) < 0) return -1;
        // A type alone is a parameter without a name (declarations of extern functions): its
        // identifier is made for the frame and then hidden.
        IdentRecord unnamed{};
        bool anonymous = !h.name_word && h.type_word && h.type_word != DECL_ELLIPSIS;
        // A word where the name belongs that cannot be one (a keyword): no parameter without a name.
        const char* after = c.token.text;
        if (anonymous && after && (std::isalpha(static_cast<unsigned char>(after[0])) || after[0] == '_')) anonymous = false;
        if (anonymous) {
            char name[16];
            unnamed.name = name_intern(NameBuilder(name, sizeof name).add("$arg").add_int(position).text());
            h.name_word = &unnamed;
        }
        if (!h.name_word) {
            vyn_error("in %s parameter %d expected identifier, found %'s", f.name, position, found_text_(c.token));
            return -1;
        }
        std::uint32_t type = head_type(h.type_word);
        // "char*" is the pointer type of Char (CString), and so on.
        for (int levels = decl_head_pointer_levels(); levels > 0 && type; --levels) type = pointer_type_of(type);
        if (c.token.kind == TK_COLON) {
            IdentRecord* typed = nullptr;
            read_typed_name(h, &typed);
            type = head_type(typed);
        }
        if (!type) {
            type = builtin_type_address(KIND_UNDEF);
            if (c.pragmas.warn & 0x800) vyn_warning("in %s undefined type of arg %d (%'s)", f.name, position, h.name_word->name);
        }
        int kind = static_cast<int>(type_kind(type_record(type)));
        if (!anonymous && duplicate_name(f, h.name_word)) return -1;
        if (f.parameter_count >= kParameterWordsMax || f.parameter_words >= kParameterWordsMax) {
            vyn_error("too many parameters in %s, max is %d 32-bit words", f.name, kParameterWordsMax);
            return -1;
        }
        std::uint32_t q = storage_qualifiers(h.storage_flags);
        if (kind == KIND_REST32 || kind == KIND_REST64) {
            f.flags |= kind == KIND_REST32 ? 0x800 : 0x1000;
            q |= PARAM_REST;
        }
        if (!anonymous) unknown_word_drop_(h.name_word);
        bool hidden = false;
        FunctionSlot* s = slot_add_(f, h.name_word, TK_ARG_ID, kArgumentFlags, type, q, &hidden);
        // The call pushes a reference: an `inline` parameter's cell holds it, not the object.
        s->ident->decl_bits = static_cast<std::uint16_t>(s->ident->decl_bits & ~ELEM_INLINE);
        if (anonymous) ident_unlink(s->ident);
        if (q & ELEM_STRONG) f.flags |= FUNC_STRONG_LOCALS;
        f.parameter_count += hidden ? 2 : 1;
        f.parameter_words += s->words + (hidden ? 1 : 0);
        if (c.token.kind == TK_ASSIGN && !(q & PARAM_REST)) {
            if (f.header == HEADER_CTOR)
                vyn_warning("in %s parameter %d (%'s) has initial value. It is forbidden for ctors", f.name, position,
                            h.name_word->name);
            if (!defaults) {
                defaults = true;
                f.flags |= FN_DEFAULTS;
                f.first_default = position - 1;
            }
            static char buffer[MACRO_ARG_MAX + 1];
            // Brackets nest as in a macro's arguments: "f(1, 2)" and "(a, b)" stay one default.
            int stop = macro_arg_read(buffer, "!-),");
            if (stop == ')') --c.parens;   // the list's ')' was read with the text, not as a token
            std::size_t n = std::strlen(buffer);
            char* text = static_cast<char*>(mem_alloc_chk(n + 1));
            std::memcpy(text, buffer, n + 1);
            f.defaults[position - 1] = text;
            next_token();
            if (stop == ')') return f.parameter_count;
            continue;
        }
        if (defaults) {
            vyn_error("in %s parameter %d (%'s) without initial value must be before parameters with initial value", f.name,
                      position, h.name_word->name);
            return -1;
        }
        if (c.token.kind == TK_COMMA) {
            next_token();
            continue;
        }
        if (c.token.kind != TK_RPAREN) {
            vyn_raise(-133);
            return -1;
        }
    }
    if (c.error) return -1;
    next_token();
    return f.parameter_count;
}

/*
================
read_locals

Declarations of typed names (or `var`/`loc` names) at the body's start; nested functions and type
declarations among them are compiled in place.
================
*/
int read_locals(FunctionState& f)
{
    CompilerContext& c = cctx();
    int declarations = 0;
    for (;;) {
        if (c.error) return declarations;
        // The declaration's start, for a counted local with an initial value.
        MarkGuard_ declaration{token_mark(nullptr)};
        TokenNode* at_declaration = declaration.mark;
        std::uint32_t storage = local_prefix_read();
        std::uint32_t k = c.token.kind;
        bool untyped = k == KW_VAR || k == KW_LOC;
        bool typed = false;
        // unwind: function types declare locals too; conf3: so do types after a namespace path
        if (!untyped && (k == TK_TY_ID || k == TK_FNC_TY_ID_ || k == TK_MODULE_ID)) {
            // A name followed by '(' is a nested function's.
            bool call = false;
            typed = type_then_name(&call) && !call;
        } else if (!untyped && size_word(k)) {
            // "unsigned int n;": size words and a name (a '(' after it: a nested function's).
            TokenNode* mark = token_mark(nullptr);
            typed = size_words_type_read(nullptr) && token_is_name() && next_token() != int(TK_LPAREN);
            token_rewind(mark);
            token_unmark(mark);
        }
        // A head that starts an expression ends the locals: "A::s();" calls a static method.
        if (k == TK_TY_ID && !typed && static_call_follows_()) return declarations;
        if (!untyped && !typed) {
            // A nested function or a type declaration stands among the locals.
            declaration.release();
            // Type words, prefix words and the keywords of function and type declarations.
            bool head_form = k == TK_TY_ID || k == 128 || k == 129 || k == 137 || k == 138 || k == 143 || k == 186 ||
                             k == 139 || k == 140 || k == 153 || k == 146 || k == 133 || k == 145 || k == 149 ||
                             k == 150 || k == 157 || k == 130 || k == 142 || (k >= 180 && k <= 184);
            if (!head_form || !nested_declaration_()) return declarations;
            ++declarations;
            continue;
        }
        std::uint32_t type = 0, base = 0;
        IdentRecord* type_word = nullptr;   // the written type, which must have a record
        if (untyped) {
            next_token();
            if (c.token.kind == KW_VAR) next_token();
        } else if (size_word(k)) {
            type = size_words_type_read(&base);
        } else {
            type_word = type_word_read();
            type = type_suffixes_read(base = ident_meaning(type_word));
        }
        ++declarations;
        const int count_before = f.local_count, words_before = f.local_words;
        const std::uint32_t bits_before = f.table_bits;
        for (;;) {
            if (!c.token.text || !(c.token.kind == TK_UNDEF_ID || c.token.kind == TK_UNDEF || c.token.word)) {
                vyn_raise(-122);
                return declarations;
            }
            TokenNode* at_name = token_mark(nullptr);
            IdentRecord* name = decl_word_ident(c.token);
            next_token();
            std::uint32_t t = type;
            IdentRecord* written = type_word;
            bool typed_name = c.token.kind == TK_COLON;
            if (typed_name) {
                DeclHead h{};
                read_typed_name(h, &written);
                if (c.error) return declarations;
                t = head_type(written);
            }
            if (written && !type_record(ident_meaning(written))) {
                vyn_error("in %s undefined type '%s' of local var %'V", f.name, written->name, reinterpret_cast<std::uint32_t>(name));
                token_unmark(at_name);
                return declarations;
            }
            if (!t) t = builtin_type_address(KIND_UNDEF);
            // A typed name ("y : T = v") and an untyped local, which takes its value's type, as well.
            bool counted = c.token.kind == TK_LSQUARE || typed_name || untyped;
            t = local_count_suffix(t, storage);
            // A counted local with an initial value, or an initial value followed by more
            // declarators ("int a = 1 + 2, b = 3;" or "int a = 1 var b = 2;"): the whole
            // declaration goes to the body's first block, where declarators with initial values
            // follow each other.
            if (c.token.kind == TK_ASSIGN && (counted || more_after_value_())) {
                token_unmark(at_name);
                locals_take_back_(f, count_before, words_before, bits_before);
                token_rewind(at_declaration);
                return declarations - 1;
            }
            std::uint32_t q = local_qualifiers(storage, t);
            if (duplicate_name(f, name)) return declarations;
            int words = static_cast<int>(local_cells(t, q));
            if (f.local_words + words > kLocalWordsMax) {
                vyn_error("too many local variables in %s max is %d 32-bit words", f.name, kLocalWordsMax);
                return declarations;
            }
            if (f.parameter_words + f.local_words + words > kFrameWordsMax) {
                vyn_error("too many parameters or local variables in %s total max is %d 32-bit words", f.name, kFrameWordsMax);
                return declarations;
            }
            unknown_word_drop_(name);
            bool hidden = false;
            FunctionSlot* s = slot_add_(f, name, TK_LOC_ID, kLocalFlags, t, q, &hidden);
            if (q & 0x200) {
                // A pointer to the value: one word, no hidden length.
                s->words = 1;
                hidden = false;
                f.table_bits |= 0x10;
            }
            f.local_count += hidden ? 2 : 1;
            f.local_words += s->words + (hidden ? 1 : 0);
            if (type_kind(type_record(t)) == KIND_LOG_VAR) f.table_bits |= 0x20;
            if (c.token.kind == TK_ASSIGN) {
                // The initial value is the body's first statement: "name = value".
                s->qualifiers |= 0x200;
                s->ident->flags |= 0x200;
                token_rewind(at_name);
                // The name was read before the local existed: it may stand for an outer name.
                token_from_ident(c.token, s->ident);
                token_unmark(at_name);
                return declarations;
            }
            token_unmark(at_name);
            if (c.token.kind == TK_COMMA) {
                next_token();
                if (base) type = declarator_suffixes_read(base, type);   // "Int32 *p, *q;"
                if (token_is_name()) continue;   // else the ',' ends the declarators
            }
            // `var` or `loc` ends the declaration as ';' does: the next one follows.
            if (c.token.kind == KW_VAR || c.token.kind == KW_LOC) break;
            if (c.token.kind == TK_SEMICOLON) {
                next_token();
                if (c.token.kind == TK_END_OF_EXPR_) next_token();
                break;
            }
            vyn_error("expected \",\" or \";\" after local variable %'V in %s", reinterpret_cast<std::uint32_t>(s->ident), f.name);
            return declarations;
        }
    }
}

namespace {

// Whether a function header starts at the current token: a function keyword, or a result type
// (or `void`) followed by `fnc` or by a name and '('.
bool nested_header_follows_()
{
    CompilerContext& c = cctx();
    std::uint32_t k = c.token.kind;
    if (k == KW_FNC_ || k == KW_OP_ || k == KW_CTOR_ || k == KW_DTOR_) return true;
    if (k != KW_VOID && k != TK_TY_ID) return false;
    bool paren = false;
    if (k == TK_TY_ID && type_then_name(&paren) && paren) return true;
    TokenNode* mark = token_mark(nullptr);
    next_token();
    bool header = c.token.kind == KW_FNC_ || (k == KW_VOID && token_is_name() && next_token() == int(TK_LPAREN));
    token_rewind(mark);
    token_unmark(mark);
    return header;
}

// The statement a first local's initial value became: "name = value".
bool first_local_value_(const FunctionState& f)
{
    const IdentRecord* word = cctx().token.word;
    if (!word || !(word->flags & 0x200)) return false;
    for (int i = f.parameter_count; i < f.parameter_count + f.local_count; ++i)
        if (f.slots[i].ident == word) return true;
    return false;
}

}  // namespace

bool nested_function_follows()
{
    const FunctionState* f = current_function();
    return f && f->first_declarations && nested_header_follows_();
}

bool nested_function_statement()
{
    FunctionState* f = current_function();
    if (!f || !f->first_declarations) return false;
    if (!nested_header_follows_()) {
        // Declarations and the first locals' initial values keep the body's declarations open.
        if (!first_local_value_(*f) && !body_declaration_starts()) f->first_declarations = false;
        return false;
    }
    // Compiled as among the first locals, with the body set aside.
    BodySetAside apart(true);
    if (nested_declaration_()) return true;
    f->first_declarations = false;
    return false;
}

void frame_locals_begin(const FunctionState& f)
{
    for (int i = f.parameter_count; i < f.parameter_count + f.local_count; ++i) {
        const FunctionSlot& s = f.slots[i];
        if (!s.ident) continue;
        std::uint32_t q = s.ident->decl_bits;
        local_object_init(s.name, s.type, q);
        if (!(s.ident->flags & LOCAL_INITIALISED)) {
            std::uint32_t from = here();
            fixed_array_new(local_target(s.name, q), s.type);
            if (here() != from) kept_array_init(from, here());
        }
    }
}

std::uint32_t storage_qualifiers(std::uint32_t storage)
{
    std::uint32_t q = 0;
    if (storage & STORE_CONST) q |= ELEM_CONST;
    if (storage & STORE_PRIVATE) q |= ELEM_PRIVATE;
    if (storage & STORE_RAW) q |= ELEM_RAW;
    if (storage & STORE_STRONG) q |= ELEM_STRONG;
    if (storage & STORE_WEAK) q |= ELEM_WEAK;
    if (storage & STORE_INLINE) q |= ELEM_INLINE;
    return q;
}

std::uint32_t head_type(IdentRecord* word)
{
    if (!word || word == DECL_ELLIPSIS || (word->kind != TK_TY_ID && word->kind != TK_FNC_TY_ID_)) return 0;
    return ident_meaning(word);
}

void frame_names_drop(FunctionState& f)
{
    for (int i = 0; i < f.nested_count; ++i) ident_unlink(f.nested[i]);
    f.nested_count = 0;
    int n = f.parameter_count + f.local_count;
    for (int i = n - 1; i >= 0; --i) {
        if (!f.slots[i].ident) continue;
        ident_unlink(f.slots[i].ident);
        f.slots[i].ident = nullptr;
    }
}

}  // namespace vyn
