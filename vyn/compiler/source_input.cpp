/*
 * Opens sources by name and stacks them for the lexer, covering the whole path from a file name to
 * the bytes being read. source_open finds the file, archive entry or console and sets the
 * context's live position; source_push does this and links the record on top of the stack. Reading
 * then runs through source_refill, which fills the top source or pops it and carries on with the
 * one below. Only the top source's position is live in the context; sources below keep theirs in
 * saved. sources_reset ends the cycle by releasing the records, line records and search folders
 * together.
 */
#include "vyn/compiler/source_input.h"

#include <cstring>
#include <strings.h>
#include <string>

#include "platform/files.h"
#include "vyn/compiler/source_paths.h"
#include "vyn/runtime/code_space.h"
#include "vyn/runtime/name_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/runtime_logs.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/support/rx_zipsrc.h"

namespace vyn {

const char* const SOURCE_STDIN_NAME = "<stdin>";
const char* const SOURCE_CONSOLE_NAME = "<ttyin>";

namespace {

constexpr std::uint32_t kOpenMode = 80;   // read, binary
// This code lies above 0xFF, so console_read_line has to test for it before it skips such keys.
constexpr int kKeyEndInput = 1050;

// While this is null, keys are read from standard input by stdin_key_.
ConsoleKeyReader g_keys = nullptr;

int stdin_key_()
{
    // Unsigned, so that a byte such as 0xE9 arrives as 233 and not as a negative number that the
    // 0xFF00 test would throw away.
    unsigned char ch;
    int n = descriptor_hooks()->read(0, &ch, 1);
    return n == 1 ? ch : 26;
}

bool is_text_(const SourceRecord* r) { return r->handle == SOURCE_HANDLE_TEXT; }
// Archive entries count as files here too, since they also have handles above 0.
bool is_file_(const SourceRecord* r) { return r->handle > 0; }

char* buffer_new_()
{
    // source_fill can store SOURCE_BUFFER_SIZE bytes and then a NUL, which needs one byte more.
    return static_cast<char*>(mem_alloc_chk(SOURCE_BUFFER_SIZE + 1));
}

// Only A to Z change; other bytes, including those of UTF-8 letters, pass through.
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
    // "/Lib/" and "/lib/" count as one folder, and the spelling added first is kept.
    for (int i = 0; i < c.search_count; ++i)
        if (strcasecmp(c.search_dirs[i], dir.c_str()) == 0) return;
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
    // On failure nothing has been written to out, so the caller can go on to the next candidate
    // with it.
    if (h <= 0) return false;
    out.handle = h;
    out.ops = &file_source_ops;
    out.name = source_name_full(path);
    out.identity = source_name_identity(native);
    // Records are matched by identity, so an unresolved name uses its full spelling.
    if (out.identity.empty()) out.identity = out.name;
    return true;
}

bool open_file_extended_(const std::string& path, Opened& out)
{
    if (open_file_(path, out)) return true;
    // A name with an extension gets no second try: "util" may open "util.vyn", but "util.inc"
    // never becomes "util.inc.vyn".
    return !source_name_has_extension(path) && open_file_(path + ".vyn", out);
}

// The entry in the archive base + ".vyz", or + ".zip" when that does not open.
bool open_entry_(const std::string& base, const std::string& entry, const std::string& requested, Opened& out)
{
    std::string archive_path;
    SourceArchive* a = nullptr;
    // The first archive that opens decides: if the .vyz opens but lacks the entry, the .zip is not
    // tried for this base.
    for (const char* ext : {".vyz", ".zip"}) {
        archive_path = base + ext;
        a = zip_open(orvel::platform::native_path(archive_path.c_str()).c_str());
        if (a) break;
    }
    if (!a) return false;
    // zip_source_ops.open is given only an entry name, so the archive must be the selected one
    // during the tries. The earlier selection returns whether or not an entry is found.
    SourceArchive* previous = zip_select(a);
    std::string names[2] = {entry, entry + ".vyn"};
    int tries = source_name_has_extension(entry) ? 1 : 2;
    for (int i = 0; i < tries; ++i) {
        std::intptr_t h = zip_source_ops.open(names[i].c_str(), 0);
        if (h <= 0) continue;
        zip_select(previous);
        out.handle = h;
        // Ownership of the open archive moves to the record by way of out, and close_handle_ ends
        // it.
        out.archive = a;
        out.ops = &zip_source_ops;
        out.name = source_name_full(i ? requested + ".vyn" : requested);
        out.archive_name = source_name_full(archive_path);
        std::string resolved = source_name_identity(archive_path);
        // Joining the archive's identity and the lowered entry name with "//" gives each entry its
        // own identity: "/lib/pack.zip//a.vyn" and "/lib/pack.zip//b.vyn" stay apart.
        out.identity = (resolved.empty() ? out.archive_name : resolved) + "//" + lower_(names[i]);
        // Later names are then also looked up beside this archive.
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
    // The longest archive name is tried first: "x/y/z" means z in x/y before y/z in x. A colon
    // splits in the same way, so "pack:util" can name util in pack.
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
    if (c.search_count == 0) search_dir_add_("./");
    // A name starting with "/" is tried only as given, never below a search folder.
    bool absolute = !name.empty() && name[0] == '/';
    if (open_file_extended_(name, out)) return true;
    if (!absolute)
        for (int i = c.search_count; i-- > 0;)
            if (open_file_extended_(source_name_normalise(c.search_dirs[i] + name), out)) return true;
    if (open_in_archives_(name, out)) return true;
    if (!absolute)
        for (int i = c.search_count; i-- > 0;)
            if (open_in_archives_(source_name_normalise(c.search_dirs[i] + name), out)) return true;
    return false;
}

// Leaves the record closed but still in all_sources, where source_open can find it for the same
// file. saved.flags must be current on entry, as they tell an allocated buffer from file data that
// goes away with the handle.
void close_handle_(SourceRecord* r)
{
    if (r->handle > 0 && r->ops) r->ops->close(r->handle);
    if (r->archive) zip_close(static_cast<SourceArchive*>(r->archive));
    r->archive = nullptr;
    if (r->buffer && !(r->saved.flags & SOURCE_IN_MEMORY)) mem_free(r->buffer);
    r->buffer = nullptr;
    r->handle = SOURCE_HANDLE_CLOSED;
}

void unlink_all_(SourceRecord* r)
{
    // Walking the links instead of the records lets the head be removed like any other entry.
    for (SourceRecord** link = &cctx().all_sources; *link; link = &(*link)->next)
        if (*link == r) {
            *link = r->next;
            return;
        }
}

void free_text_(SourceRecord* r, const SourcePosition& p)
{
    if (p.arguments) {
        // The strings are freed before the array that leads to them. The array goes with either
        // flag.
        if (p.flags & SOURCE_FREE_STRS)
            for (char** a = p.arguments; *a; ++a) mem_free(*a);
        if (p.flags & (SOURCE_FREE_ARGS | SOURCE_FREE_STRS)) mem_free(p.arguments);
    }
    if (p.flags & SOURCE_FREE_TEXT) mem_free(p.buffer_base);
    unlink_all_(r);
    mem_free(r);
}

bool exhausted_(const SourcePosition& p)
{
    return p.current >= p.data_start + p.count || !*p.current;
}

}  // namespace

ConsoleKeyReader set_console_keys(ConsoleKeyReader reader)
{
    // The previous reader is returned so that the caller can put it back later.
    ConsoleKeyReader old = g_keys;
    g_keys = reader;
    return old;
}

/*
================
source_open
================
*/
SourceRecord* source_open(const char* raw_name, std::uint32_t flags)
{
    CompilerContext& c = cctx();
    auto* r = static_cast<SourceRecord*>(mem_alloc_zero(sizeof(SourceRecord)));
    std::uint32_t pflags = (flags & SOURCE_LINE_END) ? std::uint32_t(SOURCE_FIRST_LINE) : 0u;
    std::int32_t count = 0;
    char* buffer = nullptr;
    // No name at all means standard input.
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
            // Neither the lists nor the live position have changed yet, so a failed open leaves
            // the current source readable.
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
        if (o.ops == &file_source_ops) {
            // For a plain file the handle is the mapped file itself, which gives both the bytes
            // and their count. Nothing is left for source_fill to read.
            auto* f = reinterpret_cast<RxMappedFile*>(o.handle);
            buffer = reinterpret_cast<char*>(f->view);
            count = static_cast<std::int32_t>(f->used);
            pflags |= SOURCE_IN_MEMORY;
            search_dir_add_(source_name_folder(o.name));
        } else {
            buffer = buffer_new_();
        }
    }
    // One file keeps one record: a closed record of the same file takes the new handle.
    bool reused = false;
    for (SourceRecord* old = c.all_sources; old; old = old->next) {
        // Interned identities can be compared as pointers. A record still open for a file is
        // passed over, so a file that includes itself has one record for each level. Texts have no
        // identity and do not match.
        if (old->identity != r->identity || (old->handle != SOURCE_HANDLE_CLOSED && old->handle != SOURCE_HANDLE_CONSOLE))
            continue;
        old->handle = r->handle;
        old->archive = r->archive;
        old->ops = r->ops;
        old->name = r->name;
        old->archive_name = r->archive_name;
        // The new record only carried the fields; the old one keeps its address, so line records
        // that point at it stay valid.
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
    // The count is 0 for everything but a mapped file, which makes the first read go through
    // source_refill.
    p.count = count;
    p.line = 1;
    p.flags = pflags;
    // saved starts equal to the live position, so its flags are right from the beginning.
    r->saved = p;
    c.carried = 0;
    c.refill_threshold = 0;
    // Comes after the position is set, since the source and line are read from there.
    if (c.flags & CFLAG_DEBUG) line_record_add();
    return r;
}

/*
================
source_push
================
*/
int source_push(const char* name, std::uint32_t flags)
{
    CompilerContext& c = cctx();
    bool console = name && std::strcmp(name, SOURCE_CONSOLE_NAME) == 0;
    bool named_file = name && !console && std::strcmp(name, SOURCE_STDIN_NAME) != 0;
    // source_is_console looks at the top source only, so a console below an included file can
    // still be pushed again.
    if (console && source_is_console()) return 0;
    // Refused before anything is opened, so there is nothing to undo. Each successful file push
    // adds one to the depth and source_pop takes it away.
    if (named_file && c.file_depth >= SOURCE_FILE_DEPTH_MAX) {
        vyn_error("include files nested too deeply (%d levels), %'s not opened", SOURCE_FILE_DEPTH_MAX, name);
        return c.error;
    }
    // A copy is needed because source_open replaces the live position before the old top's saved
    // field is written.
    SourcePosition live = c.pos;
    SourceRecord* r = source_open(name, flags);
    if (!r) return c.error;
    if (c.top) c.top->saved = live;
    r->below = c.top;
    c.top = r;
    if (is_file_(r)) ++c.file_depth;
    return 0;
}

/*
================
source_push_text
================
*/
void source_push_text(const char* text, char** arguments, std::uint32_t flags, const IdentRecord*)
{
    CompilerContext& c = cctx();
    auto* r = static_cast<SourceRecord*>(mem_alloc_zero(sizeof(SourceRecord)));
    r->handle = SOURCE_HANDLE_TEXT;
    r->next = c.all_sources;
    c.all_sources = r;
    if (c.top) c.top->saved = c.pos;
    r->below = c.top;
    c.top = r;
    SourcePosition& p = c.pos;
    p = SourcePosition{};
    p.source = r;
    p.buffer_base = p.data_start = p.current = const_cast<char*>(text);
    // A fixed count stands in for the length; the end is found at the NUL.
    p.count = SOURCE_TEXT_COUNT;
    p.line = 1;
    // Only the ownership flags and SOURCE_FILE_LINES are accepted; other bits from the caller are
    // dropped.
    p.flags = flags & (SOURCE_FREE_ARGS | SOURCE_FREE_STRS | SOURCE_FREE_TEXT | SOURCE_FILE_LINES);
    p.arguments = arguments && arguments[0] ? arguments : nullptr;
    // free_text_ sees no arguments for an empty list, so this is the one place where its array can
    // be freed.
    if (arguments && !p.arguments && (flags & (SOURCE_FREE_ARGS | SOURCE_FREE_STRS))) mem_free(arguments);
    r->saved = p;
}

/*
================
source_pop
================
*/
int source_pop()
{
    CompilerContext& c = cctx();
    SourceRecord* r = c.top;
    if (!r) return -1;
    // A text may end inside a literal or comment that the source below continues, so only other
    // sources report one left open.
    if (!is_text_(r)) {
        if (c.mode & LEX_IN_QUOTES) {
            c.mode &= static_cast<std::uint8_t>(~LEX_IN_QUOTES);
            vyn_raise(-156);
        }
        if (c.mode & LEX_IN_COMMENT) {
            c.mode &= static_cast<std::uint8_t>(~LEX_IN_COMMENT);
            vyn_raise(-155);
        }
    }
    SourcePosition ended = c.pos;
    // The final flags must reach saved before close_handle_ looks at them.
    r->saved = ended;
    // Counted down while the handle is still above 0; close_handle_ changes it.
    if (is_file_(r)) --c.file_depth;
    if (!is_text_(r)) close_handle_(r);
    c.top = r->below;
    r->below = nullptr;
    // Works from the copy in ended, because the live position is about to be replaced.
    if (is_text_(r)) free_text_(r, ended);
    c.carried = 0;
    c.refill_threshold = 0;
    if (!c.top) {
        c.pos = SourcePosition{};
        return -1;
    }
    SourcePosition& p = c.pos;
    p = c.top->saved;
    // What was left of the typed line is given up, and a count of 0 asks for a new one.
    if ((p.flags & SOURCE_CONSOLE) && p.data_start == p.buffer_base) {
        p.current = p.data_start;
        p.count = 0;
    } else if (p.current < p.data_start + p.count && !*p.current) {
        p.count = 0;
    }
    p.flags |= SOURCE_LINE_END;
    // Texts with nothing left are removed in turn, so several nested ones can end in a single
    // call. The recursion stops at a text with characters left, at a source of another kind or at
    // an empty stack.
    if (is_text_(c.top) && exhausted_(p)) return source_pop();
    return 0;
}

/*
================
source_fill

More bytes of the top source without leaving it.
================
*/
int source_fill()
{
    CompilerContext& c = cctx();
    SourceRecord* r = c.top;
    // A text is complete from the start, so there is never more of it to read.
    if (!r || is_text_(r)) return 0;
    SourcePosition& p = c.pos;
    std::int32_t count = 0;
    if (p.flags & SOURCE_CONSOLE) {
        ConsoleLineReader reader = c.console_reader ? c.console_reader : console_read_line;
        // One place is held back so that the NUL below fits whatever the reader returns.
        count = reader(r->buffer, SOURCE_BUFFER_SIZE - 1);
        if (count < 0) count = 0;
        r->buffer[count] = 0;
    } else if (!(p.flags & SOURCE_IN_MEMORY) && r->handle >= 0 && r->buffer) {
        std::int32_t carried = c.carried;
        std::int32_t told = r->ops->tell(r->handle);
        // tell gives the place of the next read; subtracting the carried bytes gives the place of
        // the buffer's first byte. At 8192 with 50 carried, that is 8142.
        r->buffer_position = told - carried;
        int n = r->ops->read(r->handle, r->buffer + carried, std::uint32_t(SOURCE_BUFFER_SIZE - carried));
        // Carried bytes count even when the read brings nothing new, so the tail of a file is
        // still delivered.
        count = carried + (n > 0 ? n : 0);
        c.carried = 0;
        r->buffer[count] = 0;
    }
    // The live position is left as it was when there is nothing to deliver.
    if (count <= 0) return 0;
    p.data_start = p.current = r->buffer;
    p.count = count;
    // A full 5000 bytes would give a threshold of 3980; short buffers give 0.
    c.refill_threshold = count > 1020 ? count - 1020 : 0;
    return count;
}

/*
================
source_refill
================
*/
int source_refill()
{
    CompilerContext& c = cctx();
    for (;;) {
        if (!c.top) return 0;
        if (int n = source_fill()) return n;
        c.refill_threshold = 0;
        if (source_pop() < 0) return 0;
        SourcePosition& p = c.pos;
        // The value is the count of the whole buffer of the uncovered source, not of the part
        // still unread. With nothing unread, the next round tries to fill that source.
        if (p.current < p.data_start + p.count && *p.current) return p.count;
    }
}

/*
================
sources_reset
================
*/
void sources_reset()
{
    CompilerContext& c = cctx();
    while (c.top) {
        SourceRecord* r = c.top;
        c.top = r->below;
        if (is_text_(r)) {
            // The top text's live position is used because its saved copy may be older.
            free_text_(r, r == c.pos.source ? c.pos : r->saved);
        } else {
            // close_handle_ needs the flags only, so only they are brought up to date.
            r->saved.flags = r == c.pos.source ? c.pos.flags : r->saved.flags;
            close_handle_(r);
        }
    }
    // Texts taken off the stack above have left this list already; what remains is freed once,
    // whether closed earlier or just now.
    while (SourceRecord* r = c.all_sources) {
        c.all_sources = r->next;
        mem_free(r);
    }
    while (LineRecord* l = c.lines_head) {
        c.lines_head = l->link;
        mem_free(l);
    }
    c.lines_tail = c.lines_last = nullptr;
    for (int i = 0; i < c.search_count; ++i) mem_free(c.search_dirs[i]);
    if (c.search_dirs) mem_free(c.search_dirs);
    c.search_dirs = nullptr;
    c.search_count = c.search_capacity = 0;
    c.pos = SourcePosition{};
    // The saved areas are the callers' own storage, so they are forgotten and not freed.
    c.saved_positions = nullptr;
    c.carried = c.refill_threshold = 0;
    c.file_depth = 0;
    c.console_reader = nullptr;
    c.mode &= static_cast<std::uint8_t>(~(LEX_IN_QUOTES | LEX_IN_COMMENT));
    c.flags &= ~CFLAG_INPUT_END;
}

bool source_is_console()
{
    return cctx().top && (cctx().pos.flags & SOURCE_CONSOLE);
}

void position_save(SourcePosition* area)
{
    CompilerContext& c = cctx();
    *area = c.pos;
    // Saved areas form a stack through link, the newest first.
    area->link = c.saved_positions;
    c.saved_positions = area;
}

void position_restore(SourcePosition* area)
{
    CompilerContext& c = cctx();
    SourcePosition* link = area->link;
    // Copying the area brings its link along, which is cleared because the live position is not
    // part of the list.
    c.pos = *area;
    c.pos.link = nullptr;
    c.saved_positions = link;
}

/*
================
console_read_line
================
*/
int console_read_line(char* buffer, int capacity)
{
    if (cctx().error == 3) return 0;
    console_printf("-> ");
    ConsoleKeyReader keys = g_keys ? g_keys : stdin_key_;
    int n = 0;
    while (n < capacity) {
        int key = keys();
        // Ending the input discards a partly typed line, since 0 is returned whatever n is.
        if (key == kKeyEndInput || key == 26) return 0;
        if (key & 0xFF00) continue;
        if (key == 8) {
            // Backspace takes back one character and does nothing on an empty line.
            if (n) --n;
            continue;
        }
        if (key == '\n') {
            // The added semicolon lets a typed line stand as a statement: "y" and Enter return 3
            // characters.
            buffer[n++] = ';';
            if (n < capacity) buffer[n++] = '\n';
            break;
        }
        buffer[n++] = static_cast<char>(key);
        // A carriage return is stored and ends the line, but gets no semicolon.
        if (key == '\r') break;
    }
    return n;
}

/*
================
line_record_add
================
*/
void line_record_add()
{
    CompilerContext& c = cctx();
    if (!(c.flags & CFLAG_DEBUG) || (c.mode & LEX_IN_COMMENT)) return;
    SourceRecord* source = c.pos.source;
    std::int32_t line = c.pos.line;
    if (!source) return;
    if (is_text_(source)) {
        if (!(c.pos.flags & SOURCE_FILE_LINES)) return;
        while (source && is_text_(source)) source = source->below;
        if (!source) return;
        // The source below is not on top, so its line is in saved and not in the live position.
        line = source->saved.line;
    }
    // Standard input gets no line records.
    if (source->handle == SOURCE_HANDLE_STDIN) return;
    std::uint32_t code = here();
    LineRecord* last = c.lines_last;
    // Only the newest record is compared, which is enough to stop repeated calls at one place from
    // adding duplicates.
    if (last && last->line == line && last->source == source && last->code == code) return;
    auto* l = static_cast<LineRecord*>(mem_alloc_zero(sizeof(LineRecord)));
    l->code = code;
    l->source = source;
    l->line = line;
    // Records are appended, so the list keeps the order in which they were made.
    if (c.lines_tail) c.lines_tail->link = l;
    else c.lines_head = l;
    c.lines_tail = c.lines_last = l;
    c.debug_info_bytes += sizeof(LineRecord);
}

const SourceRecord* source_innermost_file(std::int32_t* line)
{
    CompilerContext& c = cctx();
    for (SourceRecord* r = c.top; r; r = r->below) {
        // Texts, the console and standard input are passed over. If no file is found, null is
        // returned and the line is not written.
        if (!is_file_(r)) continue;
        *line = r == c.top ? c.pos.line : r->saved.line;
        return r;
    }
    return nullptr;
}

}  // namespace vyn
