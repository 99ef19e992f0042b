/*
 * Reads entries out of a zip archive and offers them as a table of source operations. zip_open
 * finds the end record, works out where the archive starts inside its file and puts the cursor on
 * the first directory record; zip_entry_open then searches the current archive by name and gives a
 * stream that zip_entry_read copies or inflates from. Opening an entry saves the archive's cursor
 * and closing it puts that cursor back, so entries of one archive must be closed newest first.
 * Allocations go through the hooks that were installed when the archive was opened.
 */
#include "vyn/support/rx_zipsrc.h"

#include "platform/files.h"
#include "vyn/support/rx_context.h"

#include <cstring>

namespace {

// The archive that zip_entry_open searches. An entry already open keeps its own archive pointer,
// so selecting another archive does not disturb it.
SourceArchive* g_current = nullptr;

// Stored halves of the scrambled signatures; the record kinds are joined in at run time.
constexpr uint32_t kScrambleHigh = ZIP_SCRAMBLE_END_SIGNATURE & 0xFFFF0000u;

// Sizes of the fixed parts only; names, extra fields and comments follow them.
constexpr uint32_t kEndRecordSize = 22;
constexpr uint32_t kCentralSize = 46;
constexpr uint32_t kLocalSize = 30;
constexpr uint32_t kLookBack = 65535;

// Installs the archive's allocation hooks for the lifetime of the scope.
class HookScope {
public:
    // Only the previous hooks are remembered, not the archive, so the archive may be freed while
    // the scope is still alive.
    explicit HookScope(const SourceArchive* a) : old_(rx_set_alloc_hooks(a->hooks)) {}
    ~HookScope() { rx_set_alloc_hooks(old_); }
    HookScope(const HookScope&) = delete;
    HookScope& operator=(const HookScope&) = delete;

private:
    const RxAllocHooks* old_;
};

int fail_(int code)
{
    rx_context()->error_code = code;
    return code;
}

// Built byte by byte, low byte first, so neither the buffer's alignment nor the machine's byte
// order matters.
uint32_t u16_(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

uint32_t u32_(const uint8_t* p)
{
    return u16_(p) | u16_(p + 2) << 16;
}

// Seeks before each read, which lets directory walks and several open entries share one FILE. A
// short read counts as failure.
bool read_at_(FILE* f, uint64_t position, void* buffer, size_t n)
{
    if (fseeko(f, static_cast<off_t>(position), SEEK_SET) != 0) return false;
    return std::fread(buffer, 1, n, f) == n;
}

// Scans backwards, in overlapping blocks, for the end record; its position, or 0 when there is
// none (a record at the very start of the file counts as none). The alternative signature marks
// the archive as scrambled.
uint64_t find_end_record_(FILE* f, int32_t* scrambled)
{
    if (fseeko(f, 0, SEEK_END) != 0) return 0;
    off_t end = ftello(f);
    if (end < 0) return 0;
    auto size = static_cast<uint64_t>(end);
    uint64_t max_back = size < kLookBack ? size : kLookBack;
    // 1024 new bytes plus 4 of overlap, so a signature lying across two blocks is seen whole. In a
    // file of 5000 bytes the first block starts at 3972 and the second at 2948, ending at 3975.
    uint8_t block[1028];
    for (uint64_t back = 4; back < max_back;) {
        back = back + 1024 > max_back ? max_back : back + 1024;
        uint64_t start = size - back;
        size_t n = static_cast<size_t>(size - start < 1028 ? size - start : 1028);
        if (!read_at_(f, start, block, n)) return 0;
        // Runs from the last possible position down, so the record nearest the end of the file
        // wins.
        for (size_t i = n - 4 + 1; i-- > 0;) {
            uint32_t sig = u32_(block + i);
            if ((sig == ZIP_END_SIGNATURE || sig == ZIP_SCRAMBLE_END_SIGNATURE) && start + i > 0) {
                *scrambled = sig == ZIP_SCRAMBLE_END_SIGNATURE;
                return start + i;
            }
        }
    }
    return 0;
}

// The plain signature is accepted in scrambled archives too; the alternative one only there.
bool signature_ok_(const SourceArchive* a, uint32_t sig, uint32_t plain, uint32_t alternative)
{
    return sig == plain || (a->scrambled && sig == alternative);
}

// Reads the central-directory record at the cursor into the cursor.
int read_central_(SourceArchive* a)
{
    uint8_t r[kCentralSize];
    // Positions kept in the cursor count from the archive's start; bytes_before turns them into
    // file positions.
    if (!read_at_(a->stream, uint64_t(a->cursor.record_position) + a->bytes_before, r, sizeof r))
        return ZIP_ERR_READ;
    if (!signature_ok_(a, u32_(r), ZIP_CENTRAL_SIGNATURE, zip_scramble_central_signature()))
        return ZIP_ERR_BAD;
    ArchiveEntryInfo& i = a->cursor.info;
    i.version_made = u16_(r + 4);
    i.version_needed = u16_(r + 6);
    i.flags = u16_(r + 8);
    i.method = u16_(r + 10);
    i.dos_time = u32_(r + 12);
    i.crc = u32_(r + 16);
    i.compressed_size = u32_(r + 20);
    i.uncompressed_size = u32_(r + 24);
    i.name_length = u16_(r + 28);
    i.extra_length = u16_(r + 30);
    i.comment_length = u16_(r + 32);
    i.first_disk = u16_(r + 34);
    i.internal_attributes = u16_(r + 36);
    i.external_attributes = u32_(r + 38);
    a->cursor.local_offset = u32_(r + 42);
    // Time and date are packed bit fields with seconds in units of two: a time of 0x6B2F is
    // 13:25:30. The month is stored from 1 and kept from 0, while the year is kept in full.
    uint32_t time = i.dos_time & 0xFFFF, date = i.dos_time >> 16;
    i.second = (time & 0x1F) * 2;
    i.minute = (time >> 5) & 0x3F;
    i.hour = time >> 11;
    i.day = date & 0x1F;
    i.month = ((date >> 5) & 0x0F) - 1;
    i.year = (date >> 9) + 1980;
    return 0;
}

// Checks the local header against the central record; sets the entry's data position.
int check_local_(SourceArchive* a, ArchiveEntryStream* s)
{
    const ArchiveEntryInfo& i = a->cursor.info;
    uint8_t r[kLocalSize];
    uint64_t at = uint64_t(a->cursor.local_offset) + a->bytes_before;
    if (!read_at_(a->stream, at, r, sizeof r)) return ZIP_ERR_READ;
    if (!signature_ok_(a, u32_(r), ZIP_LOCAL_SIGNATURE, zip_scramble_local_signature()))
        return ZIP_ERR_BAD;
    uint32_t flags = u16_(r + 6), method = u16_(r + 8);
    if (method != i.method || (method != 0 && method != Z_DEFLATED)) return ZIP_ERR_BAD;
    // Flag bit 3 says that the checksum and sizes follow the data, so the local copies are not
    // compared and the central record's values are used.
    if (!(flags & 8) && (u32_(r + 14) != i.crc || u32_(r + 18) != i.compressed_size ||
                         u32_(r + 22) != i.uncompressed_size))
        return ZIP_ERR_BAD;
    uint32_t name_length = u16_(r + 26);
    if (name_length != i.name_length) return ZIP_ERR_BAD;
    // The extra field's length is taken from the local header because it may differ from the
    // central record's, and the data begin after it. With a local offset of 100, a name of 8 and
    // an extra field of 4 the data position is 142, still without bytes_before.
    s->local_extra_size = u16_(r + 28);
    s->local_extra_offset = a->cursor.local_offset + kLocalSize + name_length;
    s->data_position = s->local_extra_offset + s->local_extra_size;
    return 0;
}

// Mode 1 compares exactly; other modes fold a-z alone, so "/" and "\" stay different, as do
// letters above 127.
bool names_equal_(const char* a, const char* b, int case_mode)
{
    if (case_mode == 1) return std::strcmp(a, b) == 0;
    for (;; ++a, ++b) {
        int x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return false;
        if (!x) return true;
    }
}

// The mark stays set: later reads fail at once, and zip_entry_close reports ZIP_ERR_CRC.
int cut_short_(ArchiveEntryStream* s)
{
    s->cut_short = 1;
    return ZIP_ERR_READ;
}

// Handles are stream pointers and errors are negative, so zero and below become null, which the
// entry calls refuse.
ArchiveEntryStream* entry_(intptr_t handle)
{
    return handle > 0 ? reinterpret_cast<ArchiveEntryStream*>(handle) : nullptr;
}

intptr_t zip_source_open_(const char* name, uint32_t)
{
    ArchiveEntryStream* s = zip_entry_open(name);
    if (s) return reinterpret_cast<intptr_t>(s);
    int code = rx_context()->error_code;
    // A code that is not negative could be taken for a handle, so it is replaced.
    return code < 0 ? code : ZIP_ERR_ARGUMENT;
}

int zip_source_close_(intptr_t handle)
{
    return zip_entry_close(entry_(handle));
}

int zip_source_read_(intptr_t handle, void* buffer, uint32_t count)
{
    return zip_entry_read(entry_(handle), buffer, count);
}

int32_t zip_source_tell_(intptr_t handle)
{
    ArchiveEntryStream* s = entry_(handle);
    // Counts uncompressed bytes handed out so far.
    return s ? static_cast<int32_t>(s->delivered) : int32_t(ZIP_ERR_ARGUMENT);
}

int32_t zip_source_seek_(intptr_t, int32_t offset, int)
{
    return offset;
}

}  // namespace

extern "C" {

// Joins the high half of the scrambled end signature with the upper half of the plain central one,
// which tells the record kinds apart.
uint32_t zip_scramble_central_signature(void)
{
    return kScrambleHigh | (ZIP_CENTRAL_SIGNATURE >> 16);
}

uint32_t zip_scramble_local_signature(void)
{
    return kScrambleHigh | (ZIP_LOCAL_SIGNATURE >> 16);
}

// Allocation callback for zlib. It uses whichever hooks are installed at the time, so calls into
// zlib must run inside the archive's HookScope.
void* inflate_alloc(void*, unsigned count, unsigned size)
{
    // The product must fit 32 bits: 0x10000 items of 0x10000 bytes are refused, as 0xFFFFFFFF /
    // 0x10000 is 0xFFFF. A size of 0 skips the division.
    if (size && count > 0xFFFFFFFFu / size) return nullptr;
    size_t n = size_t(count) * size;
    void* p = rx_alloc_hooks()->alloc(n ? n : 1);
    if (p) std::memset(p, 0, n);
    return p;
}

void inflate_free(void*, void* pointer)
{
    if (pointer) rx_alloc_hooks()->free(pointer);
}

/*
==================
zip_open

Without an end record the fields are read from the start of the file, so the disk checks may
still call it malformed; otherwise it is a read failure.
==================
*/
SourceArchive* zip_open(const char* path)
{
    FILE* f = path ? std::fopen(orvel::platform::native_path(path).c_str(), "rb") : nullptr;
    if (!f) {
        fail_(RX_ERR_OPEN);
        return nullptr;
    }
    // Filled in on the stack and copied to the heap only once it has passed the checks, so the
    // earlier failures have just the file to close.
    SourceArchive a{};
    a.stream = f;
    a.hooks = rx_alloc_hooks();
    int code = 0;
    uint8_t r[kEndRecordSize];
    uint64_t end = find_end_record_(f, &a.scrambled);
    bool read = read_at_(f, end, r, sizeof r);
    if (read) {
        uint32_t disk = u16_(r + 4), directory_disk = u16_(r + 6);
        uint32_t on_disk = u16_(r + 8);
        a.entries = u16_(r + 10);
        a.directory_size = u32_(r + 12);
        a.directory_offset = u32_(r + 16);
        a.comment_length = u16_(r + 20);
        a.end_position = static_cast<uint32_t>(end);
        // Archives split over several disks are refused.
        if (on_disk != a.entries || disk != 0 || directory_disk != 0) code = ZIP_ERR_BAD;
    }
    // Whatever lies between the stated end of the directory and the end record is data placed
    // before the archive. With a directory offset of 1000, a size of 200 and the end record at
    // 1700, bytes_before is 500; an end record below 1200 would make the archive malformed.
    if (!code && (!read || !end))
        code = ZIP_ERR_READ;
    else if (!code && uint64_t(a.end_position) < uint64_t(a.directory_offset) + a.directory_size)
        code = ZIP_ERR_BAD;
    else if (!code)
        a.bytes_before = a.end_position - a.directory_offset - a.directory_size;
    auto* archive = code ? nullptr : static_cast<SourceArchive*>(a.hooks->alloc(sizeof a));
    if (!code && !archive) code = RX_ERR_MEMORY;
    if (!code) {
        *archive = a;
        int first = zip_first(archive);
        // An archive without entries still opens; its cursor just has nothing found.
        if (first != 0 && first != ZIP_ERR_NO_ENTRY) {
            a.hooks->free(archive);
            code = first;
        }
    }
    if (code) {
        std::fclose(f);
        fail_(code);
        return nullptr;
    }
    g_current = archive;
    return archive;
}

int zip_close(SourceArchive* archive)
{
    if (!archive) return ZIP_ERR_ARGUMENT;
    // Entries still open are closed newest first: each close brings back the one before.
    for (int guard = 0; archive->cursor.open_entry && guard < 1 << 16; ++guard)
        zip_entry_close(archive->cursor.open_entry);
    std::fclose(archive->stream);
    // The hooks pointer is copied out first because the archive that holds it is about to be
    // freed.
    const RxAllocHooks* hooks = archive->hooks;
    if (g_current == archive) g_current = nullptr;
    HookScope scope(archive);
    hooks->free(archive);
    return 0;
}

// Returns the previous archive so that the caller can put it back; null leaves none selected.
SourceArchive* zip_select(SourceArchive* archive)
{
    SourceArchive* old = g_current;
    g_current = archive;
    return old;
}

SourceArchive* zip_current(void)
{
    return g_current;
}

int zip_first(SourceArchive* archive)
{
    if (!archive) return ZIP_ERR_ARGUMENT;
    // Cleared before the read, so an empty archive or a bad record leaves the cursor with no
    // entry.
    archive->cursor.found = 0;
    archive->cursor.index = 0;
    archive->cursor.record_position = archive->directory_offset;
    if (!archive->entries) return ZIP_ERR_NO_ENTRY;
    int code = read_central_(archive);
    archive->cursor.found = code == 0;
    return code;
}

int zip_next(SourceArchive* archive)
{
    if (!archive) return ZIP_ERR_ARGUMENT;
    ArchiveCursor& c = archive->cursor;
    // At the last entry the cursor stays where it is, still valid.
    if (!c.found || uint32_t(c.index) + 1 >= archive->entries) return ZIP_ERR_NO_ENTRY;
    // The step uses the current record's lengths, so it has to come before read_central_ replaces
    // them. A name of 10 with no extra field or comment moves the cursor by 56.
    c.record_position += kCentralSize + c.info.name_length + c.info.extra_length +
                         c.info.comment_length;
    ++c.index;
    int code = read_central_(archive);
    c.found = code == 0;
    return code;
}

int zip_current_name(SourceArchive* archive, char* name, uint32_t size)
{
    if (!archive || !name || !size) return ZIP_ERR_ARGUMENT;
    if (!archive->cursor.found) return ZIP_ERR_NO_ENTRY;
    uint32_t n = archive->cursor.info.name_length;
    // A longer name is cut to fit: with a size of 8, seven characters and the terminator are
    // stored.
    if (n > size - 1) n = size - 1;
    uint64_t at = uint64_t(archive->cursor.record_position) + archive->bytes_before + kCentralSize;
    if (n && !read_at_(archive->stream, at, name, n)) return ZIP_ERR_READ;
    if (archive->scrambled)
        for (uint32_t i = 0; i < n; ++i) name[i] = static_cast<char>(name[i] ^ ZIP_SCRAMBLE_NAME_BYTE);
    // Written after the unscrambling, which must not touch the terminator.
    name[n] = 0;
    return 0;
}

int zip_locate(SourceArchive* archive, const char* name, int case_mode)
{
    if (!archive || !name || std::strlen(name) > ZIP_NAME_MAX) return ZIP_ERR_ARGUMENT;
    ArchiveCursor saved = archive->cursor;
    // Has room for one character more than the longest name accepted, so a longer stored name, cut
    // to fit, cannot equal the one searched for.
    char current[ZIP_NAME_MAX + 2];
    // The first match wins and leaves the cursor on it. A directory read failure ends the search
    // just as the last entry does, and the caller gets ZIP_ERR_NO_ENTRY.
    for (int code = zip_first(archive); code == 0; code = zip_next(archive))
        if (zip_current_name(archive, current, sizeof current) == 0 &&
            names_equal_(current, name, case_mode))
            return 0;
    archive->cursor = saved;
    return ZIP_ERR_NO_ENTRY;
}

/*
==================
zip_entry_open_current
==================
*/
int zip_entry_open_current(SourceArchive* archive)
{
    if (!archive || !archive->cursor.found) return ZIP_ERR_ARGUMENT;
    HookScope scope(archive);
    auto* s = static_cast<ArchiveEntryStream*>(archive->hooks->alloc(sizeof(ArchiveEntryStream)));
    if (!s) return RX_ERR_MEMORY;
    std::memset(s, 0, sizeof *s);
    // Taken before open_entry changes, so the saved cursor still names the entry opened earlier,
    // if there is one.
    s->saved = archive->cursor;
    s->archive = archive;
    // A local header that cannot be read is as malformed as one that disagrees.
    if (check_local_(archive, s) != 0) {
        archive->hooks->free(s);
        return ZIP_ERR_BAD;
    }
    s->input = static_cast<uint8_t*>(archive->hooks->alloc(ZIP_INPUT_SIZE));
    if (!s->input) {
        archive->hooks->free(s);
        return ZIP_ERR_BUFFER;
    }
    const ArchiveEntryInfo& i = archive->cursor.info;
    s->method = i.method;
    // For data at 142 and a directory at 1000, a stated size of 2000 is cut to 858.
    s->compressed_left = i.compressed_size;
    // An entry's data end where the central directory begins: bytes stated beyond are not its own.
    if (s->data_position <= archive->directory_offset &&
        archive->directory_offset - s->data_position < s->compressed_left)
        s->compressed_left = archive->directory_offset - s->data_position;
    s->uncompressed_left = i.uncompressed_size;
    s->expected_crc = i.crc;
    s->crc = 0;
    if (s->method == Z_DEFLATED) {
        s->z.zalloc = inflate_alloc;
        s->z.zfree = inflate_free;
        s->z.opaque = archive;
        // Negative window bits select raw deflate data without a zlib header or trailer, which is
        // how zip entries are stored; the checksum is therefore kept by zip_entry_read.
        int code = inflateInit2(&s->z, -MAX_WBITS);
        if (code != Z_OK) {
            archive->hooks->free(s->input);
            archive->hooks->free(s);
            return code;
        }
        // Tells zip_entry_close that there is zlib state to release.
        s->inflating = 1;
    }
    archive->cursor.open_entry = s;
    return 0;
}

ArchiveEntryStream* zip_entry_open(const char* name)
{
    SourceArchive* a = g_current;
    if (!a || !name) {
        fail_(ZIP_ERR_ARGUMENT);
        return nullptr;
    }
    // A leading "./" or ".\" is dropped before the search, which ignores the case of a-z.
    if (name[0] == '.' && (name[1] == '/' || name[1] == '\\')) name += 2;
    int code = zip_locate(a, name, 0);
    if (code == 0) code = zip_entry_open_current(a);
    if (code) {
        fail_(code);
        return nullptr;
    }
    return a->cursor.open_entry;
}

/*
==================
zip_entry_read
==================
*/
int zip_entry_read(ArchiveEntryStream* s, void* buffer, uint32_t count)
{
    if (!s) return ZIP_ERR_ARGUMENT;
    if (!s->input) return ZIP_ERR_NO_ENTRY;
    if (s->cut_short) return ZIP_ERR_READ;
    if (!count) return 0;
    SourceArchive* a = s->archive;
    HookScope scope(a);
    // With 100 bytes left a request for 4096 gives 100, and the next one returns 0, which marks
    // the end.
    uint32_t room = count < s->uncompressed_left ? count : s->uncompressed_left;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t delivered = 0;
    while (room > 0) {
        // Refills only when the input is used up, as a refill overwrites the buffer from its
        // start.
        if (s->z.avail_in == 0 && s->compressed_left > 0) {
            uint32_t n = s->compressed_left < uint32_t(ZIP_INPUT_SIZE) ? s->compressed_left
                                                                 : uint32_t(ZIP_INPUT_SIZE);
            if (!read_at_(a->stream, uint64_t(s->data_position) + a->bytes_before, s->input, n))
                return cut_short_(s);
            s->data_position += n;
            s->compressed_left -= n;
            s->z.next_in = s->input;
            s->z.avail_in = n;
        }
        uint32_t produced;
        int code = Z_OK;
        if (s->method == 0) {
            produced = room < s->z.avail_in ? room : s->z.avail_in;
            // Stored data with nothing left to copy while bytes are still owed means the entry is
            // cut.
            if (!produced) return cut_short_(s);
            std::memcpy(out, s->z.next_in, produced);
            s->z.next_in += produced;
            s->z.avail_in -= produced;
        } else {
            // Inflates straight into the caller's buffer; what was produced is the room given
            // minus the room left.
            s->z.next_out = out;
            s->z.avail_out = room;
            code = inflate(&s->z, Z_SYNC_FLUSH);
            produced = room - s->z.avail_out;
        }
        // The checksum runs over uncompressed bytes, across calls, and is compared at close.
        s->crc = static_cast<uint32_t>(crc32(s->crc, out, produced));
        out += produced;
        room -= produced;
        delivered += produced;
        s->uncompressed_left -= produced;
        s->delivered += produced;
        // The stream's end, or input run out, before the stated size is a cut entry.
        if ((code == Z_STREAM_END || (code == Z_BUF_ERROR && !s->z.avail_in && !s->compressed_left)) &&
            s->uncompressed_left)
            return cut_short_(s);
        if (code == Z_STREAM_END) break;
        // A zlib error is returned as it is, even if earlier rounds of this call already put bytes
        // in the buffer.
        if (code != Z_OK) return code;
    }
    return static_cast<int>(delivered);
}

int zip_entry_close(ArchiveEntryStream* s)
{
    if (!s) return ZIP_ERR_ARGUMENT;
    // The checksum is judged only when the whole stated size was read; closing an intact entry
    // early returns 0.
    int result = s->cut_short || (s->uncompressed_left == 0 && s->crc != s->expected_crc)
                     ? int(ZIP_ERR_CRC) : 0;
    SourceArchive* a = s->archive;
    // Must be in force before inflateEnd, which frees zlib's state through inflate_free.
    HookScope scope(a);
    if (s->input) a->hooks->free(s->input);
    if (s->inflating) inflateEnd(&s->z);
    // Brings back the entry that was open before this one. Closing out of order would restore a
    // cursor that names an entry already freed.
    a->cursor = s->saved;
    a->hooks->free(s);
    if (result) fail_(result);
    return result;
}

// The order follows the members of SourceOps. Opening goes by the archive current at that moment;
// the later calls need only the handle.
const SourceOps zip_source_ops = {
    zip_source_open_, zip_source_close_, zip_source_read_, zip_source_tell_, zip_source_seek_,
};

}  // extern "C"
