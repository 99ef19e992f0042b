// Zip archives of compressed script sources: end record, central directory, stored and deflated
// entries with CRC-32 checks, and the scrambled variant.
#pragma once

#include "vyn/support/rx_pool.h"
#include "vyn/support/support_file.h"

#include <cstdint>
#include <cstdio>
#include <zlib.h>

extern "C" {

// The zip format's records (little-endian): end of central directory (22 bytes + comment),
// central-directory file header (46 bytes + name, extra, comment), local file header (30 bytes
// + name, extra). A scrambled archive carries the alternative signatures below, and every byte
// of an entry name in its central directory is stored exclusive-or ZIP_SCRAMBLE_NAME_BYTE.
constexpr uint32_t ZIP_END_SIGNATURE      = 0x06054B50;
constexpr uint32_t ZIP_CENTRAL_SIGNATURE  = 0x02014B50;
constexpr uint32_t ZIP_LOCAL_SIGNATURE    = 0x04034B50;
constexpr uint32_t ZIP_SCRAMBLE_END_SIGNATURE = 0x59564E05;
uint32_t zip_scramble_central_signature(void);
uint32_t zip_scramble_local_signature(void);
constexpr uint8_t  ZIP_SCRAMBLE_NAME_BYTE = 0x5A;

enum {
    ZIP_ERR_READ     = -19,
    ZIP_ERR_NO_ENTRY = -27,
    ZIP_ERR_BAD      = -41,
    ZIP_ERR_ARGUMENT = -63,
    ZIP_ERR_CRC      = -75,
    ZIP_ERR_BUFFER   = -250,
    ZIP_INPUT_SIZE   = 16384,
    ZIP_NAME_MAX     = 254,
};

// One entry as its central-directory record describes it, widened to 32 bits, with the DOS
// date-time broken up.
struct ArchiveEntryInfo {
    uint32_t version_made, version_needed, flags, method, dos_time, crc;
    uint32_t compressed_size, uncompressed_size, name_length, extra_length, comment_length;
    uint32_t first_disk, internal_attributes, external_attributes;
    uint32_t second, minute, hour, day, month, year;   // month 0-11, year from 1980
};

struct ArchiveEntryStream;

// The archive's current entry and its open entry; an entry saves this at opening and puts it
// back at closing, so entries close in the reverse order of opening.
struct ArchiveCursor {
    uint32_t            record_position;   // of the current central-directory record
    ArchiveEntryInfo    info;
    uint32_t            local_offset;
    ArchiveEntryStream* open_entry;
    int32_t             index;
    int32_t             found;             // the current entry is valid
};

struct SourceArchive {
    FILE*               stream;
    uint32_t            entries;
    uint32_t            comment_length;
    uint32_t            bytes_before;      // a prefix before the archive proper
    uint32_t            end_position;
    uint32_t            directory_size;
    uint32_t            directory_offset;
    ArchiveCursor       cursor;
    int32_t             scrambled;
    const RxAllocHooks* hooks;             // current at opening; used for all its memory
};

struct ArchiveEntryStream {
    uint8_t*       input;                  // ZIP_INPUT_SIZE bytes
    z_stream       z;
    uint32_t       data_position;          // next compressed byte to read, archive offset
    int32_t        inflating;
    uint32_t       local_extra_offset;
    uint32_t       local_extra_size;
    uint32_t       crc;
    uint32_t       expected_crc;
    uint32_t       compressed_left;
    uint32_t       uncompressed_left;
    uint32_t       delivered;
    SourceArchive* archive;
    uint32_t       method;
    int32_t        cut_short;              // the data ended before the stated size
    ArchiveCursor  saved;
};

SourceArchive*      zip_open(const char* path);
int                 zip_close(SourceArchive* archive);
SourceArchive*      zip_select(SourceArchive* archive);   // returns the previous current one
SourceArchive*      zip_current(void);
int                 zip_first(SourceArchive* archive);
int                 zip_next(SourceArchive* archive);
int                 zip_current_name(SourceArchive* archive, char* name, uint32_t size);
int                 zip_locate(SourceArchive* archive, const char* name, int case_mode);
int                 zip_entry_open_current(SourceArchive* archive);
ArchiveEntryStream* zip_entry_open(const char* name);
// An entry whose data end before its stated size gives ZIP_ERR_READ at the read that meets the
// end and at every later read, and ZIP_ERR_CRC at close.
int                 zip_entry_read(ArchiveEntryStream* entry, void* buffer, uint32_t count);
int                 zip_entry_close(ArchiveEntryStream* entry);
void*               inflate_alloc(void* opaque, unsigned count, unsigned size);
void                inflate_free(void* opaque, void* pointer);

// The archive-entry form of the compiler's sources, over the current archive: open takes an
// entry name (the mode is ignored) and gives the entry or a negative code; tell counts the bytes
// delivered; seek changes nothing and returns its offset.
extern const SourceOps zip_source_ops;

}  // extern "C"
