// The inline caches of compiled Univ method calls, and the generation of the definitions that
// empties them all.
#pragma once

#include <cstdint>

namespace vyn {

// The inline cache of one compiled Univ method call: the method chosen for the last receiver class,
// entered directly while the class matches and no class or function was defined since it was
// filled. Only choices that take the arguments as they stand (no conversion, default or rest
// values) are kept; the rest take the full choice every time.
struct UnivCallSite {
    std::uint32_t key;            // the method's name record
    std::uint32_t cls;            // the receiver class of the kept choice; 0: empty
    std::uint32_t generation;     // of the definitions when filled
    std::uint32_t code;           // the chosen method's code
    std::int32_t  result_cells;   // the cells it leaves, -1 for any number
    std::int32_t  arguments;      // the argument count it was chosen for
    std::uint32_t object;         // the last receiver found live of class cls, 0 for none,
    std::uint32_t heap_stamp;     // under this heap stamp: while it stands, that object still is
};

// A new, empty site for a call of the method named by the record; it lives as long as the process.
UnivCallSite* univ_call_site_make(std::uint32_t key);
// A class or function was defined, redefined or forgotten: every site chooses again.
void univ_calls_invalidate();
}  // namespace vyn

extern "C" {
// The generation of the definitions: a site filled under another one is empty (read by the call
// word's hit path too).
extern std::uint32_t vyn_univ_generation;
}

namespace vyn {

inline std::uint32_t univ_calls_generation() { return vyn_univ_generation; }

}  // namespace vyn
