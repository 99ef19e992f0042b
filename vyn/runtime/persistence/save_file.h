// Save files: heap images opened "wbs" (written to a temporary file that replaces the file only
// when it closes well) or "rbs", with the state of the save and load protocols run on them.
#pragma once

#include "vyn/runtime/persistence/save_format.h"
#include "vyn/support/heap_image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vyn::persistence {

enum : uint32_t {
    SAVE_WRITE  = 0x1,
    SAVE_READ   = 0x2,
    SAVE_ACTIVE = 0x20000000,   // a protocol runs on the file
};

// Error codes of a save file (its ferrno).
enum : int32_t { SAVE_ERR_OPEN = -17, SAVE_ERR_READ = -19, SAVE_ERR_WRITE = -20, SAVE_ERR_DATA = -41 };

struct SaveFile {
    HeapImage*  image = nullptr;
    std::string path;
    std::string temporary;            // written files: the image until the close renames it
    uint32_t    mode = 0;
    int32_t     error = 0;            // the first error met, 0 none
    SaveRoot    root{};               // the image's root record and what follows it, written again at close
    std::vector<uint8_t> records;     // written: the task records, put at the image's end at close;
                                      // read: the records from the first one to the image's end
    uint32_t    read_position = 0;    // the offset in records of the next one to read
};

// mode "wbs" or "rbs" (a "b" and an "s" are required). Null with *error set on failure: -17 for
// a file that is no save.
SaveFile* save_open(const char* path, const char* mode, int32_t* error);
// Ends a running protocol, closes the image and, for a written file, puts it in place: 0 or the
// error (the earlier file then stays as it was). The record is freed.
int32_t   save_close(SaveFile* file);
// A written file that failed: its temporary file goes now (the close then leaves the earlier file).
void      save_discard(SaveFile* file);
// Shutdown: every file still open is closed, a written one without taking the place of its file.
void      save_files_abandon();

}  // namespace vyn::persistence
