#include "vyn/support/heap_image.h"

#include "vyn/support/rx_pool.h"
#include "vyn/support/rx_stream.h"
#include "vyn/support/support_file.h"

#include <cstdio>

namespace {

// A file image's stream. C streams need a positioning call between a write and a following read
// (and the other way round); last remembers which came last so that one is made only when needed.
struct FileImage_ {
    FILE* stream;
    int   last;   // 0 positioned, 1 read, 2 write
};

FILE* fopen_(const char* name, uint32_t mode)
{
    FILE* f = rx_fopen(name, mode);
    return f == RX_BAD_STREAM ? nullptr : f;
}

// The stream mode strings of the support library have no read-write-create form, so a new image
// file is created empty first and then opened for update. HEAP_OPEN_OR_CREATE opens for update and
// creates only what is missing; the file is never opened for appending, which would send every
// write to its end.
intptr_t file_open_(const void* source, uint32_t flags, uint32_t)
{
    const char* name = static_cast<const char*>(source);
    if (!name || !*name) return 0;
    uint32_t deny = flags & HEAP_OPEN_DENY;
    uint32_t update = RX_OPEN_READ | RX_OPEN_UPDATE | RX_OPEN_BINARY | deny;
    FILE* f = nullptr;
    if (flags & HEAP_CREATE) {
        f = fopen_(name, RX_OPEN_WRITE | RX_OPEN_BINARY | deny);
        if (f) {
            rx_fclose(f);
            f = fopen_(name, update);
        }
    } else if (flags & HEAP_OPEN_OR_CREATE) {
        f = fopen_(name, update);
        if (!f && (f = fopen_(name, RX_OPEN_WRITE | RX_OPEN_BINARY | deny))) {
            rx_fclose(f);
            f = fopen_(name, update);
        }
    } else {
        f = fopen_(name, (flags & HEAP_OPEN_WRITE) ? update : RX_OPEN_READ | RX_OPEN_BINARY | deny);
    }
    if (!f) return 0;
    auto* h = static_cast<FileImage_*>(rx_alloc_zeroed(1, sizeof(FileImage_)));
    if (!h) {
        rx_fclose(f);
        return 0;
    }
    h->stream = f;
    return reinterpret_cast<intptr_t>(h);
}

FileImage_* file_(intptr_t handle)
{
    return reinterpret_cast<FileImage_*>(handle);
}

int file_close_(intptr_t handle)
{
    FileImage_* h = file_(handle);
    int result = rx_fclose(h->stream) == 0 ? 0 : HEAP_ERR_WRITE;
    rx_free(h);
    return result;
}

void switch_direction_(FileImage_* h, int next)
{
    if (h->last && h->last != next) fseeko(h->stream, 0, SEEK_CUR);
    h->last = next;
}

int32_t file_read_(intptr_t handle, void* buffer, uint32_t count)
{
    FileImage_* h = file_(handle);
    switch_direction_(h, 1);
    return stream_read_bytes(h->stream, buffer, count);
}

int32_t file_write_(intptr_t handle, const void* buffer, uint32_t count)
{
    FileImage_* h = file_(handle);
    switch_direction_(h, 2);
    return stream_write_bytes(h->stream, buffer, count);
}

int32_t file_seek_(intptr_t handle, int32_t offset, int whence)
{
    FileImage_* h = file_(handle);
    h->last = 0;
    long long r = rx_seek(h->stream, offset, whence);
    return r < 0 || r > 0x7FFFFFFF ? HEAP_ERR_SEEK : static_cast<int32_t>(r);
}

int32_t file_tell_(intptr_t handle)
{
    return stream_tell(file_(handle)->stream);
}

int32_t file_set_size_(intptr_t handle, uint32_t size)
{
    FileImage_* h = file_(handle);
    h->last = 0;
    return stream_set_size(h->stream, size);
}

uint8_t* file_address_(intptr_t, uint32_t)
{
    return nullptr;
}

int32_t file_offset_(intptr_t, const void*)
{
    return -1;
}

intptr_t memory_open_(const void* source, uint32_t flags, uint32_t size)
{
    // A new image gets a stream of its own, whatever buffer was given; without a buffer the
    // stream is the image's own and grows with it.
    if (flags & HEAP_CREATE) source = nullptr;
    if (!source && (flags & HEAP_OPEN_OR_CREATE)) flags |= HEAP_CREATE;
    MemStream* s = mem_stream_create(const_cast<void*>(source), flags, size);
    return reinterpret_cast<intptr_t>(s);
}

MemStream* mem_(intptr_t handle)
{
    return reinterpret_cast<MemStream*>(handle);
}

int memory_close_(intptr_t handle)
{
    mem_stream_close(mem_(handle));
    return 0;
}

int32_t memory_read_(intptr_t handle, void* buffer, uint32_t count)
{
    return mem_stream_read(mem_(handle), buffer, count);
}

int32_t memory_write_(intptr_t handle, const void* buffer, uint32_t count)
{
    return mem_stream_write(mem_(handle), buffer, count);
}

int32_t memory_seek_(intptr_t handle, int32_t offset, int whence)
{
    return mem_stream_seek(mem_(handle), offset, whence);
}

int32_t memory_tell_(intptr_t handle)
{
    return mem_stream_tell(mem_(handle));
}

int32_t memory_set_size_(intptr_t handle, uint32_t size)
{
    return mem_stream_set_size(mem_(handle), size);
}

uint8_t* memory_address_(intptr_t handle, uint32_t offset)
{
    MemStream* s = mem_(handle);
    return offset < s->capacity ? mem_stream_address(s, offset) : nullptr;
}

uint8_t* memory_position_address_(intptr_t handle, uint32_t position)
{
    return mem_stream_seek_address(mem_(handle), position);
}

int32_t memory_offset_(intptr_t handle, const void* address)
{
    return mem_stream_offset(mem_(handle), address);
}

int32_t memory_offset_grow_(intptr_t handle, const void* address)
{
    return mem_stream_offset_grow(mem_(handle), address);
}

}  // namespace

extern "C" {

const HeapBackend heap_file_backend = {
    file_open_,    file_close_,   file_read_,     file_write_,  file_seek_,   file_tell_,
    file_set_size_, file_address_, file_address_, file_offset_, file_offset_,
};

const HeapBackend heap_memory_backend = {
    memory_open_,     memory_close_,   memory_read_,             memory_write_,
    memory_seek_,     memory_tell_,    memory_set_size_,         memory_address_,
    memory_position_address_,          memory_offset_,           memory_offset_grow_,
};

}  // extern "C"
