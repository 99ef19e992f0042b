// What the member words leave for others: the debugger's member cells, and the services that find
// the word owning a code address (the machine's trap dispatch and the debugger use them).
#pragma once

#include <cstdint>

extern "C" {
// The debugger's member cells, written by the debug static and task-local member words: ECX, EAX
// (the static member's address) and the event code.
extern std::uint32_t vyn_debug_member_cells[3];
// The by-name lookup of the member words: key = the name record, mode as the words pass it (a
// compiled Univ method call, mode 6, passes its UnivCallSite instead).
std::uint32_t vyn_member_lookup_(std::uint32_t key, std::uint32_t mode);
// The compiled Univ method call's entry: the hit of the site's cache, else the lookup.
std::uint32_t vyn_univ_call_(std::uint32_t site, std::uint32_t mode);
}

namespace vyn {

struct WordRecord;

// The first word, over all vocabularies from the latest one and each chain newest first, whose
// code is the address; none when there is none.
WordRecord* word_by_code(std::uint32_t code);
// The same, and when no word matches, the first function word (a native method) of a class on
// the compiler's list of native classes, bases included, whose code is the address.
WordRecord* word_or_method_by_code(std::uint32_t code);

}  // namespace vyn
