/*
 * On 32-bit x86, compares the descriptor behind the thread's gs segment with the thread's own
 * address and rewrites it when they differ; on other processors it does nothing.
 */
#include "platform/thread_descriptor.h"

#include <cerrno>

#if defined(__i386__)
#include <asm/ldt.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace orvel::platform {

void keep_thread_descriptor()
{
#if defined(__i386__)
    unsigned selector = 0;
    unsigned self = 0;
    __asm__ __volatile__("movl %%gs, %0" : "=r"(selector));
    // The low three bits hold the privilege level and table flag; 0x33 >> 3 gives entry 6.
    if ((selector >> 3) == 0) return;
    // The thread control block starts with its own address.
    __asm__ __volatile__("movl %%gs:0, %0" : "=r"(self));
    user_desc desc{};
    desc.entry_number = selector >> 3;
    int saved_errno = errno;
    if (::syscall(SYS_get_thread_area, &desc) == 0 && desc.base_addr == self) return;
    desc = user_desc{};
    desc.entry_number = selector >> 3;
    desc.base_addr = self;
    desc.limit = 0xfffff;
    desc.seg_32bit = 1;
    desc.limit_in_pages = 1;
    desc.useable = 1;
    ::syscall(SYS_set_thread_area, &desc);
    errno = saved_errno;
#endif
}

}  // namespace orvel::platform
