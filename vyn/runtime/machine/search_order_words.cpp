// The native side of the search-order primitives.
#include <cstdint>

#include "vyn/runtime/dictionary.h"

using namespace vyn;

extern "C" {

void vyn_search_order_front_(std::uint32_t vocabulary)
{
    // The cell holds a 32-bit address, widened to pointer size before the cast.
    search_order_front(reinterpret_cast<Vocabulary*>(std::uintptr_t(vocabulary)));
}

void vyn_set_current_from_order_(void)
{
    // An empty first slot leaves the current vocabulary as it was.
    if (Vocabulary* first = search_order()[0]) set_current_vocabulary(first);
}

void vyn_static_front_(std::uint32_t which)
{
    search_order_front(static_vocabulary(StaticVocabulary(which)));
}

}  // extern "C"
