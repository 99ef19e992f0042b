/*
 * Turns terminal signals into atomic flags that ordinary code polls, or into a death by the same
 * signal once the terminals are restored. terminal_watch_signals installs the handlers once; the
 * two functions that configure the break call it first, then pick the SIGINT handler from the
 * callback and the catching flag together. The take functions read and clear a flag in one
 * exchange, so a signal arriving in between is not lost.
 */
#include "platform/terminal_signals.h"

#include "platform/crash_handler.h"
#include "platform/terminal_backend.h"
#include "platform/thread_descriptor.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace orvel::platform {

namespace {

std::atomic<bool>          g_resized{false};
std::atomic<bool>          g_break{false};
std::atomic<BreakCallback> g_break_callback{nullptr};
std::atomic<bool>          g_watching{false};
std::atomic<bool>          g_repaint{false};
std::atomic<bool>          g_catching{false};
const int                  kEnding[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};

// Restores the default action and raises the signal again, so that the parent sees a death by this
// signal and not an exit code. The signal is blocked while its own handler runs, so it stays
// pending and strikes when the handler returns.
void die_by_(int sig)
{
    terminal_restore_all();
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

void on_resize_(int)
{
    g_resized.store(true);
    keep_thread_descriptor();
}

void on_ending_(int sig) { die_by_(sig); }

void install_(int sig, void (*handler)(int));

// Stops with the terminal given back; takes it again when continued.
void on_stop_(int sig)
{
    // The interrupted code may be about to read errno after a failed call, and the calls below can
    // change it.
    int saved_errno = errno;
    terminal_suspend_all();
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    // Without the unblock the raise would only leave the signal pending, and the terminals would
    // be taken back before the process had stopped.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);   // stops here until SIGCONT
    // The default action was set for this one stop; the next stop request must find the handler
    // again.
    install_(sig, on_stop_);
    terminal_resume_all();
    g_repaint.store(true);
    errno = saved_errno;
    keep_thread_descriptor();
}

void on_break_(int sig)
{
    g_break.store(true);
    BreakCallback callback = g_break_callback.load();
    // A callback alone decides when one is set: zero means die. Without one, the catching flag
    // decides.
    if (callback ? !callback(0) : !g_catching.load()) die_by_(sig);
    keep_thread_descriptor();
}

void install_(int sig, void (*handler)(int))
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;   // no SA_RESTART: a wait on input wakes up
    ::sigaction(sig, &action, nullptr);
}

void restore_at_exit_() { terminal_restore_all(); }

}  // namespace

void terminal_watch_signals()
{
    if (g_watching.exchange(true)) return;
    install_(SIGWINCH, on_resize_);
    // Passing no new action only queries the current one. A signal that is ignored, as under
    // nohup, does not count as unset and stays ignored.
    auto unset = [](int sig) {
        struct sigaction old;
        return ::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL &&
               !(old.sa_flags & SA_SIGINFO);
    };
    for (int sig : kEnding)
        if (unset(sig)) install_(sig, on_ending_);
    if (unset(SIGTSTP)) install_(SIGTSTP, on_stop_);
    set_crash_cleanup(terminal_restore_all);
    std::atexit(restore_at_exit_);
}

bool terminal_take_resize() { return g_resized.exchange(false); }
void terminal_note_resize() { g_resized.store(true); }

BreakCallback terminal_set_break_handler(BreakCallback callback)
{
    terminal_watch_signals();
    BreakCallback old = g_break_callback.exchange(callback);
    install_(SIGINT, callback || g_catching.load() ? on_break_ : on_ending_);
    return old;
}

void terminal_catch_break(bool on)
{
    terminal_watch_signals();
    g_catching.store(on);
    install_(SIGINT, on || g_break_callback.load() ? on_break_ : on_ending_);
}

bool terminal_break_pending() { return g_break.load(); }
void terminal_clear_break() { g_break.store(false); }
bool terminal_signal_pending() { return g_resized.load() || g_break.load(); }
bool terminal_take_repaint() { return g_repaint.exchange(false); }

}  // namespace orvel::platform
