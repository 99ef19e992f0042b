// The directory walker behind dir_walk: expands a path pattern into a list of paths.
#include "vyn/support/rx_dirsearch.h"

#include "platform/files.h"
#include "platform/folder_search.h"
#include "vyn/support/rx_context.h"
#include "vyn/support/rx_pool.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using orvel::platform::FolderIdentity;
using orvel::platform::FolderItem;

namespace {

// The flags of the last walk, read by the sort comparisons.
uint32_t g_sort_flags = 0;

// Folders entered on the way down to the one being listed: a folder met again through a link is
// not entered a second time, so link loops end.
struct Frame {
    FolderIdentity id;
    // Null for the folder where a descent starts. Each frame lives in its own list_folder_ call,
    // so the chain holds exactly the folders still open above.
    const Frame*   up;
};

struct Walker {
    DirWalk*    w;
    // Bits returned by callbacks go into w->flags and not here, so a callback can stop the walk
    // but cannot change what is matched or kept halfway through.
    uint32_t    flags;       // the search flags of this walk
    std::string name_pattern;
    bool        name_wild;
    int         error = 0;   // -2 once memory ran out
};

bool is_sep_(char c)
{
    return c == '/' || c == '\\';
}

char sep_of_(uint32_t flags)
{
    return (flags & WALK_SLASH) ? '/' : '\\';
}

std::string native_(const std::string& folder)
{
    std::string p = folder.empty() ? "." : folder;
    for (char& c : p)
        if (c == '\\') c = '/';
    return orvel::platform::native_path(p.c_str());
}

char* dup_(const std::string& s)
{
    auto* copy = static_cast<char*>(rx_alloc_hooks()->alloc(s.size() + 1));
    if (copy) std::memcpy(copy, s.c_str(), s.size() + 1);
    return copy;
}

void free_(void* block)
{
    if (block) rx_alloc_hooks()->free(block);
}

// WALK_SKIP concerns just the folder at hand, so it is dropped here and callers read it from the
// callback's answer. The other bits stay, which makes WALK_STOP last for the rest of the walk.
void merge_(DirWalk* w, uint32_t returned)
{
    w->flags |= returned & ~WALK_SKIP;
}

bool stopped_(const DirWalk* w)
{
    return (w->flags & WALK_STOP) != 0;
}

void unreadable_(Walker& k)
{
    ++k.w->unreadable;
    rx_context()->error_code = RX_ERR_OPEN;
}

// Appends one folder's paths in the reverse order of their discovery.
void add_paths_(Walker& k, std::vector<char*>& kept)
{
    DirWalk* w = k.w;
    if (kept.empty()) return;
    size_t need = static_cast<size_t>(w->count) + kept.size() + 1;
    auto** grown = static_cast<char**>(rx_alloc_hooks()->realloc(w->paths, need * sizeof(char*)));
    if (!grown) {
        for (char* p : kept) free_(p);
        kept.clear();
        k.error = RX_ERR_MEMORY;
        return;
    }
    w->paths = grown;
    // Ownership of the strings moves to the list. With WALK_RECURSE a folder read as a, sub, b,
    // with x inside sub, yields sub\x, b, sub\, a: the nested call adds its paths before this one
    // does.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        bool present = false;
        if (k.flags & WALK_APPEND)
            for (int32_t i = 0; i < w->count && !present; ++i)
                present = std::strcmp(w->paths[i], *it) == 0;
        if (present) free_(*it);
        else w->paths[w->count++] = *it;
    }
    w->paths[w->count] = nullptr;
    kept.clear();
}

void list_folder_(Walker& k, const std::string& prefix, const Frame* up);

