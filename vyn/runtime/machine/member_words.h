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

// A Univ method call's argument count and their types as its word text gives them after the
// name (types: room for 2 * kUnivCallMaxArguments cells); the count.
int univ_call_types_read(std::uint32_t* types);
// ( values... object -- values... types... n object ): a Univ method call's n arguments' types as
// the full choice reads them (2n cells: type, attributes of each, last argument first, as pushed).
void univ_call_types_push(int n, const std::uint32_t* types);

// The first word, over all vocabularies from the latest one and each chain newest first, whose
// code is the address; none when there is none.
WordRecord* word_by_code(std::uint32_t code);
// The same, and when no word matches, the first function word (a native method) of a class on
// the compiler's list of native classes, bases included, whose code is the address.
WordRecord* word_or_method_by_code(std::uint32_t code);

}  // namespace vyn
