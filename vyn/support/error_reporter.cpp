/*
 * Turns a context's error code into message text and decides what becomes of the error: a jump to
 * a waiting frame, a hook, a printed line or dialog, or the end of the program. Texts sit in
 * linked tables that message_lookup searches by code, language and code page, then formats with
 * values that small getter functions read from the context. report drives this through the
 * handler, print and exit pointers that reporter_install puts into the context, so installation
 * must come first. Both share the context's kind field, which the lookup sets and the print and
 * exit steps read.
 */
#include "vyn/support/error_reporter.h"

#include "vyn/support/rx_format.h"
#include "vyn/support/rx_path.h"
#include "vyn/support/rx_search_list.h"
#include "vyn/support/text_routines.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Getter lists end with null and hold one getter for each argument of the message format, in
// order.
const MessageGetter kFileArgs[] = {message_file_name, nullptr};
const MessageGetter kDeviceArgs[] = {message_device_letter, nullptr};
const MessageGetter kCodeArgs[] = {message_last_code, nullptr};

// Code 0 ends a table, and a text on that entry is the answer for codes found in no searched
// table: -500 gives "Error %^d" with -500 as its argument. The search is linear, so the codes need
// no sorting.
const MessageEntry kGeneral[] = {
    {-2, 0x04, "No memory", nullptr},
    {-3, 0x04, "Array too large", nullptr},
    {-5, 0x04, "Data error", nullptr},
    {-6, 0x04, "Value not found", nullptr},
    {-8, 0x04, "Bad length", nullptr},
    {-10, 0x04, "Array is empty", nullptr},
    {-9, 0x04, "Array overflow", nullptr},
    {-60, 0x04, "Bad EXE-file", nullptr},
    {-61, 0x04, "Bad version", nullptr},
    {-62, 0x04, "Bad range", nullptr},
    {-63, 0x04, "Bad argument", nullptr},
    {-64, 0x04, "Function is not implemented", nullptr},
    {-65, 0x04, "String too long", nullptr},
    {-66, 0x04, "Object is not created", nullptr},
    {-67, 0x04, "Duplicate value", nullptr},
    {-68, 0x04, "Timer overflow", nullptr},
    {-69, 0x04, "Pointer is NULL", nullptr},
    {-70, 0x02, "Number overflow", nullptr},
    {-71, 0x04, "Division by zero", nullptr},
    {-72, 0x04, "Format error", nullptr},
    {-73, 0x04, "Unexpected end of data", nullptr},
    {-76, 0x04, "To many iterations", nullptr},
    {-77, 0x04, "Matrix is not positive", nullptr},
    {-78, 0x04, "Bad number", nullptr},
    {-79, 0x04, "Bad character", nullptr},
    {-249, 0x04, "Memory access violation", nullptr},
    {-250, 0x04, "Internal error", nullptr},
    {-251, 0x04, "Initialization error", nullptr},
    {-252, 0x04, "Unknown error", nullptr},
    {-253, 0x04, "Stack is empty", nullptr},
    {-254, 0x04, "Stack overflow", nullptr},
    {-255, 0x04, "Program error (memory may be destroyed)", nullptr},
    {0, 0x04, "Error %^d", kCodeArgs},
};

