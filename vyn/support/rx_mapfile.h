// RXLIB memory-mapped files: created and grown read-write, or existing files mapped read-only.
#pragma once

#include <cstdint>
#include <pthread.h>

extern "C" {

// An open mapped file. The view's address may change with every growth: no pointer into it may
// be held across writes. While open, a writable file's length on disk is mapped; after closing it
// is the size to keep, or used.
struct RxMappedFile {
    RxMappedFile*   next;        // list of open mapped files
    char*           name;        // copy, allocated with the creating thread's allocation hooks
    uint32_t        flags;       // RX_MAP_*
    int32_t         fd;          // -1 when none
    uint32_t        used;        // highest end of written data (opened files: the file size)
    uint32_t        position;    // end of the last write
    uint8_t*        view;        // null when nothing is mapped (an empty opened file)
    uint32_t        mapped;      // bytes mapped now
    uint32_t        step;        // least growth of the mapping
    int           (*free_fn)(void* block);   // frees name and record: the creating thread's hook
    pthread_mutex_t lock;        // recursive; valid with RX_MAP_LOCKED
};

enum : uint32_t {
    RX_MAP_LOCKED    = 0x200000,
    RX_MAP_ALLOCATED = 0x400000,   // the record was allocated by the open function
    RX_MAP_WRITABLE  = 0x800000,   // the file was created
};

RxMappedFile* rx_mapfile_create(RxMappedFile* record, const char* name, uint32_t size,
                                uint32_t step, int locked);
RxMappedFile* rx_mapfile_open(RxMappedFile* record, const char* name);
int  rx_mapfile_write(RxMappedFile* file, int32_t position, const void* data, uint32_t length);
int  rx_mapfile_grow(RxMappedFile* file, uint32_t extra);
void rx_mapfile_close(RxMappedFile* file, uint32_t keep);
void rx_mapfile_close_all(void);

// A read at position (-1: the current one) that never leaves the mapping; a missing buffer only
// skips. The count read, -21 with nothing left, -66 without a view.
int mapped_read(RxMappedFile* file, int32_t position, void* buffer, uint32_t count);
// Opens or creates a file read-write with sharing denied and maps it with room bytes to spare.
RxMappedFile* mapped_open_update(RxMappedFile* record, const char* name, uint32_t room,
                                 int locked);

// Reporting forms: a failure is raised with the file name.
RxMappedFile* rx_mapfile_create_checked(RxMappedFile* record, const char* name, uint32_t size,
                                        uint32_t step, int locked);
RxMappedFile* rx_mapfile_open_checked(RxMappedFile* record, const char* name);
int  rx_mapfile_write_checked(RxMappedFile* file, int32_t position, const void* data,
                              uint32_t length);

}  // extern "C"
