#include "platform/file_mapping.h"

#include "platform/file_share.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvel::platform {

int map_file_create(const char* path)
{
    int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    // Sharing is decided before the contents are touched, so a refused create leaves the file as it was.
    if (!deny_sharing(fd) || ::ftruncate(fd, 0) != 0) {
        int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

int map_file_open_read(const char* path)
{
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (!share_reads(fd)) {
        int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

int64_t map_file_size(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool map_file_truncate(int fd, uint64_t size)
{
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

void* map_view(int fd, size_t size, bool writable)
{
    if (size == 0) {
        errno = EINVAL;
        return nullptr;
    }
    if (writable) {
        // Pages past the end of a file fault when touched: the file must cover the whole view.
        int64_t have = map_file_size(fd);
        if (have < 0) return nullptr;
        if (static_cast<uint64_t>(have) < size && !map_file_truncate(fd, size)) return nullptr;
    }
    int prot = writable ? PROT_READ | PROT_WRITE : PROT_READ;
    void* view = ::mmap(nullptr, size, prot, MAP_SHARED, fd, 0);
    return view == MAP_FAILED ? nullptr : view;
}

void unmap_view(void* view, size_t size)
{
    if (view) ::munmap(view, size);
}

void map_file_close(int fd)
{
    if (fd >= 0) ::close(fd);
}

}  // namespace orvel::platform
