// Heap images: a block store addressed by 32-bit offsets, kept in a file or a memory stream.
#pragma once

#include "vyn/support/mem_stream.h"

#include <cstddef>
#include <cstdint>

extern "C" {

// Open flags. The low four bits pick the backend (HEAP_BACKEND_MEMORY, else a file opened through
// the support library's streams).
enum : uint32_t {
    HEAP_BACKEND_MASK   = 0xF,
    HEAP_BACKEND_MEMORY = 6,
    HEAP_OPEN_READ      = 0x10,
    HEAP_OPEN_WRITE     = 0x20,
    HEAP_OPEN_BINARY    = 0x40,      // always added
    HEAP_OPEN_OR_CREATE = 0x80,      // open, or create when no header can be read; position at the end
    HEAP_OPEN_UPDATE    = 0x100,
    HEAP_CREATE         = 0x400,
    HEAP_OPEN_DENY      = 0x8000,    // file form: sharing denied to others
    HEAP_KEEP_BUFFER    = 0x40000,   // memory form: the data stays with the caller after close
};

// Result codes (also left as the thread's last error; 0 on success).
enum {
    HEAP_ERR_MEMORY    = -2,
    HEAP_ERR_NOT_IMAGE = -5,    // magic or version
    HEAP_ERR_OPEN      = -17,
    HEAP_ERR_READ      = -19,
    HEAP_ERR_WRITE     = -20,
    HEAP_ERR_SEEK      = -35,
    HEAP_ERR_BAD_DATA  = -41,   // an offset, count or block header that the image cannot hold
    HEAP_ERR_NOT_CLOSED = -42,
    HEAP_ERR_ARGUMENT  = -63,
};

enum {
    HEAP_HEADER_SIZE  = 512,
    HEAP_BLOCK_HEADER = 8,
    HEAP_CLASS_COUNT  = 29,
    HEAP_CHAIN_COUNT  = 91,
    HEAP_VERSION      = 256,
    HEAP_CLEAN        = 1,       // header flag: the image was closed
    HEAP_STATE_FREE   = 0xDD,
    HEAP_STATE_USED   = 0xEF,
};

// The 512-byte header at the image's base offset, little-endian:
//   0 "RXMM" | 4 u16 version 256 | 6 u16 chains 91 | 8 end: next free byte | 12 current position
//   16 flags (bit 0 clean) | 20 root offset (0 none) | 24 root size | 28 default owner
//   32 free-list head per size class (0 empty) | 148 owner chain heads (new image: 0, then -1s)
// Every block is preceded by 8 bytes: u32 link (free: next free block of its class; used: next block
// of its owner), state byte, class byte (29 while free), i16 owner (-1 while free).
struct HeapImageHeader {
    char     magic[4];
    uint16_t version;
    uint16_t chain_count;
    uint32_t end;
    uint32_t position;
    uint32_t flags;
    uint32_t root;
    uint32_t root_size;
    uint32_t default_owner;
    uint32_t free_heads[HEAP_CLASS_COUNT];
    int32_t  chains[HEAP_CHAIN_COUNT];
};

// The storage an image lives in. A handle of 0 or less from open is a failure. The address
// operations give null or -1 on the file form.
struct HeapBackend {
    intptr_t (*open)(const void* source, uint32_t flags, uint32_t size);
    int      (*close)(intptr_t handle);
    int32_t  (*read)(intptr_t handle, void* buffer, uint32_t count);
    int32_t  (*write)(intptr_t handle, const void* buffer, uint32_t count);
    int32_t  (*seek)(intptr_t handle, int32_t offset, int whence);
    int32_t  (*tell)(intptr_t handle);
    int32_t  (*set_size)(intptr_t handle, uint32_t size);
    uint8_t* (*address)(intptr_t handle, uint32_t offset);
    uint8_t* (*position_address)(intptr_t handle, uint32_t position);
    int32_t  (*offset)(intptr_t handle, const void* address);
    int32_t  (*offset_grow)(intptr_t handle, const void* address);
};

extern const HeapBackend heap_file_backend;
extern const HeapBackend heap_memory_backend;

struct HeapLock;

// One open image, linked at the head of the process's list of open images. header is the working
// copy: its clean bit stays clear while the image is open.
struct HeapImage {
    HeapImage*         next;
    const void*        source;        // the name, or the memory buffer it was opened with
    uint32_t           flags;
    intptr_t           handle;        // backend handle
    HeapImageHeader    header;
    void*              root_memory;   // the caller's copy of the root block, written back at close
    uint32_t           base;          // offset of the header
    void*            (*alloc)(size_t count, size_t size);
    int              (*free)(void* block);
    const HeapBackend* backend;
    HeapLock*          lock;
};

// Size classes: blocks of 2^(k+3) bytes carved 4096 / size to a 4096-byte chunk while that is
// below 4096, then one block of 2^(k+3) + 4096 bytes per chunk. payload = size - 8.
struct HeapSizeClass {
    uint64_t size;
    uint64_t payload;
    uint64_t chunk;
    uint32_t blocks;
};
const HeapSizeClass* heap_size_classes(void);   // HEAP_CLASS_COUNT entries

HeapImage* heap_open(const void* source, uint32_t flags, uint32_t size);   // null on failure
int        heap_close(HeapImage* image);
HeapImage* heap_current(void);                  // the most recently opened image still open

uint32_t heap_alloc(HeapImage* image, int owner, uint32_t size);   // payload offset, or 0
uint32_t heap_alloc_default(HeapImage* image, uint32_t size);

int32_t  heap_read_at(HeapImage* image, uint32_t offset, void* buffer, uint32_t count);
int32_t  heap_write_at(HeapImage* image, uint32_t offset, const void* buffer, uint32_t count);
int32_t  heap_read(HeapImage* image, void* buffer, uint32_t count);
int32_t  heap_write(HeapImage* image, const void* buffer, uint32_t count);
int32_t  heap_seek(HeapImage* image, int32_t offset, int whence);
int32_t  heap_tell(HeapImage* image);
uint8_t* heap_address(HeapImage* image, uint32_t offset);          // memory form only, else null

int32_t  heap_root_read(HeapImage* image, void* memory);            // root offset, 0 none, -1
int32_t  heap_root_write(HeapImage* image, void* memory, uint32_t size);

int      heap_store_word(HeapImage* image, uint32_t offset, uint32_t* cell);
int32_t  heap_read_word(HeapImage* image, uint32_t offset);

// Name tables: {u32 n (a power of two), n bucket heads}; entries {next, length, name record,
// value}; name records {u32 length, the bytes}.
uint32_t heap_name_hash(const char* name, int32_t length);          // length -1: up to the NUL
uint32_t heap_new_name_table(HeapImage* image, uint32_t buckets);   // table offset, or 0
int32_t  heap_intern_name(HeapImage* image, uint32_t table, const char* name, int32_t length,
                          uint32_t value);                          // name record offset, or -1

int32_t       heap_save_table(HeapImage* image, const AddressTable* table);   // offset, or -1
AddressTable* heap_load_table(HeapImage* image, uint32_t offset);             // null on failure

}  // extern "C"
