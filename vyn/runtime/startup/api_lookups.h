// The host's lookups of script types and functions by text: the text is taken apart here, the
// names are found in the compiler's records through the lookup hooks (none until the compiler
// installs them: every lookup fails).
#pragma once

#include <cstdint>

namespace vyn {

struct TypeLookups {
    // The namespace word's record named within the outer namespace (0: global), 0 when none.
    std::uint32_t (*namespace_find)(std::uint32_t outer, const char* name);
    // A type (of a kind in the mask, 255: any) by name within the namespace (0: global) and the
    // namespace it was found in; 0 when none.
    std::uint32_t (*type_find)(std::uint32_t ns, const char* name, std::uint32_t mask, std::uint32_t* found_in);
    std::uint32_t (*pointer_type)(std::uint32_t type);   // 0 when it has none
    // The function word's first overload by name within the class or namespace, 0 when none;
    // the chain of overloads, and each overload's scope, class and types.
    std::uint32_t (*function_find)(std::uint32_t ns, std::uint32_t cls, const char* name);
    std::uint32_t (*overload_next)(std::uint32_t overload);
    // The overload's namespace, class, argument and result counts and types (types: room for
    // 11), and its code address.
    void (*overload_read)(std::uint32_t overload, std::uint32_t* ns, std::uint32_t* cls, int* args, int* results,
                          std::uint32_t* types, std::uint32_t* code);
    std::uint32_t void_type;        // the built-in Void
    std::uint32_t universal_ptr;    // the universal pointer type
    bool (*is_pointer)(std::uint32_t type);
};
TypeLookups set_type_lookups(const TypeLookups& lookups);

// "ns::" prefixes, "const ", trailing "*" and "&" (at most 1022 characters are read); "void" is
// looked up as "Void". The type descriptor, or 0; is_const (may be none) tells whether "const "
// was there.
std::uint32_t vynFindType(const char* text, std::uint32_t mask = 255, bool* is_const = nullptr);

// {function name (with prefixes), class name or none, A, R, A + R type texts}.
struct FunctionSignature {
    const char*  name;
    const char*  class_name;
    int          args;
    int          results;
    const char*  types[11];
};
std::uint32_t vynFindFnc(const FunctionSignature& signature);   // code address, or 0

}  // namespace vyn
