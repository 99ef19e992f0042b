// Declarations that make types (array, pointer, enum, typedef, array instances after a type) and
// global data (variables and constants), and the steps of the declaration loop they fill.
#pragma once

#include <cstdint>

namespace vyn {

struct DeclHead;
struct IdentRecord;
struct TypeRecord;

void compile_array_type(DeclHead& head);
void compile_pointer_type(DeclHead& head);
void compile_enum(DeclHead& head);
void compile_typedef(DeclHead& head);
// Both return 0, or 3 or 4 when an initial value ran exit or reinit.
int  compile_global_variables(DeclHead& head);
int  compile_constants(DeclHead& head);

// At '[' after a type word that has a record: the array or table instance of the type for each bracket group (the
// later groups apply to the element); the instance's identifier.
IdentRecord* type_brackets_read(IdentRecord* type_word, std::uint32_t storage_flags);
// The same for an element type: the instance's type record, 0 when no bracket group stood there.
// opened: the first group's '[' is already read.
std::uint32_t type_brackets_instance(std::uint32_t element, std::uint32_t storage_flags, bool opened = false);
// After '[': whether the bracket holds a constant as it stands: nothing, a type, or an integer
// literal that no operator follows.
bool bracket_constant_ahead();
// Local declarations: at a type word, whether a name follows it after any bracket groups
// (Int32[] a, UInt8[8] b), and whether '(' follows that name, the tokens read again afterwards; and reading the type word with its
// bracket groups, giving the array or table instance's identifier.
// word_operators: a word operator ("abs", "in", "sizeof" ...) after the type names too (a typed
// local declaration takes it as its name).
bool         type_then_name(bool* paren_after = nullptr, bool word_operators = false);
IdentRecord* type_word_read();
// conf6: at "Outer::Inner": to the word of the class declared in Outer's body (through any depth);
// false when a "::" leads to anything else (the tokens read stay read).
bool         nested_class_path_skip();
// nested: the same, but a path that leads elsewhere is rewound to its first class.
void         nested_class_path_read();
// Pointer suffixes of a declaration's type ('*' once or more, '&' as one '*'): Char and UChar give
// CString for one level and Array for more; any other base the pointer type of its kind for one
// level and that of Void for more. levels 0 gives the type itself.
std::uint32_t declared_pointer_type(std::uint32_t base, int levels);
// Reads the '*' and '&' at the current token and gives declared_pointer_type of the type.
std::uint32_t type_suffixes_read(std::uint32_t type);
// conf3: at a later declarator of a list ("Int32 *p, *q;"): its own '*' and '&' on the base type,
// or the head's type without them.
std::uint32_t declarator_suffixes_read(std::uint32_t base, std::uint32_t type);

// The qualifiers (ELEM_ bits) a variable, constant or member of the type gets from the head's
// storage words; *storage receives the bits written back. Reports a binding word on a type that
// is no object type.
std::uint32_t object_qualifiers(std::uint32_t decl_bits, std::uint32_t type, std::uint32_t ident_flags,
                                std::uint32_t* storage);

// Enters a declared identifier into the member set of the head's namespace (or the current one),
// unless the head's name began with '::'.
void declared_in_namespace(const DeclHead& head, IdentRecord* ident);
// The namespace record a declaration of the head goes to (0: the top), and the identifier the
// declaration of name defines there: name itself, or a new unknown-word identifier beside it
// when name belongs to another namespace (which the new one then hides where both are open).
std::uint32_t declaration_namespace(const DeclHead& head);
IdentRecord*  declaration_ident(const DeclHead& head, IdentRecord* name);

// Whether the current token can name a declaration: an unknown word or an identifier.
bool token_is_name();
// Whether the current token is a word operator (flags 0x1003).
bool token_is_word_operator();

// The enumeration value of an enumerator identifier.
std::int32_t enum_value(const IdentRecord* member);

// Fills the type and data steps of the declaration loop and the bracket reader of heads.
void type_steps_install();

}  // namespace vyn
