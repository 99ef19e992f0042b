// The compiler's type, class and member records as the runtime reads them, and lookups over classes.
#pragma once

#include <cstdint>
#include <cstring>

#include "vyn/runtime/dictionary.h"

namespace vyn {

// A base of a class: the list is chained through next (and back through previous). A class
// lists its direct bases first, each followed by that base's own bases; offset is where the
// base's fields start in the class's layout.
struct BaseEntry {
    BaseEntry*    next;
    std::uint32_t base;   // the base's type record
    BaseEntry*    previous = nullptr;
    std::uint32_t offset = 0;
};

// The classes a walk over base lists has entered. A class's base list holds its bases' own bases
// too: a walk that enters each class once stays linear in the depth of a hierarchy, where
// entering every listed base again doubles the work at each level.
class ClassesSeen {
public:
    // True the first time; false for a class entered before, and once the set is full.
    bool first(std::uint32_t cls)
    {
        for (int i = 0; i < count_; ++i)
            if (seen_[i] == cls) return false;
        if (count_ == kCapacity) return false;
        seen_[count_++] = cls;
        return true;
    }

private:
    static constexpr int kCapacity = 256;
    std::uint32_t seen_[kCapacity];
    int           count_ = 0;
};

// A word of a class (a method or a data member's word), newest first. Methods, operators and
// constructors also carry their code, METHOD_ flags, counted name {length, characters} and
// function descriptor (a FunctionRecord).
struct MethodEntry {
    MethodEntry*  next;
    WordRecord*   word;
    std::uint32_t code = 0;
    std::uint32_t flags = 0;
    const std::uint32_t* name = nullptr;
    std::uint32_t descriptor = 0;
};
enum : std::uint32_t { METHOD_CONSTRUCTOR = 0x4000, METHOD_EXCLUDED = 0x800 };

// A data member, in layout order: its field follows the fields of the members before it. flags
// bit 31: it holds an object reference. initial is the value a new instance's field starts with
// (low and high word, stored with the member's size).
struct MemberRecord {
    MemberRecord* next;
    std::uint32_t flags;
    std::uint32_t size;
    const char*   name;    // interned
    std::uint32_t owner;   // the scope block that owns it, or 0
    WordRecord*   word;    // the word that names it, or none
    std::uint32_t type;
    std::uint32_t initial[2] = {0, 0};
};

// A destructor of a class, in declaration order. flags: DTOR_DESTRUCTOR marks a destructor,
// DTOR_NOT_BY_DELETE one that deletion does not run; descriptor, when set, is a record whose first
// word may carry DTOR_NATIVE_ONLY (not run for an object standing for a native one).
struct DestructorEntry {
    DestructorEntry* next;
    std::uint32_t    code;
    std::uint32_t    flags;
    std::uint32_t    descriptor;
};

// The type record. Every record has the head (kind and flags, size, name, owner); the other
// fields exist as its kind needs them and are 0 otherwise:
// - a derived (qualified) copy names the type it was copied from in `origin`;
// - array-like records (TYPE_ARRAY: kinds 23 to 29, lists, tables, pointers) have the element
//   part: element type (its record address, area bits masked off), element flags, element size
//   (in a table record the key type instead) and the fixed element count (0: dynamic). A String
//   (kind 23) is the byte string: its elements are 1-byte characters, its body a buffer;
// - class-like records (TYPE_CLASS) have bases, methods, members and destructors; a nested class
//   names the class it stands in by `outer`;
// - `assign` is the type's assignment routine (code address), 0 for a plain copy;
// - records of the kinds TYPE_KIND_SCOPED_A/B and namespaces keep their scope block in `scope`.
struct TypeRecord {
    std::uint32_t    flags;    // word 0: the kind in the low byte, TYPE_ flags above it
    std::uint32_t    size;     // word 1: bytes of a value stored inline
    const char*      name;     // word 2
    std::uint32_t    owner;    // word 3: the namespace (scope block) that owns it, or 0
    std::uint32_t    origin;
    BaseEntry*       bases;    // the base classes, first and last entry
    BaseEntry*       bases_last;
    std::uint32_t    element_type;
    std::uint16_t    element_flags;   // ELEM_ qualifiers
    std::uint16_t    element_reserved;
    union {
        std::uint32_t element_size;
        std::uint32_t key_type;       // table records
    };
    std::uint32_t    count;
    MethodEntry*     methods;
    MemberRecord*    members;       // first member of the whole layout
    MemberRecord*    own_members;   // first member the type itself declares
    DestructorEntry* destructors;
    std::uint32_t    assign;
    std::uint32_t    outer;
    std::uint32_t    scope;
    // Classes (class_*.cpp of the compiler; creation reads them): the constructors a `using`
    // imported, the constructors (member initialisers among them), the operators, the static
    // members, and the counters of generated constructor and destructor names.
    MethodEntry*     imported;
    MethodEntry*     constructors;
    MethodEntry*     operators;
    MemberRecord*    statics;
    std::uint16_t    ctor_count;
    std::uint16_t    dtor_count;
};

// Type kinds (the low byte of word 0).
enum TypeKind : std::uint32_t {
    KIND_UNDEF = 0, KIND_BIT = 1, KIND_UINT8 = 2, KIND_INT8 = 3, KIND_UINT16 = 4, KIND_INT16 = 5,
    KIND_UINT32 = 6, KIND_INT32 = 7, KIND_UINT64 = 8, KIND_INT64 = 9, KIND_UCHAR = 10, KIND_CHAR = 11,
    KIND_BOOL8 = 12, KIND_BOOL = 13, KIND_ENUM = 14, KIND_FLOAT = 15, KIND_DOUBLE = 16, KIND_DISCR = 17,
    KIND_UNIV = 18, KIND_UNIV64 = 19, KIND_VOID = 20, KIND_PTR = 21, KIND_CSTRING = 22, KIND_STRING = 23,
    KIND_ARRAY = 24, KIND_TYPE_ARRAY = 25, KIND_REST32 = 26, KIND_REST64 = 27, KIND_SET = 28,
    KIND_BITSET = 29, KIND_CLASS = 31, KIND_LIST = 32, KIND_TABLE = 33, KIND_TEXT_FILE = 34,
    KIND_BIN_FILE = 35, KIND_FNC_PTR = 36, KIND_METH_PTR = 37, KIND_TASK = 38, KIND_LOG_VAR = 39,
    KIND_ANY = 255,   // in a size query: take the kind from the record
};

enum : std::uint32_t {
    TYPE_KIND_MASK       = 0xFF,
    TYPE_KIND_SCOPED_A   = 237,
    TYPE_KIND_NAMESPACE  = 245,
    TYPE_KIND_SCOPED_B   = 247,
    TYPE_MEMBER_LIST     = 0x8,        // its members are shown and hidden with it (a bit of the kind)
    TYPE_FINALISE        = 0x800,      // has members to finalise
    TYPE_RAW             = 0x1000,     // the raw key form
    TYPE_PRIVATE         = 0x2000,     // its word is private; a hidden type is not shown; an element type not released
    TYPE_OBJECT          = 0x10000,    // values are counted references to heap objects
    TYPE_HIDDEN          = 0x40000,
    TYPE_OWN_MAKER       = 0x40000,    // classes: instances are made by their own routine
    TYPE_DERIVED         = 0x80000,    // a qualified copy of `origin`
    TYPE_SCOPED          = 0x100000,   // owned by a namespace scope
    TYPE_NOT_RELEASED    = 0x800000,   // as the type of a list or table value: not released
    TYPE_DECLARED_PRIVATE = 0x4000000, // declared `private`: its word is private, its members stay hidden
    TYPE_BODY_SIZE       = 0x20000,    // classes: size set by a body
    TYPE_TASK_DATA       = 0x40000,    // classes of kind 38: instances carry fields in the task's block
    TYPE_MULTI_BASE      = 0x100000,   // classes: more than one base
    TYPE_SAVEABLE        = 0x4000000,  // classes: saveable (`virtual`)
    TYPE_CLASS           = 0x1000000,  // class-like: has members (contents to delete)
    TYPE_ARRAY           = 0x2000000,  // array-like: has the element part
    TYPE_OWNS_BUFFER     = 0x10000000,
    TYPE_EXTERN          = 0x20000000, // data belongs to native code; in assignment a counted type
    TYPE_INDIRECT        = 0x30000000, // instances reached through a pointer
    MEMBER_CONSTANT      = 0x4,        // a constant static member: never assigned after its value
    MEMBER_PRIVATE       = 0x200000,
    MEMBER_HIDDEN        = 0x10000000,
    MEMBER_INLINE        = 0x40000000, // the field holds its object in place
    MEMBER_REFERENCE     = 0x80000000,
    DTOR_NOT_BY_DELETE   = 0x800,
    DTOR_DESTRUCTOR      = 0x4000,
    DTOR_NATIVE_ONLY     = 0x8000,
};

// Element flags and qualifiers (also a parameter's or variable's qualifier bits).
enum : std::uint16_t {
    ELEM_CONST     = 0x4,
    ELEM_EXTERN    = 0x8,
    ELEM_PRIVATE   = 0x10,
    ELEM_INLINE    = 0x20,    // in deletion: elements are references of the element type
    ELEM_STRONG    = 0x40,    // in deletion: elements are references carrying their own types
    ELEM_WEAK      = 0x80,
    ELEM_RAW       = 0x100,
    ELEM_ANY_TYPE  = 0x200,   // the element type is ignored
    ELEM_VIRTUAL_B = 0x400,
};

inline std::uint32_t type_kind(const TypeRecord* t) { return t ? t->flags & TYPE_KIND_MASK : 0; }

// A parameter or result of a function. flags: ELEM_ qualifiers, PARAM_REST for a rest parameter,
// PARAM_THIS for a method's implicit first parameter.
struct ParameterRecord {
    ParameterRecord* next;
    std::uint32_t    flags;
    std::uint32_t    type;
    const char*      name;
};
enum : std::uint32_t { PARAM_REST = 0x800, PARAM_THIS = 0x8000 };
// A method's object parameter: marked PARAM_THIS (natives) or named "this" (script methods).
inline bool parameter_is_this(const ParameterRecord* p)
{
    return p && ((p->flags & PARAM_THIS) || (p->name && std::strcmp(p->name, "this") == 0));
}

struct LocalSlot;

// A function record shares the type record's head (kind KIND_FNC_PTR; name stored mangled when it
// is a member, "$" name "$$" class "$"), then the class of a method, the function bits, its
// parameters and results, the locals its exit releases, its first code address and the counter
// of its temporaries.
struct FunctionRecord {
    std::uint32_t          kind;
    std::uint32_t          size;
    const char*            name;
    std::uint32_t          owner;   // the namespace record, or 0
    std::uint32_t          cls;     // the class of a method, or 0
    std::uint32_t          flags;   // FUNC_ bits
    ParameterRecord*       parameters;
    ParameterRecord*       results;
    std::uint32_t          result_count;
    const LocalSlot*       locals;
    std::uint32_t          code;
    std::uint32_t          temporaries;
    FunctionRecord*        overload;   // the next function of the same name (overload selection)
    // Functions defined in script text (0 for natives and built-in definitions):
    WordRecord*            word;             // the dictionary word: its code is the entry point
    std::int32_t           depth;            // block depth of the definition (0 global)
    std::int32_t           first_default;    // with FUNC_DEFAULTS: first parameter with a default value
    std::int32_t           parameter_words;
    std::int32_t           local_words;      // of the body's first locals
    const char**           defaults;         // default-value texts by parameter index (pool 0), or none
    const char*            template_text;    // a template: the captured definition text (pool 0)
    const char**           template_formals; // a template: its formal names (interned), template_formal_count of them
    std::int32_t           template_formal_count;
    const char**           identifiers;      // names of the parameters and locals, by slot (pool 0), or none
    std::int32_t           identifier_count;
    // Task saves: the end of the body's code when it lies in one piece from `code` (0 unknown).
    std::uint32_t          code_end;
};
enum : std::uint32_t {
    FUNC_STRONG_LOCALS = 0x2,       // a parameter or local is strong: its exit releases them
    FUNC_HAS_BODY      = 0x20,
    FUNC_STATIC        = 0x100,
    FUNC_DEFAULTS      = 0x40000,       // some parameters have default values
    FUNC_EXTERN        = 0x8000,
    FUNC_NO_PARAMETERS = 0x20000,   // no parameter list at all
    FUNC_VARIADIC      = 0x80000,
    FUNC_OPEN_ARGUMENTS = 0x00083800,   // any of these: the last parameter takes the rest
    FUNC_ANY_RESULTS   = 0x00104000,    // any of these: result counts are not compared
    FUNC_OPEN_RESULTS  = 0x100000,
    FUNC_NO_THIS       = 0x08000000,    // no implicit object argument
    FUNC_ANY_NAME      = 0x10000000,    // the name is not compared
    FUNC_VIRTUAL       = 0x20000000,
};

// None below 0x100000.
inline TypeRecord* type_record(std::uint32_t address)
{
    return address > 0x100000 ? reinterpret_cast<TypeRecord*>(address) : nullptr;
}

// Whether a and b are the same record or one is reached from the other along the base lists; a
// loop anywhere in the bases ends that path.
bool types_related(std::uint32_t a, std::uint32_t b);

// Lookups over a class and its bases, base by base after the class; the predicate answers 0 for a
// match. A class address below 0x100000 yields none.
WordRecord* class_find_if(std::uint32_t cls, WordPredicate predicate, void* context, bool stay_in_class);
WordRecord* class_find_function_if(std::uint32_t cls, WordPredicate predicate, void* context);
// The member word whose name is the member name, plain or in the mangled form "$" name "$$" class
// "$"; only class records are searched.
WordRecord* class_member_find(std::uint32_t cls, const char* name);
// conf5: whether the class (with bases: or one of its bases) has the name, as `has` and `own` ask.
bool class_named(std::uint32_t cls, const char* name, bool bases);

}  // namespace vyn