// Handles one entry: callback, descent, then counting and collecting. A folder's path gets its
// trailing separator here, and the sort later tells folders from files by it. may_enter is false
// for dot entries and for names without wildcards.
void visit_(Walker& k, const std::string& path, uint32_t attributes, bool may_enter,
            const Frame* up, std::vector<char*>& kept)
{
    DirWalk* w = k.w;
    bool folder = attributes & FIND_FOLDER;
    std::string p = path;
    if (folder && (p.empty() || !is_sep_(p.back()))) p += sep_of_(k.flags);
    w->attributes = attributes;

    bool enter = folder && may_enter;
    bool call = w->on_entry && (!folder || !(k.flags & WALK_NO_FOLDERS));
    if (call && !(k.flags & WALK_ENTRY_AFTER)) {
        uint32_t r = w->on_entry(w, p.c_str());
        merge_(w, r);
        if (r & WALK_SKIP) enter = false;
    }
    if (enter && !stopped_(w)) list_folder_(k, p, up);
    // Entries inside the folder have overwritten the attributes, and the callback below must see
    // the folder's own.
    w->attributes = attributes;
    if (call && (k.flags & WALK_ENTRY_AFTER)) merge_(w, w->on_entry(w, p.c_str()));

    // A folder can come here merely to be entered: with WALK_NO_FOLDERS and WALK_RECURSE its files
    // are listed, but it is neither counted nor kept.
    if (folder ? (k.flags & WALK_NO_FOLDERS) : (k.flags & WALK_FOLDERS_ONLY)) return;
    ++w->found;
    if (!(k.flags & WALK_COLLECT)) return;
    char* copy = dup_(p);
    if (!copy) k.error = RX_ERR_MEMORY;
    else kept.push_back(copy);
}

/*
==================
list_folder_
==================
*/
void list_folder_(Walker& k, const std::string& prefix, const Frame* up)
{
    DirWalk* w = k.w;
    // Callbacks see the current folder as ".\", while paths are built from the empty prefix, so
    // "*.txt" yields "a.txt" and not ".\a.txt".
    std::string folder = prefix.empty() ? std::string(".") + sep_of_(k.flags) : prefix;
    if (!is_sep_(folder.back())) folder += sep_of_(k.flags);

    Frame here{{}, up};
    bool known = orvel::platform::folder_identity(native_(folder).c_str(), here.id);
    // Just the folders above are compared, so a folder reached through two separate branches is
    // listed twice. A folder whose identity is unknown is entered without the test.
    for (const Frame* f = up; known && f; f = f->up)
        if (f->id == here.id) return;   // reached again through a link

    // The whole folder is read before the enter callback runs, so what callbacks do to the folder
    // does not disturb the loop below. An unreadable folder gets neither the enter nor the leave
    // call.
    std::vector<FolderItem> items;
    if (k.name_wild && !orvel::platform::read_folder(native_(folder).c_str(), items)) {
        unreadable_(k);
        return;
    }

    std::strncpy(w->folder, folder.c_str(), sizeof w->folder - 1);
    w->folder[sizeof w->folder - 1] = 0;
    if (!w->base_length) w->base_length = static_cast<int32_t>(std::strlen(w->folder));
    bool skip = false;
    if (w->on_enter) {
        uint32_t r = w->on_enter(w, w->folder);
        merge_(w, r);
        skip = r & WALK_SKIP;
    }

    std::vector<char*> kept;
    if (!skip && k.name_wild) {
        bool recurse = k.flags & WALK_RECURSE;
        for (const FolderItem& item : items) {
            if (stopped_(w) || k.error) break;
            if ((item.name == "." || item.name == "..") && !(k.flags & WALK_DOTS)) continue;
            uint32_t attributes = item.attributes ? item.attributes : FIND_NORMAL;
            bool is_folder = attributes & FIND_FOLDER;
            bool dots = item.name == "." || item.name == "..";
            bool match = wildcard_match(item.name.c_str(), k.name_pattern.c_str(), k.flags) == 0;
            // A folder that does not match still passes when folders are wanted or the walk
            // recurses, so "*.txt" also brings in the subfolders. A file has to match.
            if (!match && !(is_folder && (recurse || !(k.flags & WALK_NO_FOLDERS)))) continue;
            std::strncpy(w->find.name, item.name.c_str(), sizeof w->find.name - 1);
            w->find.name[sizeof w->find.name - 1] = 0;
            w->find.attributes = static_cast<uint8_t>(attributes);
            // The low 32 bits are kept: a file of 5368709120 bytes is stored as 1073741824.
            w->find.size = static_cast<uint32_t>(item.size);
            // Recursing into "." or ".." would list the same folder again or climb out of the
            // tree, so dot entries are shown but not entered.
            visit_(k, prefix + item.name, attributes, recurse && !dots, &here, kept);
        }
    } else if (!skip) {
        std::string path = prefix + k.name_pattern;
        // For a pattern such as "data\" the name is empty and the folder itself is meant: the
        // lookup uses "data", and visit_ puts the separator back.
        if (k.name_pattern.empty() && !path.empty() && is_sep_(path.back())) path.pop_back();
        int attributes = path_attribute(native_(path).c_str());
        if (attributes != -1) visit_(k, path, static_cast<uint32_t>(attributes), false, &here, kept);
    }
    // This runs after a stop as well, so paths found before it still reach the list.
    add_paths_(k, kept);

    // Listing subfolders has overwritten w->folder, and the leave callback needs this folder's
    // path again.
    std::strncpy(w->folder, folder.c_str(), sizeof w->folder - 1);
    if (w->on_leave) merge_(w, w->on_leave(w, w->folder));
}

