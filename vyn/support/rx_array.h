// RXLIB dynamic arrays of fixed-size elements.
#pragma once

#include <cstdint>

extern "C" {

typedef void (*RxArrayGrowth)(void* data, int32_t old_capacity, int32_t step);

// Eight 32-bit fields. data holds capacity elements of element_size bytes, the first count used;
// data grows by whole steps (through the allocation hooks) and never shrinks.
struct RxArray {
    uint32_t      flags;          // RX_ARRAY_*
    int32_t       cursor;         // kept on the same element by rx_array_remove
    int32_t       element_size;
    int32_t       count;
    int32_t       capacity;
    int32_t       step;           // 0: adding to a full array doubles it (at least one element)
    RxArrayGrowth on_growth;
    void*         data;
};

enum {
    RX_ARRAY_OWNED       = 0x8,     // the record was allocated by rx_array_init
    RX_ARRAY_GROW_NOTIFY = 0x100,   // call on_growth after every growth
};

RxArray* rx_array_init(RxArray* array, int32_t capacity, int32_t element_size, int32_t step);
int      rx_array_grow(RxArray* array);
int      rx_array_add(RxArray* array, const void* element);
int      rx_array_get(const RxArray* array, int32_t index, void* out);
int      rx_array_remove(RxArray* array, int32_t index);
void     rx_array_free(RxArray* array);

}  // extern "C"
