// The support library's error reporter: message tables, the lookup of a code's text, and the
// report, print and exit operations of a thread's context.
#pragma once

#include "vyn/support/console_host.h"
#include "vyn/support/rx_context.h"

#include <cstdint>

extern "C" {

// A getter delivers one "%^" argument of a message text; it is called with the argument words
// that follow it.
typedef uint32_t (*MessageGetter)(const void* args);

// One message. code 0 is the table's default entry and ends it; -96 ends the search after this
// table. getters (terminated by null) are the argument words of the text, or null.
struct MessageEntry {
    int32_t              code;
    uint8_t              kind;      // MSG_*
    const char*          text;
    const MessageGetter* getters;
};

// The entries of a table with MSG_TABLE_SHORT: every entry fits any request.
struct MessageShortEntry {
    int32_t     code;
    const char* text;
};

typedef int (*MessageHandler)(int kind, int code, const char* text);

struct MessageTable {
    MessageTable*  next;
    uint16_t       kind;      // low byte: language; MSG_TABLE_FALLBACK, RX_LANG_866, RX_LANG_1251
    uint16_t       flags;     // MSG_TABLE_SHORT, MSG_TABLE_INSTALLED; low four bits: default kind
    const void*    entries;   // MessageEntry or MessageShortEntry
    MessageHandler handler;   // optional: its result is the lookup's result
};

enum {
    MSG_NOT_FATAL   = 0x02,
    MSG_FATAL       = 0x04,
    MSG_ANY         = 0x08,   // matches any request
    MSG_FILE        = 0x10,   // needs the failed file's name
    MSG_DEVICE      = 0x20,   // needs the device letter

    MSG_TABLE_FALLBACK  = 0x800,
    MSG_TABLE_SHORT     = 0x400,
    MSG_TABLE_INSTALLED = 0x100,

    MSG_LAST_TABLE  = -96,
};

// Results of message_lookup besides a text.
#define MESSAGE_HANDLED   (static_cast<const char*>(nullptr))
#define MESSAGE_NO_MEMORY (reinterpret_cast<const char*>(-2))

extern MessageTable general_error_table;
extern MessageTable io_error_table;

void        reporter_install(void);
void        reporter_uninstall(void);
void        register_error_texts(void);
const char* message_lookup(char* buffer, MessageTable* tables, int code, uint32_t request,
                           uint8_t* kind);
void        report(RxContext* context);
void        report_print(RxContext* context, const char* text);
// Code -1 or a fatal kind ends the program with -1; without a console of its own the error
// dialog is shown instead. report does not call it while the context's no-exit flag is set.
void        report_exit(RxContext* context);

uint32_t    message_file_name(const void* args);
uint32_t    message_device_letter(const void* args);
uint32_t    message_last_code(const void* args);

// The error hook: query (4 memory shortage, 8 other errors) and, on a non-zero answer, handle
// (code, text) whose result replaces the code; 0 ends the report.
typedef int (*ErrorHookQuery)(int what);
typedef int (*ErrorHookHandle)(int code, const char* text);
void        set_error_hook(ErrorHookQuery query, ErrorHookHandle handle);

const char* program_name(void);
int         rx_error_dialog(const char* file, int line, int code, const char* text);

}  // extern "C"
