// The inline caches of compiled Univ method calls, and the generation of the definitions that
// empties them all.
#pragma once

#include <cstdint>

namespace vyn {

// The most arguments a Univ method call passes.
constexpr int kUnivCallMaxArguments = 32;

// The inline cache of one compiled Univ method call: the method chosen for the last receiver class,
// entered directly while the class matches and no class or function was defined since it was
// filled. Only choices that take the arguments as they stand (no conversion, default or rest
// values) are kept; the rest take the full choice every time. The call pushes the values and the
// object alone: the site holds the arguments' types and attributes, pushed under the object for
// the full choice.
struct UnivCallSite {
    std::uint32_t key;            // the method's name record
    std::uint32_t cls;            // the receiver class of the kept choice; 0: empty
    std::uint32_t generation;     // of the definitions when filled
    std::uint32_t code;           // the chosen method's code
    std::int32_t  result_cells;   // the cells it leaves, -1 for any number
    std::int32_t  arguments;      // the call's argument count
    std::uint32_t object;         // the last receiver found live of class cls (not a reference holder),
    std::uint32_t heap_stamp;     // under this heap stamp: while it stands, that object still is and
                                  // the generation is still the site's (a new generation moves the stamp)
    std::uint32_t type_word;      // the object's type word then; a deleted one never matches
    std::uint32_t entry;          // where a hit goes with EAX = code: code itself, or the routine that
                                  // leaves its one value (vyn_call_one_result's choice)
    std::uint32_t types[2 * kUnivCallMaxArguments];   // type, attributes of each argument, last first
};

// The receiver kept by a site without one: readable, its type word 0, which no site's type_word is.
std::uint32_t univ_no_receiver();
// The site keeps nothing: no receiver, no choice.
void univ_call_site_empty(UnivCallSite* site);

// A new, empty site for a call of the method named by the record with n arguments of the types
// (2n cells: type, attributes of each, last argument first); it lives as long as the process.
UnivCallSite* univ_call_site_make(std::uint32_t key, int n, const std::uint32_t* types);
// A class or function was defined, redefined or forgotten: every site chooses again (the heap
// stamp moves too, so no site's kept receiver stands).
void univ_calls_invalidate();
}  // namespace vyn

extern "C" {
// The generation of the definitions: a site filled under another one is empty.
extern std::uint32_t vyn_univ_generation;
}

namespace vyn {

inline std::uint32_t univ_calls_generation() { return vyn_univ_generation; }

}  // namespace vyn
