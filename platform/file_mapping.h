// Files mapped into memory: creating, opening, sizing, mapping and unmapping views.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvel::platform {

// Descriptors are plain file descriptors; -1 means none. Failures leave the system error code
// (platform/system_error.h).
int   map_file_create(const char* path);          // new or truncated, read-write, sharing denied
int   map_file_open_read(const char* path);       // existing file, read-only, shared for reading
int64_t map_file_size(int fd);                    // bytes in the file, -1 on failure
bool  map_file_truncate(int fd, uint64_t size);   // cut or extend the file to size bytes
void* map_view(int fd, size_t size, bool writable); // writable views extend the file to size first
void  unmap_view(void* view, size_t size);
void  map_file_close(int fd);

}  // namespace orvel::platform