// A code with a file name or device letter comes first in its form with the argument.
const MessageEntry kInputOutput[] = {
    {-16, 0x04, "Input/output error", nullptr},
    {-17, 0x14, "Can't open file '%^s'", kFileArgs},
    {-17, 0x04, "Can't open file", nullptr},
    {-18, 0x14, "Can't create file '%^s'", kFileArgs},
    {-18, 0x04, "Can't create file", nullptr},
    {-19, 0x14, "Can't read from file '%^s'", kFileArgs},
    {-19, 0x04, "Can't read from file", nullptr},
    {-20, 0x14, "Can't write to file '%^s'", kFileArgs},
    {-20, 0x04, "Can't write to file", nullptr},
    {-21, 0x14, "Can't read after end of file '%^s'", kFileArgs},
    {-21, 0x04, "Can't read after end of file", nullptr},
    {-22, 0x24, "Device '%^c' is write protected", kDeviceArgs},
    {-22, 0x04, "Device is write protected", nullptr},
    {-23, 0x04, "Operation is aborted", nullptr},
    {-24, 0x04, "Unknown media type", nullptr},
    {-25, 0x24, "Disk '%^c' is full", kDeviceArgs},
    {-25, 0x04, "Disk is full", nullptr},
    {-26, 0x14, "Bad file '%^s' length", kFileArgs},
    {-26, 0x04, "Bad file length", nullptr},
    {-27, 0x04, "Path or device not found", nullptr},
    {-28, 0x04, "Access denied", nullptr},
    {-29, 0x04, "Device timeout", nullptr},
    {-30, 0x04, "Buffer overflow", nullptr},
    {-31, 0x14, "Can't close file '%^s'", kFileArgs},
    {-31, 0x04, "Can't close file", nullptr},
    {-32, 0x04, "Device is not a terminal", nullptr},
    {-33, 0x04, "Bad terminal", nullptr},
    {-34, 0x24, "Disk '%^c' is too big", kDeviceArgs},
    {-34, 0x04, "Disk is too big", nullptr},
    {-35, 0x14, "File '%^s' seek error", kFileArgs},
    {-35, 0x04, "File seek error", nullptr},
    {-36, 0x04, "Device is not ready", nullptr},
    {-37, 0x04, "Device is off", nullptr},
    {-38, 0x14, "Bad object len in file '%^s'", kFileArgs},
    {-38, 0x04, "Bad object len in file", nullptr},
    {-39, 0x14, "Bad argument in file '%^s'", kFileArgs},
    {-39, 0x04, "Bad argument in file", nullptr},
    {-40, 0x14, "Incorrect version of file '%^s'", kFileArgs},
    {-40, 0x04, "Incorrect version of file", nullptr},
    {-41, 0x14, "Bad data in file '%^s'", kFileArgs},
    {-41, 0x04, "Bad data in file", nullptr},
    {-42, 0x14, "File '%^s' was not closed", kFileArgs},
    {-42, 0x04, "File was not closed", nullptr},
    {0, 0, nullptr, nullptr},
};

// Naming both code pages makes variant_fits_ accept the table at once and set no mark, so these
// texts are not converted.
constexpr uint16_t kDefaultTableKind = 0x3803;   // language 3, fallback, both code pages

thread_local int32_t t_lookup_code = 0;   // the code being looked up, for "Error %^d"

ErrorHookQuery    g_hook_query = nullptr;
ErrorHookHandle   g_hook_handle = nullptr;
char              g_program_name[32];   // the program's name for messages, at most 31 characters

// True when what the entry needs (file, device or both) is a subset of what the request has. An
// entry for a file fits a request with file and device, but not one with a device alone.
bool kind_fits_(unsigned kind, unsigned request)
{
    // An entry that needs neither fits any request. Within one code it must therefore stand after
    // the specific forms, or it would hide them.
    if ((request & MSG_ANY) || (kind & MSG_ANY) || !(kind & (MSG_FILE | MSG_DEVICE))) return true;
    if ((kind & (MSG_FILE | MSG_DEVICE)) == (request & (MSG_FILE | MSG_DEVICE))) return true;
    if (!(kind & MSG_FILE) && (kind & MSG_DEVICE) == (request & MSG_DEVICE)) return true;
    return !(kind & MSG_DEVICE) && (kind & MSG_FILE) == (request & MSG_FILE);
}

// Whether the table's code-page variant serves the language word; mark receives the
// other-code-page bit when it serves in place of the one asked for.
bool variant_fits_(uint16_t table_kind, uint16_t language, uint16_t& mark)
{
    unsigned have = table_kind & (RX_LANG_866 | RX_LANG_1251);
    unsigned want = language & (RX_LANG_866 | RX_LANG_1251);
    // A table for both pages, or a language word that names none, needs no substitution, so mark
    // stays as the caller set it.
    if (have == (RX_LANG_866 | RX_LANG_1251) || want == 0) return true;
    // When the language word has both page bits, 866 is the one that counts, since it is tested
    // first.
    if (want & RX_LANG_866) {
        if (have == RX_LANG_866) return true;
        if (have == RX_LANG_1251) {
            mark = RX_LANG_USED_1251;
            return true;
        }
        return false;
    }
    if (have != RX_LANG_1251) mark = RX_LANG_USED_866;
    return true;
}

// A null text means nothing was found. The getters, kind and mark are kept with the text because
// formatting needs those of the same entry and table.
struct Found_ {
    const MessageTable*  table = nullptr;
    const char*          text = nullptr;
    const MessageGetter* getters = nullptr;
    uint8_t              kind = 0;
    uint16_t             mark = 0;
};

