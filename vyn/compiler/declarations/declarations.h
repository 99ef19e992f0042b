// The declaration loop: declaration heads, the dispatch of each kind of declaration, and the
// steps later parts of the compiler fill.
#pragma once

#include <cstdint>

namespace vyn {

struct IdentRecord;
struct Token;

// decl_flags bits.
enum : std::uint32_t {
    DECL_STATIC = 0x1, DECL_AUTO = 0x2, DECL_TEMPLATE = 0x4, DECL_SHORT = 0x8, DECL_LONG = 0x10,
    DECL_SIGNED = 0x20, DECL_UNSIGNED = 0x40, DECL_VOLATILE = 0x80,
    DECL_FUNCTION = 0x100,     // a function header follows
    DECL_DATA = 0x200,         // a variable or constant follows
    DECL_EXPRESSION = 0x400,   // the words start an expression and are read again
    DECL_GLOBAL_PATH = 0x800,  // the name began with '::'
    DECL_IN_CLASS = 0x1000,
    DECL_BOUND_ADDRESS = 0x2000,
    DECL_CTOR_LIKE = 0x4000,
    DECL_PUBLIC = 0x8000,
    DECL_TYPED_NAME = 0x20000,
    DECL_MORE_RESULTS = 0x40000,
    DECL_IN_BLOCK = 0x80000,
    DECL_ARRAY_DECLARATOR = 0x100000,   // the name had brackets (UInt8 flags[8191])
    DECL_FUNCTION_TYPE = 0x200000,      // `typedef` of a function header: it names a function type
};
// storage_flags bits.
enum : std::uint32_t {
    STORE_EXTERN = 0x1, STORE_CONST = 0x20, STORE_CONST2 = 0x40, STORE_PRIVATE = 0x80,
    STORE_INLINE = 0x100, STORE_WEAK = 0x200, STORE_STRONG = 0x400, STORE_RAW = 0x800,
    STORE_BINDING = 0xF00,     // inline, weak, strong and raw exclude each other
    STORE_VIRTUAL = 0x10000,
};

// The head of one declaration.
struct DeclHead {
    std::uint32_t decl_flags;
    std::uint32_t storage_flags;
    IdentRecord*  owner_word;
    IdentRecord*  namespace_word;
    IdentRecord*  type_word;       // or DECL_ELLIPSIS
    IdentRecord*  name_word;
};
static_assert(sizeof(DeclHead) == 24);
inline IdentRecord* const DECL_ELLIPSIS = reinterpret_cast<IdentRecord*>(std::uintptr_t(1));

// The template formals captured after `template`, or the template arguments of a '<...>' list,
// for the declaration being compiled.
struct TemplateFormals {
    int           handle;   // the count captured, -1 when none
    std::uint32_t flags;    // TEMPLATE_CAPTURED
    const char*   names[33];       // formal names (interned)
    char*         arguments[32];   // argument texts (pool 0), freed after the declaration
};
enum : std::uint32_t { TEMPLATE_CAPTURED = 0x8, TEMPLATE_ARGUMENTS_MAX = 32 };
const TemplateFormals& template_formals();
// Frees the captured arguments: none outlives its declaration (nor the heap they are in).
void template_formals_release();

// The identifier of a word token; an unknown word becomes an <undef id> identifier.
IdentRecord* decl_word_ident(const Token& token);
// Whether the token can name what a declaration declares or refers to: a literal or punctuation
// names nothing (its text made an identifier would take the place of what that text names, "." the
// member operator; a punctuation token's own identifier would be taken for the declaration).
bool decl_name_token(const Token& token);

// Prefix words into the head: 0, or -1 after "word %'s is used twice ...".
int  parse_decl_words(DeclHead& head);
// Prefix words, the type part and the name; the current token is the one after the name.
int  parse_decl_head(DeclHead& head);
int  decl_head_pointer_levels();   // '*' and '&' after the type of the last head read
void declarator_stars_read();      // conf3: a later declarator's own '*' and '&' replace the head's
// conf3: locals of bodies typed by size words ("unsigned int n;", "short *p;", "long long v;"):
// whether the token is one, and the type read from it on (0 after an error; *base without the
// '*' and '&').
bool          size_word(std::uint32_t kind);
std::uint32_t size_words_type_read(std::uint32_t* base);
IdentRecord* decl_head_array_element();   // conf: the type before a global's first array declarator
std::uint32_t read_object_qualifiers(std::uint32_t bits);
// At ':' after a name: prefix words, a namespace path and the type word ("prior:Byte"). The
// type's kind byte (0 when it has no record yet); *type receives its identifier.
int  read_typed_name(DeclHead& head, IdentRecord** type);
// At `new` after a name: the native entry or word the declaration is bound to.
struct RenameClause {
    IdentRecord*  target;    // the name bound to, or none
    IdentRecord*  owner;     // the class of a qualified target, or none
    std::uint32_t address;   // with DECL_BOUND_ADDRESS: the native code's address
};
RenameClause read_rename_clause(DeclHead& head);
// At '::' or '.' after name: the member name of that class; the head's owner and name.
void read_qualified_name(DeclHead& head, IdentRecord* name, int token);
// nested: whether the class word inner was declared in the body of the class word outer.
bool class_nested_in(const IdentRecord* outer, const IdentRecord* inner);

// One declaration (or top-level statement). head: only its DECL_IN_BLOCK is taken in; in head-only
// mode the head read is copied back. 1 when a declaration was compiled, 0 when the head is handed
// back.
int compile_declaration(DeclHead* head, bool head_only);
int compile_type_declaration(DeclHead& head);

// The steps of the kinds of declaration, filled by the parts that compile them. Each gets the
// head with the current token after it. Until filled, a step reports "incorrect usage of word"
// (-122) with the current token.
using DeclarationStep = void (*)(DeclHead& head);
enum DeclarationKind {
    DECL_STEP_CONSTANT, DECL_STEP_GLOBAL, DECL_STEP_FUNCTION, DECL_STEP_CLASS, DECL_STEP_ARRAY,
    DECL_STEP_POINTER, DECL_STEP_ENUM, DECL_STEP_TYPEDEF, DECL_STEP_USING, DECL_STEP_STATEMENT,
    DECL_STEP_COUNT
};
DeclarationStep set_declaration_step(DeclarationKind kind, DeclarationStep step);   // none: the idle one
// Runs the step of the kind on the head (class bodies hand member functions over this way); false,
// running nothing, while the step is the idle one.
bool run_declaration_step(DeclarationKind kind, DeclHead& head);

}  // namespace vyn
