// Growable memory streams (the memory backend of heap images) and address tables.
#pragma once

#include <cstdint>

extern "C" {

// {data, length, capacity, flags, position, owns_data}. The first 4 bytes of the data hold a length
// word, so positions start at 4 and no position below 4 can be sought. A growable stream owns its
// data, and so does a fixed one made without a buffer.
struct MemStream {
    uint8_t* data;
    uint32_t length;
    uint32_t capacity;
    uint32_t flags;      // MEM_STREAM_*, with the open mode bits
    uint32_t position;
    uint32_t owns_data;  // the data was allocated by mem_stream_create (without a buffer)
};

enum : uint32_t {
    MEM_STREAM_KIND     = 0x10006,
    MEM_STREAM_APPEND   = 0x80,       // over a given buffer: start at its end and grow
    MEM_STREAM_CREATE   = 0x400,      // without a buffer: growable
    MEM_STREAM_KEEP_BUF = 0x40000,    // closing leaves the data to its holder
    MEM_STREAM_GROWABLE = 0x20000,    // grows and owns its data
};

MemStream* mem_stream_create(void* buffer, uint32_t flags, uint32_t size);   // null: -2 recorded
void       mem_stream_close(MemStream* s);
int32_t    mem_stream_read(MemStream* s, void* buffer, uint32_t count);
int32_t    mem_stream_write(MemStream* s, const void* buffer, uint32_t count);  // -20, -2
int32_t    mem_stream_seek(MemStream* s, int32_t offset, int whence);          // -1 below 4
int32_t    mem_stream_tell(MemStream* s);
int32_t    mem_stream_set_size(MemStream* s, uint32_t size);
uint8_t*   mem_stream_address(MemStream* s, uint32_t offset);
uint8_t*   mem_stream_seek_address(MemStream* s, uint32_t position);           // null on failure
int32_t    mem_stream_offset(MemStream* s, const void* address);               // -1 outside
int32_t    mem_stream_offset_grow(MemStream* s, const void* address);

// An address table: buckets of {next, key, data} chained at the head, the bucket of a key being
// (key >> 2) & (bucket count - 1).
struct AddrNode {
    AddrNode* next;
    uint32_t  key;
    uint32_t  data;
};
struct AddressTable {
    uint32_t   count;     // a power of two
    AddrNode** buckets;
};

extern uint32_t addr_table_next_size;   // buckets of the next table; 1024 again after a destroy

AddressTable* addr_table_create(void);
int           addr_table_add(AddressTable* table, uint32_t key, uint32_t data);  // 1, 0 present, -2
int           addr_table_remove(AddressTable* table, uint32_t key);
AddrNode*     addr_table_find(const AddressTable* table, uint32_t key);
void          addr_table_destroy(AddressTable* table);

}  // extern "C"