// Walks one serving table; returns true when this is the last table to search.
bool walk_table_(const MessageTable* t, uint16_t mark, int code, uint32_t request, uint8_t forced,
                 Found_& found, Found_& fallback)
{
    // Set by a MSG_LAST_TABLE entry, but the walk goes on to the end of this table; only the
    // tables after it are left out.
    bool last = false;
    bool short_entries = t->flags & MSG_TABLE_SHORT;
    for (int i = 0;; ++i) {
        int32_t entry_code;
        const char* text;
        const MessageGetter* getters = nullptr;
        uint8_t kind;
        if (short_entries) {
            const auto& e = static_cast<const MessageShortEntry*>(t->entries)[i];
            entry_code = e.code;
            text = e.text;
            // Short entries carry neither kind nor getters. The kind comes from the context's
            // forced kind or the low four bits of the table's flags, and the match below tests the
            // code alone.
            kind = forced ? forced : (t->flags & 0xF);
        } else {
            const auto& e = static_cast<const MessageEntry*>(t->entries)[i];
            entry_code = e.code;
            text = e.text;
            getters = e.getters;
            // A forced kind wins over the entry's own, and an entry kind of 0 takes the table's
            // default.
            kind = forced ? (forced & 0xF) : (e.kind ? e.kind : (t->flags & 0xF));
        }
        // Tested before the match, so looking up code 0 matches no entry and ends at a fallback
        // text. The first fallback met is kept, which lets tables earlier in the search decide it.
        if (entry_code == 0) {
            if (text && !fallback.text) fallback = {t, text, getters, kind, mark};
            return last;
        }
        if (entry_code == MSG_LAST_TABLE) last = true;
        if (entry_code == code && (short_entries || kind_fits_(kind, request))) {
            found = {t, text, getters, kind, mark};
            return true;
        }
    }
}

// May be null until a default context has been set, so message_lookup tests it before use.
RxContext* main_context_()
{
    return rx_default_context();
}

}  // namespace

extern "C" {

MessageTable general_error_table = {nullptr, kDefaultTableKind, 0, kGeneral, nullptr};
MessageTable io_error_table = {nullptr, kDefaultTableKind, 0, kInputOutput, nullptr};

uint32_t message_file_name(const void*)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(rx_context()->error_file));
}

// Index 0 gives 'A', 2 gives 'C'. report takes 255 as "no device" and then does not ask for the
// device forms.
uint32_t message_device_letter(const void*)
{
    return 'A' + rx_context()->device_index;
}

// Getters are given no code, so message_lookup leaves it in t_lookup_code before it formats.
uint32_t message_last_code(const void*)
{
    return static_cast<uint32_t>(t_lookup_code);
}

