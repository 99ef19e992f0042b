/*
 * Offers DOS-style folder searches over the host file system. find_first splits the pattern into
 * folder and name, reads the whole folder into a Search and stores that object behind the record's
 * handle; find_next walks the stored entries and find_close frees them. dir_open, dir_next and
 * dir_close wrap the same calls around a heap record. Failures pass through find_failure_, which
 * sets both find_dos_error and errno.
 */
#include "vyn/support/rx_dirsearch.h"

#include "platform/files.h"
#include "platform/folder_search.h"
#include "vyn/support/rx_context.h"
#include "vyn/support/rx_pool.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

using orvel::platform::FolderIdentity;
using orvel::platform::FolderItem;

// Kept per thread, like errno, so searches on different threads do not overwrite each other's
// error.
thread_local int find_dos_error = 0;

namespace {

// An open system search behind FindRecord::handle.
struct Search {
    // A snapshot of the folder taken by find_first; next is the index of the entry to examine
    // next.
    std::vector<FolderItem> items;
    size_t                  next = 0;
    std::string             name_pattern;
};

// errno for the DOS error numbers 0 to 18; 32 and 33 count as 5, the rest give -1.
const int8_t dos_errno_[19] = {0, 22, 2, 2, 24, 13, 9, 12, 12, 12, 7, 8, 22, 22, -1, 2, 13, 18, 2};

int find_failure_(int code)
{
    find_dos_error = code & 0xFF;
    // Code 32 is looked up as 5 and gives errno 13, while find_dos_error and the return value keep
    // 32. Code 31 lies beyond the table and gives errno -1.
    int c = code == 32 || code == 33 ? 5 : code;
    errno = c >= 0 && c <= 18 ? dos_errno_[c] : -1;
    return code;
}

int code_of_errno_(int e)
{
    switch (e) {
    case ENOENT: case ENOTDIR: return FIND_PATH_NOT_FOUND;
    case EACCES: case EPERM: return FIND_ACCESS_DENIED;
    case EMFILE: case ENFILE: return 4;
    case ENOMEM: return 8;
    default: return 31;
    }
}

bool is_sep_(char c)
{
    return c == '/' || c == '\\';
}

std::string slashed_(std::string s)
{
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

Search* search_of_(const FindRecord* r)
{
    // The handle is the Search pointer itself and -1 means no open search, so a record must have
    // gone through find_first before it is advanced or closed.
    return r->handle == -1 ? nullptr : reinterpret_cast<Search*>(static_cast<intptr_t>(r->handle));
}

bool passes_(const FolderItem& item, uint32_t filter)
{
    // An entry that is both hidden and a folder needs both bits in the filter. Other attributes,
    // such as the system bit, are not tested.
    if ((item.attributes & FIND_HIDDEN) && !(filter & FIND_HIDDEN)) return false;
    if ((item.attributes & FIND_FOLDER) && !(filter & FIND_FOLDER)) return false;
    return true;
}

void fill_(FindRecord* r, const FolderItem& item)
{
    r->attributes = static_cast<uint8_t>(item.attributes ? item.attributes : FIND_NORMAL);
    time_t t = static_cast<time_t>(item.write_time);
    struct tm lt;
    if (localtime_r(&t, &lt) && lt.tm_year >= 80) {
        // Packed DOS time: 14:30:20 becomes 14 << 11 | 30 << 5 | 10 = 29642. Seconds are stored
        // halved, so odd ones round down.
        r->time = static_cast<uint16_t>((lt.tm_hour << 11) | (lt.tm_min << 5) | (lt.tm_sec / 2));
        r->date = static_cast<uint16_t>(((lt.tm_year - 80) << 9) | ((lt.tm_mon + 1) << 5) | lt.tm_mday);
    } else {
        r->time = 0;
        // DOS dates count years from 1980, so an earlier or unconvertible time becomes month 1,
        // day 1 of year 0, which is 33.
        r->date = (1 << 5) | 1;
    }
    r->size = static_cast<uint32_t>(item.size);
    std::strncpy(r->name, item.name.c_str(), sizeof r->name - 1);
    r->name[sizeof r->name - 1] = 0;
    r->valid = 1;
}

// The next entry that the pattern names and the filter lets through; named tells whether the
// pattern named any entry at all.
int advance_(FindRecord* r, bool* named = nullptr)
{
    Search* s = search_of_(r);
    if (!s) return find_failure_(FIND_NO_MORE);
    while (s->next < s->items.size()) {
        // next moves on before the tests, so a rejected entry is not looked at again.
        const FolderItem& item = s->items[s->next++];
        if (wildcard_match_system(item.name.c_str(), s->name_pattern.c_str()) != 0) continue;
        if (named) *named = true;
        if (!passes_(item, r->filter)) continue;
        fill_(r, item);
        return 0;
    }
    return find_failure_(FIND_NO_MORE);
}

}  // namespace

extern "C" {

/*
==================
find_first
==================
*/
int find_first(const char* pattern, uint32_t filter, FindRecord* record)
{
    if (!record) return find_failure_(FIND_BAD_HANDLE);
    // Clearing drops any earlier handle, so a record with an open search must be closed before it
    // is used again.
    std::memset(record, 0, sizeof *record);
    record->handle = -1;
    record->filter = filter;
    std::string p = slashed_(pattern ? pattern : "");
    size_t cut = p.find_last_of('/');
    std::string folder = cut == std::string::npos ? "." : p.substr(0, cut ? cut : 1);
    auto* s = new Search;
    s->name_pattern = cut == std::string::npos ? p : p.substr(cut + 1);
    if (!orvel::platform::read_folder(orvel::platform::native_path(folder.c_str()).c_str(),
                                      s->items)) {
        // errno is saved before the delete, which might change it.
        int code = code_of_errno_(errno);
        delete s;
        return find_failure_(code);
    }
    record->handle = static_cast<int32_t>(reinterpret_cast<intptr_t>(s));
    // Nothing named is "not found"; named entries that the filter keeps out run the search to
    // its end ("no more").
    bool named = false;
    if (advance_(record, &named) != 0) {
        // A failed find_first leaves no search open, so the caller has nothing to close.
        find_close(record);
        return find_failure_(named ? FIND_NO_MORE : FIND_NOT_FOUND);
    }
    return 0;
}

int find_next(FindRecord* record)
{
    if (!record) return find_failure_(FIND_BAD_HANDLE);
    // At the end of the search valid stays 0, while the name and other fields still show the last
    // entry. The search remains open until find_close.
    record->valid = 0;
    return advance_(record);
}

int find_close(FindRecord* record)
{
    if (!record) return find_failure_(FIND_BAD_HANDLE);
    // Deleting null is harmless, and the handle becomes -1, so closing twice does no damage.
    delete search_of_(record);
    record->handle = -1;
    return 0;
}

FindRecord* dir_open(const char* folder)
{
    std::string f = folder ? folder : "";
    if (!f.empty() && !is_sep_(f.back())) f += '/';
    auto* r = static_cast<FindRecord*>(rx_alloc_hooks()->alloc(sizeof(FindRecord)));
    if (!r) return nullptr;
    if (find_first((f + "*.*").c_str(), FIND_HIDDEN | FIND_SYSTEM | FIND_FOLDER, r) != 0) {
        rx_alloc_hooks()->free(r);
        return nullptr;
    }
    // find_first has already loaded an entry. The mark makes the first dir_next return it
    // unchanged, where advancing would skip it.
    r->first_pending = 1;
    return r;
}

FindRecord* dir_next(FindRecord* record)
{
    if (!record) return nullptr;
    if (record->first_pending) {
        record->first_pending = 0;
        return record;
    }
    // The same record is returned for every entry, so copy what must outlast the next call. Null
    // at the end does not free it; dir_close does.
    return find_next(record) == 0 ? record : nullptr;
}

void dir_close(FindRecord* record)
{
    if (!record) return;
    find_close(record);
    rx_alloc_hooks()->free(record);
}

int path_attribute(const char* path)
{
    if (!path) return -1;
    std::string p = path;
    if (!p.empty() && !is_sep_(p.back())) p += '/';
    FindRecord r;
    // The result comes from the first entry found inside the folder, so a path that cannot be
    // listed gives -1. Closing leaves r.attributes intact for the return.
    if (find_first((p + "*.*").c_str(), FIND_HIDDEN | FIND_SYSTEM | FIND_FOLDER, &r) != 0) return -1;
    find_close(&r);
    return r.attributes;
}

uint32_t drives_present(void)
{
    // Bit 0 stands for drive A, so C is bit 2 and the mask is 4.
    return 1u << 2;   // the one file system, presented as drive C
}

}  // extern "C"
