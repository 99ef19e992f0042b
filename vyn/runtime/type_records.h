// The compiler's type, class and member records as the runtime reads them, and lookups over classes.
#pragma once

#include <cstdint>

#include "vyn/runtime/dictionary.h"

namespace vyn {

// A base of a class: the list is chained through next.
struct BaseEntry {
    BaseEntry*    next;
    std::uint32_t base;   // the base's type record
};

// A word of a class (a method or a data member's word), newest first.
struct MethodEntry {
    MethodEntry* next;
    WordRecord*  word;
};

// A data member. flags bit 31: it holds an object reference.
struct MemberRecord {
    MemberRecord* next;
    std::uint32_t flags;
    std::uint32_t size;
    const char*   name;    // interned
    std::uint32_t owner;   // the scope block that owns it, or 0
    WordRecord*   word;    // the word that names it, or none
    std::uint32_t type;
};

// The head of every type record: the kind in the low byte of the flags word, the size in bytes of
// a value stored inline, the interned name and the owner. A class record (flag TYPE_CLASS) goes on
// with its base, method and member lists; records of the kinds TYPE_KIND_SCOPED_A/B and namespaces
// keep their scope block in `scope`.
struct TypeRecord {
    std::uint32_t flags;
    std::uint32_t size;
    const char*   name;
    std::uint32_t owner;   // the scope block that owns it, or 0
    BaseEntry*    bases;
    MethodEntry*  methods;
    MemberRecord* members;       // first member of the whole layout
    MemberRecord* own_members;   // first member the type itself declares
    std::uint32_t destructors;
    std::uint32_t scope;
};

enum : std::uint32_t {
    TYPE_KIND_MASK       = 0xFF,
    TYPE_KIND_SCOPED_A   = 237,
    TYPE_KIND_NAMESPACE  = 245,
    TYPE_KIND_SCOPED_B   = 247,
    TYPE_MEMBER_LIST     = 0x8,        // its members are shown and hidden with it (a bit of the kind)
    TYPE_PRIVATE         = 0x2000,     // its word is private; a hidden type is not shown
    TYPE_HIDDEN          = 0x40000,
    TYPE_SCOPED          = 0x100000,   // owned by a namespace scope
    TYPE_CLASS           = 0x1000000,
    MEMBER_PRIVATE       = 0x200000,
    MEMBER_HIDDEN        = 0x10000000,
};

TypeRecord* type_record(std::uint32_t address);   // none below 0x100000

// Lookups over a class and its bases, base by base after the class; the predicate answers 0 for a
// match. A class address below 0x100000 yields none.
WordRecord* class_find_if(std::uint32_t cls, WordPredicate predicate, void* context, bool stay_in_class);
WordRecord* class_find_function_if(std::uint32_t cls, WordPredicate predicate, void* context);
// The member word whose name is the member name, plain or in the mangled form "$" name "$$" class
// "$"; only class records are searched.
WordRecord* class_member_find(std::uint32_t cls, const char* name);

}  // namespace vyn