/*
==================
message_lookup
==================
*/
const char* message_lookup(char* buffer, MessageTable* tables, int code, uint32_t request,
                           uint8_t* kind)
{
    RxContext* c = rx_context();
    RxContext* main = main_context_();
    // A context without tables of its own borrows those of the default context, so tables
    // registered there serve it too.
    if (!tables) tables = c->message_tables ? c->message_tables : main ? main->message_tables : nullptr;
    MessageTable* extra = c->extra_tables ? c->extra_tables : main && main != c ? main->extra_tables : nullptr;
    uint16_t language = c->language;

    Found_ found, fallback;
    // The first pass takes tables in the context's language. The second also admits tables of
    // other languages marked as fallback, so a foreign text is used only when no text in the right
    // language has the code.
    for (int pass = 1; pass <= 2 && !found.text; ++pass) {
        bool last = false;
        for (int list = 0; list < 2 && !found.text && !last; ++list) {
            // The extra tables are walked first and can thus replace a standard text for the same
            // code.
            for (MessageTable* t = list == 0 ? extra : tables; t && !found.text && !last; t = t->next) {
                // Language 2 takes every table whatever its language and code page.
                bool every = (language & 0xFF) == 2;
                bool same_language = every || (t->kind & 0xFF) == (language & 0xFF);
                if (!same_language && !(pass == 2 && (t->kind & MSG_TABLE_FALLBACK))) continue;
                uint16_t mark = 0;
                if (!variant_fits_(t->kind, language, mark) && !every) continue;
                last = walk_table_(t, mark, code, request, c->forced_kind, found, fallback);
            }
        }
    }
    // No entry matched in either pass, so the text of a table's end entry serves. If there was
    // none either, the table stays null and the answer is an empty string.
    if (!found.text) found = fallback;

    const char* text = found.text ? found.text : "";
    // The mark stays in the language word after the call and records which page was used in place
    // of the one asked for.
    c->language = static_cast<uint16_t>(c->language | found.mark);
    if (found.table) {
        unsigned page = found.table->kind & (RX_LANG_866 | RX_LANG_1251);
        // Example: the language asks for 866 and the table has only 1251. variant_fits_ set
        // RX_LANG_USED_1251, the table's page is 1251, and the output is converted to 866.
        uint32_t convert = 0;
        if (page == RX_LANG_866 && (found.mark & RX_LANG_USED_866)) convert = RX_OUT_TO_1251;
        if (page == RX_LANG_1251 && (found.mark & RX_LANG_USED_1251)) convert = RX_OUT_TO_866;
        // Arguments set in the context take precedence over the entry's getters.
        const void* args = c->error_args ? c->error_args : found.getters;
        // Without a buffer, arguments or the 1251-for-866 mark the table's own text is the answer.
        if (buffer || args || (found.mark & RX_LANG_USED_1251)) {
            RxTextSink sink{buffer, nullptr, 0};
            // Without a caller's buffer the result lies in the shared text buffer and lasts only
            // until that buffer is written again.
            if (!buffer) sink = {rx_text_buffer(), rx_text_buffer() + TEXT_BUFFER_SIZE, 0};
            char* start = sink.cursor;
            *start = 0;
            // The code is put back after formatting, so an error code set meanwhile cannot replace
            // the one being reported.
            int32_t saved = c->error_code;
            c->error_code = 0;
            t_lookup_code = code;
            rx_vformat(&sink, rx_buffer_putc, text, convert | RX_OUT_RESTORE_ARGS, args);
            c->error_code = saved;
            text = start;
        }
    }
    // report_print and report_exit read the kind from the context, not from the kind argument.
    c->kind = found.kind;
    if (kind) *kind = found.kind;
    // The table's handler sees the finished text. Its 0 and -2 become marker pointers, which
    // callers must compare by address before they read the result as text.
    if (found.table && found.table->handler) {
        int r = found.table->handler(found.kind, code, text);
        if (r == 0) return MESSAGE_HANDLED;
        if (r == -2) return MESSAGE_NO_MEMORY;
    }
    return text;
}

/*
==================
report

The report operation of a context. Unwinding goes only to this thread's frames: a frame of
another thread's stack cannot be resumed from here.
==================
*/
void report(RxContext* c)
{
    // The old flags are put back on each way out. For a nested report they already hold the busy
    // bit, so the outer report stays marked as busy.
    uint8_t saved = c->report_flags;
    bool nested = saved & RX_REPORT_BUSY;
    c->report_flags |= RX_REPORT_BUSY;
    uint32_t request = 0;
    if (c->device_index != 255) request |= MSG_DEVICE;
    if (c->error_file) request |= MSG_FILE;
    int code = c->error_code;
    const char* text = c->error_text;
    uint8_t kind = c->kind;
    // A text already in the context is used as it stands, with the context's kind and without a
    // lookup.
    if (!text) {
        text = message_lookup(nullptr, nullptr, code, request, &kind);
        // The table's handler has dealt with the error or ran out of memory: no jump, print or
        // exit follows.
        if (text == MESSAGE_HANDLED || text == MESSAGE_NO_MEMORY) {
            c->report_flags = saved;
            return;
        }
        // A code without any text is treated as fatal.
        if (!*text) kind = MSG_FATAL;
        c->kind = kind;
    }
    // Order matters: the context's own frame, then the hook, then the outer frame. An error raised
    // while another is being reported skips all three and goes straight to print and exit, as does
    // code 0.
    if (code != 0 && !nested) {
        if (c->frame) {
            // The jump leaves this function for good, so the flags must be restored first. With
            // the busy bit left on, the next error would count as nested and miss its frame.
            c->report_flags = saved;
            rx_frame_jump(&c->frame->jump, code);
        }
        if (g_hook_query && g_hook_handle) {
            // The hook is asked first with 4 for out of memory (-2) or 8 for other codes, and
            // handles the error only if it agrees.
            if (g_hook_query(code == -2 ? 4 : 8)) {
                code = g_hook_handle(code, text);
                // 0 means handled, and the report ends silently. Another value becomes the error
                // code for the outer frame and the dialog, while the text stays that of the first
                // code.
                if (code == 0) {
                    c->report_flags = saved;
                    return;
                }
                c->error_code = code;
            }
        }
        if (c->outer_frame) {
            c->report_flags = saved;
            rx_frame_jump(&c->outer_frame->jump, code);
        }
    }
    if (!(c->report_flags & RX_REPORT_NO_PRINT)) {
        if (c->print_fn) c->print_fn(c, text);
        else if (!(kind & MSG_FATAL)) {
            if (console_missing()) rx_error_dialog(nullptr, c->error_line, code, text);
            else report_print(c, text);
        }
    }
    // If the exit function returns, as report_exit does after a dialog, report returns to its
    // caller too.
    if ((kind & MSG_FATAL) && !(c->report_flags & RX_REPORT_NO_EXIT) && c->exit_fn) c->exit_fn(c);
    c->report_flags = saved;
}

