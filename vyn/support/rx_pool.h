// RXLIB allocation hooks and numbered memory pools.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// The table of allocation functions, in entry order. Each thread routes through its own table
// (rx_set_alloc_hooks) or, by default, through rx_default_alloc_hooks on the process heap: a table
// routed to a heap that serves one thread is never reached from another.
struct RxAllocHooks {
    intptr_t (*reserved0)(void);
    void*    (*alloc)(size_t size);
    void*    (*alloc_zeroed)(size_t count, size_t size);
    void*    (*realloc)(void* block, size_t size);
    int      (*free)(void* block);
    void*    (*alloc_text)(size_t size);
    void*    (*alloc_record)(size_t size);
    void*    (*alloc_other)(size_t size);
    void*    (*alloc_flags)(size_t size, uint32_t flags);
    void     (*reserved9)(void);
    void     (*reserved10)(void);
    intptr_t (*reserved11)(void);
    int      (*pool_create)(void);
    int      (*pool_select)(int pool);
    int      (*pool_free)(int pool);
    void*    (*pool_alloc)(int pool, size_t size);
    void*    (*pool_realloc)(int pool, void* block, size_t size);
    void     (*pool_free_block)(int pool, void* block);
    void*    (*pool_move)(int to, int from, void* block);
    size_t   (*pool_msize)(void* block);
    void     (*pool_shutdown)(void);
    void*    (*alloc_forward)(size_t size);   // entry 1 of the calling thread's table
    int      (*free_forward)(void* block);    // entry 4 of the calling thread's table
};

extern const RxAllocHooks rx_default_alloc_hooks;

const RxAllocHooks* rx_alloc_hooks(void);                          // the calling thread's table
const RxAllocHooks* rx_set_alloc_hooks(const RxAllocHooks* hooks); // null = defaults; returns old

// Pools; a pool argument of -1 means the calling thread's current pool.
int    rx_pool_create(void);
int    rx_pool_select(int pool);
int    rx_pool_free(int pool);
void*  rx_pool_alloc(int pool, size_t size);
void*  rx_pool_realloc(int pool, void* block, size_t size);
void   rx_pool_free_block(int pool, void* block);
void*  rx_pool_move(int to, int from, void* block);
size_t rx_pool_msize(void* block);
void   rx_pool_shutdown(void);
int    rx_pool_of(const void* block);          // the pool a live block belongs to, -1 if none

void*  rx_alloc(size_t size);
void*  rx_alloc_zeroed(size_t count, size_t size);
void*  rx_alloc_flags(size_t size, uint32_t flags);   // RX_ALLOC_ZERO zero-fills
void*  rx_realloc(void* block, size_t size);
int    rx_free(void* block);
void*  rx_realloc_checked(void* block, size_t size);  // raises -2 on failure

void*  rx_hook_alloc(size_t size);                    // entry 21
int    rx_hook_free(void* block);                     // entry 22

uintptr_t rx_heap_low(void);     // lowest block address ever handed out (largest address before)
uintptr_t rx_heap_high(void);    // highest block end ever handed out (0 before)

enum { RX_ALLOC_ZERO = 0x100 };

}  // extern "C"
