// The native side of the aggregate words: operands from the data stack through the saved pointer.
#include "vyn/runtime/machine/machine.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/script_aggregates.h"
#include "vyn/runtime/type_records.h"

using namespace vyn;

extern "C" {

// ( value array -- ) or ( high low array -- ): the old bit of a boolean array is not kept
void vyn_append_(void)
{
    std::uint32_t array = pop_cell();
    std::uint32_t low = pop_cell();
    const TypeRecord* t = type_record(compiler_services().object_type(array));
    std::uint32_t high = t && (t->flags & TYPE_ARRAY) && t->element_size == 8 ? pop_cell() : 0;
    aggregate_append(array, low, high);
}

}  // extern "C"