void report_print(RxContext* c, const char* text)
{
    // Without a console nothing is written here; for a fatal error report_exit then shows the
    // dialog.
    if (!text || console_missing()) return;
    FILE* out = (c->kind & MSG_FATAL) ? stderr : stdout;
    const char* name = c->program_name ? c->program_name : program_name();
    if (name && *name) std::fprintf(out, "%s: ", name);
    std::fputs(text, out);
    // Adds the line end only if the text lacks one. The length test comes first because an empty
    // text has no last character.
    size_t n = std::strlen(text);
    if (!n || text[n - 1] != '\n') std::fputc('\n', out);
    std::fflush(out);
}

void report_exit(RxContext* c)
{
    // Goes on only for code -1 or a fatal kind; other errors leave the program running.
    if (c->error_code != -1 && !(c->kind & MSG_FATAL)) return;
    if (console_missing()) {
        rx_error_dialog(nullptr, c->error_line, c->error_code, c->error_text);
        return;
    }
    std::exit(-1);
}

/*
==================
reporter_install
==================
*/
void reporter_install(void)
{
    // A second run would find the general table at the end of the chain and link it to itself, and
    // a lookup that found no match would then circle forever.
    static std::once_flag once;
    std::call_once(once, [] {
        RxContext* c = rx_context();
        // Appended at the end, so tables the context already has are searched before the general
        // texts.
        MessageTable** link = &c->message_tables;
        while (*link) link = &(*link)->next;
        *link = &general_error_table;
        general_error_table.flags |= MSG_TABLE_INSTALLED;
        c->handler = report;
        c->print_fn = report_print;
        c->exit_fn = report_exit;
        if (!c->program_name) c->program_name = program_name();
        // Contexts without tables find these through the default context; one already set is kept.
        if (!rx_default_context()) rx_set_default_context(c);
        std::atexit(reporter_uninstall);
    });
}

void reporter_uninstall(void)
{
    // Only the mark is cleared; the table stays linked in the chain.
    general_error_table.flags &= ~MSG_TABLE_INSTALLED;
}

void register_error_texts(void)
{
    static std::once_flag once;
    std::call_once(once, [] {
        reporter_install();
        RxContext* c = rx_context();
        // Placed in front, so the chain runs from the input/output texts to the general ones. The
        // link must be stored before the head changes, and done twice it would make the table its
        // own successor.
        io_error_table.next = c->message_tables;
        c->message_tables = &io_error_table;
        io_error_table.flags |= MSG_TABLE_INSTALLED;
        c->exit_fn = report_exit;
    });
}

// report uses the pair only when both are set, so a null in either place turns the hook off.
void set_error_hook(ErrorHookQuery query, ErrorHookHandle handle)
{
    g_hook_query = query;
    g_hook_handle = handle;
}

const char* program_name(void)
{
    // Worked out once: a name put into the context after the first call does not change the
    // result.
    static std::once_flag once;
    std::call_once(once, [] {
        RxContext* c = rx_context();
        std::string name;
        // A name already in the context is copied, and the context then points to the copy, cut to
        // the buffer's size.
        if (c->program_name) name = c->program_name;
        else {
            std::string path = module_path_string();   // the shared text may hold a message
            char* file = path_file_name(path.c_str());
            name.assign(file, path_extension(file));
        }
        std::snprintf(g_program_name, sizeof g_program_name, "%s", name.c_str());
        c->program_name = g_program_name;
    });
    return g_program_name;
}

int rx_error_dialog(const char* file, int line, int code, const char* text)
{
    // The text goes in as an argument, not as the format, so a percent sign in a file name is
    // shown unchanged.
    return rx_report(file, line, code, "%s", text ? text : "");
}

}  // extern "C"
