/*
 * Keeps the stack of sources that feeds the lexer and moves the reading position between them. The
 * context's pos is the live position of the top source, while a source below it waits with its
 * position in its own saved field. A push stores the live position in the old top before the new
 * source takes over, and source_pop copies it back. source_refill ties these together: it asks
 * source_fill for more bytes of the top source, and pops when there are none. Closed file records
 * stay in all_sources until sources_reset, because line records point at them, but text records
 * are freed as soon as they are popped.
 */
#include "vyn/compiler/source/source_input.h"

#include "vyn/compiler/source/next_token.h"

#include <cstring>

#include "vyn/runtime/code_space.h"
#include "vyn/runtime/identifier_tables.h"
#include "vyn/runtime/runtime_errors.h"
#include "vyn/runtime/runtime_logs.h"
#include "vyn/runtime/script_heap.h"
#include "vyn/support/rx_zipsrc.h"

namespace vyn {

const char* const SOURCE_STDIN_NAME = "<stdin>";
const char* const SOURCE_CONSOLE_NAME = "<ttyin>";

namespace {

constexpr int kKeyEndInput = 1050;

ConsoleKeyReader g_keys = nullptr;
SourceRecord*    g_beneath = nullptr;   // the enclosing compilation's top source under a text's own

// End of file and a failed read both give 26, which console_read_line takes as the end of input.
// The byte is unsigned so that values above 127 stay positive; a negative key would have bits in
// 0xFF00 and be skipped there.
int stdin_key_()
{
    unsigned char ch;
    int n = descriptor_hooks()->read(0, &ch, 1);
    return n == 1 ? ch : 26;
}

bool is_text_(const SourceRecord* r) { return r->handle == SOURCE_HANDLE_TEXT; }
bool is_file_(const SourceRecord* r) { return r->handle > 0; }

// The entry is closed before the archive that holds it. The buffer is freed only when it was
// allocated: with SOURCE_IN_MEMORY it points into the file's own data. The test reads saved.flags,
// so callers must bring saved up to date first.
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
    for (SourceRecord** link = &cctx().all_sources; *link; link = &(*link)->next)
        if (*link == r) {
            *link = r->next;
            return;
        }
}

// Releases what the flags say the text owns. The argument array ends with a null pointer, and
// owning the strings implies owning the array. The record goes last because p may be its own saved
// field.
void free_text_(SourceRecord* r, const SourcePosition& p)
{
    if (p.arguments) {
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
    // The count is tested first, so with a count of 0 the pointer is not read.
    return p.current >= p.data_start + p.count || !*p.current;
}

}  // namespace

ConsoleKeyReader set_console_keys(ConsoleKeyReader reader)
{
    ConsoleKeyReader old = g_keys;
    g_keys = reader;
    return old;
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
    // Asking for the console while it is already on top succeeds without a second record. A
    // console further down does not count, since the test looks at the live position.
    if (console && source_is_console()) return 0;
    // With a limit of 64, the push that finds file_depth at 63 still opens and the next one is
    // refused. The console and standard input are exempt.
    if (named_file && c.file_depth >= SOURCE_FILE_DEPTH_MAX) {
        vyn_error("include files nested too deeply (%d levels), %'s not opened", SOURCE_FILE_DEPTH_MAX, name);
        return c.error;
    }
    // source_open overwrites the context's position, so the old one is copied beforehand. A failed
    // open returns before touching it, which is why the error path restores nothing.
    SourcePosition live = c.pos;
    SourceRecord* r = source_open(name, flags);
    if (!r) return c.error;
    if (c.top) c.top->saved = live;
    r->below = c.top;
    c.top = r;
    if (is_file_(r)) ++c.file_depth;
    return 0;
}

bool source_insert_text(const char* text)
{
    // The replay's next token is the text's first word when the recording took the text's tokens.
    const CompilerContext& c = cctx();
    // For "foo(1);" the word is "foo", length 3. Comparing lengths as well as characters keeps a
    // recorded "foobar" from matching.
    std::size_t word = std::strcspn(text, "(,; ");
    const TokenNode* ahead = (c.mode & LEX_REPLAY) ? c.ahead_cursor : nullptr;
    bool recorded = ahead && ahead->token.text && std::strlen(ahead->token.text) == word &&
                    std::strncmp(ahead->token.text, text, word) == 0;
    if (!recorded) {
        std::size_t n = std::strlen(text);
        char* copy = static_cast<char*>(mem_alloc_chk(n + 1));
        std::memcpy(copy, text, n + 1);
        // The pushed source owns the copy, and free_text_ releases it after the text is popped.
        source_push_text(copy, nullptr, SOURCE_FREE_TEXT, nullptr);
    }
    next_token();
    return !recorded;
}

/*
================
source_push_text
================
*/
void source_push_text(const char* text, char** arguments, std::uint32_t flags, const IdentRecord* origin)
{
    CompilerContext& c = cctx();
    auto* r = static_cast<SourceRecord*>(mem_alloc_zero(sizeof(SourceRecord)));
    r->handle = SOURCE_HANDLE_TEXT;
    r->origin = origin;
    r->next = c.all_sources;
    c.all_sources = r;
    if (c.top) c.top->saved = c.pos;
    r->below = c.top;
    c.top = r;
    SourcePosition& p = c.pos;
    p = SourcePosition{};
    p.source = r;
    p.buffer_base = p.data_start = p.current = const_cast<char*>(text);
    // The text's length is not measured. Its NUL marks the end, as exhausted_ tests.
    p.count = SOURCE_TEXT_COUNT;
    p.line = 1;
    // Under debug information a body's lines count from the line its word was declared on.
    if ((c.flags & CFLAG_DEBUG) && origin && origin->position)
        p.line = reinterpret_cast<const LineRecord*>(origin->position)->line;
    p.flags = flags & (SOURCE_FREE_ARGS | SOURCE_FREE_STRS | SOURCE_FREE_TEXT | SOURCE_FILE_LINES);
    p.arguments = arguments && arguments[0] ? arguments : nullptr;
    // An empty list is stored as none, and free_text_ skips a null list, so an owned array has to
    // be released here. It holds no strings to free.
    if (arguments && !p.arguments && (flags & (SOURCE_FREE_ARGS | SOURCE_FREE_STRS))) mem_free(arguments);
    r->saved = p;
    c.flags &= ~CFLAG_INPUT_END;
}

bool macro_expanding(const IdentRecord* macro)
{
    // With B's text above A's text above a file, both A and B match. A text without an origin on
    // top of them ends the walk at once, so neither does.
    for (const SourceRecord* r = cctx().top; r && r->origin; r = r->below)
        if (r->origin == macro) return true;
    return false;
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
    // A file, or the text a compilation began with, ends no literal or comment: a text put in
    // front of the input (a macro's expansion, a value read again) may hand one on to it.
    if (!is_text_(r) || !r->below) {
        if (c.mode & LEX_IN_QUOTES) {
            // The mode bit is cleared before the raise, so the state is already settled whatever
            // vyn_raise does with control.
            c.mode &= static_cast<std::uint8_t>(~LEX_IN_QUOTES);
            vyn_raise(-156);
        }
        if (c.mode & LEX_IN_COMMENT) {
            c.mode &= static_cast<std::uint8_t>(~LEX_IN_COMMENT);
            vyn_raise(-155);
        }
    }
    // Kept because free_text_ may release the record before the last test needs the answer.
    bool text = is_text_(r);
    SourcePosition ended = c.pos;
    // close_handle_ reads these saved flags to decide who owns the buffer, so they are stored
    // first.
    r->saved = ended;
    // Must come before close_handle_, which sets the handle to closed and would make is_file_
    // false.
    if (is_file_(r)) --c.file_depth;
    if (!is_text_(r)) close_handle_(r);
    c.top = r->below;
    r->below = nullptr;
    if (is_text_(r)) free_text_(r, ended);
    // Carried bytes and the threshold describe the buffer just left and mean nothing for the
    // source below.
    c.carried = 0;
    c.refill_threshold = 0;
    if (!c.top) {
        c.pos = SourcePosition{};
        return -1;
    }
    SourcePosition& p = c.pos;
    p = c.top->saved;
    // Coming back to the console drops the rest of the typed line, so the next refill reads a
    // fresh one.
    if ((p.flags & SOURCE_CONSOLE) && p.data_start == p.buffer_base) {
        p.current = p.data_start;
        p.count = 0;
    } else if (p.current < p.data_start + p.count && !*p.current) {
        // A position resting on a NUL inside its count has nothing left; a count of 0 makes the
        // next refill see that.
        p.count = 0;
    }
    p.flags |= SOURCE_LINE_END;
    // A finished text cannot be filled again, so it is popped too, and the result may then be -1.
    // A finished file stays on the stack, as source_fill may still bring more of it.
    if (is_text_(c.top) && exhausted_(p)) return source_pop();
    if (!text) line_record_add();   // after an included file, positions name the includer's line again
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
    if (!r || is_text_(r)) return 0;
    SourcePosition& p = c.pos;
    std::int32_t count = 0;
    if (p.flags & SOURCE_CONSOLE) {
        ConsoleLineReader reader = c.console_reader ? c.console_reader : console_read_line;
        count = reader(r->buffer, SOURCE_BUFFER_SIZE - 1);
        if (count < 0) count = 0;
        r->buffer[count] = 0;
    } else if (!(p.flags & SOURCE_IN_MEMORY) && r->handle >= 0 && r->buffer) {
        std::int32_t carried = c.carried;
        std::int32_t told = r->ops->tell(r->handle);
        // The first carried bytes of the buffer are kept and new ones are read behind them. With
        // tell at 4096 and 100 bytes carried, the buffer starts at file position 3996. tell has to
        // run before the read moves it.
        r->buffer_position = told - carried;
        int n = r->ops->read(r->handle, r->buffer + carried, std::uint32_t(SOURCE_BUFFER_SIZE - carried));
        count = carried + (n > 0 ? n : 0);
        c.carried = 0;
        r->buffer[count] = 0;
        if (n < 0 && n != FILE_END_OF_MAP) vyn_fail(-16, n);   // I/O error
    }
    if (count <= 0) return 0;
    p.data_start = p.current = r->buffer;
    p.count = count;
    // The threshold lies 1020 bytes before the end: a count of 4096 gives 3076, and 1020 or less
    // gives 0.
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
        // The source below may have unread bytes, which are used as they are. Otherwise the loop
        // goes round and tries to fill it.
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
    g_beneath = nullptr;
    while (c.top) {
        SourceRecord* r = c.top;
        c.top = r->below;
        if (is_text_(r)) {
            // Only the top source has its current flags and arguments in the live position; the
            // others use their saved ones.
            free_text_(r, r == c.pos.source ? c.pos : r->saved);
        } else {
            r->saved.flags = r == c.pos.source ? c.pos.flags : r->saved.flags;
            close_handle_(r);
        }
    }
    // free_text_ has already unlinked the texts from the stack, so they are not freed a second
    // time here.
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
    // The areas belong to the callers of position_save, so the list is dropped and not freed.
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

// The area is linked into the list, not copied, so it must stay alive until it is restored or the
// list is reset.
void position_save(SourcePosition* area)
{
    CompilerContext& c = cctx();
    *area = c.pos;
    area->link = c.saved_positions;
    c.saved_positions = area;
}

void position_restore(SourcePosition* area)
{
    CompilerContext& c = cctx();
    SourcePosition* link = area->link;
    c.pos = *area;
    c.pos.link = nullptr;
    // Restoring an older area also drops the ones saved after it: after saving A then B, restoring
    // A leaves neither in the list.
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
        // Tested before the mask below, because 1050 is 0x41A and would be skipped there as a key
        // above 0xFF. Anything typed on the line so far is discarded.
        if (key == kKeyEndInput || key == 26) return 0;
        if (key & 0xFF00) continue;
        if (key == 8) {
            if (n) --n;
            continue;
        }
        // Enter ends the statement as well as the line: "x" and Enter give "x;" and a newline, 3
        // characters. If only one place is left, the newline is dropped.
        if (key == '\n') {
            buffer[n++] = ';';
            if (n < capacity) buffer[n++] = '\n';
            break;
        }
        buffer[n++] = static_cast<char>(key);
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
    // Code from a text is credited to the nearest source below that is no text, at the line where
    // that source was left, and only if the text asks for it with SOURCE_FILE_LINES.
    if (is_text_(source)) {
        if (!(c.pos.flags & SOURCE_FILE_LINES)) return;
        while (source && is_text_(source)) source = source->below;
        if (!source) return;
        line = source->saved.line;
    }
    if (source->handle == SOURCE_HANDLE_STDIN) return;
    std::uint32_t code = here();
    LineRecord* last = c.lines_last;
    // An exact repeat is skipped, but the same line at a new code position gets its own record.
    if (last && last->line == line && last->source == source && last->code == code) return;
    auto* l = static_cast<LineRecord*>(mem_alloc_zero(sizeof(LineRecord)));
    l->code = code;
    l->source = source;
    l->line = line;
    if (c.lines_tail) c.lines_tail->link = l;
    else c.lines_head = l;
    c.lines_tail = c.lines_last = l;
    c.debug_info_bytes += sizeof(LineRecord);
}

const SourceRecord* source_innermost_file(std::int32_t* line)
{
    CompilerContext& c = cctx();
    auto file_in_ = [](SourceRecord* r) {
        while (r && !is_file_(r)) r = r->below;
        return r;
    };
    SourceRecord* r = file_in_(c.top);
    // The enclosing compilation is consulted only when the current stack has no file at all. When
    // neither has one, the caller's line is left unchanged.
    if (!r) r = file_in_(g_beneath);
    if (r) *line = r == c.top ? c.pos.line : r->saved.line;
    return r;
}

SourceRecord* sources_beneath_set(SourceRecord* top)
{
    SourceRecord* old = g_beneath;
    g_beneath = top;
    return old;
}

}  // namespace vyn