// Folder components with wildcards are matched against the folders present, one level at a time.
bool expand_(Walker& k, const std::string& prefix, const std::vector<std::string>& parts,
             size_t i)
{
    // True tells that a folder was reached, even if nothing in it matches or it cannot be read.
    if (i == parts.size()) {
        list_folder_(k, prefix, nullptr);
        return true;
    }
    // A literal component is appended without checking that it exists. For "src\*\inc\*.h" the
    // "src\" and "inc\" steps read nothing; just the middle step reads a folder to find matches.
    if (!wildcard_find(parts[i].c_str(), k.flags))
        return expand_(k, prefix + parts[i] + sep_of_(k.flags), parts, i + 1);
    std::vector<FolderItem> items;
    if (!orvel::platform::read_folder(native_(prefix).c_str(), items)) {
        unreadable_(k);
        return false;
    }
    bool any = false;
    for (const FolderItem& item : items) {
        if (stopped_(k.w) || k.error) break;
        if (!(item.attributes & FIND_FOLDER) || item.name == "." || item.name == "..") continue;
        if (wildcard_match(item.name.c_str(), parts[i].c_str(), k.flags) != 0) continue;
        // The call is made even when any is already true; a short-circuiting || would expand the
        // first matching folder and pass over the others.
        any |= expand_(k, prefix + item.name + sep_of_(k.flags), parts, i + 1);
    }
    return any;
}

// The matcher's case folding; a separator stays itself, so "\\" sorts where its code puts it.
int case_fold_(char c)
{
    auto ch = static_cast<unsigned char>(c);
    return ch == '\\' ? ch : wildcard_fold_char(ch);
}

int fold_compare_(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        int x = case_fold_(*a), y = case_fold_(*b);
        if (x != y || !x) return x - y;
    }
}

bool ends_in_sep_(const char* p)
{
    size_t n = std::strlen(p);
    return n && is_sep_(p[n - 1]);
}

// Folders first or last when asked, in either direction; 0 when that does not decide.
int group_(const char* a, const char* b)
{
    if (!(g_sort_flags & (WALK_ENTRY_AFTER | WALK_FOLDERS_LAST))) return 0;
    bool fa = ends_in_sep_(a), fb = ends_in_sep_(b);
    if (fa == fb) return 0;
    bool first = g_sort_flags & WALK_ENTRY_AFTER;
    return fa == first ? -1 : 1;
}

