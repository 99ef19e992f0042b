// RXLIB per-thread context and error protocol: recording, handlers, error frames, the report box.
//
// The whole support library has C linkage: the hand-written machine primitives, generated script
// code and dynamic script modules call these routines by their plain names, and no C++ exception
// ever crosses them (failures are negative codes recorded in the thread's context).
#pragma once

#include <cstdint>

extern "C" {

struct RxContext;
struct MessageTable;

// Saved machine state of an error frame (i386, cdecl callee-saved registers, stack and resume
// address). Filled by rx_frame_save, resumed by rx_frame_jump; the script machine unwinds through
// these, so they are not glibc jump buffers.
struct RxJumpState {
    uint32_t ebx, esi, edi, ebp, esp, eip;
};

// An error frame lives on the stack of the code that catches errors; frames of a thread form a
// chain from the context's innermost frame outwards through prev.
struct RxErrorFrame {
    RxErrorFrame* prev;
    RxJumpState   jump;
};

typedef void (*RxErrorHandler)(RxContext* context);
typedef void (*RxPrintFn)(RxContext* context, const char* text);
typedef void (*RxExitFn)(RxContext* context);

// One per thread that uses the library (the support library's error context); allocated
// zero-filled from the process heap, linked into the process-wide list through next, freed only at
// process exit (another thread may still hold a pointer to the default context, which is also the
// reporter's main context).
struct RxContext {
    RxContext*     next;
    RxErrorFrame*  frame;        // innermost error frame of the thread, or null
    RxErrorHandler handler;      // called for every error of the thread (the report operation)
    RxPrintFn      print_fn;     // the reporter's print and exit operations
    RxExitFn       exit_fn;
    MessageTable*  message_tables;
    const char*    error_file;   // not owned
    int32_t        error_code;   // last error, 0 = none
    const void*    error_source;
    const char*    error_text;   // not owned
    const char*    error_extra;  // not owned
    int32_t        error_line;   // -1 = none
    const void*    error_args;   // argument words that go with error_text
    uint8_t        kind;         // RX_KIND_*; selects the report box caption
    uint8_t        mode;         // RX_MODE_*
    uint8_t        busy;         // above 0: errors are returned at once, not recorded
    uint8_t        marker;       // 255 = no catch since the last error
    int8_t         answer;       // last report box answer or 0
    uint8_t        forced_kind;  // message kind imposed on the lookup, 0 = none
    uint8_t        report_flags; // RX_REPORT_*
    uint8_t        device_index; // device of the failed operation, 255 = none
    uint16_t       language;     // low byte: language number; RX_LANG_* bits
    RxErrorFrame*  outer_frame;  // a report unwinds here after the error hook
    MessageTable*  extra_tables; // searched before message_tables
    const char*    program_name; // for printed messages
};

enum {
    RX_KIND_MESSAGE = 1,
    RX_KIND_WARNING = 2,
    RX_KIND_ERROR   = 4,

    RX_MODE_NO_HANDLER = 1,   // errors do not call the handler
    RX_MODE_NO_UNWIND  = 2,   // errors do not unwind to a frame

    RX_REPORT_BUSY     = 0x03,   // set while reporting
    RX_REPORT_NO_PRINT = 0x04,
    RX_REPORT_NO_EXIT  = 0x08,

    RX_LANG_866        = 0x1000,   // texts asked in code page 866
    RX_LANG_1251       = 0x2000,
    RX_LANG_USED_1251  = 0x4000,   // set by the lookup: a 1251 table served a request for 866
    RX_LANG_USED_866   = 0x8000,
};

// Error codes of the library.
enum {
    RX_ERR_MEMORY       = -2,
    RX_ERR_INDEX        = -4,
    RX_ERR_CLOSE        = -16,
    RX_ERR_OPEN         = -17,
    RX_ERR_MAP_CREATE   = -18,
    RX_ERR_SEEK         = -35,
    RX_ERR_MISSING      = -66,
    RX_ERR_NULL_ARG     = -69,
    RX_ERR_FORMAT_STOP  = -72,
    RX_ERR_NO_ARGS      = -73,
    RX_ANSWER_IGNORE    = -93,
    RX_ANSWER_DEBUG     = -94,
    RX_ANSWER_ABORT     = -95,
    RX_ERR_MESSAGE      = -97,
    RX_ERR_MAP_GROW     = -252,
};

RxContext* rx_context(void);                       // the calling thread's context, made on first use
RxContext* rx_default_context(void);               // whose handler serves threads without one
RxContext* rx_set_default_context(RxContext* ctx); // returns the previous default
void       rx_free_contexts(void);                 // at exit: frees every context

int  rx_error(const void* source, int kind, int code, const char* file, const char* text,
              const void* args, const char* extra, int line);
int  rx_raise(int code);
int  rx_raise_file(int code, const char* file);
int  support_report_error(int kind, const char* format, ...);
void rx_catch(RxContext* ctx, RxErrorFrame* frame);
int  rx_rethrow(RxContext* ctx, int flag);
void rx_debug_break(void);                         // a breakpoint trap, only under a debugger

// Error frames. Pattern of a protected stretch of work (locals changed inside and read after an
// error must be volatile; no C++ object with a destructor may live between the frame and the
// raise, since unwinding skips destructors):
//     RxErrorFrame frame;
//     if (int code = RX_TRY(ctx, frame)) { rx_catch(ctx, &frame); ...code... }
//     else { ...work...; rx_frame_pop(ctx, &frame); }
int  rx_frame_save(RxJumpState* state) __attribute__((returns_twice));
[[noreturn]] void rx_frame_jump(const RxJumpState* state, int value);
void rx_frame_push(RxContext* ctx, RxErrorFrame* frame);
void rx_frame_pop(RxContext* ctx, RxErrorFrame* frame);
#define RX_TRY(ctx, frame) (rx_frame_push((ctx), &(frame)), rx_frame_save(&(frame).jump))

// Report box and message box (headless without a display: the text goes to standard error).
int  rx_report(const char* file, int line, int code, const char* format, ...);
int  rx_report_box(const char* format, const char* file, int line, int code, const void* args);
int  rx_message_box(const char* text, const char* caption, uint32_t flags);

enum { RX_MESSAGE_BUFFER_SIZE = 512 };
char* rx_message_buffer(void);                     // the calling thread's 512-character buffer

// Message box flags and answers (the box's own values, not error codes).
enum {
    RX_MB_ABORTRETRYIGNORE = 0x2,
    RX_MB_ICONERROR        = 0x10,
    RX_MB_ICONMASK         = 0xF0,
    RX_MB_SYSTEMMODAL      = 0x1000,
    RX_MB_MODALMASK        = 0x3000,
    RX_MB_SETFOREGROUND    = 0x10000,
    RX_IDOK = 1, RX_IDCANCEL = 2, RX_IDABORT = 3, RX_IDRETRY = 4, RX_IDIGNORE = 5,
};

}  // extern "C"
