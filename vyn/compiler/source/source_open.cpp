/*
 * Turns a source name into an open SourceRecord and points the context's live position at its
 * first byte. Standard input and the console are recognised by name; other names go through
 * open_named_, which tries plain files and then archives, and hands its findings back in an
 * Opened. source_open then reuses a closed record of the same identity or links a new one. It
 * overwrites the live position and leaves the stack alone, so a caller that needs the old position
 * must save it first and link the record itself.
 */
#include "vyn/compiler/source/source_input.h"

#include <cstring>
#include <string>
#include <strings.h>

#include "platform/files.h"
#include "vyn/compiler/source/source_paths.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/support/rx_zipsrc.h"

namespace vyn {

namespace {

constexpr std::uint32_t kOpenMode = 80;   // read, binary

// The extra byte holds the NUL that source_fill writes after a completely full buffer.
char* buffer_new_()
{
    return static_cast<char*>(mem_alloc_chk(SOURCE_BUFFER_SIZE + 1));
}

std::string lower_(std::string s)
{
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    return s;
}

// search_dirs keeps each folder once, compared without case.
void search_dir_add_(const std::string& dir)
{
    CompilerContext& c = cctx();
    for (int i = 0; i < c.search_count; ++i)
        if (strcasecmp(c.search_dirs[i], dir.c_str()) == 0) return;
    // Capacity goes 8, 16, 32 and so on. The strings are copies owned by the context, and
    // sources_reset frees them.
    if (c.search_count == c.search_capacity) {
        int capacity = c.search_capacity ? c.search_capacity * 2 : 8;
        c.search_dirs = static_cast<char**>(mem_realloc(c.search_dirs, sizeof(char*) * std::size_t(capacity)));
        c.search_capacity = capacity;
    }
    c.search_dirs[c.search_count++] = mem_strdup(dir.c_str());
}

// What an open found: the record's fields before it is linked.
struct Opened {
    std::intptr_t    handle = 0;
    void*            archive = nullptr;
    const SourceOps* ops = nullptr;
    std::string      name;       // as found
    std::string      identity;
    std::string      archive_name;
};

bool open_file_(const std::string& path, Opened& out)
{
    std::string native = orvel::platform::native_path(path.c_str());
    std::intptr_t h = file_source_ops.open(native.c_str(), kOpenMode);
    if (h <= 0) return false;
    out.handle = h;
    out.ops = &file_source_ops;
    out.name = source_name_full(path);
    out.identity = source_name_identity(native);
    // A name that cannot be resolved falls back to its full spelling, so the identity used to
    // match records is not left empty.
    if (out.identity.empty()) out.identity = out.name;
    return true;
}

// The exact name comes first: "lib/util" is tried as written and then as "lib/util.vyn", while
// "util.h" is tried only as written.
bool open_file_extended_(const std::string& path, Opened& out)
{
    if (open_file_(path, out)) return true;
    return !source_name_has_extension(path) && open_file_(path + ".vyn", out);
}

// The entry in the archive base + ".vyz", or + ".zip" when that does not open.
bool open_entry_(const std::string& base, const std::string& entry, const std::string& requested, Opened& out)
{
    std::string archive_path;
    SourceArchive* a = nullptr;
    for (const char* ext : {".vyz", ".zip"}) {
        archive_path = base + ext;
        a = zip_open(orvel::platform::native_path(archive_path.c_str()).c_str());
        if (a) break;
    }
    if (!a) return false;
    // The open call below receives just the entry name, so the archive must be selected first.
    // Both ways out put the previous selection back.
    SourceArchive* previous = zip_select(a);
    std::string names[2] = {entry, entry + ".vyn"};
    int tries = source_name_has_extension(entry) ? 1 : 2;
    for (int i = 0; i < tries; ++i) {
        std::intptr_t h = zip_source_ops.open(names[i].c_str(), 0);
        if (h <= 0) continue;
        zip_select(previous);
        out.handle = h;
        // The open archive now belongs to the result; close_handle_ closes it together with the
        // entry. When no entry opens, it is closed below instead.
        out.archive = a;
        out.ops = &zip_source_ops;
        out.name = source_name_full(i ? requested + ".vyn" : requested);
        out.archive_name = source_name_full(archive_path);
        std::string resolved = source_name_identity(archive_path);
        // An entry util.vyn in /lib/pack.vyz gets the identity "/lib/pack.vyz//util.vyn". The
        // entry part is lowered so that spellings differing only in case share one record.
        out.identity = (resolved.empty() ? out.archive_name : resolved) + "//" + lower_(names[i]);
        search_dir_add_(source_name_folder(out.archive_name));
        return true;
    }
    zip_select(previous);
    zip_close(a);
    return false;
}

// Each separator from the last to the first splits the name into archive and entry.
bool open_in_archives_(const std::string& name, Opened& out)
{
    // "a/b/c" is tried as entry c in archive a/b, then as entry b/c in archive a. A separator in
    // first place would leave the archive without a name, so the loop stops there.
    for (std::size_t at = name.size(); at-- > 0;) {
        if (name[at] != '/' && name[at] != ':') continue;
        if (at == 0) break;
        if (open_entry_(name.substr(0, at), name.substr(at + 1), name, out)) return true;
    }
    return false;
}

bool open_named_(const std::string& name, Opened& out)
{
    CompilerContext& c = cctx();
    // An empty list is seeded with the current folder.
    if (c.search_count == 0) search_dir_add_("./");
    bool absolute = !name.empty() && name[0] == '/';
    if (open_file_extended_(name, out)) return true;
    // Folders are searched from the newest to the oldest. Plain files in all of them are tried
    // before any archive, so a loose file wins over an archived one.
    if (!absolute)
        for (int i = c.search_count; i-- > 0;)
            if (open_file_extended_(source_name_normalise(c.search_dirs[i] + name), out)) return true;
    if (open_in_archives_(name, out)) return true;
    if (!absolute)
        for (int i = c.search_count; i-- > 0;)
            if (open_in_archives_(source_name_normalise(c.search_dirs[i] + name), out)) return true;
    return false;
}

}  // namespace

/*
================
source_open
================
*/
SourceRecord* source_open(const char* raw_name, std::uint32_t flags)
{
    CompilerContext& c = cctx();
    auto* r = static_cast<SourceRecord*>(mem_alloc_zero(sizeof(SourceRecord)));
    // The caller's SOURCE_LINE_END is not passed on as such; it marks the position with
    // SOURCE_FIRST_LINE.
    std::uint32_t pflags = (flags & SOURCE_LINE_END) ? std::uint32_t(SOURCE_FIRST_LINE) : 0u;
    std::int32_t count = 0;
    char* buffer = nullptr;
    if (!raw_name || std::strcmp(raw_name, SOURCE_STDIN_NAME) == 0) {
        r->name = r->identity = name_intern(SOURCE_STDIN_NAME);
        r->handle = SOURCE_HANDLE_STDIN;
        r->ops = &console_source_ops;
        buffer = buffer_new_();
    } else if (std::strcmp(raw_name, SOURCE_CONSOLE_NAME) == 0) {
        r->name = r->identity = name_intern(SOURCE_CONSOLE_NAME);
        r->handle = SOURCE_HANDLE_CONSOLE;
        r->ops = &console_source_ops;
        buffer = buffer_new_();
        pflags |= SOURCE_CONSOLE;
    } else {
        Opened o;
        if (!open_named_(source_name_normalise(source_name_unquote(raw_name)), o)) {
            // The record is not yet in any list and the live position is untouched, so freeing it
            // is all the cleanup needed.
            mem_free(r);
            c.error = FILE_ERR_OPEN;
            return nullptr;
        }
        r->handle = o.handle;
        r->archive = o.archive;
        r->ops = o.ops;
        r->name = name_intern(o.name.c_str());
        r->identity = name_intern(o.identity.c_str());
        if (!o.archive_name.empty()) r->archive_name = name_intern(o.archive_name.c_str());
        // A mapped file is readable at once: the buffer is its view and the count its size.
        // SOURCE_IN_MEMORY keeps close_handle_ from freeing that view. Its folder joins the search
        // list, so later names can be found beside it.
        if (o.ops == &file_source_ops) {
            auto* f = reinterpret_cast<RxMappedFile*>(o.handle);
            buffer = reinterpret_cast<char*>(f->view);
            count = static_cast<std::int32_t>(f->used);
            pflags |= SOURCE_IN_MEMORY;
            search_dir_add_(source_name_folder(o.name));
        } else {
            // An entry starts with a count of 0, and the first source_fill reads its bytes.
            buffer = buffer_new_();
        }
    }
    // One file keeps one record: a closed record of the same file takes the new handle.
    bool reused = false;
    // Identities are interned, so comparing pointers is enough. A file that is still open keeps
    // its record, and including it again inside itself makes a second one.
    for (SourceRecord* old = c.all_sources; old; old = old->next) {
        if (old->identity != r->identity || (old->handle != SOURCE_HANDLE_CLOSED && old->handle != SOURCE_HANDLE_CONSOLE))
            continue;
        old->handle = r->handle;
        old->archive = r->archive;
        old->ops = r->ops;
        old->name = r->name;
        old->archive_name = r->archive_name;
        mem_free(r);
        r = old;
        reused = true;
        break;
    }
    if (!reused) {
        r->next = c.all_sources;
        c.all_sources = r;
    }
    r->buffer = buffer;
    r->buffer_position = 0;
    SourcePosition& p = c.pos;
    p = SourcePosition{};
    p.source = r;
    p.buffer_base = p.data_start = p.current = buffer;
    p.count = count;
    p.line = 1;
    p.flags = pflags;
    r->saved = p;
    c.carried = 0;
    c.refill_threshold = 0;
    c.flags &= ~CFLAG_INPUT_END;
    // Needs the position set above, because line_record_add takes the source and line from it.
    if (c.flags & CFLAG_DEBUG) line_record_add();
    return r;
}

}  // namespace vyn
