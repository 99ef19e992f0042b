// Probing memory without touching it: whether a range can be read, or written, without a fault.
#pragma once

#include <cstddef>

namespace orvel::platform {

// Ranges inside memory the process knows (the program's own image, and what a source added with
// memory_known_add reports) answer without a system call; any other range is probed by the kernel.
bool memory_readable(const void* address, size_t size);
// Whether a range can be written; its bytes are left as they are.
bool memory_writable(void* address, size_t size);

// A source of known memory: true when the whole range lies in memory it owns that stays readable
// (and writable, when write is set) for as long as the source reports it. Called from any thread,
// so it reads only plain fields. A source never makes a range unreadable: "no" means "probe it".
using KnownMemory = bool (*)(const void* address, size_t size, bool write);
void memory_known_add(KnownMemory source);

}  // namespace orvel::platform
