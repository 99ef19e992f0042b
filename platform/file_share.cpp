/*
 * Takes whole-file flock locks, exclusive or shared, without waiting: a conflicting lock fails the
 * call at once, and only an interrupting signal causes a retry.
 */
#include "platform/file_share.h"

#include <cerrno>
#include <sys/file.h>

namespace orvel::platform {

bool deny_sharing(int fd)
{
    int r;
    do r = ::flock(fd, LOCK_EX | LOCK_NB); while (r != 0 && errno == EINTR);
    return r == 0;
}

bool share_reads(int fd)
{
    int r;
    do r = ::flock(fd, LOCK_SH | LOCK_NB); while (r != 0 && errno == EINTR);
    return r == 0;
}

}  // namespace orvel::platform
