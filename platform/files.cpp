/*
 * Wraps POSIX file and folder calls behind plain descriptors and path functions. Path arguments
 * first go through native_path, which turns backslashes into slashes and looks up differently
 * cased components on disk, so the system calls get an existing name where one can be found.
 * Errors are left in errno, which is why native_path restores it after its own lookups. A
 * descriptor from open_file belongs to the caller until close_file.
 */
#include "platform/files.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvel::platform {

namespace {

// lstat does not follow links, so a dangling link counts as existing and is not swapped for
// another entry.
bool exists_as_written_(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of folder whose name equals name without regard to case, or "".
std::string find_entry_ignoring_case_(const std::string& folder, const std::string& name)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return {};
    std::string found;
    while (dirent* e = ::readdir(dir)) {
        // When several entries differ only in case, the first one readdir returns wins.
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace

std::string native_path(const char* path)
{
    if (!path) return {};
    std::string p(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    if (p.empty() || exists_as_written_(p)) return p;

    // The lookups below may fail as a normal part of the search; putting errno back keeps those
    // failures from looking like the caller's own.
    int saved = errno;
    std::string out;
    size_t pos = 0;
    if (p[0] == '/') {
        out = "/";
        pos = 1;
    }
    // If /data holds Maps/One.txt, then /data/maps/one.TXT is resolved in three rounds: "data"
    // exists, "maps" becomes "Maps", and "one.TXT" is then searched for in /data/Maps and becomes
    // "One.txt".
    while (pos <= p.size()) {
        size_t slash = p.find('/', pos);
        if (slash == std::string::npos) slash = p.size();
        std::string comp = p.substr(pos, slash - pos);
        bool last = slash == p.size();
        if (!comp.empty() && comp != "." && comp != "..") {
            std::string folder = out;
            std::string candidate = out + comp;
            if (!exists_as_written_(candidate)) {
                // The trailing slash is dropped from a nested folder but kept for the root. An
                // empty folder means the current one, which the lookup opens as ".".
                if (!folder.empty() && folder.size() > 1 && folder.back() == '/') folder.pop_back();
                std::string match = find_entry_ignoring_case_(folder, comp);
                if (match.empty()) {
                    // pos still marks the start of the unmatched component, so it is appended with
                    // everything after it. A new file can thus be created inside a folder whose
                    // case was corrected.
                    out += p.substr(pos);  // the rest stays as written
                    errno = saved;
                    return out;
                }
                candidate = out + match;
            }
            out = candidate;
        } else {
            // Empty components from doubled slashes, "." and ".." are copied unchanged, which
            // leaves ".." for the kernel to resolve through links.
            out += comp;
        }
        if (!last) out += '/';
        pos = slash + 1;
    }
    errno = saved;
    return out;
}

std::string full_path(const char* path)
{
    // With a null second argument realpath allocates its result, which has to be released with
    // free. A null path becomes "" and fails.
    char* resolved = ::realpath(native_path(path).c_str(), nullptr);
    if (!resolved) return {};
    std::string out(resolved);
    std::free(resolved);
    return out;
}

FileHandle open_file(const char* path, unsigned access, FileDisposition disposition)
{
    int flags = O_CLOEXEC;
    // With neither access bit set the file is opened for reading.
    if ((access & file_read) && (access & file_write)) flags |= O_RDWR;
    else if (access & file_write) flags |= O_WRONLY;
    else flags |= O_RDONLY;
    if (disposition == FileDisposition::open_always) flags |= O_CREAT;
    if (disposition == FileDisposition::create_always) flags |= O_CREAT | O_TRUNC;
    std::string p = native_path(path);
    int fd;
    do fd = ::open(p.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return invalid_file_handle;
    struct stat st;
    // POSIX lets a folder be opened read-only, so folders are turned away here; errno is set after
    // the close, which could otherwise overwrite it.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return invalid_file_handle;
    }
    return fd;
}

bool close_file(FileHandle handle)
{
    if (handle < 0) {
        errno = EBADF;
        return false;
    }
    return ::close(handle) == 0;
}

// Only interruption is retried. A short count is returned as it is and 0 means end of file, so a
// caller that needs exactly count bytes has to loop.
int64_t read_file(FileHandle handle, void* buffer, size_t count)
{
    ssize_t n;
    do n = ::read(handle, buffer, count);
    while (n < 0 && errno == EINTR);
    return n;
}

int64_t write_file(FileHandle handle, const void* buffer, size_t count)
{
    ssize_t n;
    do n = ::write(handle, buffer, count);
    while (n < 0 && errno == EINTR);
    return n;
}

int64_t seek_file(FileHandle handle, int64_t offset, SeekOrigin origin)
{
    int whence = origin == SeekOrigin::begin ? SEEK_SET
               : origin == SeekOrigin::current ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(handle, static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

bool truncate_file_here(FileHandle handle)
{
    // A zero move from the current position changes nothing and returns the offset to cut at.
    off_t here = ::lseek(handle, 0, SEEK_CUR);
    return here >= 0 && ::ftruncate(handle, here) == 0;
}

bool flush_file(FileHandle handle)
{
    if (::fsync(handle) == 0) return true;
    // Pipes, terminals and some file systems cannot be synced; their data is not held back.
    return errno == EINVAL || errno == EROFS;
}

int64_t file_size(FileHandle handle)
{
    struct stat st;
    if (::fstat(handle, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool file_stamp(FileHandle handle, FileStamp& stamp)
{
    struct stat st;
    if (::fstat(handle, &st) != 0) return false;
    stamp.device = uint64_t(st.st_dev);
    stamp.inode = uint64_t(st.st_ino);
    stamp.size = int64_t(st.st_size);
    // The seconds are widened to 64 bits before multiplying; 2 s and 5 ns give 2000000005.
    stamp.written = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

bool path_exists(const char* path)
{
    struct stat st;
    return path && *path && ::stat(native_path(path).c_str(), &st) == 0;
}

bool folder_exists(const char* path)
{
    struct stat st;
    return path && *path && ::stat(native_path(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_symbolic_link(const char* path)
{
    struct stat st;
    return path && *path && ::lstat(native_path(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool last_write_time(const char* path, int64_t& time)
{
    struct stat st;
    if (!path || ::stat(native_path(path).c_str(), &st) != 0) return false;
    time = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

bool create_folder(const char* path)
{
    return ::mkdir(native_path(path).c_str(), 0777) == 0;
}

bool remove_folder(const char* path)
{
    return ::rmdir(native_path(path).c_str()) == 0;
}

bool remove_file(const char* path)
{
    return ::unlink(native_path(path).c_str()) == 0;
}

bool rename_file(const char* from, const char* to)
{
    return ::rename(native_path(from).c_str(), native_path(to).c_str()) == 0;
}

bool make_writable(const char* path)
{
    std::string p = native_path(path);
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) return false;
    // A link is left alone and reported as success, because chmod would follow it and change the
    // target.
    if (S_ISLNK(st.st_mode) || (st.st_mode & S_IWUSR)) return true;
    // The mask drops the file type and keeps the other permission bits, so mode 0444 becomes 0644.
    return ::chmod(p.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

bool list_folder(const char* path, std::vector<FolderEntry>& entries)
{
    entries.clear();
    std::string folder = native_path(path);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return false;
    // An empty folder stays empty here, so its entries are looked up relative to the current
    // folder; adding a slash would point them at the root.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        FolderEntry entry;
        entry.name = name;
        struct stat st;
        // An entry that cannot be examined is still listed, with both flags left false.
        if (::lstat((folder + name).c_str(), &st) == 0) {
            entry.is_link = S_ISLNK(st.st_mode);
            entry.is_folder = S_ISDIR(st.st_mode);
        }
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    return true;
}

}  // namespace orvel::platform
