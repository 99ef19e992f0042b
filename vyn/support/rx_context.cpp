/*
 * Gives each thread an error context on first use and runs the error protocol on it. rx_error
 * records a failure in the context, then calls a handler if one applies, or else jumps to the
 * innermost error frame, or else returns the code. The catching code calls rx_catch to drop its
 * frame and may call rx_rethrow to pass the error outwards. Contexts stay on a locked process-wide
 * list until rx_free_contexts runs at exit, even when their threads have ended.
 */
#include "vyn/support/rx_context.h"

#include "platform/process.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

thread_local RxContext* t_context = nullptr;

std::mutex              g_list_lock;     // guards g_contexts
RxContext*              g_contexts = nullptr;
std::atomic<RxContext*> g_default{nullptr};
std::atomic<bool>       g_freed{false};

// Serves a thread whose context cannot be made and every call after the contexts were freed at
// exit, so that no caller ever gets a null context.
RxContext g_fallback = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,   nullptr,
                        nullptr, nullptr, -1,      nullptr, RX_KIND_MESSAGE, 0, 0, 255, 0, 0,
                        0,       255,     0,       nullptr, nullptr, nullptr};

void context_failure_()
{
    std::fputs("RXLIB: Exceptions initialisation error in multitasking mode\n", stderr);
}

}  // namespace

extern "C" {

/*
==================
rx_context
==================
*/
RxContext* rx_context(void)
{
    // The usual path: after the first call a thread finds its context here without taking a lock.
    if (RxContext* c = t_context) return c;
    if (g_freed.load(std::memory_order_acquire)) return &g_fallback;
    static std::once_flag first;
    // Registered once per process, however many threads make contexts.
    std::call_once(first, [] { std::atexit(rx_free_contexts); });
    auto* c = static_cast<RxContext*>(std::calloc(1, sizeof(RxContext)));
    if (!c) {
        // Ending the process here would lose what the caller could still report; the shared
        // fallback keeps the protocol working.
        context_failure_();
        return &g_fallback;
    }
    // calloc has zeroed the record; these four fields are the ones whose resting value is not 0.
    c->kind = RX_KIND_MESSAGE;
    c->marker = 255;
    c->error_line = -1;
    c->device_index = 255;
    {
        std::lock_guard<std::mutex> guard(g_list_lock);
        c->next = g_contexts;
        g_contexts = c;
    }
    t_context = c;
    return c;
}

RxContext* rx_default_context(void)
{
    return g_default.load(std::memory_order_acquire);
}

RxContext* rx_set_default_context(RxContext* ctx)
{
    // The swap is atomic, so a caller that restores the returned context later restores exactly
    // the one it replaced.
    return g_default.exchange(ctx, std::memory_order_acq_rel);
}

/*
==================
rx_free_contexts
==================
*/
void rx_free_contexts(void)
{
    // Set before the list is emptied, so that later calls from a thread without a context get the
    // fallback and do not allocate a new one.
    g_freed.store(true, std::memory_order_release);
    g_default.store(nullptr, std::memory_order_release);
    RxContext* list;
    {
        std::lock_guard<std::mutex> guard(g_list_lock);
        list = g_contexts;
        g_contexts = nullptr;
    }
    t_context = nullptr;
    while (list) {
        // next is read before the node is freed, since it lives inside the node.
        RxContext* next = list->next;
        std::free(list);
        list = next;
    }
}

/*
==================
rx_error
==================
*/
int rx_error(const void* source, int kind, int code, const char* file, const char* text,
             const void* args, const char* extra, int line)
{
    RxContext* c = rx_context();
    // While busy is above 0 an error is not recorded and calls no handler, which keeps a failure
    // during reporting from starting another report.
    if (c->busy > 0) return code;
    c->error_source = source;
    c->kind = static_cast<uint8_t>(kind);
    c->error_code = code;
    c->error_file = file;
    c->error_text = text;
    c->error_args = args;
    c->error_extra = extra;
    c->error_line = line;
    c->busy = 0;
    // The answer returned below must belong to this error, not to an earlier report.
    c->answer = 0;
    if (!(c->mode & RX_MODE_NO_HANDLER)) {
        // The thread's own handler comes first, then the default context's, but either one
        // receives the failing thread's context.
        RxErrorHandler handler = c->handler;
        if (!handler) {
            RxContext* d = rx_default_context();
            if (d) handler = d->handler;
        }
        if (handler) {
            // Once a handler has run, rx_error does not unwind. A nonzero answer replaces the
            // code, so callers can compare the result with RX_ANSWER_DEBUG and the like.
            handler(c);
            return c->answer ? c->answer : code;
        }
    }
    // This jump does not return: execution resumes at the frame's RX_TRY with code as its value.
    // The frame is still linked then, and rx_catch unlinks it.
    if (!(c->mode & RX_MODE_NO_UNWIND) && c->frame) rx_frame_jump(&c->frame->jump, code);
    return c->answer ? c->answer : code;
}

int rx_raise(int code)
{
    if (code == 0) return 0;
    return rx_error(nullptr, 0, code, nullptr, nullptr, nullptr, nullptr, -1);
}

int rx_raise_file(int code, const char* file)
{
    if (code == 0) return 0;
    return rx_error(nullptr, 0, code, file, nullptr, nullptr, nullptr, -1);
}

// Only the file and the code are cleared. Source, kind, text, arguments and line remain for
// rx_rethrow to report again.
void rx_catch(RxContext* ctx, RxErrorFrame* frame)
{
    ctx->frame = frame->prev;
    ctx->error_file = nullptr;
    ctx->error_code = 0;
    ctx->marker = 255;
}

/*
==================
rx_rethrow

flag is the code the frame received; it stands in for the recorded code that rx_catch cleared.
==================
*/
int rx_rethrow(RxContext* ctx, int flag)
{
    if (!flag || !ctx) return 0;
    // After an error -17 was caught, error_code is 0 and flag still holds -17, so -17 is raised
    // again, now towards the next outer frame.
    int code = ctx->error_code ? ctx->error_code : flag;
    return rx_error(ctx->error_source, ctx->kind, code, ctx->error_file, ctx->error_text,
                    ctx->error_args, ctx->error_extra, ctx->error_line);
}

void rx_frame_push(RxContext* ctx, RxErrorFrame* frame)
{
    frame->prev = ctx->frame;
    ctx->frame = frame;
}

// Must run before the function that holds the frame returns, because the frame lives on its stack
// and a later error would jump into it.
void rx_frame_pop(RxContext* ctx, RxErrorFrame* frame)
{
    ctx->frame = frame->prev;
}

void rx_debug_break(void)
{
    // Without a debugger the signal's default action would end the process, hence the test.
    if (orvel::platform::debugger_attached()) std::raise(SIGTRAP);
}

char* rx_message_buffer(void)
{
    // One buffer per thread: the next use on the same thread overwrites the text.
    thread_local char buffer[RX_MESSAGE_BUFFER_SIZE];
    return buffer;
}

}  // extern "C"
