// Virtual memory: address space reserved at chosen addresses, committed and released in pages.
#pragma once

#include <cstddef>

namespace orvel::platform {

enum class PageAccess { none, read, read_write, read_write_execute };

std::size_t page_size();
void*       reserve_pages(void* address, std::size_t size);   // exactly at address (page-aligned), nullptr when any of it is taken
bool        extend_reservation(void* base, std::size_t extra); // reserves the address space right after the reservation at base
bool        commit_pages(void* address, std::size_t size,
                         PageAccess access = PageAccess::read_write_execute); // whole pages inside one reservation
bool        protect_pages(void* address, std::size_t size, PageAccess access);
bool        release_pages(void* base);                         // the whole reservation starting at base, extensions included
std::size_t reservation_size(const void* base);                // 0 when no reservation starts at base

}  // namespace orvel::platform
