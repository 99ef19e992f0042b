// Creation of script objects: allocation by kind, the choice and run of constructors among a
// class's own and inherited ones, `new` by type or by name, attaching native objects.
#pragma once

#include <cstdint>

namespace vyn {

// The argument block of the creation words on the data stack, top first: the count n; n pairs
// of a flag word and a type record, argument 0 first; then the values, argument 0 first, two
// cells for a 64-bit or double value (its low cell nearer the top).
//
// While a creation routine runs deletions do nothing (the deletion state's creating flag, saved
// on entry and restored on every way out, errors included).

// Allocation flags: 0 the global heap, 1 the running function's, 2 the current task's.
std::uint32_t vyn_alloc_object(std::uint32_t type, std::uint32_t flags);
// Takes the argument block, chooses and runs the constructors; the cells they left.
int           vyn_construct(std::uint32_t object);
// Allocates and constructs: the object, or for an external class the native object.
std::uint32_t vyn_new_object(std::uint32_t type, std::uint32_t flags);
// The same for a type named by a String object or a text address.
std::uint32_t vyn_new_by_name(std::uint32_t name, std::uint32_t flags);
// A script object of an external class or array standing for the native object; 0 after an error.
std::uint32_t vyn_attach(std::uint32_t type, std::uint32_t native);
// The service for native code: an object of the named type, bound to the native object when the
// type is external; 0 after an error.
std::uint32_t vynNew(const char* name, std::uint32_t native);

// The class whose constructors are being matched or run (0 outside a construction).
std::uint32_t constructing_class();

// The cost of passing an argument (type and flag word) where a parameter (type and flags) is
// expected: the conversion code of the type layer (2^31 or more: refused) with its counters
// {const mismatches, same size, compatible, conversions, untyped, raw} added to. The compiler
// installs the type layer's rules; by default equal types cost 0 and others are refused.
using ArgumentCost = std::uint32_t (*)(std::uint32_t parameter, std::uint32_t parameter_flags, std::uint32_t argument,
                                       std::uint32_t argument_flags, std::uint32_t counters[6]);
ArgumentCost set_argument_cost(ArgumentCost cost);   // none: the default

}  // namespace vyn
