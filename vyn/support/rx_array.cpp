/*
 * Keeps a growable run of equal-sized elements in one block taken through the library's allocation
 * hooks. rx_array_add appends, and once count reaches capacity it enlarges the block through
 * grow_by_, which rx_array_grow also uses. Growth may move the block, so a pointer into data must
 * not be kept across it. Failures come back as negative codes, while a successful add or get
 * returns the element's index.
 */
#include "vyn/support/rx_array.h"

#include "vyn/support/rx_context.h"
#include "vyn/support/rx_pool.h"

#include <cstring>

namespace {

// rx_raise may unwind to an error frame and not return here. When it does return, the original
// code goes back to the caller, whatever the handler answered.
int raise_(int code)
{
    if (rx_raise(code) == RX_ANSWER_DEBUG) rx_debug_break();
    return code;
}

// Resizes the data for step more elements; 0 or a negative code.
int grow_by_(RxArray* array, int32_t step)
{
    // Computed in 64 bits so that the product cannot wrap before it is tested against the 2 GB
    // limit.
    uint64_t bytes = (uint64_t(array->capacity) + uint64_t(step)) * uint64_t(array->element_size);
    if (bytes == 0) return 0;
    if (bytes > 0x7FFFFFFF) return raise_(RX_ERR_MEMORY);
    void* data = rx_realloc_checked(array->data, static_cast<size_t>(bytes));
    if (!data) return RX_ERR_MEMORY;
    array->data = data;
    // The callback runs after data is replaced but before capacity changes: growing from 8 by 4
    // passes it 8 and 4.
    if (array->flags & RX_ARRAY_GROW_NOTIFY && array->on_growth)
        array->on_growth(data, array->capacity, step);
    array->capacity += step;
    return 0;
}

}  // namespace

extern "C" {

/*
==================
rx_array_init
==================
*/
RxArray* rx_array_init(RxArray* array, int32_t capacity, int32_t element_size, int32_t step)
{
    const RxAllocHooks* hooks = rx_alloc_hooks();
    uint32_t owned = 0;
    if (!array) {
        array = static_cast<RxArray*>(hooks->alloc_zeroed(1, sizeof(RxArray)));
        if (!array) {
            raise_(RX_ERR_MEMORY);
            return nullptr;
        }
        owned = RX_ARRAY_OWNED;
    } else {
        // Wiping the record forgets any block it held without freeing it. It also clears on_growth
        // and the notify flag, so both must be set after this call.
        std::memset(array, 0, sizeof *array);
    }
    array->flags = owned;
    array->element_size = element_size > 0 ? element_size : 0;
    if (capacity > 0 && array->element_size > 0) {
        uint64_t bytes = uint64_t(capacity) * uint64_t(array->element_size);
        array->data = bytes <= 0x7FFFFFFF ? hooks->alloc(static_cast<size_t>(bytes)) : nullptr;
        if (!array->data) {
            if (owned) hooks->free(array);
            raise_(RX_ERR_MEMORY);
            return nullptr;
        }
        array->capacity = capacity;
    }
    array->step = step > 0 ? step : 0;
    return array;
}

/*
==================
rx_array_grow
==================
*/
int rx_array_grow(RxArray* array)
{
    if (!array) return raise_(RX_ERR_MISSING);
    return grow_by_(array, array->step > 0 ? array->step : 0);
}

int rx_array_add(RxArray* array, const void* element)
{
    if (!array) return raise_(RX_ERR_MISSING);
    // Elements of no size take no room: there is nothing to grow or to copy.
    if (array->element_size <= 0) return array->count++;
    if (array->count >= array->capacity) {
        // A step of 0 would add no room: a full array then doubles, by one element at least.
        int32_t step = array->step > 0 ? array->step : array->capacity > 0 ? array->capacity : 1;
        // With no step set, capacity 0 grows to 1 and capacity 8 to 16.
        int r = grow_by_(array, step);
        if (r < 0) return r;
        if (array->count >= array->capacity) return raise_(RX_ERR_MEMORY);
    }
    auto* slot = static_cast<char*>(array->data) + size_t(array->count) * array->element_size;
    if (element) std::memcpy(slot, element, static_cast<size_t>(array->element_size));
    else std::memset(slot, 0, static_cast<size_t>(array->element_size));
    return array->count++;
}

// A null out makes this a plain bounds test. A bad index is returned as a code and not raised.
int rx_array_get(const RxArray* array, int32_t index, void* out)
{
    if (!array || index < 0 || index >= array->count) return RX_ERR_INDEX;
    const char* slot = static_cast<const char*>(array->data) + size_t(index) * array->element_size;
    if (out && array->element_size > 0) std::memcpy(out, slot, static_cast<size_t>(array->element_size));
    return index;
}

int rx_array_remove(RxArray* array, int32_t index)
{
    if (!array || index < 0 || index >= array->count) return RX_ERR_INDEX;
    char* slot = static_cast<char*>(array->data) + size_t(index) * array->element_size;
    size_t tail = size_t(array->count - index - 1) * array->element_size;
    if (tail) std::memmove(slot, slot + array->element_size, tail);
    --array->count;
    // The elements behind index moved down by one, so a cursor at 3 becomes 2 when element 1 goes.
    // A cursor on the removed element stays and now points at its successor.
    if (array->cursor > index) --array->cursor;
    return 0;
}

void rx_array_free(RxArray* array)
{
    if (!array) return;
    const RxAllocHooks* hooks = rx_alloc_hooks();
    if (array->data) hooks->free(array->data);
    array->data = nullptr;
    array->count = array->capacity = 0;
    if (array->flags & RX_ARRAY_OWNED) hooks->free(array);
}

}  // extern "C"
