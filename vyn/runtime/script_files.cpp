#include "vyn/runtime/script_files.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/memory_probe.h"
#include "vyn/runtime/compiler_services.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/object_areas.h"
#include "vyn/runtime/object_deletion.h"
#include "vyn/runtime/object_types.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/runtime_logs.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/runtime/script_strings.h"
#include "vyn/runtime/script_values.h"
#include "vyn/runtime/type_records.h"
#include "vyn/runtime/word_maker.h"
#include "vyn/support/mem_stream.h"
#include "vyn/support/rx_path.h"
#include "vyn/support/rx_pool.h"
#include "vyn/support/rx_search_list.h"
#include "vyn/support/rx_stream.h"
#include "vyn/support/support_file.h"

namespace vyn {

namespace {

PathList        g_paths{};
FilePersistence g_persistence{};

// The standard file objects of the current heap.
struct StdFiles {
    std::uint32_t file[4] = {0, 0, 0, 0};
    std::uint32_t generation = 0;
};
StdFiles g_std;

// The objects whose file is open, of the current heap. A handle is trusted only from an object
// listed here: an object its close released may have been handed out again (a script's stale
// reference then reaches a block whose words are no file).
struct OpenFiles {
    std::unordered_set<std::uint32_t> objects;
    std::uint32_t generation = 0;
};
OpenFiles g_open;

// Buffers mem_io_buf handed out and nothing has freed or taken back since.
std::unordered_set<std::uint32_t> g_given_buffers;

std::unordered_set<std::uint32_t>& open_files_()
{
    if (g_open.generation != heap_generation()) {
        g_open.objects.clear();
        g_open.generation = heap_generation();
    }
    return g_open.objects;
}

ScriptFile* file_block_(std::uint32_t file)
{
    std::uint32_t kind = type_kind(type_record(obj_class(file)));
    if (kind != KIND_TEXT_FILE && kind != KIND_BIN_FILE) return nullptr;
    return reinterpret_cast<ScriptFile*>(file);
}

constexpr std::uint32_t kFileFields = sizeof(ScriptFile);
// Bits of the mode that choose how a C stream opens.
constexpr std::uint32_t kStreamBits = FILE_RD | FILE_WR | FILE_BIN | FILE_APPEND | FILE_UPDATE | FILE_CREATE;
// A search-path folder never serves an open that may write.
constexpr std::uint32_t kMayWrite = FILE_WRITING | FILE_WR;

bool        is_mem_(const ScriptFile* f) { return (f->mode & FILE_KIND) == FILE_KIND_MEM; }
std::FILE*  stream_(const ScriptFile* f) { return reinterpret_cast<std::FILE*>(f->h); }
MemStream*  mem_(const ScriptFile* f) { return reinterpret_cast<MemStream*>(f->h); }
bool        standard_(std::FILE* s) { return s == stdin || s == stdout || s == stderr; }

// The runtime's own file classes. Their destructor closes the file through the "obj_fclose"
// word; it is attached once the word list names that word.
struct FileRecords {
    TypeRecord      bin = record_(KIND_BIN_FILE, "BinFile");
    TypeRecord      text = record_(KIND_TEXT_FILE, "TextFile");
    DestructorEntry close{nullptr, 0, DTOR_DESTRUCTOR, 0};

