// Script file objects: opening (modes, the search path, the standard streams, memory files, the
// user log), closing, the error state, and the byte transfers the binary and text words build on.
// A file is named by the handle of its object (5 cells: ScriptFile).
#pragma once

#include <cstdint>

namespace vyn {

// The fields of a file object, in this order.
struct ScriptFile {
    std::uint32_t h;        // a C stream (FILE*) or, for kind 6, a memory stream; 0 when closed
    const char*   name;     // interned; "<stdin>", "<stdout>", "<stderr>" for the standard streams
    std::uint32_t mode;     // FILE_ bits
    std::uint32_t flags;    // FILE_HEX
    std::int32_t  err_no;   // 0, or the first error met: operations do nothing while it is set
};

// Mode bits (the constants of the "io" module) and flags.
enum : std::uint32_t {
    FILE_KIND       = 0xF,          // 0 a named file, 4 the user log, 6 a memory file
    FILE_KIND_LOG   = 4,
    FILE_KIND_MEM   = 6,
    FILE_RD         = 0x10,
    FILE_WR         = 0x20,
    FILE_BIN        = 0x40,
    FILE_APPEND     = 0x80,
    FILE_UPDATE     = 0x100,
    FILE_CREATE     = 0x400,
    FILE_SYS        = 0x4000,
    FILE_KEEP_BUF   = 0x40000,
    FILE_LAYER      = 0x80000,      // the support library's file layer (not available: C streams)
    FILE_ALLOCATED  = 0x10000000,   // the open call made the object
    FILE_ACTIVE     = 0x20000000,   // a save or load protocol runs on it
    FILE_TERMINAL   = 0x40000000,   // the standard input is a terminal
    FILE_WRITING    = 0x480,        // CREATE or APPEND
    FILE_NOT_READ   = 0x5A0,        // a text file with any of these may not be read
    FILE_HEX        = 0x1,          // flags: hexadecimal number output
};

// Error codes stored in err_no.
enum : std::int32_t {
    FILE_ERR_EOF    = -1,
    FILE_ERR_OPENING  = -17,
    FILE_ERR_CREATING = -18,
    FILE_ERR_READING  = -19,
    FILE_ERR_WRITING  = -20,
    FILE_ERR_SEEKING  = -35,
    FILE_ERR_TELLING  = -43,
    FILE_ERR_RANGE    = -70,
    FILE_ERR_OUTPUT_NULL = -141,   // script exceptions
    FILE_ERR_INPUT_NULL  = -142,
    FILE_ERR_DEST_NULL   = -143,
};

// Opening into the object (none, at or below 0x100000: a new one in the global area, of the
// binary or text file class by FILE_BIN, with FILE_ALLOCATED). name: a String or C string; the
// values 0, 1 and 2 name the standard input, output and error; for a memory file the buffer
// (with length, unless CREATE). Returns the object; err_no is -17 or -18 when the open failed.
// An object that is no file is error -69, and nothing is opened.
std::uint32_t obj_fopen_md(std::uint32_t object, std::uint32_t name, std::uint32_t mode, std::uint32_t length = 0);
// The mode text turned into mode bits (the support library's mode strings).
std::uint32_t mode_from_text(std::uint32_t text);
// Closing: nothing for none; the stream goes (a SYS file ends its protocol first). fclose_release
// also releases (drops a reference to) an object that the open call made, unless a deletion is
// running.
void obj_fclose(std::uint32_t file);
void fclose_release(std::uint32_t file);

std::int32_t  ferrno(std::uint32_t file);        // err_no, then cleared; -17 for none
std::int32_t  ftell_file(std::uint32_t file);    // the position, or -1 with -43
std::uint32_t mem_io_buf(std::uint32_t file);    // a memory file's buffer, left to the script; else 0
void          mem_io_free_buf(std::uint32_t buffer);   // frees a buffer mem_io_buf handed out

// The search path: folders tried, last added first, for read opens that fail as named.
void add_path(std::uint32_t folder);
void del_path(std::uint32_t folder);

// The standard file objects, made on first use: cin, cout, cerr, clog.
enum StdFile { STD_IN = 0, STD_OUT = 1, STD_ERR = 2, STD_LOG = 3 };
std::uint32_t std_file(StdFile which);
// At shutdown: closes and forgets the four standard files and frees the search path.
void std_files_close();

// The types of the objects open makes, by FILE_BIN: by default the runtime's own records
// ("BinFile" kind 35, "TextFile" kind 34, whose destructor closes the file) unless the compiler
// gives its classes.
std::uint32_t file_class(bool binary);

// Save and load protocols of SYS files and task records; set by task persistence, idle by default
// (a none hook does nothing).
struct FilePersistence {
    void (*save_begin)(std::uint32_t file);
    void (*save_end)(std::uint32_t file);
    void (*load_begin)(std::uint32_t file);
    void (*load_end)(std::uint32_t file);
    void (*save_task)(std::uint32_t file, std::uint32_t task);
    void (*load_task)(std::uint32_t file, std::uint32_t variable);
    // Named SYS files go through the file layer (FILE_LAYER) when these are set: the handle, or 0
    // with the error; closing gives 0 or the error (stored as err_no). Byte transfers on such a
    // file fail.
    std::uint32_t (*open)(const char* name, std::uint32_t mode, std::int32_t* error);
    std::int32_t  (*close)(std::uint32_t handle);
};
FilePersistence& file_persistence();

// Byte transfers on an open file (the binary and text words). Each does nothing while err_no is
// set. file_write: a short write sets -20. file_read: the count read; a short read sets -1 when
// nothing was read, else -19. file_getc: the next byte, or -1 / -19 (also set in err_no).
ScriptFile*  file_object(std::uint32_t file);    // none for an address at or below 0x100000
bool         file_write(ScriptFile* f, const void* bytes, std::uint32_t count);
std::uint32_t file_read(ScriptFile* f, void* bytes, std::uint32_t count);
int          file_getc(ScriptFile* f);
void         file_ungetc(ScriptFile* f, int ch);
// Bytes between the position and the end; -1 when the stream cannot tell.
std::int64_t file_bytes_left(ScriptFile* f);
bool         file_is_std_output(const ScriptFile* f);

}  // namespace vyn
