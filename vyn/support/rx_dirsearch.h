// Directory search: DOS-style find records, folder listings and the pattern-driven walker.
#pragma once

#include "vyn/support/rx_wildcard.h"

#include <cstdint>

extern "C" {

// The DOS find record with a long name.
//   offset  width  field
//        0      4  search handle (-1 when none)
//        4      4  attribute filter: FIND_HIDDEN, FIND_SYSTEM, FIND_FOLDER let those through
//       21      1  attributes of the entry
//       22      2  time of the last write, DOS format, local time
//       24      2  date of the last write, DOS format
//       26      4  size, low 32 bits
//       30    260  name, terminated
//      290      1  valid flag
//      291      1  first entry not yet delivered
#pragma pack(push, 1)
struct FindRecord {
    int32_t  handle;
    uint32_t filter;
    uint8_t  reserved[13];
    uint8_t  attributes;
    uint16_t time;
    uint16_t date;
    uint32_t size;
    char     name[260];
    uint8_t  valid;
    uint8_t  first_pending;
};
#pragma pack(pop)
static_assert(sizeof(FindRecord) == 292, "find record layout");

constexpr uint32_t FIND_READ_ONLY = 0x01;
constexpr uint32_t FIND_HIDDEN = 0x02;
constexpr uint32_t FIND_SYSTEM = 0x04;
constexpr uint32_t FIND_FOLDER = 0x10;
constexpr uint32_t FIND_ARCHIVE = 0x20;
constexpr uint32_t FIND_NORMAL = 0x80;

// System error codes of the find calls (the DOS numbering) and the DOS error number of the last
// failure of the calling thread.
enum {
    FIND_NOT_FOUND = 2,
    FIND_PATH_NOT_FOUND = 3,
    FIND_ACCESS_DENIED = 5,
    FIND_BAD_HANDLE = 6,   // no record given
    FIND_NO_MORE = 18,
};
extern thread_local int find_dos_error;

int  find_first(const char* pattern, uint32_t filter, FindRecord* record);
int  find_next(FindRecord* record);
int  find_close(FindRecord* record);

FindRecord* dir_open(const char* folder);   // null when the folder cannot be listed
FindRecord* dir_next(FindRecord* record);   // null at the end
void        dir_close(FindRecord* record);
int         path_attribute(const char* path);   // -1, or the attributes of its first entry
uint32_t    drives_present(void);

// Search flags of dir_walk (the wildcard flags apply to its matching as well).
constexpr uint32_t WALK_NOTHING_FOUND = 0x00000003; // set when the folder pattern matched no folder
constexpr uint32_t WALK_DOTS = 0x00000040; // keep "." and ".."
constexpr uint32_t WALK_RECURSE = 0x00000200;
constexpr uint32_t WALK_ENTRY_AFTER = 0x00001000; // entry callback after a folder's contents; folders first
constexpr uint32_t WALK_FOLDERS_LAST = 0x00002000;
constexpr uint32_t WALK_SKIP = 0x00004000; // from a callback: do not list / do not enter
constexpr uint32_t WALK_STOP = 0x00008000; // from a callback: end the whole walk
constexpr uint32_t WALK_COLLECT = 0x00010000;
constexpr uint32_t WALK_SORT = 0x00020000;
constexpr uint32_t WALK_APPEND = 0x00040000; // keep the list, dropping paths already in it
constexpr uint32_t WALK_NO_FOLDERS = 0x00080000;
constexpr uint32_t WALK_FOLDERS_ONLY = 0x00100000;
constexpr uint32_t WALK_DESCENDING = 0x00200000;
constexpr uint32_t WALK_SLASH = 0x00400000; // "/" after folder names, else "\"

struct DirWalk;
// Called on entering a folder (path: the folder), on each entry (its path) and on leaving a
// folder; the returned flag bits are merged into the walk's flags.
typedef uint32_t (*DirWalkCallback)(DirWalk* walk, const char* path);

// The walker's state. paths holds count owned strings and a closing null slot; callbacks and
// user survive the clearing at the start of a new search.
struct DirWalk {
    char            folder[260];     // folder being listed, with its trailing separator
    int32_t         base_length;     // length of the first listed folder
    int32_t         count;
    char**          paths;
    uint32_t        flags;
    uint32_t        attributes;      // of the current entry
    FindRecord      find;            // the current entry
    char*           name_pattern;    // after the last separator of the pattern (inside pattern)
    char*           pattern;         // copy of the whole pattern
    char*           folder_pattern;  // folder part with wildcards, or null
    int32_t         name_pattern_length;
    DirWalkCallback on_enter;
    DirWalkCallback on_entry;
    DirWalkCallback on_leave;
    int32_t         found;
    int32_t         unreadable;      // folders that could not be read (last_error -17)
    void*           user;
};

int  dir_walk(DirWalk* walk, const char* pattern, uint32_t flags);   // 0, -2 or -4
void dir_walk_free_list(DirWalk* walk);
void dir_walk_free(DirWalk* walk);
int  compare_paths_ascending(const char* a, const char* b);
int  compare_paths_descending(const char* a, const char* b);

}  // extern "C"