    static TypeRecord record_(std::uint32_t kind, const char* name)
    {
        TypeRecord t{};
        t.flags = kind | TYPE_CLASS;
        t.size = kFileFields;
        t.name = name;
        return t;
    }
};

FileRecords& file_records_()
{
    static FileRecords r;
    if (!r.close.code) {
        if (const PrimitiveDescriptor* d = primitive_find("_vy_ObjFClose")) {
            r.close.code = d->code;
            r.bin.destructors = r.text.destructors = &r.close;
        }
    }
    return r;
}

// A folder opens as a stream here but reads nothing: it is refused like a missing file.
std::FILE* open_named_(const std::string& name, std::uint32_t mode)
{
    std::string path = orvel::platform::native_path(name.c_str());
    std::FILE* s = rx_fopen(path.c_str(), mode & kStreamBits);
    if (s == RX_BAD_STREAM) return nullptr;
    struct stat st{};
    if (!standard_(s) && fstat(fileno(s), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(s);
        return nullptr;
    }
    return s;
}

// The stream of a named file: as named, then (for opens that do not write) with each folder of
// the search path in front, the last added first.
std::FILE* open_file_(const std::string& name, std::uint32_t mode)
{
    if (name.empty()) return nullptr;
    if (std::FILE* s = open_named_(name, mode)) return s;
    if (mode & kMayWrite) return nullptr;
    for (std::int32_t i = g_paths.count - 1; i >= 0; --i) {
        const char* folder = g_paths.entries[i];
        if (!folder || !*folder) continue;
        if (std::FILE* s = open_named_(std::string(folder) + name, mode)) return s;
    }
    return nullptr;
}

void stream_error_(ScriptFile* f, bool writing)
{
    if (f->err_no) return;
    std::FILE* s = stream_(f);
    if (std::ferror(s)) f->err_no = writing ? FILE_ERR_WRITING : FILE_ERR_READING;
    else if (std::feof(s)) f->err_no = FILE_ERR_EOF;
}

// A file of persistence's file layer: its handle is no C stream.
bool layer_(const ScriptFile* f) { return f->mode & FILE_LAYER; }

void protocol_(void (*hook)(std::uint32_t), std::uint32_t file)
{
    if (hook) hook(file);
}

void std_files_check_()
{
    if (g_std.generation != heap_generation()) g_std = StdFiles{.generation = heap_generation()};
}

}  // namespace

FilePersistence& file_persistence() { return g_persistence; }

std::uint32_t file_class(bool binary)
{
    if (std::uint32_t cls = compiler_services().file_class(binary)) return cls;
    FileRecords& r = file_records_();
    return reinterpret_cast<std::uint32_t>(binary ? &r.bin : &r.text);
}

// Only a live object of a file class is a file: one released by its close (or deleted), or a
// value of another kind (a text, a number), is none, like a NULL one. So is a block of a file
// class holding a handle that no open put there.
ScriptFile* file_object(std::uint32_t file)
{
    ScriptFile* f = file_block_(file);
    if (f && f->h && !open_files_().contains(file)) return nullptr;
    return f;
}

/*
================
obj_fopen_md
================
*/
std::uint32_t obj_fopen_md(std::uint32_t object, std::uint32_t name, std::uint32_t mode, std::uint32_t length)
{
    // An object given must be a file: anything else is refused before a stream is opened.
    if (object > 0x100000 && !file_block_(object)) {
        vyn_throw_code(VYN_ERR_NULL);
        return 0;
    }
    std::uint32_t h = 0;
    std::int32_t layer_error = 0;
    const char* stored = nullptr;
    std::uint32_t kind = mode & FILE_KIND;
    mode &= ~FILE_LAYER;   // set below only for persistence's own handles
    if (kind == FILE_KIND_MEM) {
        mode |= FILE_BIN;
        std::uint32_t stream_mode = mode & (FILE_APPEND | FILE_CREATE | FILE_KEEP_BUF);
        void* buffer = !(mode & FILE_CREATE) && name > 0x100000 ? reinterpret_cast<void*>(name) : nullptr;
        // A buffer that cannot hold its length where it lies fails the open instead of faulting.
        if (!buffer || orvel::platform::memory_writable(buffer, length))
            h = reinterpret_cast<std::uint32_t>(mem_stream_create(buffer, stream_mode, mode & FILE_CREATE ? 0 : length));
        // A stream that can grow owns its buffer from now on: it moves or frees it itself.
        if (h && buffer && (reinterpret_cast<MemStream*>(h)->flags & MEM_STREAM_GROWABLE))
            g_given_buffers.erase(reinterpret_cast<std::uint32_t>(buffer));
    } else if (kind == FILE_KIND_LOG) {
        h = reinterpret_cast<std::uint32_t>(user_log_stream());
        stored = name_intern("vyn_usr.log");
    } else if (name <= 2) {
        static const char* const names[3] = {"<stdin>", "<stdout>", "<stderr>"};
        std::FILE* const streams[3] = {stdin, stdout, stderr};
        h = reinterpret_cast<std::uint32_t>(streams[name]);
        stored = name_intern(names[name]);
        if (name == 0 && isatty(STDIN_FILENO)) mode |= FILE_TERMINAL;
    } else {
        const char* chars = nullptr;
        int n = string_chars(name, &chars);
        std::string text = n > 0 ? std::string(chars, std::size_t(n)) : std::string();
        if ((mode & FILE_SYS) && g_persistence.open) {   // saves: the file layer of persistence
            mode |= FILE_LAYER;
            h = text.empty() ? 0 : g_persistence.open(text.c_str(), mode, &layer_error);
        } else {
            h = reinterpret_cast<std::uint32_t>(open_file_(text, mode));
        }
        stored = name_intern(text.c_str());
    }
    if (object <= 0x100000) {
        std::uint32_t cls = file_class(mode & FILE_BIN);
        const TypeRecord* t = type_record(cls);
        std::uint32_t size = t && t->size > kFileFields ? t->size : kFileFields;
        std::uint32_t payload = obj_alloc(8 + size, 0);
        obj_words(payload)[1] = cls;
        object = payload + 8;
        mode |= FILE_ALLOCATED;
    }
    ScriptFile* f = file_block_(object);
    f->h = h;
    if (h) open_files_().insert(object);
    else open_files_().erase(object);
    f->name = stored;
    f->mode = mode;
    f->flags = 0;
    f->err_no = h ? 0 : layer_error ? layer_error : (mode & FILE_WRITING ? FILE_ERR_CREATING : FILE_ERR_OPENING);
    if (h && (mode & FILE_SYS)) protocol_(mode & FILE_WRITING ? g_persistence.save_begin : g_persistence.load_begin, object);
    return object;
}

std::uint32_t mode_from_text(std::uint32_t text)
{
    const char* chars = nullptr;
    if (string_chars(text, &chars) < 0) return 0;
    return parse_mode_string(chars);
}

/*
================
obj_fclose

The standard streams stay open: closing their objects flushes them.
================
*/
void obj_fclose(std::uint32_t file)
{
    ScriptFile* f = file_object(file);
    if (!f || !f->h) return;
    if (f->mode & FILE_SYS) protocol_(f->mode & FILE_WRITING ? g_persistence.save_end : g_persistence.load_end, file);
    if (layer_(f)) {
        std::int32_t e = g_persistence.close ? g_persistence.close(f->h) : 0;
        if (e && !f->err_no) f->err_no = e;
    } else if (is_mem_(f)) {
        mem_stream_close(mem_(f));
    } else if ((f->mode & FILE_KIND) == FILE_KIND_LOG) {
        user_log_close();
    } else if (standard_(stream_(f))) {
        std::fflush(stream_(f));
    } else {
        std::fclose(stream_(f));
    }
    f->h = 0;
    open_files_().erase(file);
}

void fclose_release(std::uint32_t file)
{
    ScriptFile* f = file_object(file);
    if (!f) return;
    obj_fclose(file);
    if ((f->mode & FILE_ALLOCATED) && !deletion_state().deleting) strong_decr(file);
}

std::int32_t ferrno(std::uint32_t file)
{
    ScriptFile* f = file_object(file);
    if (!f) return FILE_ERR_OPENING;
    std::int32_t e = f->err_no;
    f->err_no = 0;
    if (f->h && !is_mem_(f) && !layer_(f)) std::clearerr(stream_(f));
    return e;
}

std::int32_t ftell_file(std::uint32_t file)
{
    ScriptFile* f = file_object(file);
    std::int32_t at = -1;
    if (f && f->h && !layer_(f)) at = is_mem_(f) ? mem_stream_tell(mem_(f)) : static_cast<std::int32_t>(std::ftell(stream_(f)));
    if (at < 0 && f && !f->err_no) f->err_no = FILE_ERR_TELLING;
    return at < 0 ? -1 : at;
}

std::uint32_t mem_io_buf(std::uint32_t file)
{
    ScriptFile* f = file_object(file);
    if (!f || !f->h || !is_mem_(f)) return 0;
    MemStream* s = mem_(f);
    s->flags = (s->flags | MEM_STREAM_KEEP_BUF) & ~MEM_STREAM_GROWABLE;
    std::memcpy(s->data, &s->length, 4);
    g_given_buffers.insert(reinterpret_cast<std::uint32_t>(s->data));
    return reinterpret_cast<std::uint32_t>(s->data);
}

void mem_io_free_buf(std::uint32_t buffer)
{
    if (buffer <= 0x100000) return;
    if (!g_given_buffers.erase(buffer)) {
        vyn_error("access to bad or deleted object (0x%08x)", buffer);
        return;
    }
    rx_alloc_hooks()->free(reinterpret_cast<void*>(buffer));
}

namespace {

// The folder normalised and ending in "/" (512 bytes or more of room); null when it does not fit.
char* folder_key_(char* key, const char* folder)
{
    if (std::strlen(folder) >= 512 || !path_normalize(key, folder)) return nullptr;
    std::size_t n = std::strlen(key);
    if (n && key[n - 1] != '/' && key[n - 1] != '\\') std::strcat(key, "/");
    return key;
}

}  // namespace

void add_path(std::uint32_t folder)
{
    const char* chars = nullptr;
    if (string_chars(folder, &chars) > 0) path_list_add(&g_paths, chars);
}

void del_path(std::uint32_t folder)
{
    const char* chars = nullptr;
    if (string_chars(folder, &chars) <= 0) return;
    char normal[1024];
    if (!folder_key_(normal, chars)) return;
    // Entries keep the text add_path was given, so they are compared in the same normal form.
    char entry[1024];
    for (std::int32_t i = 0; i < g_paths.count; ++i) {
        char* e = g_paths.entries[i];
        if (e && folder_key_(entry, e) && strcasecmp(entry, normal) == 0) {
            rx_alloc_hooks()->free(e);
            g_paths.entries[i] = nullptr;
            return;
        }
    }
}

std::uint32_t std_file(StdFile which)
{
    std_files_check_();
    std::uint32_t& file = g_std.file[which];
    if (file) return file;
    static const std::uint32_t modes[4] = {FILE_RD, 0x420, 0x420, 0x424};
    std::uint32_t object = obj_fopen_md(0, which == STD_LOG ? 0 : which, modes[which]);
    file_object(object)->mode &= ~FILE_ALLOCATED;
    obj_static(object - 8);
    return file = object;
}

void std_files_close()
{
    std_files_check_();
    for (std::uint32_t& file : g_std.file) {
        obj_fclose(file);
        file = 0;
    }
    path_list_free(&g_paths);
    g_paths = PathList{};
}

// Byte transfers.

bool file_write(ScriptFile* f, const void* bytes, std::uint32_t count)
{
    if (f->err_no) return false;
    if (!f->h || layer_(f)) {
        f->err_no = FILE_ERR_WRITING;
        return false;
    }
    std::int32_t done = is_mem_(f) ? mem_stream_write(mem_(f), bytes, count)
                                   : static_cast<std::int32_t>(std::fwrite(bytes, 1, count, stream_(f)));
    if (done == static_cast<std::int32_t>(count)) return true;
    f->err_no = FILE_ERR_WRITING;
    return false;
}

std::uint32_t file_read(ScriptFile* f, void* bytes, std::uint32_t count)
{
    if (f->err_no) return 0;
    if (!f->h || layer_(f)) {
        f->err_no = FILE_ERR_READING;
        return 0;
    }
    std::int32_t done = is_mem_(f) ? mem_stream_read(mem_(f), bytes, count)
                                   : static_cast<std::int32_t>(std::fread(bytes, 1, count, stream_(f)));
    if (done < 0) done = 0;
    if (static_cast<std::uint32_t>(done) < count) f->err_no = done ? FILE_ERR_READING : FILE_ERR_EOF;
    return static_cast<std::uint32_t>(done);
}

int file_getc(ScriptFile* f)
{
    if (f->err_no) return f->err_no;
    if (!f->h || layer_(f)) return f->err_no = FILE_ERR_READING;
    if (is_mem_(f)) {
        std::uint8_t c = 0;
        if (mem_stream_read(mem_(f), &c, 1) == 1) return c;
        return f->err_no = FILE_ERR_EOF;
    }
    int c = std::fgetc(stream_(f));
    if (c > 0) return c;
    stream_error_(f, false);
    return f->err_no ? f->err_no : 0;
}

void file_ungetc(ScriptFile* f, int ch)
{
    if (ch <= 0 || !f->h || layer_(f)) return;
    if (is_mem_(f)) mem_stream_seek(mem_(f), -1, 1);
    else std::ungetc(ch, stream_(f));
}

std::int64_t file_bytes_left(ScriptFile* f)
{
    if (!f->h || layer_(f)) return 0;
    if (is_mem_(f)) {
        MemStream* s = mem_(f);
        return s->length > s->position ? s->length - s->position : 0;
    }
    std::FILE* s = stream_(f);
    struct stat st{};
    if (fstat(fileno(s), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    long long at = ftello(s);
    return at < 0 ? -1 : (st.st_size > at ? st.st_size - at : 0);
}

bool file_is_std_output(const ScriptFile* f)
{
    return f->h && !is_mem_(f) && !layer_(f) && (stream_(f) == stdout || stream_(f) == stderr);
}

}  // namespace vyn
