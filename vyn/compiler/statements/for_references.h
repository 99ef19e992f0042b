// The variable of a loop over a collection (for (V in C)) holds the current element's address
// while the loop runs: its word is marked as a reference, read through. Marks nest with the loops;
// a loop statement run under for_marks_kept gives back every mark made inside it however it ends,
// an error that unwinds through it too.
#pragma once

#include <cstddef>

namespace vyn {

struct IdentRecord;

// The marks in force (a depth to give back to).
std::size_t for_marks();
void        for_reference_mark(IdentRecord* word);
// The words marked since the depth get their bits back (and the current token, read while its
// word was marked, its attribute).
void for_marks_release(std::size_t depth);
void for_marks_kept(void (*statement)());

}  // namespace vyn