int qsort_ascending_(const void* a, const void* b)
{
    return compare_paths_ascending(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
}

int qsort_descending_(const void* a, const void* b)
{
    return compare_paths_descending(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
}

}  // namespace

extern "C" {

// Null paths go last here and first in the descending order. Grouping follows the flags of the
// latest dir_walk, also for callers outside a walk, and the descending order does not reverse it.
int compare_paths_ascending(const char* a, const char* b)
{
    if (a == b) return 0;
    if (!a) return 1;
    if (!b) return -1;
    if (int g = group_(a, b)) return g;
    return fold_compare_(a, b);
}

int compare_paths_descending(const char* a, const char* b)
{
    if (a == b) return 0;
    if (!a) return -1;
    if (!b) return 1;
    if (int g = group_(a, b)) return g;
    return fold_compare_(b, a);
}

void dir_walk_free_list(DirWalk* walk)
{
    if (!walk) return;
    for (int32_t i = 0; walk->paths && i < walk->count; ++i) free_(walk->paths[i]);
    free_(walk->paths);
    walk->paths = nullptr;
    walk->count = 0;
}

// name_pattern points into pattern, so it is cleared but not freed. The record itself, its
// callbacks and user remain.
void dir_walk_free(DirWalk* walk)
{
    if (!walk) return;
    dir_walk_free_list(walk);
    free_(walk->pattern);
    free_(walk->folder_pattern);
    walk->pattern = walk->name_pattern = walk->folder_pattern = nullptr;
    walk->name_pattern_length = 0;
}

/*
==================
dir_walk
==================
*/
int dir_walk(DirWalk* walk, const char* pattern, uint32_t flags)
{
    if (!walk || !pattern) return WILD_NO_MATCH;
    if (flags & WALK_DESCENDING) flags |= WALK_SORT;
    g_sort_flags = flags;
    if (!(flags & WALK_APPEND)) {
        // The old list and patterns are freed through the record's own pointers, so a caller must
        // zero the record before its first search. The copy carries the callbacks and user over
        // the clearing.
        DirWalk keep = *walk;
        dir_walk_free(walk);
        std::memset(walk, 0, sizeof *walk);
        walk->on_enter = keep.on_enter;
        walk->on_entry = keep.on_entry;
        walk->on_leave = keep.on_leave;
        walk->user = keep.user;
    } else {
        free_(walk->pattern);
        free_(walk->folder_pattern);
        walk->pattern = walk->name_pattern = walk->folder_pattern = nullptr;
    }
    flags |= WALK_COLLECT | WILD_FOLD;
    walk->flags = flags;
    walk->found = 0;
    walk->unreadable = 0;
    walk->base_length = 0;

    std::string p = pattern;
    // "src\*.cpp" is cut at position 3 into the folder "src\" and the name "*.cpp"; without a
    // separator the folder stays empty.
    size_t cut = p.find_last_of("/\\");
    std::string folder = cut == std::string::npos ? "" : p.substr(0, cut + 1);
    Walker k{walk, flags, cut == std::string::npos ? p : p.substr(cut + 1), false};
    k.name_wild = wildcard_find(k.name_pattern.c_str(), flags) != nullptr;

    walk->pattern = dup_(p);
    if (!walk->pattern) return RX_ERR_MEMORY;
    walk->name_pattern = walk->pattern + (cut == std::string::npos ? 0 : cut + 1);
    walk->name_pattern_length = static_cast<int32_t>(k.name_pattern.size());

    if (const char* wild = wildcard_find(folder.c_str(), flags)) {
        // The folder pattern ends at the first separator after the folder part's last wildcard.
        for (const char* next = wild; (next = wildcard_find(next + 1, flags));) wild = next;
        // The folder part ends in a separator, so this search succeeds. In "src\a*\inc\" the
        // wildcard is at 5 and the separator at 6, which gives "src\a*\".
        size_t end = folder.find_first_of("/\\", static_cast<size_t>(wild - folder.c_str()));
        walk->folder_pattern = dup_(folder.substr(0, end + 1));
        if (!walk->folder_pattern) return RX_ERR_MEMORY;
        std::vector<std::string> parts;
        std::string root;
        size_t start = 0;
        // Splitting drops the separators, so a leading one is kept as the root; otherwise an
        // absolute pattern would turn into a relative one.
        if (!folder.empty() && is_sep_(folder[0])) {
            root = folder.substr(0, 1);
            start = 1;
        }
        for (size_t i = start; i < folder.size();) {
            size_t end = folder.find_first_of("/\\", i);
            if (end == std::string::npos) end = folder.size();
            if (end > i) parts.push_back(folder.substr(i, end - i));
            i = end + 1;
        }
        if (!expand_(k, root, parts, 0)) walk->flags |= WALK_NOTHING_FOUND;
    } else {
        list_folder_(k, folder, nullptr);
    }

    if (k.error) return k.error;
    // A folder that cannot be read is passed over; the thread's error code tells of it.
    if (!walk->found) return WILD_NO_MATCH;
    if ((flags & WALK_COLLECT) && (flags & WALK_SORT) && walk->count > 1)
        std::qsort(walk->paths, static_cast<size_t>(walk->count), sizeof(char*),
                   (flags & WALK_DESCENDING) ? qsort_descending_ : qsort_ascending_);
    return 0;
}

}  // extern "C"
